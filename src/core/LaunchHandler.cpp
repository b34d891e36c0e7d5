/*
 * Turns launch and restart failures into a log line, a notice to an optional listener and an alert
 * on the loading screen. The handlers share that order, and the alert's callback decides what
 * follows: repair and relaunch, relaunch, or quit. Relaunching and quitting mostly go through the
 * two SDK-backed members at the end.
 */
#include "core/LaunchHandler.h"

#include "core/GameManager.h"
#include "core/LoadingView.h"
#include "core/Localization.h"
#include "engine/Debug.h"
#include "foundation/Logger.h"
#include "platform/SDKManager.h"
#include "resources/ResourceFileBook.h"

namespace QelGame {
namespace {

// The listener is optional; with none set, the alert view is still shown by the caller.
void Tell(LaunchHandler::Alert alert, const std::optional<std::string>& message) {
  if (LaunchHandler::s_onAlert) LaunchHandler::s_onAlert(alert, message);
}

std::optional<std::string> Text(const char* id) { return Localization::GetString(id, false); }
std::optional<std::string> ErrorText(const char* id) { return Localization::GetString(id, true); }

}  // namespace

void LaunchHandler::OnLaunchError() {
  QEL_HOTFIX(Hotfix0_OnLaunchError);
  engine::Debug::LogError("OnLaunchError");
  Tell(Alert::LaunchError, std::nullopt);
  // The repair runs before the relaunch, so the new launch starts after it. GameManager is looked
  // up when the button is pressed, not when the alert opens, and the relaunch is skipped if it is
  // gone by then.
  LoadingView::ShowConfirmAlertView(Text("100008"), ErrorText("100009"), Text("100010"), [](const std::string&) {
    ResourceFileBook::instance()->QuickFixClient();
    if (auto gm = GameManager::instance()) gm->Relaunch();
  });
}

void LaunchHandler::OnLaunchFail() {
  QEL_HOTFIX(Hotfix0_OnLaunchFail);
  engine::Debug::LogError("OnLaunchFail");
  Tell(Alert::LaunchFail, std::nullopt);
  LoadingView::ShowConfirmAlertView(Text("100011"), ErrorText("100012"), Text("100013"),
                                    [](const std::string&) { LaunchHandler::QuitGame(); });
}

void LaunchHandler::OnRestartError() {
  QEL_HOTFIX(Hotfix0_OnRestartError);
  engine::Debug::LogError("OnRestartError");
  Tell(Alert::RestartError, std::nullopt);
  LoadingView::ShowCommonAlertView(Text("100014"), ErrorText("100015"), Text("100016"), Text("100013"),
                                   [](const std::string& button) {
                                     // Only the exact string "yes" relaunches; every other value
                                     // quits.
                                     if (button == "yes")
                                       LaunchHandler::RelaunchGame();
                                     else
                                       LaunchHandler::QuitGame();
                                   });
}

void LaunchHandler::OnLoadLaunchResFailed(const std::optional<std::string>& msg) {
  QEL_HOTFIX(Hotfix0_OnLoadLaunchResFailed, msg);
  // The log needs a plain string, so a null message becomes empty there; the listener and the
  // alert receive the optional unchanged.
  Logger::LogErrorFormat("OnLoadLaunchResFailed: {0}", msg.value_or(""));
  Tell(Alert::LoadLaunchResFailed, msg);
  LoadingView::ShowConfirmAlertView(Text("100017"), msg, Text("100016"),
                                    [](const std::string&) { LaunchHandler::RelaunchGame(); });
}

void LaunchHandler::RelaunchGame() {
  QEL_HOTFIX(Hotfix0_RelaunchGame);
  // Does nothing when no SDKManager instance exists.
  if (auto sdk = SDKManager::instance()) sdk->RelaunchGame();
}

void LaunchHandler::QuitGame() {
  QEL_HOTFIX(Hotfix0_QuitGame);
  if (auto sdk = SDKManager::instance()) sdk->QuitGame(true);
}

}  // namespace QelGame
