// The task bases: states, cancel, reset, restarts, dispose, reports; the callback and the
// result dictionary; priorities.
#include "net_fixture.h"

namespace nettest {
namespace {

using QelGame::DownloadTaskParameters;
using QelGame::ETaskPriority;
using QelGame::HttpErrors;
using QelGame::HttpResult;

// Drives FakeTask objects directly. Most tests here have no scheduler, so a state changes just
// when the test changes it.
class TaskBaseTest : public NetTest {
 protected:
  // Returns an initialised task in state Created whose callback writes to reports. The second
  // argument of Init is the flag that ends up in _useContinue.
  std::shared_ptr<FakeTask> MakeTask(const std::string& host = "http://h/", const std::string& rel = "a.bin") {
    auto p = std::make_shared<DownloadTaskParameters>();
    p->host = host;
    p->relativePath = rel;
    p->saveFileFullPath = Update(rel);
    p->callback = reports.Callback();
    auto t = std::make_shared<FakeTask>();
    t->Init(p, false);
    return t;
  }
  Reports reports;
};

TEST_F(TaskBaseTest, IsDoneFollowsStateAndError) {
  struct Case {
    // An empty error string doesn't count as an error, so a running task with "" isn't done. A
    // non-empty one makes the task done even while its state still says Running.
    State state;
    const char* error;
    bool done;
  } cases[] = {{State::Created, nullptr, false}, {State::Running, nullptr, false}, {State::Running, "", false},
               {State::Running, "x", true},      {State::Completed, nullptr, true}, {State::Canceled, nullptr, true}};
  for (const auto& c : cases) {
    auto t = MakeTask();
    t->set_state(c.state);
    // Null leaves the error unset, which is a different case from setting it to an empty string.
    if (c.error) t->set_error(std::string(c.error));
    EXPECT_EQ(t->isDone(), c.done) << static_cast<int>(c.state) << " " << (c.error ? c.error : "null");
  }
}

TEST_F(TaskBaseTest, CancelWithoutReasonIsAbortedByUserAndFinalStatesStay) {
  // An empty reason is replaced by "aborted_by_user"; a given one is kept word for word.
  for (const char* reason : {"", "why"}) {
    auto t = MakeTask();
    t->Cancel(reason);
    EXPECT_EQ(t->state(), State::Canceled);
    EXPECT_EQ(t->error(), std::string(*reason ? reason : "aborted_by_user"));
    EXPECT_EQ(t->errorType(), std::string("Cancel"));
  }
  auto done = MakeTask();
  done->set_state(State::Completed);
  // Completed is final: a late cancel changes neither the state nor the error, so a finished
  // download can't turn into a failed one.
  done->Cancel("late");
  EXPECT_EQ(done->state(), State::Completed);
  EXPECT_FALSE(done->error().has_value());
}

TEST_F(TaskBaseTest, ResetAndInitValues) {
  auto t = std::make_shared<FakeTask>();
  // Before Init, TotalSize() still gives the constant set at construction.
  EXPECT_EQ(t->TotalSize(), BaseDownloadTask::kTotalSizeAtConstruction);
  t = MakeTask();
  // Gives each value something other than its default, so the checks below can tell what Reset
  // clears from what it keeps.
  t->set_retryTimes(1);
  t->set_errorType(std::string("Web"));
  t->set_error(std::string("boom"));
  t->set_progress(0.5f);
  t->hasHandledProgress = true;
  const auto before = t->attempt();
  t->Reset();
  // The parameters name no size, so the total reads as the largest 32-bit signed value.
  EXPECT_EQ(t->TotalSize(), 2147483647);
  // The retry count, the error type and hasHandledProgress survive a Reset, while the error, the
  // progress and the state go back to their start values. Clearing the retry count here would let
  // a task that restarts itself lose track of its tries.
  EXPECT_EQ(t->retryTimes(), 1);
  EXPECT_EQ(t->errorType(), std::string("Web"));
  EXPECT_FALSE(t->error().has_value());
  EXPECT_EQ(t->progress(), 0.0f);
  EXPECT_TRUE(t->hasHandledProgress);
  EXPECT_EQ(t->state(), State::Created);
  // Each Reset must give a new attempt value, because a worker of the previous run recognises by
  // it that it is out of date.
  EXPECT_NE(t->attempt(), before);
  // Init goes further than Reset and sets the retry count back to 0, even with the same
  // parameters.
  t->Init(t->parameters(), true);
  EXPECT_EQ(t->retryTimes(), 0);
  EXPECT_TRUE(t->_useContinue);
}

TEST_F(TaskBaseTest, ChangeHostAndRestart) {
  auto running = MakeTask();
  running->set_state(State::Running);
  // Refused while the task runs: the host and the state stay as they were, and a log line tells
  // why.
  running->ChangeHostAndRestart("http://other/");
  EXPECT_EQ(running->parameters()->host, "http://h/");
  EXPECT_EQ(running->state(), State::Running);
  EXPECT_TRUE(LoggedLine("You can't change url when the task is running!"));

  // An empty host with a full URL as the path. There is no host to swap, so the host stays empty,
  // but the task is still restarted.
  auto full = MakeTask("", "http://x/y.bin");
  full->set_state(State::Completed);
  full->ChangeHostAndRestart("http://other/");
  EXPECT_EQ(full->parameters()->host, "");
  EXPECT_EQ(full->state(), State::Created);
  EXPECT_TRUE(LoggedLine("downloading retry http://x/y.bin"));

  auto normal = MakeTask();
  normal->set_state(State::Completed);
  normal->ChangeHostAndRestart("http://other/");
  EXPECT_EQ(normal->parameters()->host, "http://other/");
  EXPECT_EQ(normal->state(), State::Created);
  // One abort each for the full-URL task and the normal one; the refused call on the running task
  // added none.
  EXPECT_EQ(FakeTask::aborts, 2);
  EXPECT_TRUE(LoggedLine("change host from http://h/ to http://other/, and restart for a.bin"));
}

TEST_F(TaskBaseTest, RestartOnRunningTask) {
  auto t = MakeTask();
  t->set_state(State::Running);
  // Without force, a running task is left alone. With force it is aborted once and goes back to
  // Created.
  t->Restart(false);
  EXPECT_EQ(t->state(), State::Running);
  EXPECT_TRUE(LoggedLine("You can't restart when the task is running!"));
  t->Restart(true);
  EXPECT_EQ(t->state(), State::Created);
  EXPECT_EQ(FakeTask::aborts, 1);
}

TEST_F(TaskBaseTest, DisposeTwiceIsHarmlessAndSilencesTheTask) {
  auto t = MakeTask();
  t->Dispose();
  // The second call must find nothing left to do and leave the reason set by the first.
  t->Dispose();
  EXPECT_EQ(t->error(), std::string("aborted_by_user"));
  EXPECT_FALSE(t->parameters()->callback);
  // Dispose dropped the callback, so even a finish that arrives later reports nothing.
  t->OnFinish();
  EXPECT_TRUE(reports.got.empty());
}

TEST_F(TaskBaseTest, FileReportForms) {
  auto t = MakeTask();
  std::filesystem::create_directories(root_ / "update");
  // The stream is a temporary, closed at the end of the statement, so the file exists in full
  // before the report looks for it.
  std::ofstream(Update("a.bin")) << "x";
  auto ok = t->MakeFileReport(Update("a.bin"));
  EXPECT_EQ(ok->Keys(), (std::vector<std::string>{"status", "size", "saveFilePath", "error", "errorType"}));
  EXPECT_EQ(ok->GetInt32("status"), 200);
  // The size is the task's TotalSize(), not the length of the file, which holds a single byte.
  EXPECT_EQ(ok->GetInt64("size"), 2147483647);

  t->set_errorType(std::string("Http"));
  t->set_error(std::string("404"));
  // The same file is still there, but an error on the task decides the form: status 500, with
  // neither size nor path.
  auto bad = t->MakeFileReport(Update("a.bin"));
  EXPECT_EQ(bad->Keys(), (std::vector<std::string>{"status", "error", "errorType"}));
  EXPECT_EQ(bad->GetInt32("status"), 500);
}

TEST_F(TaskBaseTest, SuccessNamingAMissingFileIsReportedAsFailure) {
  auto t = MakeTask();
  auto r = t->MakeFileReport(Update("never-written.bin"));
  EXPECT_EQ(r->GetInt32("status"), 500);
  EXPECT_EQ(r->GetString("errorType"), std::string("Unknown"));
  // Making the report also marks the task itself as failed, so the task and its report agree.
  EXPECT_TRUE(t->hasError());
}

TEST_F(TaskBaseTest, CombinedCallbacksShareOneDictionaryInOrder) {
  std::vector<std::pair<int, HttpResult*>> calls;
  HttpCallback a([&](HttpResultPtr r) { calls.push_back({1, r.get()}); });
  HttpCallback b([&](HttpResultPtr r) { calls.push_back({2, r.get()}); });
  HttpCallback both = HttpCallback::Combine(a, b);
  // The list grows from a, b to a, b, a, and removing a takes the last one, which leaves a, b.
  // Taking the first instead would leave b, a and reverse the calls below.
  both += a;  // a twice: Remove drops the last one
  both -= a;
  auto dict = std::make_shared<HttpResult>();
  both.Invoke(dict);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(1, dict.get()));
  EXPECT_EQ(calls[1], std::make_pair(2, dict.get()));
  // Removing a list equal to the whole leaves no callback at all, which compares equal to nullptr.
  EXPECT_EQ(HttpCallback::Remove(both, HttpCallback::Combine(a, b)), nullptr);
}

TEST_F(TaskBaseTest, ResultDictionaryTypedReads) {
  HttpResult d;
  d.Set("status", std::int32_t{200});
  d.Set("size", std::int64_t{5});
  // Setting a key again replaces its value but keeps its place, so status still comes before size.
  d.Set("status", std::int32_t{500});
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"status", "size"}));
  EXPECT_EQ(d.GetInt32("status"), 500);
  // The value was stored as 64 bits, and a 32-bit read gives nothing instead of converting it.
  EXPECT_FALSE(d.GetInt32("size").has_value());
  EXPECT_FALSE(d.GetString("missing").has_value());
}

