// The launch alerts: what the user sees when a launch fails, and what closing it does.
//
// Each alert takes its texts from the launch string table and is shown on the loading screen's
// one alert view (LoadingView::ShowConfirmAlertView / ShowCommonAlertView); closing it runs its
// reaction: the relaunch alert repairs the client and relaunches in process, the quit alert
// asks the host to quit, the launch-resources alert asks the host to relaunch the whole
// application. Without a loading screen the alert is not shown and nothing runs. A listener
// hears which alert was asked for. Main thread only. Hotfix class.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Hotfix.h"

namespace QelGame {

class LaunchHandler {
 public:
  enum class Alert { LaunchError, LaunchFail, RestartError, LoadLaunchResFailed };

  // The relaunch alert.
  static void OnLaunchError();
  // The quit alert.
  static void OnLaunchFail();
  static void OnRestartError();
  // The launch-resources alert with its message.
  static void OnLoadLaunchResFailed(const std::optional<std::string>& msg);
  // Asks the host to relaunch the whole application.
  static void RelaunchGame();
  // Asks the host to quit, forced.
  static void QuitGame();

  static inline std::function<void(Alert, const std::optional<std::string>& message)> s_onAlert;

  static inline HotfixSlot<void()> Hotfix0_OnLaunchError;
  static inline HotfixSlot<void()> Hotfix0_OnLaunchFail;
  static inline HotfixSlot<void()> Hotfix0_OnRestartError;
  static inline HotfixSlot<void(const std::optional<std::string>&)> Hotfix0_OnLoadLaunchResFailed;
  static inline HotfixSlot<void()> Hotfix0_RelaunchGame;
  static inline HotfixSlot<void()> Hotfix0_QuitGame;
};

}  // namespace QelGame
