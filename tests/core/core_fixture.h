// Shared fixture of the application-core tests: every static of the layers below reset, data
// folders under a temporary root, and packages made by qelpack (TestPackage) that the launch
// reads as `qel run` would (qel::LoadPackage).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/exports/AllExports.h"
#include "app/qel/Package.h"
#include "app/qelpack/QelpackCommands.h"
#include "core/core_reset.h"
#include "core/CoreHooks.h"
#include "core/GameManager.h"
#include "core/LaunchHandler.h"
#include "core/LoadingView.h"
#include "core/Localization.h"
#include "core/PluxoHelper.h"
#include "core/StartScene.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "host/AndroidHost.h"
#include "native/PackSettings.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetKindsExports.h"
#include "net/NetworkConfig.h"
#include "platform/AndroidPlugin.h"
#include "platform/PlatformHooks.h"
#include "platform/SDKManager.h"
#include "platform/SoundManager.h"
#include "platform/WindowStateManager.h"
#include "resources/AssetCollector.h"
#include "resources/LoaderCache.h"
#include "resources/LoaderPriority.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceSeams.h"
#include "ui/GObjects.h"
#include "ui/GWidgets.h"
#include "ui/UIState.h"
#include "TestFiles.h"

namespace coretest {

namespace fs = std::filesystem;
using namespace QelGame;

inline void WriteText(const fs::path& p, const std::string& text) { testfiles::WriteFile(p, text); }
inline std::string ReadText(const fs::path& p) { return testfiles::ReadFile(p); }

// Runs a qelpack command in process; fails the test when it does not succeed.
inline void Qelpack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ASSERT_EQ(qelpack::Run(args, out, err), 0) << err.str();
}

// A launch string table in "cn" and "en" for the ids the launch shows.
inline std::string DefaultStrings() {
  std::string text = "{";
  for (int id = 100002; id <= 100019; ++id)
    text += (id > 100002 ? "," : "") + std::string("\"") + std::to_string(id) + "\": {\"cn\": \"cn-" +
            std::to_string(id) + "\", \"en\": \"en-" + std::to_string(id) + "\"}";
  return text + "}";
}

// A package as qel run takes it, made by qelpack under `dir`: one signed pack per launch name,
// the string table, the public key; resource lists on request.
class TestPackage {
 public:
  // Module sources of one pack: module name ("a.b") -> Lua source.
  using Modules = std::map<std::string, std::string>;

  explicit TestPackage(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(assets());
    fs::create_directories(dir_ / "keys");
    Qelpack({"keygen", (dir_ / "keys/pack.key").string(), (dir_ / "keys/pack.pub").string()});
    fs::copy_file(dir_ / "keys/pack.pub", dir_ / "luapack.pub", fs::copy_options::overwrite_existing);
    WriteText(dir_ / "Resources/Localization/strings.txt", DefaultStrings());
    LoadingScreen();
  }

