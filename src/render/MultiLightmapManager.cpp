/*
 * Edits the engine's lightmap table on behalf of maps. Setup and Clean both take the table into a
 * local, change entries through SetEntry, update the free flags and the per-map slot record, and
 * assign the whole table back once. The flags and the record must change together, or a slot could
 * be lent twice or never returned. The container component reaches this through the singleton,
 * using an id derived from its object's name.
 */
#include "render/MultiLightmapManager.h"

#include "engine/GameObject.h"

namespace QelGame {

namespace {

// A texture whose flag is off becomes white; with the flag on it comes from `data`, or is null
// when `data` is null. A slot past the end of the table is skipped here, though Setup still lends
// it.
void SetEntry(std::vector<engine::LightmapData>& table, int slot, const MultiLightmapManager::Data* data,
              bool lightmapColor, bool shadowMask) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return;
  const auto white = engine::Ref<engine::Texture>(engine::Texture2D::whiteTexture());
  auto& entry = table[static_cast<std::size_t>(slot)];
  entry.lightmapColor = lightmapColor ? (data ? data->lightmapColor : nullptr) : white;
  entry.shadowMask = shadowMask ? (data ? data->shadowMask : nullptr) : white;
}

}  // namespace

const std::shared_ptr<MultiLightmapManager>& MultiLightmapManager::instance() {
  // The heap-held pointer is never deleted, so a component destroyed during shutdown can still
  // reach the manager.
  static const auto* s = new std::shared_ptr<MultiLightmapManager>(std::make_shared<MultiLightmapManager>());
  return *s;
}

// Assigns into the existing object, so pointers already handed out see the reset; the engine's
// table is not touched.
void MultiLightmapManager::ResetForTests() { *instance() = MultiLightmapManager(); }

std::string MultiLightmapManager::GetMapIdByName(std::string_view name) {
  // Without "_" find returns npos and substr keeps the whole name; a leading "_" gives an empty
  // id.
  return std::string(name.substr(0, name.find('_')));
}

void MultiLightmapManager::Setup(const std::string& mapId, const std::vector<std::shared_ptr<Data>>& datas,
                                 bool lightmapColor, bool shadowMask) {
  auto table = engine::LightmapSettings::lightmaps();
  if (auto it = m_mapLightmapIndices.find(mapId); it != m_mapLightmapIndices.end()) {
    const std::vector<int>& slots = it->second;
    // Stops at the shorter list: with two recorded slots, a third entry gets none, and a single
    // entry leaves the second slot's textures unchanged.
    for (std::size_t i = 0; i < datas.size() && i < slots.size(); ++i)
      SetEntry(table, slots[i], datas[i].get(), lightmapColor, shadowMask);
  } else {
    std::vector<int> slots(datas.size(), -1);
    for (std::size_t i = 0; i < datas.size(); ++i) {
      // Asks for the lowest free slot each time, so the slot must be marked taken before the next
      // pass or it would be returned again. With 0 and 1 taken, seven lightmaps get 2 to 7 and the
      // last stays -1.
      const int slot = GetEmptyIndex(0);
      if (slot < 0) break;  // every slot is taken: the rest read as no lightmap
      SetEntry(table, slot, datas[i].get(), lightmapColor, shadowMask);
      SetEmptyIndex(slot, false);
      slots[i] = slot;
    }
    m_mapLightmapIndices.emplace(mapId, std::move(slots));
  }
  engine::LightmapSettings::set_lightmaps(std::move(table));
}

void MultiLightmapManager::Clean(const std::string& mapId) {
  auto it = m_mapLightmapIndices.find(mapId);
  if (it == m_mapLightmapIndices.end()) return;
  auto table = engine::LightmapSettings::lightmaps();
  for (const int slot : it->second) {
    if (slot < 0) continue;
    SetEntry(table, slot, nullptr, false, false);
    SetEmptyIndex(slot, true);
  }
  // Erased only after the loop, which walks the vector this entry owns.
  m_mapLightmapIndices.erase(it);
  engine::LightmapSettings::set_lightmaps(std::move(table));
}

int MultiLightmapManager::GetLightMapIndex(const std::string& mapId, int index) const {
  if (index < 0) return -1;
  const auto it = m_mapLightmapIndices.find(mapId);
  // Setup hands out free slots in ascending order, so this forecast holds until the flags change.
  if (it == m_mapLightmapIndices.end()) return GetEmptyIndex(index);
  if (static_cast<std::size_t>(index) >= it->second.size()) return -1;
  return it->second[static_cast<std::size_t>(index)];
}

int MultiLightmapManager::GetEmptyIndex(int index) const {
  if (index < 0) return -1;
  // The index counts down only on free slots: with 2, 5 and 6 free, index 1 passes 2 and returns
  // 5.
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (m_emptyTextures[static_cast<std::size_t>(slot)] && index-- == 0) return slot;
  return -1;
}

void MultiLightmapManager::SetEmptyIndex(int i, bool isEmpty) {
  if (i >= 0 && i < kSlotCount) m_emptyTextures[static_cast<std::size_t>(i)] = isEmpty;
}

const std::vector<int>* MultiLightmapManager::RecordedSlots(const std::string& mapId) const {
  // The returned pointer stays valid while other maps are added, but not once this map is cleaned.
  const auto it = m_mapLightmapIndices.find(mapId);
  return it == m_mapLightmapIndices.end() ? nullptr : &it->second;
}

std::string LightmapTexturesContainer::MapId() const {
  // Read from the current name at each call, so the part before "_" must stay the same between
  // Apply and OnDestroy for Clean to find the slots.
  const auto go = gameObject();
  return MultiLightmapManager::GetMapIdByName(go ? go->name() : std::string());
}

void LightmapTexturesContainer::Apply(bool lightmapColor, bool shadowMask) {
  if (datas.empty()) return;
  const std::vector<std::shared_ptr<Data>> held = datas;  // the scripts may replace the list
  MultiLightmapManager::instance()->Setup(MapId(), held, lightmapColor, shadowMask);
}

void LightmapTexturesContainer::OnDestroy() {
  if (!datas.empty()) MultiLightmapManager::instance()->Clean(MapId());
}

}  // namespace QelGame
