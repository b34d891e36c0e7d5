/*
 * Translates object kinds to description names and back by scanning one table, so both directions
 * agree.
 */
#include "ui/UITypes.h"

#include <array>
#include <utility>

namespace ui {
namespace {

// The size must match the entries: a larger one would add pairs with an empty name and kind 0, and
// "" would then parse as Image.
constexpr std::array<std::pair<std::string_view, ObjectType>, 17> kObjectTypes = {{
    {"image", ObjectType::Image},
    {"movieclip", ObjectType::MovieClip},
    {"graph", ObjectType::Graph},
    {"loader", ObjectType::Loader},
    {"group", ObjectType::Group},
    {"text", ObjectType::Text},
    {"richtext", ObjectType::RichText},
    {"inputtext", ObjectType::InputText},
    {"component", ObjectType::Component},
    {"list", ObjectType::List},
    {"label", ObjectType::Label},
    {"button", ObjectType::Button},
    {"combobox", ObjectType::ComboBox},
    {"progressbar", ObjectType::ProgressBar},
    {"slider", ObjectType::Slider},
    {"scrollbar", ObjectType::ScrollBar},
    {"tree", ObjectType::Tree},
}};

}  // namespace

// The match is exact and case-sensitive, so "Button" fails; `out` keeps its old value on failure.
bool ParseObjectType(std::string_view name, ObjectType& out) {
  for (auto& [n, t] : kObjectTypes)
    if (n == name) {
      out = t;
      return true;
    }
  return false;
}

std::string_view ObjectTypeName(ObjectType type) {
  for (auto& [n, t] : kObjectTypes)
    if (t == type) return n;
  return {};
}

}  // namespace ui
