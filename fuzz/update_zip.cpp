// An update-folder zip extracted by the resource book's job (ResourceFileBook::UnzipFileAsync:
// the extraction on a pool thread, polled by a per-frame task).
//
// Input: the archive. Checks: the result arrives exactly once, after progress reports that never
// go back; nothing outside the output folder is created, changed or removed; the output folder
// holds only plain files and folders (no links).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FuzzBook.h"
#include "FuzzSupport.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "foundation/Logger.h"
#include "resources/ResourceFileBook.h"

namespace {
namespace fs = std::filesystem;
using namespace QelGame;

ResourceFileBook& Book() {
  engine::ThreadPool::SetInline(true);
  return fuzz::ScratchBook(fuzz::ScratchRoot() / "update_zip" / "data");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResourceFileBook& book = Book();
  const fs::path work = fuzz::ScratchRoot() / "update_zip" / "work";
  fuzz::ResetFolder(work);
  const fs::path archive = work / "in.zip", out = work / "update" / "out";
  fuzz::WriteFile(archive, {data, size});
  fs::create_directories(out.parent_path());
  fuzz::WriteFile(work / "update" / "sibling.txt", std::vector<std::uint8_t>{'k', 'e', 'e', 'p'});
  auto before = fuzz::ListTree(work);

  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  int results = 0;
  std::optional<std::string> error;
  book.UnzipFileAsync(archive.string(), out.string(),
                      [&](std::int64_t current, std::int64_t total) { progress.emplace_back(current, total); },
                      [&](std::optional<std::string> e) {
                        ++results;
                        error = std::move(e);
                      });
  for (int i = 0; i < 4 && results == 0; ++i) engine::Engine::Step(0.016f);
  QEL_FUZZ_CHECK(results == 1, "results: " + std::to_string(results));
  QEL_FUZZ_CHECK(!progress.empty(), "no progress report");
  for (std::size_t i = 1; i < progress.size(); ++i)
    QEL_FUZZ_CHECK(progress[i].first >= progress[i - 1].first, "progress went back");

  auto after = fuzz::ListTree(work);
  for (auto it = after.begin(); it != after.end();) {
    if (it->first == "update/out" || it->first.rfind("update/out/", 0) == 0) {
      QEL_FUZZ_CHECK(it->second.rfind("link", 0) != 0, "a link was extracted: " + it->first);
      it = after.erase(it);
    } else {
      ++it;
    }
  }
  before.erase("update/out");
  QEL_FUZZ_CHECK(after == before, "something outside the output folder changed");
  return 0;
}