TEST_F(TaskBaseTest, NewParametersTakeTheCurrentDefaultTimeout) {
  EXPECT_EQ(DownloadTaskParameters().timeout, 20);
  // The default is read each time parameters are built, so a later change affects the objects made
  // after it.
  QelGame::NetworkConfig::s_DEFAULT_TIMEOUT = 7;
  EXPECT_EQ(DownloadTaskParameters().timeout, 7);
}

TEST_F(TaskBaseTest, PriorityNormalisationAndClasses) {
  using C = ETaskPriority::Class;
  struct Case {
    int in, queue;
    // ClassOf gets the raw priority and must normalise it too: 0, 9 and -1 all count as queue 7
    // and so as Normal.
    C cls;
  } cases[] = {{0, 7, C::Normal}, {9, 7, C::Normal}, {-1, 7, C::Normal}, {1, 1, C::Supreme},
               {2, 2, C::High},   {5, 5, C::High},   {6, 6, C::Normal}, {8, 8, C::Background}};
  for (const auto& c : cases) {
    EXPECT_EQ(ETaskPriority::Normalize(c.in), c.queue) << c.in;
    EXPECT_EQ(ETaskPriority::ClassOf(c.in), c.cls) << c.in;
  }
}

TEST_F(TaskBaseTest, StaleAttemptLeavesTheNewAttemptAlone) {
  auto dm = MakeManager();
  DownloadHelper::AddDownloadHost("http://h/");
  // The scripts are used in order, one per attempt: the first worker hangs, the second finishes by
  // itself.
  FakeTask::scripts["s.bin"] = {Outcome::Hold(), Outcome::After(3)};
  auto task = DownloadHelper::DownloadFileAuto(3, "s", "s.bin", "", 0, reports.Callback(), std::nullopt);
  Frames(dm, 2);
  ASSERT_EQ(task->state(), State::Running);
  task->Restart(true);  // the first worker is still scheduled
  // Lets the old worker wake up while the new attempt is under way. If it didn't compare attempts,
  // it could finish the task a second time.
  static_cast<FakeTask*>(task.get())->release = true;
  Frames(dm, 8);
  // Only the second attempt reported; the first saw a newer attempt and left.
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.status(0), 200);
  // Two starts against one report: both attempts did run, and the old one stayed silent.
  EXPECT_EQ(FakeTask::starts.size(), 2u);
}

}  // namespace
}  // namespace nettest
