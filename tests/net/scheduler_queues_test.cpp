// The scheduler's queues: strict priority order, limits (class limits before a start),
// reachability cancels, priority normalisation, duplicate merging, the external queue.
#include <algorithm>

#include "engine/Debug.h"
#include "net_fixture.h"

namespace nettest {
namespace {

// Fixture with a fresh DownloadManager in dm for each test. Tests that loop over cases call SetUp
// and TearDown themselves, on top of the pair the framework runs. Both must therefore stand being
// called twice in a row.
class SchedulerTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    dm = MakeManager();
  }
  BaseDownloadTaskPtr Add(int priority, const std::string& rel, const HttpCallback& cb = {}, bool add2first = false,
                          std::int32_t size = 0, const std::string& key = {}) {
    return dm->AddDownloadTask(priority, add2first, "http://h/", rel, Update(rel), key.empty() ? "k/" + rel : key, "",
                               size, 0, cb);
  }
  // Counts over the fakes made instead of asking the manager, so it can serve as an independent
  // check on runningTaskCount().
  static int Running() {
    return static_cast<int>(std::count_if(FakeTask::made.begin(), FakeTask::made.end(),
                                          [](FakeTask* t) { return t->state() == State::Running; }));
  }
  // Just sets the flag on the fakes made so far; held tasks move on when later frames step them,
  // so a Frames call has to follow.
  static void ReleaseAll() {
    for (auto* t : FakeTask::made) t->release = true;
  }
  // Gives the paths in queue order. The path is read from the live parameters, so a rename after
  // queuing shows up here.
  std::vector<std::string> Paths(int queue) const {
    std::vector<std::string> out;
    for (auto& t : dm->QueueSnapshot(queue)) out.push_back(t->parameters()->relativePath);
    return out;
  }
  engine::Ref<DownloadManager> dm;
  Reports reports;
};

TEST_F(SchedulerTest, RunningTaskOfAMoreUrgentQueueKeepsLaterQueuesWaiting) {
  // Eight slots for three tasks: the total limit can't be what keeps b and c waiting.
  dm->SetMaxTaskCount(8);
  FakeTask::scripts["a"] = {Outcome::Hold()};
  auto a = Add(2, "a");
  auto b = Add(3, "b");
  auto c = Add(3, "c");
  Frames(dm, 3);
  EXPECT_EQ(a->state(), State::Running);
  EXPECT_EQ(b->state(), State::Created);
  EXPECT_EQ(c->state(), State::Created);
  // Once a may finish, queue 2 runs empty and the two tasks of queue 3 start in the order they
  // were added.
  ReleaseAll();
  Frames(dm, 4);
  EXPECT_EQ(FakeTask::starts, (std::vector<std::string>{"http://h/a", "http://h/b", "http://h/c"}));
}

TEST_F(SchedulerTest, SetMaxTaskCountDerivesClassLimits) {
  struct Case {
    // The expected values fit a half and a quarter of the total, rounded down, with a floor of
    // one. A total of 5 gives 2 and 1, and 16 gives 8 and 4. Inputs 0 and -3 are first raised to a
    // total of 1, and then both classes get 1 as well.
    int in, total, normal, bg;
  } cases[] = {{0, 1, 1, 1}, {5, 5, 2, 1}, {16, 16, 8, 4}, {-3, 1, 1, 1}};
  for (const auto& c : cases) {
    dm->SetMaxTaskCount(c.in);
    EXPECT_EQ(dm->maxTaskCount(), c.total) << c.in;
    EXPECT_EQ(dm->maxNormalTaskCount(), c.normal) << c.in;
    EXPECT_EQ(dm->maxBgTaskCount(), c.bg) << c.in;
  }
  EXPECT_TRUE(LoggedLine("maxTaskCount = 16, maxNormalTaskCount = 8, maxBgTaskCount = 4"));
}

