// The launch alerts: what the user sees when a launch fails, and what closing it does.
//
// This is the least of it that the launch needs: each operation writes its line, and the
// alert itself (texts from the string table, shown on the loading screen, the user's choice)
// comes with the loading screen's work behind the same calls. A listener hears which alert was
// asked for. Main thread only. Hotfix class.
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
