// The resource book's update-folder maintenance: the scan of the update folder and the zip
// extraction (file work on a pool thread, results polled by a per-frame task on the
// application object), and the deletion of resource files the new list no longer uses.
//
// Each job has its own record, shared by the worker and the polling task (either may end
// first). The worker writes its results and sets `done` last (release); the task reads them
// only after it has seen `done` (acquire), except the extraction's progress pair, which it
// reads every frame as a whole under the record's small lock.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "engine/ThreadPool.h"
#include "engine/Time.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPlayerPrefs.h"
#include "foundation/ZipUtil.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLists.h"
#include "resources/ResourceSeams.h"

namespace QelGame {

namespace fs = std::filesystem;

namespace {

// Held through a shared_ptr by both sides, so it outlives whichever ends first. `files` has no
// lock because the task does not touch it until it has seen `done`.
struct ScanJob {
  std::vector<std::string> files;
  std::atomic<bool> done{false};
};

struct UnzipJob {
  std::mutex m;  // guards the progress pair
  std::int64_t current = 0;
  std::int64_t total = 0;
  // Stays empty unless the extraction reports a message or throws, so an empty value is what
  // onResult gets on success.
  std::optional<std::string> error;
  std::atomic<bool> done{false};

  // Copies both numbers under one lock, so a `current` from one report is never paired with the
  // `total` of another.
  std::pair<std::int64_t, std::int64_t> Progress() {
    std::lock_guard<std::mutex> lk(m);
    return {current, total};
  }
};

// Takes a tick as 100 ns, so 25,000,000 ticks give 2500.
std::int64_t ElapsedMs(std::int64_t startTicks) { return (engine::Time::LocalTicks() - startTicks) / 10000; }

// A coroutine: its parameters are taken by value because they must live in its frame across
// frames. Holding `book` as a shared_ptr keeps the book alive until the merge below is done.
engine::Routine ScanTask(std::shared_ptr<ResourceFileBook> book, ResourceFileBook::ScanCallback callback) {
  const std::int64_t start = engine::Time::LocalTicks();
  auto job = std::make_shared<ScanJob>();
  // Copied here so that the worker needs only the string and the record and never touches the
  // book.
  const std::string root = book->GetUpdateStorePath();
  engine::ThreadPool::Queue([job, root] {
    // A walk that fails ends with the files found so far.
    try {
      ResourceFileBook::TraverseFiles(root, root, job->files);
    } catch (const std::exception& e) {
      Logger::LogException_MultiThread(e);
    }
    // Stands outside the try so that a walk that threw also ends the wait; otherwise the task
    // would poll on every frame without end.
    job->done.store(true, std::memory_order_release);
  });
  while (!job->done.load(std::memory_order_acquire)) co_await engine::NextFrame{};
  // The merge runs in the task and not on the worker, so m_existFiles needs no lock against the
  // scan. Paths the walk did not find keep the entry they had.
  for (const std::string& path : job->files) {
    EExistLocation where = EExistLocation::None;
    const bool known = book->m_existFiles.TryGetValue(path, where);
    // Local becomes LocalAndUpdate, and LocalAndUpdate stays as it is; an unknown path, None or
    // Update gives Update. A second scan of the same folder therefore changes nothing.
    const bool inPackage = known && (where == EExistLocation::Local || where == EExistLocation::LocalAndUpdate);
    book->m_existFiles.set_Item(path, inPackage ? EExistLocation::LocalAndUpdate : EExistLocation::Update);
  }
  Logger::LogFormat("{0} file(s) in update path.", job->files.size());
  Logger::LogFormat("ScanUpdateResListAsync cost {0}ms", std::to_string(ElapsedMs(start)));
  if (callback) {
    // Taken out of the coroutine frame before the call, so whatever the callback captured is
    // released at the end of this block and not when the frame goes.
    auto once = std::move(callback);
    callback = nullptr;
    once();
  }
}

engine::Routine UnzipTask(std::string inputFilePath, std::string outputFolder,
                          ResourceFileBook::UnzipUpdateCallback onUnzipUpdate,
                          ResourceFileBook::UnzipResultCallback onResult) {
  const std::int64_t start = engine::Time::LocalTicks();
  auto job = std::make_shared<UnzipJob>();
  engine::ThreadPool::Queue([job, inputFilePath, outputFolder] {
    try {
      ZipUtil::UnZipInThread(
          inputFilePath, outputFolder,
          [job](std::int64_t current, std::int64_t total) {
            // Pairs with the lock in Progress(); this runs during the extraction while the task
            // reads the same two numbers each frame.
            std::lock_guard<std::mutex> lk(job->m);
            job->current = current;
            job->total = total;
          },
          [job](std::optional<std::string> message) { job->error = std::move(message); });
    } catch (const std::exception& e) {
      // Replaces a message the result callback may already have stored. No lock is needed, as the
      // release store below publishes it.
      job->error = e.what();
    }
    job->done.store(true, std::memory_order_release);
  });
  while (true) {
    // Reported before `done` is tested, so even an extraction that ends at once gives a report.
    // The first may be 0 of 0, so a receiver must not divide by the total unchecked.
    if (onUnzipUpdate) {
      const auto [current, total] = job->Progress();
      onUnzipUpdate(current, total);
    }
    if (job->done.load(std::memory_order_acquire)) break;
    co_await engine::NextFrame{};
  }
  // The worker can write its last progress and set `done` between the read and the test above: the
  // loop then showed 9 of 10, and this read, made after `done` was seen, shows 10 of 10.
  if (onUnzipUpdate) {
    const auto [current, total] = job->Progress();
    onUnzipUpdate(current, total);
  }
  Logger::LogWarningFormat("Unzip {0} costs {1}ms", inputFilePath, ElapsedMs(start));
  if (onResult) onResult(job->error);
}

}  // namespace

// Takes the routine by value and moves it into whichever scheduler runs it, so the caller keeps no
// hold on it.
void ResourceFileBook::StartPollingTask(engine::Routine routine) {
  if (auto gm = ResourceSeams::GameManager()) {
    gm->StartCoroutine(std::move(routine));
    return;
  }
  // No application object (a headless script run): the frame-stepped scheduler runs it.
  engine::TaskScheduler::Start(std::move(routine));
}

void ResourceFileBook::ScanUpdateResListAsync(const ScanCallback& callback) {
  QEL_HOTFIX(Hotfix0_ScanUpdateResListAsync, this, callback);
  StartPollingTask(DoScanAsync(callback));
}

// No coroutine itself: it hands back the one ScanTask makes. shared_from_this() needs a book
// already owned by a shared_ptr and throws std::bad_weak_ptr otherwise.
engine::Routine ResourceFileBook::DoScanAsync(ScanCallback callback) {
  QEL_HOTFIX(Hotfix0_DoScanAsync, this, callback);
  return ScanTask(std::static_pointer_cast<ResourceFileBook>(shared_from_this()), std::move(callback));
}

// Appends to `files` the path of each regular file below `dir`, with the first root.size()
// characters cut off. The cut goes by length alone, so `dir` must begin with `root` spelled the
// same way. With root "/up/", "/up/GameAssets/ab/x" gives "GameAssets/ab/x"; without the final
// slash the result would start with "/". A missing folder adds nothing.
void ResourceFileBook::TraverseFiles(const std::string& root, const std::string& dir, std::vector<std::string>& files) {
  QEL_HOTFIX(Hotfix0_TraverseFiles, root, dir, files);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  // A failed step sets `ec` and ends the walk without throwing, leaving the files already added.
  for (; !ec && it != end; it.increment(ec)) {
    // Separate from `ec`, so an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    std::string path = it->path().string();
    // Gives the paths one spelling on every platform, since they become keys of m_existFiles.
    for (char& c : path)
      if (c == '\\') c = '/';
    if (path.size() <= root.size()) continue;
    files.push_back(path.substr(root.size()));
  }
}

void ResourceFileBook::UnzipFileAsync(const std::string& inputFilePath, const std::string& outputFolder,
                                      const UnzipUpdateCallback& onUnzipUpdate, const UnzipResultCallback& onResult) {
  QEL_HOTFIX(Hotfix0_UnzipFileAsync, this, inputFilePath, outputFolder, onUnzipUpdate, onResult);
  StartPollingTask(DoUnzipFileAsync(inputFilePath, outputFolder, onUnzipUpdate, onResult));
}

engine::Routine ResourceFileBook::DoUnzipFileAsync(std::string inputFilePath, std::string outputFolder,
                                                   UnzipUpdateCallback onUnzipUpdate, UnzipResultCallback onResult) {
  QEL_HOTFIX(Hotfix0_DoUnzipFileAsync, this, inputFilePath, outputFolder, onUnzipUpdate, onResult);
  return UnzipTask(std::move(inputFilePath), std::move(outputFolder), std::move(onUnzipUpdate), std::move(onResult));
}

// This body starts no job and runs neither callback; it only throws.
void ResourceFileBook::UnzipFileAsync2(const std::string& inputFilePath, const std::string& outputFolder,
                                       const UnzipUpdateCallback& onUnzipUpdate, const UnzipResultCallback& onResult) {
  QEL_HOTFIX(Hotfix0_UnzipFileAsync2, this, inputFilePath, outputFolder, onUnzipUpdate, onResult);
  throw std::runtime_error("UnzipFileAsync2()废弃了");
}

void ResourceFileBook::DeleteUnuseFiles(const std::string& reserveFileList) {
  QEL_HOTFIX(Hotfix0_DeleteUnuseFiles, this, reserveFileList);
  DoDeleteUnuseFiles(reserveFileList);
}

// Deletes update-folder files that lie under the game assets prefix and are not in the
// comma-separated reserve list. Names are compared exactly, so the list must spell them as
// m_existFiles does. An empty list reserves nothing, which makes every such file a candidate.
void ResourceFileBook::DoDeleteUnuseFiles(const std::string& reserveFileList) {
  QEL_HOTFIX(Hotfix0_DoDeleteUnuseFiles, this, reserveFileList);
  std::set<std::string, std::less<>> reserve;
  std::string_view rest = reserveFileList;
  // Blanks around names and empty parts are dropped: "a, b,,c," reserves a, b and c. The last part
  // has no comma after it, so the loop tests for the end only after storing it.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = reslists::Trim(rest.substr(0, comma));
    if (!part.empty()) reserve.emplace(part);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  Logger::LogFormat("reserve {0} files", reserve.size());

  // The loop below calls Remove, so it walks a copy with its own strings and not the map itself.
  std::vector<std::pair<std::string, EExistLocation>> snapshot;
  snapshot.reserve(static_cast<std::size_t>(m_existFiles.Count()));
  for (const auto& kv : m_existFiles) snapshot.emplace_back(kv.key, kv.value);
  int count = 0;
  for (const auto& [path, where] : snapshot) {
    // Files found only in the package have no update copy to delete.
    if (where != EExistLocation::Update && where != EExistLocation::LocalAndUpdate) continue;
    if (reserve.count(path) || !path.starts_with(GAME_ASSETS_FOLDER_NAME)) continue;
    // Inside the loop, so an exception over one file is logged and the remaining files are still
    // handled.
    try {
      const auto full = JoinUnderRoot(m_updatePath, path);
      if (!full) {
        Logger::LogWarningFormat("{0} is outside {1}; not deleted", path, m_updatePath);
        continue;
      }
      if (!XFile::Exists(*full)) {
        Logger::LogWarningFormat("要删除的文件不存在？{0}", *full);
        continue;
      }
      Logger::LogFormat("to delete {0} in {1}", path, m_updatePath);
      if (!XFile::Delete(*full)) continue;  // reported by XFile; the file stays recorded
      // Reached only once the delete has succeeded, so neither the count nor the removal covers a
      // file still on disk.
      ++count;
      Remove(path);
    } catch (const std::exception& e) {
      Logger::LogException(e);
    }
  }
  Logger::LogFormat("totally deleted {0} file(s)", count);
  if (count == 0) Logger::LogError("大版本更新没有新资源？还是小版本更新也调用该方法？");
  // Cleared whatever the count, also when nothing was deleted or a file was skipped.
  XPlayerPrefs::SetInt(DELETE_UNUSE_FILES_KEY, 0);
}

}  // namespace QelGame
