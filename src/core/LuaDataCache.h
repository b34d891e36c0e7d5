// A text map the scripts keep values in across relaunch and restart, when their Lua
// environment is replaced: made once, never cleared by the framework. Main thread only.
// Hotfix class.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/Hotfix.h"

namespace QelGame {

class LuaDataCache {
 public:
  // The stored value; null when the key is absent.
  static std::optional<std::string> GetValueByKey(const std::string& key);
  // A null value is kept as null.
  static void SetValueByKey(const std::string& key, const std::optional<std::string>& value);
  // An absent key is ignored.
  static void RemoveValueByKey(const std::string& key);
  static void Clear();

  static inline HotfixSlot<std::optional<std::string>(const std::string&)> Hotfix0_GetValueByKey;
  static inline HotfixSlot<void(const std::string&, const std::optional<std::string>&)> Hotfix0_SetValueByKey;
  static inline HotfixSlot<void(const std::string&)> Hotfix0_RemoveValueByKey;
  static inline HotfixSlot<void()> Hotfix0_Clear;

 private:
  static inline std::map<std::string, std::optional<std::string>> s_Dict;
};

}  // namespace QelGame
