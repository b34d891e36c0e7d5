// Shared fixture of the resource-system tests: a clean engine, logger and resource statics;
// package and update folders under a temporary root (the simulated Android host reads the
// package folder); the manager ticks the application core would run each frame (timer, then
// the resource loader's cache tick); and a scripted loader for the base and cache tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/ThreadPool.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"
#include "host/AndroidHost.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetworkConfig.h"
#include "platform/AndroidPlugin.h"
#include "platform/PlatformHooks.h"
#include "platform/SDKManager.h"
#include "resources/AssetCollector.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/LoaderCache.h"
#include "resources/LoaderPriority.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceSeams.h"
#include "TestFiles.h"

namespace restest {

namespace fs = std::filesystem;
using namespace QelGame;

// What GameManager's drive does each frame for these tests: the timer's tick, then the
// resource loader's (the load scheduler's reset and the sweep).
class ManagerDriver : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ManagerDriver, "Test.ManagerDriver", engine::MonoBehaviour)
  engine::Ref<Timer> timer;
  void Update() override {
    if (timer) timer->Tick();
    LoaderCache::Tick();
  }
};

// A loader whose load is scripted: it waits for admission like a raw-file loader when
// `admitted` is set, then ends after `frames` frames (or when `release` is set).
class ScriptedLoader : public BaseLoader {
 public:
  QEL_TYPE(ScriptedLoader, "Test.ScriptedLoader", BaseLoader)
  static inline int executions = 0;
  int frames = 1;
  bool hold = false;
  bool release = false;
  bool useLocker = false;
  bool fail = false;
  engine::Ref<engine::Object> result;

  std::string LOG_TAG() const override { return "ScriptedLoader"; }
  void Execute() override {
    if (loadingState != EState::Init || isDisposed || !m_task.empty()) return;
    ++executions;
    m_task = engine::TaskScheduler::Start(Run(std::static_pointer_cast<ScriptedLoader>(Self())));
  }
  void OnFinish(engine::Ref<engine::Object> r) override {
    if (useLocker) LoaderPriority::s_loadLocker()->OnLoaderFinish(*this);
    BaseLoader::OnFinish(r);
  }

 private:
  static engine::Routine Run(std::shared_ptr<ScriptedLoader> self) {
    ScriptedLoader& l = *self;
    if (l.isDisposed) co_return;
    l.loadingState = EState::Start;
    if (l.useLocker) {
      while (!LoaderPriority::s_loadLocker()->IsEnabled(l)) {
        co_await engine::NextFrame{};
        if (l.isDisposed) co_return;
        if (l.isReadyDisposed) {
          l.error = ErrorType::GC;
          l.OnFinish(nullptr);
          co_return;
        }
      }
      l.loadingState = EState::Loading;
      LoaderPriority::s_loadLocker()->OnLoaderStart(l);
    }
    for (int i = 0; i < l.frames || (l.hold && !l.release); ++i) {
      co_await engine::NextFrame{};
      if (l.isDisposed) co_return;
      if (l.isReadyDisposed && l.loadingState != EState::Loading) {
        l.error = ErrorType::GC;
        l.OnFinish(nullptr);
        co_return;
      }
    }
    l.loadingState = EState::Loading;
    if (l.fail) {
      l.error = "failed";
      l.OnFinish(nullptr);
    } else {
      l.OnFinish(l.result ? l.result : engine::Ref<engine::Object>(engine::New<engine::Object>("asset")));
    }
  }
};

class ResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    static int counter = 0;
    root_ = fs::temp_directory_path() / ("qel-res-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    engine::Application::SetDataRoots(root_.string());
    fs::create_directories(Package());
    fs::create_directories(Update());
    host::AndroidHost::Install({});  // the package folder is the streaming-assets folder
    AndroidPlugin::ResetForTests();
    auto go = engine::GameObject::Create("Managers");
    driver_ = go->AddComponent<ManagerDriver>();
    driver_->timer = go->AddComponent<Timer>();
  }
  void TearDown() override {
    driver_ = nullptr;
    Reset();
    host::AndroidHost::ResetForTests();
    AndroidPlugin::ResetForTests();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void Reset() {
    engine::Engine::ResetForTests();
    engine::ThreadPool::SetInline(false);
    HotfixSlotBase::ClearAll();
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    Logger::set_logLevel(LogLevel::Info);
    LoaderCache::ResetForTests();
    LoaderPriority::ResetForTests();
    ResourceFileBook::ResetForTests();
    ResourceSeams::ResetForTests();
    AssetCollector::ClearCollection();
    NativeCache::ResetForTests();
    DownloadManager::ResetStaticsForTests();
    DownloadHelper::ResetForTests();
    NetworkConfig::ResetForTests();
    SDKManager::ResetForTests();
    BaseLoader::enableLoaderLog = false;
    ScriptedLoader::executions = 0;
  }

  static void Frame(float dt = 0.1f) { engine::Engine::Step(dt); }
  static void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // Steps frames until done() or `cap` frames.
  static bool FramesUntil(const std::function<bool()>& done, int cap = 200) {
    for (int i = 0; i < cap && !done(); ++i) Frame();
    return done();
  }

  // For work on pool threads: steps frames until done(), for at most capMs of wall time.
  static bool FramesUntilReal(const std::function<bool()>& done, int capMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static std::vector<std::string> TakeLogLines() {
    std::deque<ConsoleLogQueue::LogData> queued;
    ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> lines;
    for (auto& d : queued) lines.push_back(d.msg);
    return lines;
  }
  static bool Logged(const std::string& text) {
    for (const auto& l : TakeLogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static int CountLogged(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }

  fs::path Package() const { return root_ / "Assets" / "StreamingAssets"; }
  fs::path Update() const { return root_ / "persistent"; }
  static void WriteFile(const fs::path& p, const std::string& bytes) { testfiles::WriteFile(p, bytes); }
  static std::string ReadFile(const fs::path& p) { return testfiles::ReadFile(p); }
  static std::string Text(const BytesPtr& b) { return b ? std::string(b->begin(), b->end()) : std::string("<null>"); }

  fs::path root_;
  engine::Ref<ManagerDriver> driver_;
};

}  // namespace restest
