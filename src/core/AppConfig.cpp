/*
 * Finds the crash-report id by project, then by platform; using find rather than operator[] means
 * a miss adds no empty entry to quirnConfig.
 */
#include "core/AppConfig.h"

namespace QelGame {

void AppConfig::Init() { QEL_HOTFIX(Hotfix0_Init); }

std::string AppConfig::GetQuirnAppId() {
  QEL_HOTFIX(Hotfix0_GetQuirnAppId);
  const auto project = quirnConfig.find(PROJECT_ID);
  if (project == quirnConfig.end()) return "";
  const auto id = project->second.find(engine::Application::platform());
  return id == project->second.end() ? "" : id->second;
}

}  // namespace QelGame
