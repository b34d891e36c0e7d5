// Zip archives read in memory: ZipUtil::UnZipByBuffer and ZipUtil::UnZipDataToDict.
//
// Input: a file name up to the first line feed, then the archive. Checks: UnZipByBuffer fails
// with std::runtime_error only, UnZipDataToDict never throws; an entry that UnZipByBuffer picks
// (by its last path element, or the first when the name is empty) has the bytes that
// UnZipDataToDict stores for it; keys already in the map keep their bytes.
#include <stdexcept>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "foundation/XStringTools.h"
#include "foundation/ZipUtil.h"

using QelGame::Bytes;
using QelGame::ZipUtil;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::string fileName = in.TextUntil('\n');
  const auto rest = in.Rest();
  const Bytes archive(rest.begin(), rest.end());

  std::optional<Bytes> picked;
  bool pickFailed = false;
  try {
    picked = ZipUtil::UnZipByBuffer(&archive, fileName);
  } catch (const std::runtime_error&) {
    pickFailed = true;
  }
  QEL_FUZZ_CHECK(!ZipUtil::UnZipByBuffer(nullptr, fileName), "a null buffer gave bytes");

  const Bytes kept{'k', 'e', 'p', 't'};
  QelGame::ZipDataMap map{{"kept", kept}};
  const bool whole = ZipUtil::UnZipDataToDict(&archive, map);
  QEL_FUZZ_CHECK(map.at("kept") == kept, "a key already in the map was overwritten");
  if (!whole) return 0;
  QEL_FUZZ_CHECK(!pickFailed, "the archive reads whole, but picking an entry failed");
  if (!picked) return 0;
  // The entry picked has the bytes stored under its name (the first entry of that name).
  bool found = false;
  for (const auto& [name, bytes] : map) {
    if (name == "kept" || bytes != *picked) continue;
    if (fileName.empty() || QelGame::XStringTools::GetFileName(name) == fileName) found = true;
  }
  QEL_FUZZ_CHECK(found, "the picked entry is not among the stored ones");
  return 0;
}
