// qel run PACKAGE: the package (app/qel/Package.h) launched end to end on the headless engine.
//
// The start scene is loaded; its application object launches the package behind the loading
// screen and the frames go on, at most 60 a second, until the scripts quit, N frames have
// passed (--frames N), or the launch fails. Standard output tells the run: the package, each
// change of the run state, the loading screen's description lines and progress, the alerts with
// the cause of the failure beside them (app/qel/LaunchCause.h), the download line
// (app/qel/DownloadProgress.h) and a last line with the frames run, why the run stopped and the
// exit status; the engine's and the framework's log lines go to standard error, or to the file
// of --log FILE.
//
// An alert that the launch raises on the loading screen is answered like a user would (an alert
// view that the scripts show themselves is theirs): the next answer of
// --answer LIST (else of the host configuration's "alertAnswers") clicks that button of the
// alert (ok, yes, no, close); with no answer left, or "none", the run stops as a failed launch.
// What the answer leads to follows: an in-process relaunch runs on; the host asked to quit ends
// the run as a failed launch (after a successful launch: the game quit); the host asked to
// relaunch the whole application quits the engine and starts qel again in this process image
// (exec) with the answers still unused.
//
// An interrupt (SIGINT, SIGTERM) raises a Lua error in running Lua (app/qel/LuaControl.h) and
// ends the run after the frame in progress, with the same quit (managers destroyed, preferences
// saved) and exit status 130 (143 for SIGTERM). os.exit(n) ends the process at once with status
// n: the engine's quit does not run, as on a device.
//
// Exit status: the scripts' exit code when they quit (Engine.Application.Quit(code), os.exit(n);
// one outside 0..255 gives 1), else 0;
// 1 when the package cannot be read, the launch fails or stops before it began (no language or
// branch), or the preferences cannot be saved; 2 for a bad command line.
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include "app/exports/AllExports.h"
#include "app/qel/Commands.h"
#include "app/qel/DownloadProgress.h"
#include "app/qel/LaunchCause.h"
#include "app/qel/LogOutput.h"
#include "app/qel/LuaControl.h"
#include "app/qel/Options.h"
#include "app/qel/Package.h"
#include "core/CoreHooks.h"
#include "models/ModelsHooks.h"
#include "render/RenderHooks.h"
#include "core/GameManager.h"
#include "core/LaunchHandler.h"
#include "core/LoadingView.h"
#include "core/StartScene.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "foundation/Logger.h"
#include "host/AndroidHost.h"
#include "luabind/Registry.h"
#include "net/NetKindsExports.h"
#include "ui/GObjects.h"
#include "ui/GWidgets.h"

