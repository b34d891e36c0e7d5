// Walks of the task lists stay sound when callbacks, listeners or hotfixes dispose tasks,
// clear the managers or ask for passes from inside a pass.
#include "net_fixture.h"

namespace nettest {
namespace {

class ReentryTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    dm = MakeManager();
    dm->SetMaxTaskCount(8);
  }
  BaseDownloadTaskPtr Add(const std::string& rel, const HttpCallback& cb = {}, std::int32_t size = 0) {
    return dm->AddDownloadTask(3, false, "http://h/", rel, Update(rel), rel, "", size, 0, cb);
  }
  engine::Ref<DownloadManager> dm;
};

TEST_F(ReentryTest, CallbackDisposesOtherTasks) {
  FakeTask::scripts["b"] = {Outcome::After(3)};
  FakeTask::scripts["c"] = {Outcome::After(3)};
  BaseDownloadTaskPtr b, c;
  Reports late;
  auto a = Add("a", HttpCallback([&](HttpResultPtr) {
    DownloadHelper::DisposeDownloadTask(b);
    DownloadHelper::DisposeDownloadTask(c);
    dm->CheckTasks();
  }));
  b = Add("b", late.Callback());
  c = Add("c", late.Callback());
  Frames(dm, 6);
  EXPECT_TRUE(late.got.empty());
  for (int q = 1; q <= 8; ++q) EXPECT_TRUE(dm->QueueSnapshot(q).empty()) << q;
}

TEST_F(ReentryTest, CallbackClearsTheManagersLikeARestart) {
  FakeTask::scripts["b"] = {Outcome::Hold()};
  Reports late;
  Add("a", HttpCallback([&](HttpResultPtr) { dm->Clear(); }));
  auto b = Add("b", late.Callback());
  Frames(dm, 5);
  EXPECT_EQ(b->error(), std::string("aborted_by_user"));
  EXPECT_TRUE(late.got.empty());
  EXPECT_TRUE(dm->QueueSnapshot(3).empty());
  // The scheduler works on after the clear.
  auto d = Add("d");
  Frames(dm, 3);
  EXPECT_EQ(d->state(), State::Completed);
}

TEST_F(ReentryTest, ClearFromAHotfixInTheMiddleOfAPass) {
  // Every cancel of the unreachable pass clears the scheduler under the walk.
  DownloadHelper::Hotfix0_isNetworkEnable.Set([] { return false; });
  BaseDownloadTask::Hotfix0_Cancel.Set([this](BaseDownloadTask* t, std::string_view) {
    dm->Clear();
    t->set_state(State::Canceled);
  });
  for (const char* p : {"a", "b", "c", "d"}) Add(p);
  Frames(dm, 2);
  for (int q = 1; q <= 8; ++q) EXPECT_TRUE(dm->QueueSnapshot(q).empty()) << q;
}

TEST_F(ReentryTest, ListenerAsksForPassesAndQueuesWhileFinishedTasksAreRemoved) {
  DownloadManager::set_reservedFreeDiskSize(0);
  DownloadManager::SetFreeDiskSize(1);
  int listened = 0;
  DownloadManager::AddDiskWillFullCallback(DownloadManager::DiskWillFullCallback([&](std::int64_t) {
    ++listened;
    dm->CheckTasks();
    Add("late");  // queued from inside the pass
  }));
  Add("a", {}, 1);
  Add("b", {}, 1);
  Frames(dm, 6);
  EXPECT_GE(listened, 1);
  EXPECT_EQ(DownloadManager::freeDiskSize(), 0);
  // "late" was queued by the listener and ran like any other task.
  EXPECT_NE(std::find(FakeTask::starts.begin(), FakeTask::starts.end(), "http://h/late"), FakeTask::starts.end());
}

TEST_F(ReentryTest, DestroyingTheSchedulerFromACallback) {
  auto go = dm->gameObject();
  Add("a", HttpCallback([&](HttpResultPtr) {
    dm->Destroy();
    engine::DestroyImmediate(go);
  }));
  Add("b");
  Frames(dm, 4);
  EXPECT_FALSE(DownloadManager::instance());
}

TEST_F(ReentryTest, TasksStayAliveForTheirWorkersAfterTheSchedulerDropsThem) {
  FakeTask::scripts["a"] = {Outcome::Hold()};
  Reports r;
  std::weak_ptr<BaseDownloadTask> weak = Add("a", r.Callback());
  Frames(dm, 2);
  dm->Clear();  // disposed and unlinked while its worker still runs
  Frames(dm, 3);
  EXPECT_TRUE(r.got.empty());
  EXPECT_TRUE(weak.expired());  // the worker ended and let go of it
}

}  // namespace
}  // namespace nettest
