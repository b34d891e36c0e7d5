// Update-folder maintenance: the scan and the extraction on pool threads polled each frame (on
// the application object, or the task scheduler without one), and the deletion of unused files.
#include <atomic>
#include <thread>

#include "foundation/XPlayerPrefs.h"
#include "foundation/ZipUtil.h"
#include "foundation/XFile.h"
#include "res_fixture.h"

namespace restest {
namespace {

// Stands in for the application object whose component carries the polling of pool work. It needs
// no behaviour of its own, because the tests just need a live component on a GameObject that can
// be handed out, replaced by null, or destroyed.
class GameManagerStub : public engine::MonoBehaviour {
 public:
  QEL_TYPE(GameManagerStub, "Test.GameManagerStub", engine::MonoBehaviour)
};

// Gives the tests a book whose polling is carried by a stub application object. The tests seed
// m_existFiles by hand, put real files under Update(), run a maintenance call, and then compare
// the disk with the recorded locations.
class MaintenanceTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    gm_ = engine::GameObject::Create("GameManager")->AddComponent<GameManagerStub>();
    // The lambda reads gm_ when it is called, not when it is installed, so clearing the field also
    // changes what the seam returns.
    ResourceSeams::gameManager = [this] { return engine::Ref<engine::MonoBehaviour>(gm_); };
    book_ = ResourceFileBook::instance();
  }
  void TearDown() override {
    // Both references are dropped before the base fixture tears down, so the test itself no longer
    // holds the component or the book by then.
    gm_ = nullptr;
    book_ = nullptr;
    ResTest::TearDown();
  }
  // Returns nullopt for a path that has no entry, which keeps "not recorded" distinct from a
  // recorded EExistLocation::None.
  std::optional<EExistLocation> At(const std::string& path) {
    EExistLocation w;
    if (!book_->m_existFiles.TryGetValue(path, w)) return std::nullopt;
    return w;
  }
  engine::Ref<GameManagerStub> gm_;
  std::shared_ptr<ResourceFileBook> book_;
};

TEST_F(MaintenanceTest, TheScanRecordsEveryUpdateFileAgainstThePackage) {
  WriteFile(Update() / "GameAssets/aa/one.ab", "1");
  WriteFile(Update() / "GameAssets/bb/two.ab", "2");
  WriteFile(Update() / "logs/runtime/x.txt", "log");
  // one.ab starts as a package file, so finding it in the update folder has to merge into
  // LocalAndUpdate. two.ab has no entry and becomes plain Update. gone/file is the reverse case:
  // an entry without a file behind it.
  book_->m_existFiles.set_Item("GameAssets/aa/one.ab", EExistLocation::Local);
  book_->m_existFiles.set_Item("gone/file", EExistLocation::Update);
  int calls = 0;
  book_->ScanUpdateResListAsync([&] { ++calls; });
  ASSERT_TRUE(FramesUntilReal([&] { return calls > 0; }));
  // Three more frames give a repeated callback the chance to appear before the count is compared
  // with 1.
  Frames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(At("GameAssets/aa/one.ab"), EExistLocation::LocalAndUpdate);
  EXPECT_EQ(At("GameAssets/bb/two.ab"), EExistLocation::Update);
  EXPECT_EQ(At("logs/runtime/x.txt"), EExistLocation::Update);  // every file, resources or not
  EXPECT_EQ(At("gone/file"), EExistLocation::Update);           // never removed by a scan
}

TEST_F(MaintenanceTest, AScanOfAMissingFolderStillCallsBackAndWithoutTheCoreItRunsAsATask) {
  fs::remove_all(Update());
  int calls = 0;
  // Drops the lines logged so far, so the "0 file(s)" message found below must come from this
  // scan.
  TakeLogLines();
  book_->ScanUpdateResListAsync([&] { ++calls; });
  ASSERT_TRUE(FramesUntilReal([&] { return calls > 0; }));
  EXPECT_TRUE(Logged("0 file(s) in update path."));
  // No application object: the scheduler carries the polling task; a null callback is fine.
  ResourceSeams::gameManager = nullptr;
  book_->ScanUpdateResListAsync(nullptr);
  Frames(5);
}

