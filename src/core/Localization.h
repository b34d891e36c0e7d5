// The launch string table: texts by id and language for the loading screen and the launch
// alerts, available before the scripts run.
//
// The built-in text asset "Localization/strings" holds one JSON object mapping text ids to
// objects of language code to text ({"100004": {"cn": "...", "en": "..."}}); "cn" is the
// fallback language. Loaded once per process, kept across relaunch and restart.
// Main thread only. Hotfix class (not exported).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/Hotfix.h"

namespace QelGame {

class Localization {
 public:
  using Entry = std::map<std::string, std::string, std::less<>>;  // language -> text
  using Table = std::map<std::string, Entry, std::less<>>;        // text id -> entry

  static constexpr const char* kAssetPath = "Localization/strings";
  static constexpr const char* kFallbackLanguage = "cn";
  // Larger string tables are refused; JSON nested deeper than this is refused.
  static constexpr std::size_t kMaxTableSize = std::size_t{16} << 20;
  static constexpr int kMaxDepth = 16;

  // Loads the table once: true when it is loaded.
  static bool Initialize();
  // The text of `id` in GameManager's language, else in "cn"; "[{0}] {1}" (id, text) as an
  // error message. Null when the table is not loaded or has no such id. Raises
  // std::out_of_range when the entry has neither language.
  static std::optional<std::string> GetString(const std::string& id, bool displayAsErrorMsg);
  static void Clear();

  // The table of a string-table text, with the error lines Initialize logs; null when the text is
  // not a JSON object (over kMaxTableSize, not JSON, nested too deep). Members whose value is
  // not an object are logged and skipped; non-text values of an entry become text.
  static std::optional<Table> Parse(std::string_view text);
  static bool isLoaded() { return _stringsDict.has_value(); }

  static inline HotfixSlot<bool()> Hotfix0_Initialize;
  static inline HotfixSlot<std::optional<std::string>(const std::string&, bool)> Hotfix0_GetString;
  static inline HotfixSlot<void()> Hotfix0_Clear;

 private:
  static inline std::optional<Table> _stringsDict;
};

}  // namespace QelGame
