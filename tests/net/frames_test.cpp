// The frame pattern of downloads through the front door with the real engine-request kind: the
// order in which a queue of mixed priorities starts and reports, which phase of which frame
// sees a completion, and in which frame a handed-over worker takes its first step.
#include <algorithm>
#include <map>

#include "engine/MonoBehaviour.h"
#include "engine/ThreadPool.h"
#include "foundation/XStringTools.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net_fixture.h"

namespace nettest {
namespace {

using QelGame::DownloadTaskEnnixWebRequest;

// Ticks the scheduler in the update phase, as GameManager does.
class SchedulerTicker : public engine::MonoBehaviour {
 public:
  QEL_TYPE(SchedulerTicker, "Tests.SchedulerTicker", engine::MonoBehaviour)
  engine::Ref<DownloadManager> dm;
  void Update() override {
    if (dm) dm->Tick();
  }
};

class FramesTest : public LiveDownloadTest {
 protected:
  void SetUp() override {
    LiveDownloadTest::SetUp();
    dm->gameObject()->AddComponent<SchedulerTicker>()->dm = dm;
    tickInUpdate = true;
    pauseMs = 2;
    DownloadHelper::AddDownloadHost(server.Url("/"));
    DownloadManager::EnableLog = true;
    // The limits stay as each test sets them: no progress raises them.
    DownloadHelper::Hotfix0_HandleDownloadUpdate.Set([](float) { return true; });
  }
  void TearDown() override {
    engine::ThreadPool::SetInline(false);
    LiveDownloadTest::TearDown();
  }

  // A download of /bytes/<size> saved as <name>; its reports go to order.
  BaseDownloadTaskPtr Add(const std::string& name, int priority, bool add2first = false, std::size_t size = 2000) {
    const std::string path = "bytes/" + std::to_string(size);
    const std::string md5 = QelGame::XStringTools::StringToMD5(Pattern(size));
    // One callback per name: a second request of the same file joins with the same value.
    auto [it, fresh] = callbacks.try_emplace(name);
    if (fresh)
      it->second = HttpCallback([this, name](HttpResultPtr r) {
        reports.push_back(name);
        reportFrames[name] = engine::Time::frameCount();
        if (r->GetInt32("status") != 200) failures.push_back(name);
      });
    const HttpCallback& cb = it->second;
    // One physical path per name, so every request is its own task.
    return DownloadHelper::DownloadFile(priority, add2first, "logical/" + name, path + "?" + name,
                                        std::string("files/" + name), md5, 0, 30, cb);
  }

  // The names in the order their tasks started (from the scheduler's own log lines).
  std::vector<std::string> Starts() {
    std::vector<std::string> out;
    for (const auto& line : TakeLogLines()) {
      const auto at = line.find(" +Start task bytes/");
      if (at == std::string::npos) continue;
      const auto q = line.find('?', at);
      out.push_back(line.substr(q + 1, line.find(' ', q) - q - 1));
    }
    return out;
  }

