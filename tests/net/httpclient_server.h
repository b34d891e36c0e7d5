// Fixture of the HTTP client tests: a clean engine with the network poll in its frame, the
// loopback server with a few fixed-body routes, a scratch folder, and a client component.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/NetTransport.h"
#include "engine/TaskScheduler.h"
#include "engine/ThreadPool.h"
#include "engine/net_test_server.h"
#include "net/HttpClient.h"

namespace hctest {
namespace fs = std::filesystem;
using QelGame::HttpCallback;
using QelGame::HttpClient;
using QelGame::HttpResult;
using QelGame::HttpResultPtr;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Zlib(const std::string& text) {
  uLongf n = compressBound(text.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(n);
  return out;
}

// Every dictionary one requester received.
struct Inbox {
  std::vector<HttpResultPtr> all;
  HttpCallback cb() {
    return HttpCallback([this](HttpResultPtr r) { all.push_back(std::move(r)); });
  }
  int count() const { return static_cast<int>(all.size()); }
  std::string str(const char* key) const { return all.back()->GetString(key).value_or("<none>"); }
  int status() const { return all.back()->GetInt32("status").value_or(-999); }
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::NetTransport::ResetForTests();
    engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [] { engine::NetTransport::Poll(); });
    engine::ThreadPool::SetInline(true);
    server = std::make_unique<nettest::TestServer>([this](httplib::Server& s) {
      for (const auto& [path, body] : bodies) {
        s.Get(path, [b = body](const httplib::Request&, httplib::Response& res) {
          res.set_content(b, "application/octet-stream");
        });
      }
    });
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("qel-hc-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    client = engine::GameObject::Create("HttpClient")->AddComponent<HttpClient>();
  }

  void TearDown() override {
    if (client) client->Clear();
    engine::TaskScheduler::StopAll();
    engine::NetTransport::ResetForTests();
    server->Stop();
    engine::Engine::ResetForTests();
    engine::ThreadPool::SetInline(false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // One frame as the game runs it: the manager tick, then the engine frame.
  void Frame() {
    client->Tick();
    engine::Engine::Step(0.016f);
  }
  bool FrameUntil(const std::function<bool()>& done, int capMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  std::string Url(const std::string& path) const { return server->Url(path); }

  static inline const std::string kFileBody = std::string("\x00\x01\xff|{&&}", 7) + "tail";
  static inline const std::map<std::string, std::string> bodies = {
      {"/abc", "abc"},
      {"/split", "abc|{&&}|" + kFileBody},
      {"/utf8head", "h\xc3\xa9\xe4\xb8\xad|{&&}|" + kFileBody},
      {"/zlib", Zlib("hello zipped")},
  };

  std::unique_ptr<nettest::TestServer> server;
  fs::path dir;
  engine::Ref<HttpClient> client;
};

}  // namespace hctest
