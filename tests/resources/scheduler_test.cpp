// The load scheduler: caps, the strict priority rule, records per load object, instantiation
// timing.
#include <list>

#include "res_fixture.h"

namespace restest {
namespace {

// Drives the two lockers of the scheduler directly, with stand-alone loads that are nothing but a
// key and a priority. A test asks for admission with IsEnabled, records a load with OnLoaderStart
// and removes it with OnLoaderFinish, then compares the counts. A smaller number means a more
// urgent load. Admission checks may use counts taken earlier in the same frame, while starts and
// finishes always count again.
struct Load : IPriority {
  std::string key;
  std::int32_t prio;
  Load(std::string k, std::int32_t p) : key(std::move(k)), prio(p) {}
  std::string uniqueKey() const override { return key; }
  std::int32_t priority() const override { return prio; }
};

class SchedulerTest : public ResTest {
 protected:
  // Fetched anew on each call, so that a test still reaches the current locker after a reset.
  LoadPriorityLocker& locker() { return *LoaderPriority::s_loadLocker(); }
  // Starts n loads of one priority.
  void Run(int n, std::int32_t prio) {
    for (int i = 0; i < n; ++i) {
      // Numbering by the list's size keeps the keys distinct over several calls: run0, run1 and so
      // on.
      running_.emplace_back("run" + std::to_string(running_.size()), prio);
      // Starts without asking IsEnabled first. A failed ASSERT here leaves only this helper, not
      // the test that called it.
      ASSERT_TRUE(locker().OnLoaderStart(running_.back()));
    }
  }
  bool Admits(std::int32_t prio) {
    // The probe is asked about but never started, so it leaves no record and takes no share.
    Load probe("probe", prio);
    return locker().IsEnabled(probe);
  }
  // A list, because adding to it does not move the loads already in it, and records belong to the
  // load object rather than to its key.
  std::list<Load> running_;
};

TEST_F(SchedulerTest, AdmissionFollowsTheCapsAndTheStrictPriorityRule) {
  struct Case {
    const char* what;
    int count;
    std::int32_t runningPrio;
    bool block;
    // Each pair holds the priority that asks and whether it should be admitted.
    std::vector<std::pair<std::int32_t, bool>> probes;
  };
  const Case cases[] = {
      {"20 reads of 3: the total cap", 20, 3, true, {{2, false}, {1, false}, {3, false}}},
      {"10 reads of 7: normal cap, more urgent admitted, background blocked", 10, 7, true,
       {{6, false}, {7, false}, {3, true}, {8, false}}},
      {"5 reads of 8: background cap, 7 is more urgent", 5, 8, true, {{8, false}, {7, true}}},
      {"one read of 1 blocks everything less urgent", 1, 1, true, {{1, true}, {2, false}, {8, false}}},
      {"without blocking only the caps apply", 1, 1, false, {{2, true}, {7, true}, {8, true}}},
      {"negative priorities never start", 0, 3, true, {{-1, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Records left from the case before would count against this one's caps, so each case begins
    // from nothing.
    LoaderPriority::ResetForTests();
    running_.clear();
    locker().set_blockHighTaskQueue(c.block);
    Run(c.count, c.runningPrio);
    for (auto [prio, admitted] : c.probes) EXPECT_EQ(Admits(prio), admitted) << "priority " << prio;
  }
}

TEST_F(SchedulerTest, AFinishFreesItsShareForTheNextCheckInTheSameFrame) {
  Run(20, 3);
  // Even a more urgent load is refused here, because the total cap of 20 comes before urgency.
  EXPECT_FALSE(Admits(2));
  EXPECT_TRUE(locker().OnLoaderFinish(running_.front()));
  EXPECT_TRUE(Admits(2));
  EXPECT_EQ(locker().runningCount, 19);
}

TEST_F(SchedulerTest, ChecksRecountOncePerFrameStartsAndFinishesAlways) {
  Load a("a", 3);
  // This check takes the frame's count, so the changes seen below come from the start and the
  // finish themselves.
  EXPECT_TRUE(Admits(3));
  const int frame = locker().lastTickFrame;
  ASSERT_TRUE(locker().OnLoaderStart(a));
  EXPECT_EQ(locker().runningCount, 1);
  EXPECT_EQ(locker().highCount, 1);
  EXPECT_EQ(locker().runningPriority, 3);
  EXPECT_EQ(locker().lastTickFrame, frame);
  EXPECT_TRUE(locker().OnLoaderFinish(a));
  // With nothing running the value is the largest 32-bit integer, so no waiting priority can be
  // less urgent than it.
  EXPECT_EQ(locker().runningPriority, 2147483647);
  EXPECT_FALSE(locker().OnLoaderFinish(a));  // never recorded twice, never finished twice
}

TEST_F(SchedulerTest, TwoLoadsOfOneKeyAreTwoRecordsAndNeitherLeaksASlot) {
  Load first("same", 3), second("same", 3);
  ASSERT_TRUE(locker().OnLoaderStart(first));
  // The second is not "already started": it goes through the caps like any other load.
  Run(19, 3);
  // One load plus 19 makes 20, the total cap. Had the shared key made the second load pass as
  // already started, it would be admitted here.
  EXPECT_FALSE(locker().IsEnabled(second));
  EXPECT_TRUE(locker().OnLoaderFinish(running_.front()));
  ASSERT_TRUE(locker().IsEnabled(second));
  ASSERT_TRUE(locker().OnLoaderStart(second));
  // The second finishing first must not take the first's record with it.
  EXPECT_TRUE(locker().OnLoaderFinish(second));
  EXPECT_TRUE(locker().IsRecorded(first));
  EXPECT_TRUE(locker().OnLoaderFinish(first));
  // The first load in the list has finished already, so its call returns false; the results are
  // ignored for that reason.
  for (auto& l : running_) locker().OnLoaderFinish(l);
  EXPECT_EQ(locker().runningCount, 0);
  EXPECT_EQ(locker().recordCount(), 0u);
}

TEST_F(SchedulerTest, ASecondStartOfOneLoadIsRefusedAndLogged) {
  Load a("twice", 4);
  ASSERT_TRUE(locker().OnLoaderStart(a));
  TakeLogLines();
  EXPECT_FALSE(locker().OnLoaderStart(a));
  EXPECT_TRUE(Logged("loader优先级已经记录了，又跑一次Start()？ twice - 4 (old:4)"));
  // The refused start must not have added a second record.
  EXPECT_EQ(locker().QueueLength(4), 1u);
}

TEST_F(SchedulerTest, CapsAndPriorityFixTables) {
  // Each row gives the requested count and then the total, normal and background caps. The rows
  // fit a half and a quarter rounded down, with floors of 2, 1 and 1: 7 gives 7, 3 and 1, while 3
  // gives 3, 1 and 1.
  const std::pair<int, std::array<int, 3>> caps[] = {
      {0, {2, 1, 1}}, {1, {2, 1, 1}}, {2, {2, 1, 1}}, {3, {3, 1, 1}}, {7, {7, 3, 1}}, {20, {20, 10, 5}}, {40, {40, 20, 10}}};
  for (auto [count, want] : caps) {
    LoaderPriority::SetMaxLoaderEachFrame(count);
    EXPECT_EQ(LoadPriorityLocker::s_maxTaskCount, want[0]) << count;
    EXPECT_EQ(LoadPriorityLocker::s_maxNormalTaskCount, want[1]) << count;
    EXPECT_EQ(LoadPriorityLocker::s_maxBgTaskCount, want[2]) << count;
  }
  EXPECT_TRUE(Logged("SetMaxLoaderEachFrame: s_maxTaskCount=40, s_maxNormalTaskCount=20, s_maxBgTaskCount=10"));
  // Priorities 1 to 8 pass unchanged and any other value in the table becomes 7.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{-1, 7}, {0, 7}, {1, 1}, {5, 5}, {8, 8}, {9, 7}, {INT32_MIN, 7}})
    EXPECT_EQ(LoaderPriority::FixTaskPriority(in), out) << in;
  // The caps are static: a clear keeps them.
  LoaderPriority::SetMaxLoaderEachFrame(7);
  LoaderPriority::Clear();
  EXPECT_EQ(LoadPriorityLocker::s_maxTaskCount, 7);
}

TEST_F(SchedulerTest, ClearEmptiesRecordsAndTheCountsFollowAtTheNextCount) {
  Run(3, 2);
  LoaderPriority::Clear();
  EXPECT_EQ(locker().recordCount(), 0u);
  EXPECT_EQ(locker().runningCount, 3);  // stale until the next count
  // A check counts once per frame, so a new frame is needed before Admits brings the count down to
  // 0.
  Frame();
  EXPECT_TRUE(Admits(8));
  EXPECT_EQ(locker().runningCount, 0);
}

TEST_F(SchedulerTest, InstantiationsAreTimedAgainstTheBudget) {
  auto& inst = *LoaderPriority::s_instanceLocker();
  Load a("inst/a", 8), b("inst/b", 3), c("inst/c", 1);
  ASSERT_TRUE(inst.OnLoaderStart(a));
  EXPECT_FALSE(inst.OnLoaderStart(a));
  // The half second that passes between start and finish is the cost that the log line reports.
  Frame(0.5f);
  TakeLogLines();
  ASSERT_TRUE(inst.OnLoaderFinish(a));
  EXPECT_TRUE(Logged("[Instance] inst/a costs 0.5s"));
  EXPECT_FALSE(inst.OnLoaderFinish(a));
  EXPECT_FALSE(inst.IsEnabled(b));  // the frame's budget is spent
  EXPECT_TRUE(inst.IsEnabled(c));   // priority 1 always
  // The tick sets the spent time back to zero, which admits b again.
  LoaderPriority::Tick();
  EXPECT_TRUE(inst.IsEnabled(b));
  EXPECT_EQ(inst.totalSeconds, 0.0f);
  // Exactly the budget warns too.
  LoaderPriority::SetMaxInstanceSecondsEachFrame(0.25f);
  ASSERT_TRUE(inst.OnLoaderStart(b));
  Frame(0.25f);
  TakeLogLines();
  ASSERT_TRUE(inst.OnLoaderFinish(b));
  EXPECT_TRUE(Logged("[Instance] inst/b costs 0.25s"));
}

}  // namespace
}  // namespace restest
