// The text of the preferences file (docs/formats.md, "Preferences file"), apart from the store
// that keeps it (PlayerPrefs), so the reader can be checked on its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine::prefs_file {

using Value = std::variant<std::int32_t, float, std::string>;
using Map = std::map<std::string, Value>;

// Fills `values` from the file's text. False, with `values` empty, when the file as a whole is
// unusable (not JSON, not an object of this format, entries missing or not a list, fields of
// the wrong JSON types); a single unusable entry is skipped. Never throws.
bool Parse(std::string_view text, Map& values);

// The file's text for `values`.
std::string Format(const Map& values);

}  // namespace engine::prefs_file
