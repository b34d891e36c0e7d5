// The package list as the resource book reads it (ResourceFileBook::ScanLocalResList).
//
// Input: a byte (bit 0: cacheMd5), then the list text. Checks: every recorded physical path is a
// non-empty line part recorded Local; every listed resource lies under "GameAssets/" or
// "ResList/", is a recorded physical path, and has an MD5 of at most 32 characters; the launch
// and in-use maps name only resources the package's own map names.
#include <string>

#include "FuzzBook.h"
#include "FuzzSupport.h"
#include "engine/Application.h"
#include "foundation/Logger.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLists.h"

namespace {
using namespace QelGame;

ResourceFileBook& Book() { return fuzz::ScratchBook(fuzz::ScratchRoot() / "package_list"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const bool cacheMd5 = in.Bool();
  const std::string text = in.RestText();
  ResourceFileBook& book = Book();
  book.m_existFiles.Clear();
  book.m_gameResDict.Clear();
  book.m_rawGameResDict.Clear();
  book.m_launchResDict.Clear();
  book.ScanLocalResList(text, cacheMd5);

  for (const auto& kv : book.m_existFiles) {
    QEL_FUZZ_CHECK(kv.value == EExistLocation::Local, "not Local: " + std::string(kv.key));
    QEL_FUZZ_CHECK(!kv.key.empty(), "an empty physical path");
    QEL_FUZZ_CHECK(kv.key.find('\n') == std::string::npos && kv.key.find('=') == std::string::npos,
                   "physical path holds a separator");
  }
  for (const auto& kv : book.m_rawGameResDict) {
    const auto& info = kv.value;
    const std::string path(info->md5Path());
    QEL_FUZZ_CHECK(path.rfind("GameAssets/", 0) == 0 || path.rfind("ResList/", 0) == 0,
                   "listed outside the resource folders: " + path);
    QEL_FUZZ_CHECK(book.m_existFiles.ContainsKey(path), "unrecorded physical path " + path);
    QEL_FUZZ_CHECK(info->md5().size() <= 32 && info->size == 0, "record of " + std::string(kv.key));
  }
  for (const auto& kv : book.m_launchResDict)
    QEL_FUZZ_CHECK(book.m_rawGameResDict.ContainsKey(kv.key), "launch entry not in the package: " + std::string(kv.key));
  for (const auto& kv : book.m_gameResDict) {
    QEL_FUZZ_CHECK(cacheMd5, "in-use entry without cacheMd5");
    QEL_FUZZ_CHECK(book.m_rawGameResDict.ContainsKey(kv.key), "in-use entry not in the package: " + std::string(kv.key));
  }
  return 0;
}
