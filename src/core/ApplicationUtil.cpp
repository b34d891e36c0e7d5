/*
 * Gives scripts one static front for services that live elsewhere: the engine, the SDK manager,
 * the loader throttles and the application object. Each call offers its hotfix slot first and
 * otherwise forwards or reads the value afresh, keeping no state of its own. Getters that need
 * SDKManager or GameManager test the instance, so they still answer while there is none.
 */
#include "core/ApplicationUtil.h"

#include <unistd.h>

#include <fstream>

#include "core/CoreHooks.h"
#include "core/GameManager.h"
#include "core/PluxoHelper.h"
#include "engine/Application.h"
#include "foundation/GameObjectExtensions.h"
#include "foundation/XPath.h"
#include "platform/SDKManager.h"
#include "resources/LoaderPriority.h"

namespace QelGame {

void ApplicationUtil::HotfixPlaceholder() { QEL_HOTFIX(Hotfix0_HotfixPlaceholder); }

void ApplicationUtil::SetRemoveLuaOnRequire(bool flag) {
  QEL_HOTFIX(Hotfix0_SetRemoveLuaOnRequire, flag);
  PluxoHelper::instance()->SetRemoveOnRequire(flag);
}

void ApplicationUtil::GC() { QEL_HOTFIX(Hotfix0_GC); }

std::int64_t ApplicationUtil::GetMonoMemory(bool forceFullCollection) {
  QEL_HOTFIX(Hotfix0_GetMonoMemory, forceFullCollection);
  // statm: total and resident pages.
  std::ifstream statm("/proc/self/statm");
  std::int64_t total = 0, resident = 0;
  // Resident pages are the second field, so the total is read just to get past it. Where the file
  // cannot be opened, as on a platform without /proc, the extraction fails and the answer is 0.
  if (!(statm >> total >> resident)) return 0;
  // Pages become bytes: 25600 resident pages of 4096 bytes give 104857600. The forceFullCollection
  // flag matters only to a script in the slot.
  return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

std::int32_t ApplicationUtil::GetPlatform() {
  QEL_HOTFIX(Hotfix0_GetPlatform);
  return static_cast<std::int32_t>(engine::Application::platform());
}

std::optional<std::string> ApplicationUtil::GetIdentifier() {
  QEL_HOTFIX(Hotfix0_GetIdentifier);
  auto sdk = SDKManager::instance();
  // Without an SDK manager the answer is empty text, not null, so a caller that tests only for
  // null will not notice.
  return sdk ? sdk->GetPackageName() : std::optional<std::string>("");
}

std::optional<std::string> ApplicationUtil::GetVersion() {
  QEL_HOTFIX(Hotfix0_GetVersion);
  auto sdk = SDKManager::instance();
  return sdk ? sdk->GetVersionName() : std::optional<std::string>("");
}

std::int32_t ApplicationUtil::GetEngineVersion() {
  QEL_HOTFIX(Hotfix0_GetEngineVersion);
  return GameManager::ENGINE_VERSION;
}

std::int32_t ApplicationUtil::GetEngineMinVersion() {
  QEL_HOTFIX(Hotfix0_GetEngineMinVersion);
  return GameManager::ENGINE_MIN_VERSION;
}

engine::Ref<engine::GameObject> ApplicationUtil::GetGameManagerGO() {
  QEL_HOTFIX(Hotfix0_GetGameManagerGO);
  auto gm = GameManager::instance();
  return gm ? gm->gameObject() : nullptr;
}

engine::Ref<engine::GameObject> ApplicationUtil::GetMapRoot() {
  QEL_HOTFIX(Hotfix0_GetMapRoot);
  // Goes through the method, not GameManager directly, so a replaced GetGameManagerGO applies here
  // too; a null object ends the search.
  auto go = GetGameManagerGO();
  return go ? GameObjectExtensions::FindChildGameObject(go, GameManager::kMapRootName) : nullptr;
}

void ApplicationUtil::SetMaxAbLoaderEachFrame(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_SetMaxAbLoaderEachFrame, count);
  LoaderPriority::SetMaxLoaderEachFrame(count);
}

void ApplicationUtil::SetLoaderBlockHighTaskQueue(bool flag) {
  QEL_HOTFIX(Hotfix0_SetLoaderBlockHighTaskQueue, flag);
  LoaderPriority::SetBlockHighTaskQueue(flag);
}

void ApplicationUtil::SetLoadingPriority(std::int32_t priority) {
  QEL_HOTFIX(Hotfix0_SetLoadingPriority, priority);
  engine::Application::set_backgroundLoadingPriority(priority);
}

std::string ApplicationUtil::GetFileNameWithoutExtension(const std::string& path) {
  QEL_HOTFIX(Hotfix0_GetFileNameWithoutExtension, path);
  return XPath::GetFileNameWithoutExtension(path);
}

std::optional<std::string> ApplicationUtil::GetAllFilesName(const std::string& dir, const std::string& pattern,
                                                            bool withExtension) {
  QEL_HOTFIX(Hotfix0_GetAllFilesName, dir, pattern, withExtension);
  return std::nullopt;
}

void ApplicationUtil::OnApplicationQuit() {
  QEL_HOTFIX(Hotfix0_OnApplicationQuit);
  // Calling an empty std::function throws, so the hook is tested first.
  if (CoreHooks::clearVistrail) CoreHooks::clearVistrail();
}

}  // namespace QelGame
