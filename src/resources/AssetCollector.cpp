/*
 * Records each resource path once, with an optional note from a script, and writes the list to a
 * text file on request. Collecting asks isCollectingMode on each call and creates the dictionary
 * at the first path. EndCollecting writes what is there without emptying it, so a second call
 * writes the earlier paths again; ClearCollection drops the list, the provider and the flags.
 */
#include "resources/AssetCollector.h"

#include <filesystem>

#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "resources/ResourceFileBook.h"

namespace QelGame {

bool AssetCollector::isCollectingMode() {
  QEL_HOTFIX(Hotfix0_get_isCollectingMode);
  _hasCheckedCollecting = true;
  return enableCollecting;
}

void AssetCollector::SetLuaInfoProvider(const InfoProvider& provider) {
  QEL_HOTFIX(Hotfix0_SetLuaInfoProvider, provider);
  _luaInfoProvider = provider;
}

void AssetCollector::Collecting(const std::string& relativePath) {
  QEL_HOTFIX(Hotfix0_Collecting, relativePath);
  if (!isCollectingMode()) return;
  if (!_assetInfoDict) _assetInfoDict = std::make_unique<InfoDict>();
  // The first note stays: a repeated path returns here without calling the provider.
  if (_assetInfoDict->ContainsKey(relativePath)) return;
  const InfoProvider provider = _luaInfoProvider;  // the provider may replace itself
  _assetInfoDict->set_Item(relativePath, provider ? provider() : std::string());
}

void AssetCollector::EndCollecting() {
  QEL_HOTFIX(Hotfix0_EndCollecting);
  if (!_assetInfoDict) return;
  std::string text;
  for (const auto& kv : *_assetInfoDict) {
    text += kv.key;
    // A path with a note becomes "path", two tabs, "note"; without one the line is the path alone.
    if (!kv.value.empty()) text += "\t\t" + kv.value;
    text += '\n';
  }
  const engine::DateTime now = engine::Time::LocalNow();
  // Only the time parts are padded: 9:03:07 gives "09_03_07".
  const std::string stamp = Format("{0}{1}{2}_{3:00}_{4:00}_{5:00}", now.year, now.month, now.day, now.hour,
                                   now.minute, now.second);
  const std::string path =
      XPath::Combine(ResourceFileBook::instance()->GetUpdateStorePath(), "file_list_" + stamp + ".txt");
  try {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fileio::WriteBytes(path, text, false);
  } catch (const std::exception& e) {
    Logger::LogErrorFormat("EndCollecting() failed to write {0}: {1}", path, std::string(e.what()));
  }
  Logger::LogErrorFormat("EndCollecting()，文件保存在 {0}", path);
}

void AssetCollector::ClearCollection() {
  QEL_HOTFIX(Hotfix0_ClearCollection);
  _assetInfoDict.reset();
  _luaInfoProvider = nullptr;
  enableCollecting = false;
  _hasCheckedCollecting = false;
}

}  // namespace QelGame
