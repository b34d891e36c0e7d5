// Layer names: 32 layers, a few built in, the rest named by the project.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct LayerMask {
  int value = 0;

  // -1 for an unknown or empty name.
  static int NameToLayer(std::string_view name);
  // "" for an unnamed or out-of-range layer.
  static std::string LayerToName(int layer);
  // Names (or renames; "" clears) a layer; out-of-range layers are ignored.
  static void SetLayerName(int layer, std::string name);
  // Mask of the named layers; unknown names add nothing.
  static int GetMask(std::initializer_list<std::string_view> names);
  // Back to the default table.
  static void ResetForTests();
};

}  // namespace engine