TEST_F(SchedulerTest, ClassLimitsHoldBeforeAStart) {
  struct Case {
    // With a total of 16, queue 8 is held to the background limit of 4, while queues 6 and 7 are
    // held to the normal limit of 8.
    int queue, limit;
  } cases[] = {{8, 4}, {6, 8}, {7, 8}};
  for (const auto& c : cases) {
    // A new manager per case, so the held tasks of the previous queue don't count against this
    // one.
    SetUp();
    dm->SetMaxTaskCount(16);
    // Three tasks more than the limit, all held. No slot frees up during the frames, so the number
    // running is the highest the scheduler allows, and a limit checked after the start would show
    // as an extra running task.
    for (int i = 0; i < c.limit + 3; ++i) {
      FakeTask::scripts["t" + std::to_string(i)] = {Outcome::Hold()};
      Add(c.queue, "t" + std::to_string(i));
    }
    Frames(dm, 6);
    EXPECT_EQ(Running(), c.limit) << "queue " << c.queue;
    // The manager's own counter has to agree with the count taken from the fakes.
    EXPECT_EQ(dm->runningTaskCount(), c.limit);
    TearDown();
  }
}

TEST_F(SchedulerTest, TotalLimitStopsStarts) {
  dm->SetMaxTaskCount(2);
  for (const char* p : {"a", "b", "c"}) {
    FakeTask::scripts[p] = {Outcome::Hold()};
    // Queue 1 is the most urgent one, and the total limit still binds it: the third task waits.
    Add(1, p);
  }
  Frames(dm, 4);
  EXPECT_EQ(Running(), 2);
}

TEST_F(SchedulerTest, UnreachableNetworkCancelsTheWaitingTasksWithOneQueryAndNoReport) {
  int queries = 0;
  // Counts how often the scheduler asks, and answers that there is no network.
  DownloadHelper::Hotfix0_isNetworkEnable.Set([&] {
    ++queries;
    return false;
  });
  std::vector<BaseDownloadTaskPtr> tasks;
  for (const char* p : {"a", "b", "c"}) tasks.push_back(Add(3, p, reports.Callback()));
  Frame(dm);
  // The answer is asked for once and applied to all three waiting tasks; a query per task would
  // give 3.
  EXPECT_EQ(queries, 1);
  for (auto& t : tasks) {
    EXPECT_EQ(t->state(), State::Canceled);
    // The reason reads as a cancel, not as a web error, so callers can tell it from a failed
    // download.
    EXPECT_EQ(t->error(), std::string("network_unavailable"));
    EXPECT_EQ(t->errorType(), std::string("Cancel"));
  }
  // Two more frames give a wrongly queued report or start the chance to appear before the checks
  // that nothing was reported or started.
  Frames(dm, 2);
  EXPECT_TRUE(reports.got.empty());
  EXPECT_TRUE(dm->QueueSnapshot(3).empty());
  EXPECT_TRUE(FakeTask::starts.empty());
}

TEST_F(SchedulerTest, ReachabilityComesFromTheEngine) {
  // No hotfix is set here, so the scheduler falls back on the engine's own reachability value.
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  auto t = Add(3, "a");
  Frame(dm);
  EXPECT_EQ(t->error(), std::string("network_unavailable"));
  // Mobile data counts as reachable. A new path is used because the first task is already
  // cancelled.
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  auto u = Add(3, "b");
  Frames(dm, 3);
  EXPECT_EQ(u->state(), State::Completed);
}

