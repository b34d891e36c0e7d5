// The engine's persistent preferences, passed through unchanged. Hotfix class.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Hotfix.h"

namespace QelGame {

// Static members only, so callers need no instance and the slots are the only state the class
// itself declares.
class XPlayerPrefs {
 public:
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static void Save();
  static void SetInt(const std::string& key, std::int32_t value);
  // The caller supplies the fallback on each read; this class has no default of its own.
  static std::int32_t GetInt(const std::string& key, std::int32_t defaultValue);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue);

  // Each slot's signature repeats its method's return and parameter types, so the two must change
  // together. Being static inline, a slot is one object for the whole program: the one named in
  // the method body is the one registered for Lua.
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_HasKey;
  static inline HotfixSlot<void(const std::string&)> Hotfix0_DeleteKey;
  static inline HotfixSlot<void()> Hotfix0_DeleteAll;
  static inline HotfixSlot<void()> Hotfix0_Save;
  static inline HotfixSlot<void(const std::string&, std::int32_t)> Hotfix0_SetInt;
  static inline HotfixSlot<std::int32_t(const std::string&, std::int32_t)> Hotfix0_GetInt;
  static inline HotfixSlot<void(const std::string&, float)> Hotfix0_SetFloat;
  static inline HotfixSlot<float(const std::string&, float)> Hotfix0_GetFloat;
  static inline HotfixSlot<void(const std::string&, const std::string&)> Hotfix0_SetString;
  static inline HotfixSlot<std::string(const std::string&, const std::string&)> Hotfix0_GetString;
};

}  // namespace QelGame