TEST_F(MaintenanceTest, ThePollingTaskEndsWithItsObject) {
  // The scan has to run on real workers here; run inline, it would be finished before the object
  // could be destroyed.
  engine::ThreadPool::SetInline(false);
  WriteFile(Update() / "GameAssets/aa/one.ab", "1");
  // Every worker held until the object is gone, so the scan cannot finish inside the call.
  std::atomic<int> held{0};
  std::atomic<bool> release{false};
  std::vector<std::shared_ptr<engine::PoolJob>> blockers;
  do {  // the pool starts its workers on first use
    // A blocker occupies its worker by spinning until release is set. It captures held and release
    // by reference, so the jobs must be finished before those locals go out of scope; the waits
    // further down see to that.
    blockers.push_back(engine::ThreadPool::Queue([&] {
      ++held;
      while (!release) std::this_thread::yield();
    }));
  } while (static_cast<int>(blockers.size()) < engine::ThreadPool::workerCount());
  while (held < static_cast<int>(blockers.size())) std::this_thread::yield();
  int calls = 0;
  // By now held equals the number of blockers, so no worker is free and the scan stays queued
  // behind them.
  book_->ScanUpdateResListAsync([&] { ++calls; });
  // The object goes while the result is still outstanding. Setting release before this line would
  // let the scan finish early, and the test would no longer cover a pending result.
  engine::DestroyImmediate(engine::Ref<engine::Object>(gm_->gameObject()));
  release = true;
  for (auto& job : blockers) ASSERT_TRUE(job->Wait(5000));
  // These frames are where a surviving polling task would pick up the finished scan and raise
  // calls.
  Frames(10);
  EXPECT_EQ(calls, 0);  // a pending result is never delivered
}

