#include "core/LaunchHandler.h"

#include "engine/Debug.h"
#include "foundation/Logger.h"
#include "platform/SDKManager.h"

namespace QelGame {
namespace {

void Tell(LaunchHandler::Alert alert, const std::optional<std::string>& message) {
  if (LaunchHandler::s_onAlert) LaunchHandler::s_onAlert(alert, message);
}

}  // namespace

void LaunchHandler::OnLaunchError() {
  QEL_HOTFIX(Hotfix0_OnLaunchError);
  engine::Debug::LogError("OnLaunchError");
  Tell(Alert::LaunchError, std::nullopt);
}

void LaunchHandler::OnLaunchFail() {
  QEL_HOTFIX(Hotfix0_OnLaunchFail);
  engine::Debug::LogError("OnLaunchFail");
  Tell(Alert::LaunchFail, std::nullopt);
}

void LaunchHandler::OnRestartError() {
  QEL_HOTFIX(Hotfix0_OnRestartError);
  engine::Debug::LogError("OnRestartError");
  Tell(Alert::RestartError, std::nullopt);
}

void LaunchHandler::OnLoadLaunchResFailed(const std::optional<std::string>& msg) {
  QEL_HOTFIX(Hotfix0_OnLoadLaunchResFailed, msg);
  Logger::LogErrorFormat("OnLoadLaunchResFailed: {0}", msg.value_or(""));
  Tell(Alert::LoadLaunchResFailed, msg);
}

void LaunchHandler::RelaunchGame() {
  QEL_HOTFIX(Hotfix0_RelaunchGame);
  if (auto sdk = SDKManager::instance()) sdk->RelaunchGame();
}

void LaunchHandler::QuitGame() {
  QEL_HOTFIX(Hotfix0_QuitGame);
  if (auto sdk = SDKManager::instance()) sdk->QuitGame(true);
}

}  // namespace QelGame
