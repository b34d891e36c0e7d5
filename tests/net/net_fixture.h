// Shared fixture of the download-layer tests: a clean engine, logger and net statics; a
// scheduler component; and scripted fake download kinds registered under the kinds' names,
// so the scheduler and the front door run without a network.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/net_test_server.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetKindsExports.h"
#include "net/Network.h"
#include "net/NetworkConfig.h"

namespace nettest {

using QelGame::BaseDownloadTask;
using QelGame::BaseDownloadTaskPtr;
using QelGame::BaseNetworkTask;
using QelGame::DownloadHelper;
using QelGame::DownloadManager;
using QelGame::HttpCallback;
using QelGame::HttpResultPtr;
using State = BaseNetworkTask::ETaskState;

// What one attempt of a fake task does.
struct Outcome {
  int frames = 1;           // frames of work before the outcome
  bool hold = false;        // keep running until `release` is set on the task
  std::string errorType;    // empty: success
  std::string error;

  static Outcome Hold() {
    Outcome o;
    o.hold = true;
    return o;
  }
  static Outcome After(int frames) {
    Outcome o;
    o.frames = frames;
    return o;
  }
  static Outcome Fail(std::string type, std::string error = {}) {
    Outcome o;
    o.errorType = std::move(type);
    o.error = std::move(error);
    return o;
  }
};

// A download kind whose attempts follow a script per relativePath (or url); success writes
// the target file, so the report names a file that exists.
class FakeTask : public BaseDownloadTask {
 public:
  static inline std::map<std::string, std::deque<Outcome>> scripts;
  static inline std::vector<std::string> starts;  // request URL of every started attempt
  static inline std::vector<FakeTask*> made;
  static inline int aborts = 0;

  bool release = false;
  bool external = false;

  FakeTask() { made.push_back(this); }
  ~FakeTask() override { std::erase(made, this); }

  static void ResetScripts() {
    scripts.clear();
    starts.clear();
    made.clear();
    aborts = 0;
  }

  void AbortCurrentWork() override { ++aborts; }

  engine::Routine Start() override {
    set_state(State::Running);
    startTime = engine::Time::LocalNow();
    const auto p = parameters();
    const std::string id = external ? p->url : p->relativePath;
    starts.push_back(external ? p->url : RequestUrl());
    const std::uint64_t myAttempt = attempt();
    Outcome o = NextOutcome(id);
    for (int i = 0; (i < o.frames || (o.hold && !release)) && !isDone(); ++i) co_await engine::NextFrame{};
    // A stale attempt leaves everything to the attempt that replaced it.
    if (!IsCurrentAttempt(myAttempt)) co_return;
    if (!isDone()) {
      if (o.errorType.empty()) {
        if (!external) WriteTarget(p->saveFileFullPath);
      } else {
        set_errorType(o.errorType);
        set_error(o.error.empty() ? o.errorType + " failure" : o.error);
      }
    }
    OnFinish();
  }

  void OnFinish() override {
    MarkCompleted();
    RecordFinishTime(3000);
    auto p = parameters();
    auto report = external ? MakeObjectReport(std::vector<std::uint8_t>{1, 2, 3}) : MakeFileReport(p->saveFileFullPath);
    InvokeCallback(report);
  }

 private:
  static Outcome NextOutcome(const std::string& id) {
    auto it = scripts.find(id);
    if (it == scripts.end() || it->second.empty()) return {};
    Outcome o = it->second.front();
    it->second.pop_front();
    return o;
  }
  static void WriteTarget(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream(path) << "data";
  }
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    root_ = std::filesystem::temp_directory_path() /
            ("qel-net-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    engine::Application::SetDataRoots(root_.string());
    DownloadHelper::SetFileSaveRoot((root_ / "update").string());
    using F = QelGame::DownloadTaskFactory;
    savedEnnix_ = F::Register(F::kEnnixWebRequest, [](const QelGame::DownloadTaskCreateArgs&) {
      return std::make_shared<FakeTask>();
    });
    savedHttp_ = F::Register(F::kHttpClient, [](const QelGame::DownloadTaskCreateArgs&) {
      return std::make_shared<FakeTask>();
    });
    savedWeb_ = F::Register(F::kWebRequest, [](const QelGame::DownloadTaskCreateArgs&) {
      auto t = std::make_shared<FakeTask>();
      t->external = true;
      return t;
    });
  }
  void TearDown() override {
    Reset();
    using F = QelGame::DownloadTaskFactory;
    F::Register(F::kEnnixWebRequest, savedEnnix_);
    F::Register(F::kHttpClient, savedHttp_);
    F::Register(F::kWebRequest, savedWeb_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  static void Reset() {
    engine::Engine::ResetForTests();
    QelGame::HotfixSlotBase::ClearAll();
    QelGame::Logger::ResetForTests();
    QelGame::ConsoleWindow::ResetForTests();
    QelGame::Logger::set_logLevel(QelGame::LogLevel::Info);
    DownloadManager::ResetStaticsForTests();
    DownloadHelper::ResetForTests();
    QelGame::NetworkConfig::ResetForTests();
    FakeTask::ResetScripts();
  }

  // The scheduler as the start scene makes it.
  static engine::Ref<DownloadManager> MakeManager() {
    auto go = engine::GameObject::Create("DownloadManager");
    return go->AddComponent<DownloadManager>();
  }

  // One frame, with the scheduler's tick as GameManager would run it.
  static void Frame(const engine::Ref<DownloadManager>& dm) {
    if (dm) dm->Tick();
    engine::Engine::Step(0.02f);
  }
  static void Frames(const engine::Ref<DownloadManager>& dm, int n) {
    for (int i = 0; i < n; ++i) Frame(dm);
  }

  static std::vector<std::string> TakeLogLines() {
    std::deque<QelGame::ConsoleLogQueue::LogData> queued;
    QelGame::ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> lines;
    for (auto& d : queued) lines.push_back(d.msg);
    return lines;
  }
  static bool LoggedLine(const std::string& text) {
    for (const auto& l : TakeLogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::string Update(const std::string& rel) const { return (root_ / "update" / rel).string(); }

  std::filesystem::path root_;

 private:
  QelGame::DownloadTaskFactory::Creator savedEnnix_, savedHttp_, savedWeb_;
};

// The real download kinds against a loopback server, with an initialised scheduler.
class LiveDownloadTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    QelGame::RegisterDownloadTaskKinds();  // the real kinds over the fakes of the fixture
    dm = MakeManager();
    dm->Initialize();
  }
  void TearDown() override {
    dm = nullptr;
    NetTest::TearDown();
  }

  // Steps frames (with the scheduler's tick unless something else ticks it) until done, for at
  // most capMs of wall time, with a short pause after each so transfers move between frames.
  bool RunUntil(const std::function<bool()>& done, int capMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (tickInUpdate)
        engine::Engine::Step(0.016f);
      else
        Frame(dm);
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
  }

  TestServer server;
  engine::Ref<DownloadManager> dm;
  bool tickInUpdate = false;
  int pauseMs = 1;
};

// A callback that records every dictionary it receives.
struct Reports {
  std::vector<HttpResultPtr> got;
  HttpCallback Callback() {
    return HttpCallback([this](HttpResultPtr r) { got.push_back(r); });
  }
  int status(std::size_t i) const { return got.at(i)->GetInt32("status").value_or(0); }
  std::string errorType(std::size_t i) const { return got.at(i)->GetString("errorType").value_or("?"); }
};

}  // namespace nettest
