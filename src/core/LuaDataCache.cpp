/*
 * Reads, writes and erases entries of one static map of optional strings; a key set to null keeps
 * its entry yet reads back like an absent one, until RemoveValueByKey or Clear drops it.
 */
#include "core/LuaDataCache.h"

namespace QelGame {

std::optional<std::string> LuaDataCache::GetValueByKey(const std::string& key) {
  QEL_HOTFIX(Hotfix0_GetValueByKey, key);
  const auto it = s_Dict.find(key);
  if (it == s_Dict.end()) return std::nullopt;
  return it->second;
}

void LuaDataCache::SetValueByKey(const std::string& key, const std::optional<std::string>& value) {
  QEL_HOTFIX(Hotfix0_SetValueByKey, key, value);
  s_Dict[key] = value;
}

void LuaDataCache::RemoveValueByKey(const std::string& key) {
  QEL_HOTFIX(Hotfix0_RemoveValueByKey, key);
  s_Dict.erase(key);
}

void LuaDataCache::Clear() {
  QEL_HOTFIX(Hotfix0_Clear);
  s_Dict.clear();
}

}  // namespace QelGame
