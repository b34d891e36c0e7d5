/*
 * Holds the names of layers 0 to 31 in one table, filled with the defaults on first use, and
 * builds bit masks by looking names up in it.
 */
#include "engine/Layers.h"

#include <array>

namespace engine {
namespace {

constexpr int kLayerCount = 32;

std::array<std::string, kLayerCount> DefaultTable() {
  std::array<std::string, kLayerCount> t;
  t[0] = "Default";
  t[1] = "TransparentFX";
  t[2] = "Ignore Raycast";
  t[4] = "Water";
  t[5] = "UI";
  t[8] = "Hero";
  t[9] = "LineOfSightObstacle";
  t[10] = "FakeShadow";
  t[11] = "NotCastShadow";
  return t;
}

std::array<std::string, kLayerCount>& Table() {
  static std::array<std::string, kLayerCount> table = DefaultTable();
  return table;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed slots are empty strings, so without this an empty name would match the first of them,
  // layer 3 in the default table.
  if (name.empty()) return -1;
  auto& t = Table();
  for (int i = 0; i < kLayerCount; ++i)
    if (t[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return "";
  return Table()[layer];
}

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kLayerCount) return;
  Table()[layer] = std::move(name);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  unsigned mask = 0;
  for (auto n : names) {
    int layer = NameToLayer(n);
    // "Water" (4) and "UI" (5) give 16 | 32 = 48. The shift is unsigned so that layer 31 can set
    // the top bit.
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

void LayerMask::ResetForTests() { Table() = DefaultTable(); }

}  // namespace engine