TEST_F(SchedulerTest, PriorityOutsideTheRangeGoesToQueue7) {
  // 0 lies below the valid range and 9 above it. Both land in queue 7 in the order they were
  // added, and no frame runs, so they are still waiting when the queue is read.
  Add(0, "a");
  Add(9, "b");
  EXPECT_EQ(Paths(7), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SchedulerTest, MoreUrgentDuplicateMovesTheTask) {
  // Runs both values of add2first, which decides where the moved task enters its new queue.
  for (bool add2first : {true, false}) {
    SetUp();
    auto x = Add(5, "x", reports.Callback());
    Add(3, "y");
    // x waits in queue 5 and is asked for again at 3. The scheduler returns the same task and
    // moves it, so queue 5 ends empty. Queue 3 already holds y: add2first puts x before it,
    // otherwise x goes behind.
    auto again = Add(3, "x", reports.Callback(), add2first);
    EXPECT_EQ(again, x);
    EXPECT_TRUE(Paths(5).empty());
    const std::vector<std::string> expected = add2first ? std::vector<std::string>{"x", "y"}
                                                        : std::vector<std::string>{"y", "x"};
    EXPECT_EQ(Paths(3), expected);
    // The two Callback() results count as different callbacks, so the merged task keeps both.
    EXPECT_EQ(x->parameters()->callback.size(), 2u);
    TearDown();
  }
}

TEST_F(SchedulerTest, LessUrgentDuplicateOnlyAddsItsCallback) {
  Reports second;
  auto x = Add(3, "x", reports.Callback());
  // Priority 6 is less urgent than the 3 the task already has, so it stays in queue 3 and just
  // gains the second callback.
  EXPECT_EQ(Add(6, "x", second.Callback()), x);
  EXPECT_EQ(Paths(3), std::vector<std::string>{"x"});
  Frames(dm, 3);
  EXPECT_EQ(reports.got.size(), 1u);
  ASSERT_EQ(second.got.size(), 1u);
  EXPECT_EQ(reports.got[0], second.got[0]);  // one dictionary for both
}

TEST_F(SchedulerTest, SameCallbackIsHeldOnceAndCalledAfterTheOthers) {
  std::vector<int> order;
  HttpCallback first([&](HttpResultPtr) { order.push_back(1); });
  HttpCallback other([&](HttpResultPtr) { order.push_back(2); });
  auto x = Add(3, "x", first);
  Add(3, "x", other);
  // Adding a callback the task already holds takes the old entry out and appends it again. The
  // list goes from first, to first and other, to other and first, which gives two entries and the
  // call order 2, 1.
  Add(3, "x", first);
  EXPECT_EQ(x->parameters()->callback.size(), 2u);
  Frames(dm, 3);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(SchedulerTest, DuplicateOfADoneTaskReplacesIt) {
  auto x = Add(3, "x");
  // Cancelled directly, with no pass in between, so the done task still sits in queue 3 when its
  // duplicate arrives.
  x->Cancel("gone");
  auto y = Add(3, "x");
  EXPECT_NE(x, y);
  EXPECT_TRUE(LoggedLine("下载任务已经结束"));
  // The done task has left the queue. Joining it instead would tie the new request to a task that
  // can't run any more.
  EXPECT_EQ(Paths(3), std::vector<std::string>{"x"});
  Frames(dm, 3);
  EXPECT_EQ(y->state(), State::Completed);
}

TEST_F(SchedulerTest, SameFileWithAnotherKeyIsReportedToTheEngineLog) {
  // Must exist before the Add calls, since it collects the lines written while it is alive.
  engine::Debug::Capture capture;
  Add(3, "x", {}, false, 10, "key1");
  // Same path and size but another key: the engine log gets an error naming both keys.
  Add(3, "x", {}, false, 10, "key2");
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "old=key1, new=key2, url=x"));
}

TEST_F(SchedulerTest, ExternalQueueMergesByUrlAndStartsWithoutLimits) {
  // A total limit of 1 would stop all but one task in the ordinary queues, yet all five external
  // tasks below start.
  dm->SetMaxTaskCount(1);
  Reports second;
  auto t = dm->AddExternelTask("http://e/1", nullptr, 0, reports.Callback());
  // External tasks are matched by URL, so the second request gets the task of the first.
  EXPECT_EQ(dm->AddExternelTask("http://e/1", nullptr, 0, second.Callback()), t);
  for (int i = 2; i <= 5; ++i) {
    // External tasks are scripted under their full URL. These four are held so that they are still
    // queued at the end.
    FakeTask::scripts["http://e/" + std::to_string(i)] = {Outcome::Hold()};
    dm->AddExternelTask("http://e/" + std::to_string(i), nullptr, 0, {});
  }
  Frames(dm, 3);
  EXPECT_EQ(FakeTask::starts.size(), 5u);
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_TRUE(reports.got[0]->GetBytes("resultObj"));
  // Joining an external task returns it but doesn't add the new callback: the task has finished,
  // and just the first request heard of it.
  EXPECT_TRUE(second.got.empty());
  // External tasks live in queue 0. The finished one has been removed and the four held ones
  // remain.
  EXPECT_EQ(dm->QueueSnapshot(0).size(), 4u);
}