  std::vector<std::string> reports;
  std::vector<std::string> failures;
  std::map<std::string, HttpCallback> callbacks;
  std::map<std::string, int> reportFrames;
};

// Queue order: priority 1 first; within a queue head to tail; a queue waits while a more
// urgent one holds an unfinished task; a more urgent duplicate moves its task to the tail of
// the new queue (or the head with add2first).
void AddMixedQueue(FramesTest& t, std::function<BaseDownloadTaskPtr(const std::string&, int, bool)> add) {
  add("a", 5, false);
  add("b", 3, false);
  add("c", 7, false);
  add("d", 3, true);  // the head of queue 3
  add("e", 1, false);
  add("f", 8, false);
  add("g", 6, false);
  add("h", 2, false);
  add("c", 2, false);  // the same file again, more urgent: to the tail of queue 2
}

TEST_F(FramesTest, OneAtATimeAQueueOfMixedPrioritiesStartsAndReportsInQueueOrder) {
  dm->SetMaxTaskCount(1);
  std::map<std::string, BaseDownloadTaskPtr> tasks;
  AddMixedQueue(*this, [&](const std::string& n, int p, bool first) { return tasks[n] = Add(n, p, first); });
  ASSERT_TRUE(RunUntil([&] { return reports.size() == 9; }));
  EXPECT_EQ(Starts(), (std::vector<std::string>{"e", "h", "c", "d", "b", "a", "g", "f"}));
  // c was asked for twice: each request has its own wrapper, and each reports.
  EXPECT_EQ(reports, (std::vector<std::string>{"e", "h", "c", "c", "d", "b", "a", "g", "f"}));
  EXPECT_TRUE(failures.empty());
}

TEST_F(FramesTest, SeveralAtATimeEachQueueStartsBeforeTheNextAndInOrder) {
  dm->SetMaxTaskCount(4);  // 4 in all, 2 of priorities 6 and 7, 1 of priority 8
  std::map<std::string, int> queueOf;
  AddMixedQueue(*this, [&](const std::string& n, int p, bool first) {
    if (!queueOf.count(n) || p < queueOf[n]) queueOf[n] = p;
    return Add(n, p, first);
  });
  ASSERT_TRUE(RunUntil([&] { return reports.size() == 9; }));
  EXPECT_EQ(Starts(), (std::vector<std::string>{"e", "h", "c", "d", "b", "a", "g", "f"}));
  // Reports follow the queues; within one queue they may come in either order.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(queueOf[reports[i - 1]], queueOf[reports[i]]) << i;
  EXPECT_TRUE(failures.empty());
}

// Where a single download's events fall in the frame: the worker's first step (the send) in
// the frame whose update ran the pass that handed it over; the completion only in a network
// phase and never in the frame of the send; the report in the scheduler phase of a frame no
// earlier than the completion.
TEST_F(FramesTest, EventsOfOneDownloadFallInTheirPhases) {
  struct Seen {
    int frame = -1;
    int phase = -1;  // 0 before the network phase, 1 after it (fixed update), 2 at the cameras
  };
  Seen running, sent, completed, reported;
  std::shared_ptr<DownloadTaskEnnixWebRequest> task;
  std::shared_ptr<engine::WebRequest> request;
  auto note = [&](int phase) {
    const int f = engine::Time::frameCount();
    if (!task) return;
    if (running.frame < 0 && task->state() == State::Running) running = {f, phase};
    if (!request && task->ennixWebRequest) {
      request = task->ennixWebRequest;
      sent = {f, phase};
    }
    if (request && completed.frame < 0 && request->isDone()) completed = {f, phase};
  };
  engine::Engine::AddPhaseHook(engine::EnginePhase::HostMessages, [&] { note(0); });
  engine::Engine::AddPhaseHook(engine::EnginePhase::FixedUpdate, [&] { note(1); });
  engine::Engine::AddPhaseHook(engine::EnginePhase::Cameras, [&] { note(2); });

  task = std::dynamic_pointer_cast<DownloadTaskEnnixWebRequest>(Add("one", 3));
  ASSERT_TRUE(task);
  ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }));
  reported = {reportFrames["one"], 2};

  EXPECT_EQ(running.frame, sent.frame);  // handed over in the update, first step in the scheduler phase
  EXPECT_EQ(sent.phase, 2);
  EXPECT_GT(completed.frame, sent.frame);
  EXPECT_EQ(completed.phase, 1);  // seen first right after a network phase
  EXPECT_GE(reported.frame, completed.frame);
  EXPECT_TRUE(failures.empty());
}

// How many frames a file takes of its slot: the frame its worker sends the request in, then the
// frame whose network phase sees the response, in which the check (here on the calling thread)
// is done and the report made. That report's pass hands the slot's next worker over, which sends
// in the next frame. So, with answers that come within a frame, a slot moves a file every two
// frames.
TEST_F(FramesTest, AFileTakesTwoFramesOfItsSlot) {
  engine::ThreadPool::SetInline(true);
  dm->SetMaxTaskCount(1);
  struct Seen {
    std::shared_ptr<DownloadTaskEnnixWebRequest> task;
    std::shared_ptr<engine::WebRequest> request;
    int sent = -1, done = -1;
  };
  std::map<std::string, Seen> seen;
  engine::Engine::AddPhaseHook(engine::EnginePhase::FixedUpdate, [&] {
    for (auto& [name, s] : seen)
      if (s.request && s.done < 0 && s.request->isDone()) s.done = engine::Time::frameCount();
  });
  engine::Engine::AddPhaseHook(engine::EnginePhase::Cameras, [&] {
    for (auto& [name, s] : seen)
      if (!s.request && s.task->ennixWebRequest) {
        s.request = s.task->ennixWebRequest;
        s.sent = engine::Time::frameCount();
      }
  });
  for (const char* n : {"a", "b", "c"})
    seen[n].task = std::dynamic_pointer_cast<DownloadTaskEnnixWebRequest>(Add(n, 3));
  ASSERT_TRUE(RunUntil([&] { return reports.size() == 3; }));
  for (const char* n : {"a", "b", "c"}) {
    SCOPED_TRACE(n);
    EXPECT_GT(seen[n].done, seen[n].sent);
    EXPECT_EQ(reportFrames[n], seen[n].done);  // the check is done, the report made, in that frame
  }
  EXPECT_EQ(seen["b"].sent, reportFrames["a"] + 1);
  EXPECT_EQ(seen["c"].sent, reportFrames["b"] + 1);
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace nettest
