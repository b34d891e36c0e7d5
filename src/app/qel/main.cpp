// qel: the headless client. Until the application core exists it starts the engine with the
// start scene's foundation and platform components on the simulated Android host, runs frames
// and quits.
//
//   qel [--frames N] [--data DIR] [--host-config FILE]
//   qel lua FILE [ARGS...]   (LuaMode.cpp)
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "app/qel/LuaMode.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"
#include "foundation/XPlayerPrefs.h"
#include "host/AndroidHost.h"
#include "host/HostConfig.h"
#include "host/NativeLog.h"
#include "platform/SDKManager.h"

namespace {

struct Options {
  int frames = 120;
  std::string dataRoot;
  std::string hostConfig;
};

bool ParseArgs(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      out.frames = std::atoi(argv[++i]);
    } else if (arg == "--data" && i + 1 < argc) {
      out.dataRoot = argv[++i];
    } else if (arg == "--host-config" && i + 1 < argc) {
      out.hostConfig = argv[++i];
    } else {
      std::fprintf(stderr, "usage: qel [--frames N] [--data DIR] [--host-config FILE]\n");
      return false;
    }
  }
  return out.frames >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace QelGame;
  if (argc >= 2 && std::string_view(argv[1]) == "lua") return RunLuaMode({argv + 2, argv + argc});
  Options options;
  if (!ParseArgs(argc, argv, options)) return 2;

  engine::Debug::SetEchoToStderr(true);
  host::NativeLog::SetEchoToStderr(true);  // the device log of the simulated host
  if (!options.dataRoot.empty()) engine::Application::SetDataRoots(options.dataRoot);
  if (!options.hostConfig.empty()) {
    try {
      host::AndroidHost::SetConfig(host::HostConfig::LoadFile(options.hostConfig));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qel: %s\n", e.what());
      return 2;
    }
  }

  // The start scene's foundation components.
  auto root = engine::GameObject::Create("GameManager");
  auto timer = root->AddComponent<Timer>();
  engine::GameObject::Create("ConsoleWindow")->AddComponent<ConsoleWindow>();
  auto sdk = engine::GameObject::Create("SDKManager")->AddComponent<SDKManager>();
  Logger::set_isLogFile(XPlayerPrefs::GetInt("isLogFile", 0) != 0);

  int ticks = 0;
  timer->ScheduleEachFrame([&ticks] { ++ticks; });
  timer->Schedule([] { Logger::LogWarning("qel: one second of game time"); }, 1.0f, 1);

  sdk->Initialize();
  Logger::LogWarning(fmt::format("qel: language {0}, branch {1}", sdk->GetDefaultLanguage().value_or(""),
                                 sdk->GetConfigValue("QEL_BRANCH").value_or("")));
  for (int i = 0; i < options.frames; ++i) {
    timer->Tick();
    sdk->Tick();
    engine::Engine::Step(1.0f / 60.0f);
  }
  std::printf("qel: ran %d frames, %d timer ticks, %.2f s of game time\n", engine::Time::frameCount(),
              ticks, engine::Time::time());

  // Let the console worker hand the last lines to the native log before it stops.
  for (int i = 0; i < 20 && ConsoleWindow::logQueue().size() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  engine::Engine::Quit();
  Logger::Close();
  return 0;
}
