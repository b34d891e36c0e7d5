// Fixture of the download-kind tests: a clean engine with the network poll in its frame, a
// loopback server per test, a scratch folder, and a recorder of completion reports.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/NetTransport.h"
#include "engine/TaskScheduler.h"
#include "engine/ThreadPool.h"
#include "engine/net_test_server.h"
#include "foundation/XStringTools.h"
#include "net/BaseNetworkTask.h"
#include "net/DownloadTaskParameters.h"

namespace kindtest {
namespace fs = std::filesystem;
using QelGame::HttpResultPtr;

inline std::string Md5Of(const std::string& bytes) {
  return QelGame::XStringTools::ToMD5(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every report a task made.
struct Reports {
  std::vector<HttpResultPtr> all;
  int count() const { return static_cast<int>(all.size()); }
  const QelGame::HttpResult& last() const { return *all.back(); }
};

class KindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::NetTransport::ResetForTests();
    engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [] { engine::NetTransport::Poll(); });
    server = std::make_unique<nettest::TestServer>();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = fs::temp_directory_path() / ("qel-kind-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  void TearDown() override {
    engine::TaskScheduler::StopAll();
    // Drops the transport's kept-alive connections first, so the server stops at once.
    engine::NetTransport::ResetForTests();
    server->Stop();
    engine::Engine::ResetForTests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::string Target(const std::string& name = "file.bin") const { return (dir / "sub" / name).string(); }

  // A resource download of a full URL (no host) into target, reporting into reports.
  QelGame::DownloadTaskParametersPtr Params(const std::string& path, const std::string& target,
                                            const std::string& md5, Reports& reports) {
    auto p = std::make_shared<QelGame::DownloadTaskParameters>();
    p->key = "logical/" + path;
    p->host = "";
    p->relativePath = server->Url(path);
    p->md5 = md5;
    p->saveFileFullPath = target;
    p->callback = QelGame::HttpCallback([&reports](HttpResultPtr r) { reports.all.push_back(std::move(r)); });
    return p;
  }

  static engine::TaskHandle Launch(const std::shared_ptr<QelGame::BaseDownloadTask>& task) {
    return engine::TaskScheduler::Start(task->Start());
  }

  // Steps frames of dt until pred holds; false after capSeconds of wall-clock time. The short
  // sleep is the bounded wait for the server and pool threads.
  static bool StepUntil(const std::function<bool()>& pred, float dt = 0.02f, double capSeconds = 3.0) {
    const auto start = std::chrono::steady_clock::now();
    while (!pred()) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > capSeconds) return false;
      engine::Engine::Step(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Runs frames until the task's worker has ended.
  static bool RunToEnd(const engine::TaskHandle& h, float dt = 0.02f) {
    return StepUntil([&] { return h.IsDone(); }, dt);
  }

  std::unique_ptr<nettest::TestServer> server;
  fs::path dir;
};

inline std::vector<std::string> KeysOf(const QelGame::HttpResult& r) { return r.Keys(); }

}  // namespace kindtest
