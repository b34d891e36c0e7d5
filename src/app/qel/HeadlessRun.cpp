// qel without a command: a smoke run of the engine with the start scene's foundation and
// platform components on the simulated Android host, N frames, then quit (qel run launches a
// package).
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/qel/Commands.h"
#include "app/qel/Options.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"
#include "foundation/XPlayerPrefs.h"
#include "platform/SDKManager.h"

namespace qel {

int RunHeadless(const std::vector<std::string>& args) {
  using namespace QelGame;
  const ParsedArgs parsed = ParseArgs(args, kOptFrames | kOptData | kOptHostConfig);
  if (!parsed.positionals.empty()) throw UsageError("unexpected argument " + parsed.positionals.front());
  ApplyCommonOptions(parsed.options);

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
  for (int i = 0; i < parsed.options.frames; ++i) {
    timer->Tick();
    sdk->Tick();
    engine::Engine::Step(1.0f / 60.0f);
  }
  std::printf("qel: ran %d frames, %d timer ticks, %.2f s of game time\n", engine::Time::frameCount(), ticks,
              engine::Time::time());
  std::fflush(stdout);

  return QuitEngine();
}

}  // namespace qel
