/*
 * Applies a map group's stored records to its renderers and materials when the component wakes,
 * then initialises its skinned props at start. Lightmap records need the map id, which comes from
 * the parent's name, and pass through the lightmap manager to become global slots. Material
 * records depend on no map and are written even without a parent. The records' Apply methods can
 * also be called again later, since the stored lightmap numbers are left untouched.
 */
#include "models/MapGroupRuntimeInfo.h"

#include "engine/GameObject.h"
#include "render/MultiLightmapManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

namespace {

int SlotOf(const std::string& mapId, int local) {
  return MultiLightmapManager::instance()->GetLightMapIndex(mapId, local);
}

}  // namespace

// Only the renderer receives the translated slot; lightmapIndex stays local. Writing the slot back
// would make a second call translate an already translated number.
void MapGroupRuntimeInfo::LightmapInfoSimple::Apply(const std::string& mapId) const {
  if (renderer) renderer->set_lightmapIndex(SlotOf(mapId, lightmapIndex));
}

void MapGroupRuntimeInfo::LightmapInfoSimple::Apply() const {
  if (renderer) renderer->set_lightmapIndex(lightmapIndex);
}

void MapGroupRuntimeInfo::LightmapInfo::Apply(const std::string& mapId) const {
  if (!renderer) return;
  renderer->set_lightmapIndex(SlotOf(mapId, lightmapIndex));
  renderer->set_lightmapScaleOffset(lightmapScaleOffset);
}

void MapGroupRuntimeInfo::LightmapInfo::Apply() const {
  if (!renderer) return;
  renderer->set_lightmapIndex(lightmapIndex);
  renderer->set_lightmapScaleOffset(lightmapScaleOffset);
}

// An empty list is skipped rather than written as count 0, so the material keeps whatever count
// and array it held for that property.
void MapGroupRuntimeInfo::MaterialInfo::Apply() {
  if (!material) return;
  const ShaderIDs& ids = ShaderIDs::Get();
  if (!emissionColorAdds.empty()) {
    material->SetInt(ids.EmissionColorAddArray_Num, static_cast<int>(emissionColorAdds.size()));
    material->SetColorArray(ids.EmissionColorAddArray, emissionColorAdds);
  }
  if (!emissionColorMuls.empty()) {
    material->SetInt(ids.EmissionColorMulArray_Num, static_cast<int>(emissionColorMuls.size()));
    material->SetColorArray(ids.EmissionColorMulArray, emissionColorMuls);
    if (mainColors.size() < emissionColorMuls.size())
      mainColors.assign(emissionColorMuls.size(), engine::Color::white());
    material->SetInt(ids.MainColorArray_Num, static_cast<int>(mainColors.size()));
    material->SetColorArray(ids.MainColorArray, mainColors);
  }
  if (!amplitudeParams.empty()) {
    material->SetInt(ids.AmplitudeParamArray_Num, static_cast<int>(amplitudeParams.size()));
    material->SetVectorArray(ids.AmplitudeParamArray, amplitudeParams);
  }
}

void MapGroupRuntimeInfo::AnyMaterialParams::Apply() const {
  if (!material || uniformValue.empty()) return;
  // The count's property name is built from the array's: with uniformName "Wave" and three
  // vectors, "Wave_Num" becomes 3 and "Wave" receives the vectors.
  material->SetInt(uniformName + "_Num", static_cast<int>(uniformValue.size()));
  material->SetVectorArray(engine::Shader::PropertyToID(uniformName), uniformValue);
}

void MapGroupRuntimeInfo::Awake() {
  const auto go = gameObject();
  const auto parent = go ? go->transform()->parent() : nullptr;
  if (parent) {
    const std::string mapId = MultiLightmapManager::GetMapIdByName(parent->gameObject()->name());
    for (const auto& info : lightmapInfoSimples)
      if (info) info->Apply(mapId);
    for (const auto& info : lightmapInfos)
      if (info) info->Apply(mapId);
  }
  for (const auto& info : materialInfos)
    if (info) info->Apply();
  for (const auto& params : anyMaterialParams)
    if (params) params->Apply();
}

void MapGroupRuntimeInfo::Start() {
  // Iterating the copy keeps the loop valid if a hook changes gpuSkinnings; props added meanwhile
  // are not initialised by this pass.
  const std::vector<engine::Ref<GPUSkinning>> props = gpuSkinnings;  // Init may run script hooks
  for (const auto& skinning : props)
    if (skinning) skinning->Init(false);
}

}  // namespace QelGame
