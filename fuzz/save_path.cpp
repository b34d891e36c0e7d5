// Where the download front door saves a file: DownloadHelper::ResolveSavePath.
//
// Input: the relative save path. Checks: a refused path is none; an accepted one, normalised,
// lies strictly inside the save root; a plain relative path of ordinary names is accepted as
// the root joined with it.
#include <filesystem>

#include "FuzzSupport.h"
#include "net/DownloadHelper.h"

namespace fs = std::filesystem;
using QelGame::DownloadHelper;

namespace {

bool StrictlyInside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), i = p.begin();
  for (; r != root.end(); ++r, ++i)
    if (i == p.end() || *r != *i) return false;
  for (; i != p.end(); ++i)
    if (!i->empty()) return true;  // a name below the root, not only a trailing separator
  return false;
}

bool PlainNames(const std::string& rel) {
  if (rel.empty() || rel.front() == '/') return false;
  for (const fs::path& part : fs::path(rel)) {
    const std::string s = part.string();
    if (s == "." || s == ".." || s.find('\0') != std::string::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DownloadHelper::SetFileSaveRoot((fuzz::ScratchRoot() / "update").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string rel(reinterpret_cast<const char*>(data), size);
  const fs::path root = fuzz::ScratchRoot() / "update";
  const std::optional<std::string> target = DownloadHelper::ResolveSavePath(rel);
  if (PlainNames(rel)) QEL_FUZZ_CHECK(target == (root / rel).string(), "a plain relative path was refused or moved");
  if (!target) return 0;
  QEL_FUZZ_CHECK(target->find('\0') == std::string::npos, "a NUL byte in the save path");
  QEL_FUZZ_CHECK(StrictlyInside(root, fs::path(*target).lexically_normal()), "saves outside the root: " + *target);
  return 0;
}