namespace qel {
namespace {

using QelGame::GameManager;
using Clock = std::chrono::steady_clock;
constexpr float kFrameTime = 1.0f / 60.0f;

// The frames run so far and the download line, for os.exit (which ends the process from inside
// a frame).
std::int64_t g_frames = 0;
DownloadProgress* g_progress = nullptr;

const char* StateName(GameManager::EGameRunState s) {
  switch (s) {
    case GameManager::EGameRunState::Launch: return "Launch";
    case GameManager::EGameRunState::Relaunch: return "Relaunch";
    case GameManager::EGameRunState::Running: return "Running";
    case GameManager::EGameRunState::PreRestart: return "PreRestart";
    case GameManager::EGameRunState::Restarting: return "Restarting";
  }
  return "?";
}

const char* AlertName(QelGame::LaunchHandler::Alert a) {
  using A = QelGame::LaunchHandler::Alert;
  switch (a) {
    case A::LaunchError: return "relaunch alert";
    case A::LaunchFail: return "quit alert";
    case A::RestartError: return "restart-error alert";
    case A::LoadLaunchResFailed: return "launch-resources alert";
  }
  return "alert";
}

// The alert on the loading screen while it is shown, or null.
std::shared_ptr<QelGame::LoadingAlertView> ShownAlert() {
  auto view = QelGame::LoadingView::instance();
  if (!view) return nullptr;
  for (const auto& [name, sub] : view->subViews()) {
    auto alert = std::dynamic_pointer_cast<QelGame::LoadingAlertView>(sub);
    if (alert && alert->isShowing()) return alert;
  }
  return nullptr;
}

std::string ButtonsOf(const QelGame::LoadingAlertView& alert) {
  std::string text;
  for (const char* name : {"ok", "yes", "no", "close"})
    if (auto button = alert.ShownButton(name))
      text += std::string(text.empty() ? "" : ", ") + name + " \"" + button->title() + "\"";
  return text;
}

// Starts this program again with the same arguments, the unused answers in place of the old
// ones; returns only when that fails.
void Reexec(const std::vector<std::string>& args, const std::vector<std::string>& answersLeft) {
  std::vector<std::string> argv{"qel", "run"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--answer" && i + 1 < args.size()) {
      ++i;
      continue;
    }
    argv.push_back(args[i]);
  }
  std::string answers;
  for (const auto& a : answersLeft) answers += (answers.empty() ? "" : ",") + a;
  argv.push_back("--answer");
  argv.push_back(answers.empty() ? "none" : answers);
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv("/proc/self/exe", raw.data());
  std::fprintf(stderr, "qel: the relaunch failed: %s\n", std::strerror(errno));
}

// One line on standard output, after the download line when one is open.
void Say(DownloadProgress& progress, const std::string& text) {
  std::lock_guard lock(OutputLock());
  progress.Suspend();
  std::printf("qel: %s\n", text.c_str());
  std::fflush(stdout);
}

// The last line: frames, why the run stopped and the exit status (with why it is 1 when the
// quit could not save the preferences).
void SayStopped(std::int64_t frames, const std::string& why, int status, const std::string& quitFailure) {
  std::string line = "stopped after " + std::to_string(frames) + " frames (" + why + ")";
  if (status >= 0) line += "; exit status " + std::to_string(status);
  if (!quitFailure.empty()) line += ": " + quitFailure;
  if (g_progress) g_progress->Finish();
  std::printf("qel: %s\n", line.c_str());
  std::fflush(stdout);
}

// os.exit under qel run: the last line, the log handed on, the process ended in this frame.
void ExitFromScripts(int status) {
  SayStopped(g_frames, "the scripts called os.exit", status, "");
  StopConsole();
  HandRestToDeviceLog();
  QelGame::Logger::Close();
  CloseLog();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int RunPackage(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, kOptFrames | kOptData | kOptHostConfig | kOptAnswer | kOptLog);
  if (parsed.positionals.empty()) throw UsageError("the package folder is missing");
  if (parsed.positionals.size() > 1) throw UsageError("unexpected argument " + parsed.positionals[1]);
  ApplyCommonOptions(parsed.options);
  std::deque<std::string> answers;
  if (parsed.options.answersGiven) {
    answers.assign(parsed.options.answers.begin(), parsed.options.answers.end());
  } else {
    for (const auto& a : host::AndroidHost::config().alertAnswers) {
      bool known = false;
      for (std::string_view k : kAlertAnswers) known = known || a == k;
      if (!known)
        throw UsageError("--host-config " + parsed.options.hostConfig + ": alertAnswers: \"" + a +
                         "\" is not an alert answer (ok, yes, no, close or none)");
      answers.push_back(a);
    }
  }
  PackageInfo package;
  try {
    package = LoadPackage(parsed.positionals[0]);
  } catch (const PackageError& e) {
    std::fprintf(stderr, "qel: %s\n", e.what());
    return kExitFailure;
  }

  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  DownloadProgress progress(stdout, terminal);
  g_progress = &progress;
  // Log lines on the same terminal step around the open download line.
  if (terminal && LogPath().empty() && ::isatty(STDERR_FILENO) == 1) SetOpenLine(&progress);
  bool launchFailed = false;
  bool launchAlert = false;  // the launch raised an alert that is not answered yet
  bool causeSaid = false;
  QelGame::CoreHooks::registerExports = [](luabind::Registry& r) {
    QelGame::RegisterAllExports(r);
    LuaControl::Attach(r.L(), &ExitFromScripts);
  };
  QelGame::RegisterDownloadTaskKinds();
  QelGame::InstallRenderHooks();
  QelGame::InstallModelsHooks();
  QelGame::LaunchHandler::s_onAlert = [&](QelGame::LaunchHandler::Alert alert, const std::optional<std::string>& msg) {
    if (!causeSaid) {
      const std::string cause = LaunchCause::Text();
      if (!cause.empty())
        Say(progress, std::string(alert == QelGame::LaunchHandler::Alert::RestartError ? "the restart failed: "
                                                                                       : "the launch failed: ") +
                          cause);
      causeSaid = true;
    }
    Say(progress, std::string(AlertName(alert)) + (msg ? ": " + *msg : std::string()));
    launchAlert = true;
  };
  int shownPercent = -1;
  QelGame::LoadingView::s_onChanged = [&](std::int32_t id, const QelGame::LoadingView& view) {
    if (id == QelGame::LoadingConfig::PROGRESS_UPDATE && view.progressBar) {
      const double max = view.progressBar->max(), min = view.progressBar->min();
      const double value = view.progressBar->value();
      const int percent = max > min ? static_cast<int>(std::lround(100 * (value - min) / (max - min))) : 0;
      if (percent != shownPercent) Say(progress, "loading: " + std::to_string(percent) + "%");
      shownPercent = percent;
      return;
    }
    if (id != QelGame::LoadingConfig::DESC_MSG || !view.desLabel) return;
    std::string text = view.desLabel->text();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    Say(progress, "loading: " + text);
  };
  const std::size_t quitCalls = host::AndroidHost::callLog().Count("quitGame");
  const std::size_t relaunchCalls = host::AndroidHost::callLog().Count("relaunchGame");
  bool hostQuit = false;
  bool gameQuit = false;
  bool hostRelaunch = false;

  // The engine's lines reach standard error (or the log file) once, through the log console of
  // the start scene.
  engine::Debug::SetEchoToStderr(false);
  std::printf("qel: running %s\n", package.root.c_str());
  std::fflush(stdout);
  LaunchCause::Begin();
  if (!QelGame::StartScene::Load()) {
    std::fprintf(stderr, "qel: the start scene could not be loaded\n");
    QuitEngine();
    return kExitFailure;
  }
  LuaControl::InstallSignals();

  const auto begin = Clock::now();
  auto next = begin;
  std::optional<GameManager::EGameRunState> shownState;
  g_frames = 0;
  std::string stop = "the frame limit";
  for (;;) {
    if (parsed.options.framesGiven && g_frames >= parsed.options.frames) break;
    if (LuaControl::signal()) {
      LuaControl::Disarm();
      stop = LuaControl::signal() == SIGTERM ? "terminated" : "interrupted";
      break;
    }
    if (engine::Application::isQuitting()) {
      stop = "the scripts quit";
      break;
    }
    auto gm = GameManager::instance();
    if (!gm) {
      Say(progress, "the application object is gone");
      launchFailed = true;
      break;
    }
    if (!shownState || *shownState != gm->runState()) {
      const bool launches = gm->runState() == GameManager::EGameRunState::Launch;
      if (launches && shownState) {  // a new launch: its own cause and download rate
        LaunchCause::Begin();
        causeSaid = false;
        progress.NewLaunch();
      }
      shownState = gm->runState();
      Say(progress, std::string("run state ") + StateName(*shownState) + " at frame " + std::to_string(g_frames));
    }
    // An alert that the launch raised: the next answer clicks its button.
    if (auto alert = launchAlert ? ShownAlert() : nullptr) {
      launchAlert = false;
      const std::string title = alert->titleLabel() ? alert->titleLabel()->text() : "";
      const std::string desc = alert->label() ? alert->label()->text() : "";
      Say(progress, "alert \"" + title + "\": " + desc + " [" + ButtonsOf(*alert) + "]");
      const std::string answer = answers.empty() ? "none" : answers.front();
      if (!answers.empty()) answers.pop_front();
      auto button = answer == "none" ? nullptr : alert->ShownButton(answer);
      if (!button) {
        Say(progress, answer == "none" ? "the alert is left unanswered"
                                       : "the alert has no button " + answer + " to answer with");
        launchFailed = true;
        break;
      }
      Say(progress, "answering the alert with " + answer);
      button->FireClick();
    }
    if (host::AndroidHost::callLog().Count("quitGame") > quitCalls) {
      // After a successful launch it is the game that quits, not the launch that failed.
      gameQuit = gm->runState() == GameManager::EGameRunState::Running && !gm->launchFail();
      Say(progress, "the host was asked to quit");
      hostQuit = !gameQuit;
      break;
    }
    if (host::AndroidHost::callLog().Count("relaunchGame") > relaunchCalls) {
      Say(progress, "the host was asked to relaunch the application");
      hostRelaunch = true;
      break;
    }
    // A failed launch whose alert could not be shown (no loading screen), or the start task
    // ended without a launch (no language or branch): nothing more will happen.
    const auto& launch = gm->launchRoutine();
    if (gm->runState() == GameManager::EGameRunState::Launch && !ShownAlert() &&
        (gm->launchFail() || (!launch.empty() && launch.IsDone()))) {
      if (gm->launchFail()) Say(progress, "the launch failed and no alert is shown (is there a loading screen?)");
      if (!causeSaid) {
        if (const std::string cause = LaunchCause::Text(); !cause.empty()) Say(progress, "the launch failed: " + cause);
        causeSaid = true;
      }
      launchFailed = true;
      break;
    }

    progress.Suspend();  // what the frame prints starts on a line of its own
    engine::Engine::Step(kFrameTime);
    ++g_frames;
    progress.Update(std::chrono::duration<double>(Clock::now() - begin).count());
    next += std::chrono::microseconds(16667);
    const auto now = Clock::now();
    if (next > now)
      std::this_thread::sleep_until(next);
    else
      next = now;  // behind: no catching up in a burst
  }
  progress.Finish();
  LaunchCause::Stop();
  if (launchFailed || hostQuit) stop = "the launch failed";
  if (gameQuit) stop = "the game quit";
  if (hostRelaunch) stop = "the application relaunches";

  const bool scriptsQuit = engine::Application::isQuitting();
  const int scriptExit = engine::Application::exitCode();
  std::string quitFailure;
  const int quit = QuitEngine(&quitFailure);
  LuaControl::UninstallSignals();
  QelGame::LaunchHandler::s_onAlert = nullptr;
  QelGame::LoadingView::s_onChanged = nullptr;
  SetOpenLine(nullptr);
  g_progress = nullptr;

  int status = kExitOk;
  if (quit != kExitOk || launchFailed || hostQuit) {
    status = kExitFailure;
  } else if (LuaControl::signal()) {
    status = LuaControl::interruptedStatus();
  } else if (scriptsQuit) {
    // An exit code the process cannot carry is a failure, never a success by wrap-around.
    status = scriptExit >= 0 && scriptExit <= 255 ? scriptExit : kExitFailure;
  }
  if (hostRelaunch && quit == kExitOk) {
    SayStopped(g_frames, stop, -1, "");
    CloseLog();
    Reexec(args, {answers.begin(), answers.end()});
    return kExitFailure;
  }
  SayStopped(g_frames, stop, status, quitFailure);
  CloseLog();
  return status;
}

}  // namespace qel