  // The loading screen's built-in assets, made from the demo's sources as the demo package has
  // them: the UI package "Loading" and the two default backgrounds.
  void LoadingScreen() const {
    const fs::path src = QEL_LOADING_SRC_DIR;
    Qelpack({"uipackage", src.string(), (dir_ / "Resources/ui/gavix").string()});
    fs::create_directories(dir_ / "Resources/ui/single/loading");
    fs::copy(src / "backgrounds", dir_ / "Resources/ui/single/loading",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }

  const fs::path& dir() const { return dir_; }
  fs::path assets() const { return dir_ / "StreamingAssets"; }
  fs::path privateKey() const { return dir_ / "keys/pack.key"; }

  // Writes a pack signed with this package's key (or `key`) to `out`, made for `name`.
  void MakePack(const fs::path& out, const Modules& modules, const fs::path& key = {}) const {
    static int counter = 0;
    const fs::path src = dir_ / "src" / std::to_string(counter++);
    for (const auto& [module, source] : modules) {
      std::string rel = module;
      for (char& c : rel)
        if (c == '.') c = '/';
      WriteText(src / (rel + ".lua"), source);
    }
    fs::create_directories(out.parent_path());
    Qelpack({"luapack", "--key-file", (key.empty() ? privateKey() : key).string(), src.string(), out.string()});
  }
  // A launch pack in the package root.
  void Pack(const std::string& name, const Modules& modules) const { MakePack(assets() / name, modules); }

  // The four launch packs with Agent in s0, Main in s1 and a module in each of u1 and u3.
  void LaunchPacks(const std::string& agent, const std::string& main) const {
    Pack("s0.txt", {{"Agent", agent}});
    Pack("s1.txt", {{"Main", main}});
    Pack("u1.txt", {{"demo.one", "return 1"}});
    Pack("u3.txt", {{"demo.three", "return 3"}});
  }

  // Resources laid out by qelpack reslist (logical path -> content; one section), and the
  // package list of everything in the package root.
  void Resources(const std::map<std::string, std::string>& files) const {
    const fs::path src = dir_ / "res";
    std::string paths;
    for (const auto& [path, content] : files) {
      WriteText(src / path, content);
      paths += path + "\n";
    }
    WriteText(dir_ / "paths.txt", paths);
    Qelpack({"reslist", src.string(), (dir_ / "paths.txt").string(), assets().string()});
    PackageList();
  }
  void PackageList() const { Qelpack({"pkglist", "--language", "cn", assets().string()}); }

 private:
  fs::path dir_;
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    static int counter = 0;
    root_ = fs::temp_directory_path() / ("qel-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    engine::Application::SetDataRoots((root_ / "data").string());
    host::AndroidHost::Install({});
    CoreHooks::registerExports = [](luabind::Registry& r) { RegisterAllExports(r); };
    RegisterDownloadTaskKinds();
    LaunchHandler::s_onAlert = [this](LaunchHandler::Alert a, const std::optional<std::string>& msg) {
      alerts_.push_back({a, msg.value_or("<null>")});
    };
  }
  void TearDown() override {
    Reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void Reset() { ResetStatics(); }

  // A package under the test's root, with the launch packs of `agent` and `main`.
  TestPackage& MakePackage(const std::string& agent = "agentRan = true",
                           const std::string& main = "mainRan = true") {
    package_ = std::make_unique<TestPackage>(root_ / "package");
    package_->LaunchPacks(agent, main);
    return *package_;
  }
  // What qel run does before it loads the start scene.
  void UsePackage() { qel::LoadPackage(package_->dir().string()); }
  // UsePackage, then the start scene.
  void Launch() {
    UsePackage();
    ASSERT_TRUE(StartScene::Load(false));
  }

  static void Frame() { engine::Engine::Step(1.0f / 60.0f); }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until done() or `cap` frames; the frames stepped.
  static int FramesUntil(const std::function<bool()>& done, int cap = 300) {
    int n = 0;
    while (n < cap && !done()) {
      Frame();
      ++n;
    }
    return n;
  }
  static GameManager::EGameRunState State() {
    auto gm = GameManager::instance();
    return gm ? gm->runState() : GameManager::EGameRunState::Launch;
  }
  static bool Running() { return State() == GameManager::EGameRunState::Running; }

  // The framework logger's lines since the last call.
  static std::vector<std::string> TakeLogLines() {
    std::deque<ConsoleLogQueue::LogData> queued;
    ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> lines;
    for (auto& d : queued) lines.push_back(d.msg);
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // A global of the scripts' environment, as text ("nil" when absent or without one).
  static std::string Global(const std::string& name) {
    auto* env = PluxoHelper::instance()->LuaEnv();
    if (!env) return "nil";
    lua_State* L = env->L();
    lua_getglobal(L, name.c_str());
    const std::string text = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return text;
  }

  // The loading screen's description line and progress ("" and -1 without a screen).
  static std::string Desc() {
    auto view = LoadingView::instance();
    return view && view->desLabel ? view->desLabel->text() : "";
  }
  static double Progress() {
    auto view = LoadingView::instance();
    return view && view->progressBar ? view->progressBar->value() : -1;
  }
  // The alert while it is shown, or null.
  static std::shared_ptr<LoadingAlertView> ShownAlert() {
    auto view = LoadingView::instance();
    if (!view) return nullptr;
    for (const auto& [name, sub] : view->subViews())
      if (auto alert = std::dynamic_pointer_cast<LoadingAlertView>(sub); alert && alert->isShowing()) return alert;
    return nullptr;
  }
  // Clicks the shown alert's button of that name; false when there is no such button.
  static bool Answer(const std::string& button) {
    auto alert = ShownAlert();
    auto b = alert ? alert->ShownButton(button) : nullptr;
    if (!b) return false;
    b->FireClick();
    return true;
  }

  struct AlertSeen {
    LaunchHandler::Alert alert;
    std::string message;
  };

  fs::path root_;
  std::unique_ptr<TestPackage> package_;
  std::vector<AlertSeen> alerts_;
};

}  // namespace coretest