TEST_F(MaintenanceTest, ExtractionReportsProgressAndItsResult) {
  WriteFile(root_ / "src/a.txt", std::string(5000, 'a'));
  WriteFile(root_ / "src/sub/b.txt", "b");
  ASSERT_TRUE(ZipUtil::ZipFolder((root_ / "src").string(), (root_ / "pack.zip").string(), 6));
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::vector<std::optional<std::string>> results;
  book_->UnzipFileAsync((root_ / "pack.zip").string(), (Update() / "out").string(),
                        [&](std::int64_t c, std::int64_t t) { progress.emplace_back(c, t); },
                        [&](std::optional<std::string> e) { results.push_back(e); });
  ASSERT_TRUE(FramesUntilReal([&] { return !results.empty(); }));
  // Comparing the whole vector checks two rules at once: the result arrives exactly once, and
  // success is reported as nullopt rather than as an empty text.
  EXPECT_EQ(results, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(ReadFile(Update() / "out/sub/b.txt"), "b");
  ASSERT_GE(progress.size(), 2u);
  // The total is the size of the archive on disk, not the size of the unpacked files.
  EXPECT_EQ(progress.back().second, static_cast<std::int64_t>(fs::file_size(root_ / "pack.zip")));
  // Equal neighbours are allowed, but the first number may never fall. At least two reports were
  // asserted above, so the loop compares at least one pair.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
}

TEST_F(MaintenanceTest, ExtractionFailuresArriveAsTheResultText) {
  engine::ThreadPool::SetInline(true);
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::optional<std::string> result;
  bool called = false;
  const std::string missing = (root_ / "none.zip").string();
  book_->UnzipFileAsync(missing, (Update() / "out").string(),
                        [&](std::int64_t c, std::int64_t t) { progress.emplace_back(c, t); },
                        [&](std::optional<std::string> e) {
                          called = true;
                          result = e;
                        });
  ASSERT_TRUE(FramesUntilReal([&] { return called; }));
  // The text includes the path as it was passed in. A nullopt result would also fail here, since
  // an empty optional never equals a string.
  EXPECT_EQ(result, "No file exists at " + missing);
  // Has to be an ASSERT: calling back() on an empty vector is undefined. A missing archive still
  // reports progress, ending with 0 of 0.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  // A damaged archive, and one whose entry climbs out of the folder.
  WriteFile(root_ / "bad.zip", "PK\x03\x04 not really a zip");
  // Without this reset the next wait would end at once on the flag left by the first extraction.
  called = false;
  // The file begins with the zip entry signature but has no valid content after it. The null
  // progress callback shows that progress reporting is optional, and the check below asks for some
  // error text, not a particular wording.
  book_->UnzipFileAsync((root_ / "bad.zip").string(), (Update() / "out").string(), nullptr,
                        [&](std::optional<std::string> e) {
                          called = true;
                          result = e;
                        });
  ASSERT_TRUE(FramesUntilReal([&] { return called; }));
  EXPECT_TRUE(result.has_value());
  EXPECT_THROW(book_->UnzipFileAsync2("a", "b", nullptr, nullptr), std::runtime_error);
}

TEST_F(MaintenanceTest, DeletionKeepsReservedPackageAndForeignFiles) {
  const std::string keep = "GameAssets/aa/keep.ab", drop = "GameAssets/bb/drop.ab", both = "GameAssets/cc/both.ab";
  for (const auto& p : {keep, drop, both}) WriteFile(Update() / p, "x");
  WriteFile(Update() / "other/file.txt", "x");
  WriteFile(root_ / "outside.ab", "x");
  book_->m_existFiles.set_Item(keep, EExistLocation::Update);
  book_->m_existFiles.set_Item(drop, EExistLocation::Update);
  book_->m_existFiles.set_Item(both, EExistLocation::LocalAndUpdate);
  book_->m_existFiles.set_Item("GameAssets/dd/pkg.ab", EExistLocation::Local);
  book_->m_existFiles.set_Item("other/file.txt", EExistLocation::Update);
  book_->m_existFiles.set_Item("GameAssets/ee/missing.ab", EExistLocation::Update);
  // "GameAssets/.." cancels out and the second ".." leaves the update folder, so joining this
  // entry blindly to the root would reach a file outside it.
  book_->m_existFiles.set_Item("GameAssets/../../outside.ab", EExistLocation::Update);
  XPlayerPrefs::SetInt(ResourceFileBook::DELETE_UNUSE_FILES_KEY, 1);
  TakeLogLines();
  // The list is split at commas, trimmed, and stripped of its empty item, which leaves keep.ab and
  // other/x: the "reserve 2 files" expected below. other/file.txt is not on that list; it survives
  // because it lies outside GameAssets.
  book_->DeleteUnuseFiles(" GameAssets/aa/keep.ab ,, other/x ");
  const auto lines = TakeLogLines();
  EXPECT_TRUE(fs::exists(Update() / keep));
  EXPECT_FALSE(fs::exists(Update() / drop));
  EXPECT_FALSE(fs::exists(Update() / both));
  EXPECT_TRUE(fs::exists(Update() / "other/file.txt"));
  EXPECT_TRUE(fs::exists(root_ / "outside.ab"));  // a recorded path may not climb out of the root
  EXPECT_EQ(At(drop), std::nullopt);
  // Deleting the update copy leaves the package copy, so LocalAndUpdate falls back to Local, while
  // drop.ab, which had no package copy, loses its entry.
  EXPECT_EQ(At(both), EExistLocation::Local);
  EXPECT_EQ(CountLogged(lines, "reserve 2 files"), 1);
  // Comes from missing.ab, which is recorded as an update file but is not on disk. It is logged
  // once and left out of the total, which counts drop.ab and both.ab.
  EXPECT_EQ(CountLogged(lines, "要删除的文件不存在？"), 1);
  EXPECT_EQ(CountLogged(lines, "totally deleted 2 file(s)"), 1);
  // The default of -1 tells a stored 0 from a deleted key.
  EXPECT_EQ(XPlayerPrefs::GetInt(ResourceFileBook::DELETE_UNUSE_FILES_KEY, -1), 0);
}

TEST_F(MaintenanceTest, DeletingNothingLogsTheZeroCountErrorAndResetsThePreference) {
  WriteFile(Update() / "GameAssets/aa/keep.ab", "x");
  book_->m_existFiles.set_Item("GameAssets/aa/keep.ab", EExistLocation::Update);
  XPlayerPrefs::SetInt(ResourceFileBook::DELETE_UNUSE_FILES_KEY, 1);
  TakeLogLines();
  // The one recorded file is also the reserved one, so the deleted count is zero. That takes the
  // error-log path, yet the preference must still be reset, just as after a real deletion.
  book_->DeleteUnuseFiles("GameAssets/aa/keep.ab");
  EXPECT_TRUE(Logged("大版本更新没有新资源？还是小版本更新也调用该方法？"));
  EXPECT_EQ(XPlayerPrefs::GetInt(ResourceFileBook::DELETE_UNUSE_FILES_KEY, -1), 0);
  EXPECT_TRUE(fs::exists(Update() / "GameAssets/aa/keep.ab"));
}

TEST_F(MaintenanceTest, AFileThatCannotBeDeletedIsNeitherCountedNorUnrecorded) {
  const std::string stuck = "GameAssets/aa/stuck.ab", gone = "GameAssets/bb/gone.ab";
  for (const auto& p : {stuck, gone}) {
    WriteFile(Update() / p, "x");
    book_->m_existFiles.set_Item(p, EExistLocation::Update);
  }
  // Replaces the deletion with one that refuses stuck.ab and really removes other files. Matching
  // by suffix works whatever root precedes the relative path, and stuck is captured by value so
  // the handler does not depend on the local.
  XFile::Hotfix0_Delete.Set([stuck](const std::string& path) {
    if (path.ends_with(stuck)) return false;  // as a failed deletion reports it
    fileio::DeleteFile(path);
    return true;
  });
  TakeLogLines();
  book_->DeleteUnuseFiles("");
  const auto lines = TakeLogLines();
  EXPECT_TRUE(fs::exists(Update() / stuck));
  EXPECT_FALSE(fs::exists(Update() / gone));
  // The entry must stay as long as the file does; dropping it would leave a file on disk that the
  // map no longer knows. One of the two files went, hence the count of 1.
  EXPECT_EQ(At(stuck), EExistLocation::Update);
  EXPECT_EQ(At(gone), std::nullopt);
  EXPECT_EQ(CountLogged(lines, "totally deleted 1 file(s)"), 1);
}

}  // namespace
}  // namespace restest
