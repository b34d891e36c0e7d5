// Lightmap slots shared between loaded maps. The engine keeps one lightmap table; its first
// kSlotCount entries are lent to maps by map id (the part of the root object's name before the
// first "_"): each map borrows one free slot per lightmap, lowest first, and gives them back when
// it is cleaned. Every change writes the table back to the engine, which applies lightmaps only
// when the table is assigned. A slot a map could not get reads -1 (no lightmap) and is never
// written or freed; entries beyond the engine's table are not written. Main thread; no hotfix
// slots.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Lightmaps.h"
#include "engine/MonoBehaviour.h"
#include "engine/Texture.h"

namespace QelGame {

class LightmapTexturesContainer;

class MultiLightmapManager {
 public:
  struct Data;
  static constexpr int kSlotCount = 8;

  // The lazily created singleton (never dropped).
  static const std::shared_ptr<MultiLightmapManager>& instance();
  // "1001_main" -> "1001"; a name without "_" is its own map id.
  static std::string GetMapIdByName(std::string_view name);

  // Borrows slots for a new map id (one per entry of `datas`), or refreshes the textures of a
  // recorded map's slots without moving them; each slot gets the entry's colour lightmap when
  // `lightmapColor` (else the engine's white texture) and its shadow mask when `shadowMask` (else
  // white). Then the table is written back.
  void Setup(const std::string& mapId, const std::vector<std::shared_ptr<Data>>& datas, bool lightmapColor,
             bool shadowMask);
  // Whitens and frees a recorded map's slots, forgets it and writes the table back; an unknown
  // map id does nothing.
  void Clean(const std::string& mapId);
  // The slot of a recorded map's local lightmap `index`; for an unknown map, the slot it would
  // get now (GetEmptyIndex). -1 for no lightmap.
  int GetLightMapIndex(const std::string& mapId, int index) const;
  // The slot of the index-th free slot in ascending order (0: the lowest), or -1.
  int GetEmptyIndex(int index) const;
  // Marks slot i free or taken (slots outside 0..7 are ignored).
  void SetEmptyIndex(int i, bool isEmpty);

  // The slots recorded for a map (null when unknown).
  const std::vector<int>* RecordedSlots(const std::string& mapId) const;

  static void ResetForTests();

 private:
  std::array<bool, kSlotCount> m_emptyTextures{true, true, true, true, true, true, true, true};
  std::unordered_map<std::string, std::vector<int>> m_mapLightmapIndices;  // never walked
};

// One local lightmap of a map: its colour lightmap and shadow mask.
struct MultiLightmapManager::Data {
  engine::Ref<engine::Texture> lightmapColor;
  engine::Ref<engine::Texture> shadowMask;
};

// The lightmaps of a map, on its root object, in local order. The scripts call Apply; when the
// component is destroyed its map's slots are cleaned.
class LightmapTexturesContainer : public engine::MonoBehaviour {
 public:
  QEL_TYPE(LightmapTexturesContainer, "QelGame.LightmapTexturesContainer", engine::MonoBehaviour)
  using Data = MultiLightmapManager::Data;

  std::vector<std::shared_ptr<Data>> datas;  // empty: not set
  bool autoApply = true;                     // held for the scripts

  // When datas is set: Setup(map id of this object's name, datas, lightmapColor, shadowMask).
  void Apply(bool lightmapColor, bool shadowMask);
  // When datas is set: Clean(map id of this object's name).
  void OnDestroy() override;

 private:
  std::string MapId() const;
};

}  // namespace QelGame
