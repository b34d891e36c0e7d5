// Name scrambler for the scripts: maps a text unit by unit (UTF-16 units) through one of two
// fixed substitution tables, Name for names and String for other texts.
//
// Each table starts as the identity on units 0..254 and maps each key unit to the unit at the
// mirrored position of its key, so a key of distinct units makes the mapping its own inverse.
// A unit of 255 or above lies outside the tables and raises std::out_of_range.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace QelGame {

class XString {
 public:
  using Remap = std::array<char16_t, 255>;

  static std::string Name(std::string_view str);
  static std::string String(std::string_view str);
  static Remap InitRemap(std::string_view key);
  static std::string Get(std::string_view str, const Remap& remap);
  static std::string GenKey(std::string_view key);  // returns ""
  static void GenKey();                              // does nothing

  // The key texts ship with the build; this replaces them (tests and build configuration) and
  // drops the tables built from the old ones.
  static void SetKeys(std::string_view nameKey, std::string_view stringKey);
  // Back to the keys the build ships with.
  static void UseDefaultKeys();
};

}  // namespace QelGame