TEST_F(SchedulerTest, BlockHighTaskQueueStopsAfterTheFirstHandledQueue) {
  for (bool block : {false, true}) {
    SetUp();
    // Room for both tasks, so the flag alone decides whether b starts.
    dm->SetMaxTaskCount(8);
    dm->blockHighTaskQueue = block;
    auto a = Add(2, "a");
    auto b = Add(3, "b");
    dm->CheckNewTasks();          // a pass that scans every queue
    engine::Engine::Step(0.02f);  // the started workers take their first step
    EXPECT_EQ(a->state(), State::Running);
    // With the flag set, the pass ends after queue 2 and b keeps waiting; without it the same pass
    // goes on to queue 3.
    EXPECT_EQ(b->state(), block ? State::Created : State::Running) << block;
    TearDown();
  }
}

TEST_F(SchedulerTest, QueueTrafficIsLoggedWhenEnabled) {
  DownloadManager::EnableLog = true;
  Add(3, "a");
  Frames(dm, 3);
  auto lines = TakeLogLines();
  // Matches by substring, because the frame number that ends each line isn't fixed.
  auto has = [&](const std::string& s) {
    return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.find(s) != std::string::npos; });
  };
  EXPECT_TRUE(has("++Add task a to queue 3, frame="));
  EXPECT_TRUE(has(" +Start task a from queue 3, frame="));
  EXPECT_TRUE(has("  -Finish task a, frame="));
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

// The passes look only at tasks that changed; with a hotfix deciding what isDone reads they
// walk every node. Both give the same starts and finishes.
TEST_F(SchedulerTest, PassesGiveTheSameOrderWhenAHotfixDecidesIsDone) {
  for (bool hotfix : {false, true}) {
    SetUp();
    if (hotfix)
      BaseNetworkTask::Hotfix0_get_isDone.Set([](const BaseNetworkTask* t) {
        // States the built-in rule again, so both rounds must agree: done when completed,
        // cancelled, or holding a non-empty error.
        auto s = t->state();
        return s == State::Completed || s == State::Canceled || (t->error() && !t->error()->empty());
      });
    DownloadManager::EnableLog = true;
    dm->SetMaxTaskCount(2);
    for (const char* p : {"a", "b", "c"}) Add(5, p);
    Add(2, "d");
    // Added at the front of queue 5, giving e, a, b, c. The task d in queue 2 still starts before
    // all of them.
    Add(5, "e", {}, true);
    auto c = dm->QueueSnapshot(5)[3];  // e, a, b, c
    c->Cancel("gone");  // a waiting task cancelled: removed without a start
    Frames(dm, 12);
    std::vector<std::string> started, finished;
    for (const auto& line : TakeLogLines()) {
      // The prefix is 13 characters long and the one for finishes 15, so the character cut out is
      // the task's path. This works because the paths here are single letters.
      if (line.rfind(" +Start task ", 0) == 0) started.push_back(line.substr(13, 1));
      if (line.rfind("  -Finish task ", 0) == 0) finished.push_back(line.substr(15, 1));
    }
    EXPECT_EQ(started, (std::vector<std::string>{"d", "e", "a", "b"})) << hotfix;
    // c comes first although it never started: it was already cancelled when the first pass
    // cleaned up.
    EXPECT_EQ(finished, (std::vector<std::string>{"c", "d", "e", "a", "b"})) << hotfix;
    TearDown();
  }
}

// A script may rename the path of a queued task: a request of the old path no longer joins it.
TEST_F(SchedulerTest, RenamedQueuedTaskIsNoLongerFoundUnderItsOldPath) {
  FakeTask::scripts["held"] = {Outcome::Hold()};
  Add(3, "held");
  auto x = Add(3, "x");
  // Changes the path in place, without telling the scheduler, whose lookup record still goes by
  // "x".
  x->parameters()->relativePath = "y";
  DownloadManager::EnableLog = false;
  // The record of "x" names queue 3; the task of queue 3 with path "x" is gone, so a new one.
  auto again = Add(3, "x");
  EXPECT_NE(again, x);
  EXPECT_EQ(Paths(3), (std::vector<std::string>{"held", "y", "x"}));
}

}  // namespace
}  // namespace nettest
