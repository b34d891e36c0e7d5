/*
 * Forwards each preference call to engine::PlayerPrefs with the same arguments, adding no key
 * check, conversion or cache. Each body runs QEL_HOTFIX with its own slot and its arguments in
 * order before it reaches the engine. Setters and deletes do not call Save here; it is a separate
 * step for the caller.
 */
#include "foundation/XPlayerPrefs.h"

#include "engine/PlayerPrefs.h"

namespace QelGame {

using engine::PlayerPrefs;

bool XPlayerPrefs::HasKey(const std::string& key) {
  QEL_HOTFIX(Hotfix0_HasKey, key);
  return PlayerPrefs::HasKey(key);
}
void XPlayerPrefs::DeleteKey(const std::string& key) {
  QEL_HOTFIX(Hotfix0_DeleteKey, key);
  PlayerPrefs::DeleteKey(key);
}
void XPlayerPrefs::DeleteAll() {
  QEL_HOTFIX(Hotfix0_DeleteAll);
  PlayerPrefs::DeleteAll();
}
void XPlayerPrefs::Save() {
  QEL_HOTFIX(Hotfix0_Save);
  PlayerPrefs::Save();
}
void XPlayerPrefs::SetInt(const std::string& key, std::int32_t value) {
  QEL_HOTFIX(Hotfix0_SetInt, key, value);
  PlayerPrefs::SetInt(key, value);
}
// The default goes to the engine with the key, with no HasKey call first, so the engine alone
// decides when it applies.
std::int32_t XPlayerPrefs::GetInt(const std::string& key, std::int32_t defaultValue) {
  QEL_HOTFIX(Hotfix0_GetInt, key, defaultValue);
  return PlayerPrefs::GetInt(key, defaultValue);
}
void XPlayerPrefs::SetFloat(const std::string& key, float value) {
  QEL_HOTFIX(Hotfix0_SetFloat, key, value);
  PlayerPrefs::SetFloat(key, value);
}
float XPlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  QEL_HOTFIX(Hotfix0_GetFloat, key, defaultValue);
  return PlayerPrefs::GetFloat(key, defaultValue);
}
void XPlayerPrefs::SetString(const std::string& key, const std::string& value) {
  QEL_HOTFIX(Hotfix0_SetString, key, value);
  PlayerPrefs::SetString(key, value);
}
std::string XPlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  QEL_HOTFIX(Hotfix0_GetString, key, defaultValue);
  return PlayerPrefs::GetString(key, defaultValue);
}

}  // namespace QelGame
