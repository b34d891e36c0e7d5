// The resource list as the resource book reads it (ResourceFileBook::LoadResourceMapFromStrings,
// after GetResListString's decryption).
//
// Input: a mode byte (bit 0: the rest is a protected buffer, as downloaded; else the plain text),
// a byte choosing how many empty lines end the reading (0..3), then the list. Checks: every entry
// that reaches the in-use map names a file under the update root (a safe logical path, a 32-digit
// lower-case MD5, "GameAssets/{2}/{md5}{ext}" with a plain extension); the launch map only holds
// entries of section 0 that are also in use; a record written back reads back the same.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzBook.h"
#include "FuzzSupport.h"
#include "engine/Application.h"
#include "foundation/Logger.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLists.h"

namespace {
using namespace QelGame;

ResourceFileBook& Book() { return fuzz::ScratchBook(fuzz::ScratchRoot() / "resource_list"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const bool isProtected = (in.Byte() & 1) != 0;
  const std::int32_t emptyLines = in.Byte() % 4;
  const auto rest = in.Rest();
  std::string text;
  if (isProtected) {
    const auto plain =
        BinaryAssetLoader::DecryptCompressedBuffer(std::make_shared<const Bytes>(rest.begin(), rest.end()), std::nullopt);
    if (!plain) return 0;
    text.assign(plain->begin(), plain->end());
  } else {
    text.assign(rest.begin(), rest.end());
  }

  ResourceFileBook& book = Book();
  book.m_gameResDict.Clear();
  book.m_launchResDict.Clear();
  const auto lines = reslists::SplitLines(text);
  book.LoadResourceMapFromStrings(&lines, emptyLines);

  QEL_FUZZ_CHECK(book.m_gameResDict.Count() <= static_cast<std::int32_t>(lines.size()), "more entries than lines");
  const std::string updateRoot = book.GetUpdateStorePath();
  for (const auto& kv : book.m_gameResDict) {
    const auto& info = kv.value;
    const std::string md5(info->md5()), path(info->md5Path());
    QEL_FUZZ_CHECK(reslists::IsSafeRelativePath(kv.key), "unsafe logical path " + std::string(kv.key));
    QEL_FUZZ_CHECK(reslists::IsValidMd5(md5), "bad MD5 " + md5);
    const std::string prefix = "GameAssets/" + md5.substr(0, 2) + "/" + md5;
    QEL_FUZZ_CHECK(path.rfind(prefix, 0) == 0, "physical path " + path);
    const std::string ext = path.substr(prefix.size());
    QEL_FUZZ_CHECK(reslists::IsValidExtension(ext), "extension " + ext);
    QEL_FUZZ_CHECK(ResourceFileBook::JoinUnderRoot(updateRoot, path).has_value(), "leaves the root");

    // Written back as one record, it reads back the same.
    const std::string line = reslists::WriteResListText({{{std::string(kv.key), md5, info->size, ext}}});
    reslists::ResListRecord r;
    QEL_FUZZ_CHECK(reslists::ParseResListRecord(line.substr(0, line.size() - 1), r) == reslists::RecordParse::Ok,
                   "written record refused: " + line);
    QEL_FUZZ_CHECK(r.logicalPath == kv.key && r.md5 == md5 && r.size == info->size && r.ext == ext,
                   "round trip changed " + line);
  }
  for (const auto& kv : book.m_launchResDict)
    QEL_FUZZ_CHECK(book.m_gameResDict.ContainsKey(kv.key), "launch entry not in use: " + std::string(kv.key));
  return 0;
}
