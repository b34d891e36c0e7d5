// Player preferences: a typed key-value map kept in memory and saved as JSON.
//
// Loaded lazily from Application::persistentDataPath() + "/prefs.json" on first use; a missing or
// damaged file starts empty (the damaged file is kept until the next Save replaces it). Save
// writes a temporary file in the same folder, flushes it to disk and renames it over the old one,
// so a crash never leaves a half-written file; the temporary files of saves killed midway
// ("prefs.json.tmp-<pid>-<n>" of processes that are gone) are removed when the file is loaded.
// Each key holds one type; reading a key as another type gives the default. Thread-safe (one
// lock), though the engine uses it from the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // False (and a warning in the engine log) when the file could not be written.
  static bool Save();
  // Why the last Save failed ("PlayerPrefs: cannot save <file>: <cause>", the warning's text);
  // "" when it worked or none ran.
  static std::string lastSaveError();

  static void SetInt(const std::string& key, std::int32_t value);
  static std::int32_t GetInt(const std::string& key, std::int32_t defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");

  // The file the map is (or will be) loaded from and saved to.
  static std::string FilePath();

  // Forgets the map without saving; the next use loads again from the current path.
  static void ResetForTests();
};

}  // namespace engine
