// A fixture's content host: a loopback HTTP server serving root_/cdn under /cdn, and the
// download manager with the real download kinds, stepped frame by frame until a test's
// condition holds.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "engine/GameObject.h"
#include "engine/net_test_server.h"
#include "net/DownloadManager.h"
#include "net/NetKindsExports.h"

namespace restest {

template <class Base>
class WithContentHost : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    QelGame::RegisterDownloadTaskKinds();
    dm_ = engine::GameObject::Create("DownloadManager")->AddComponent<QelGame::DownloadManager>();
    dm_->Initialize();
    cdn_ = this->root_ / "cdn";
    std::filesystem::create_directories(cdn_);
    server_.emplace([this](httplib::Server& s) { s.set_mount_point("/cdn", cdn_.string()); });
  }
  // The engine's reset closes the client's connections before the server stops, so the server
  // never waits out a kept-alive connection. The server is made in SetUp, with the folder
  // mounted before it listens.
  void TearDown() override {
    dm_ = nullptr;
    Base::TearDown();
    server_.reset();
  }
  // Ticks the download manager and steps frames until done() holds, at most 10 seconds.
  bool Run(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      dm_->Tick();
      Base::Frame(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::optional<nettest::TestServer> server_;
  engine::Ref<QelGame::DownloadManager> dm_;
  std::filesystem::path cdn_;
};

}  // namespace restest
