/*
 * Replaces the lightmap table as a whole and then tells the current render device the new entry
 * count, once the table and counter are already up to date.
 */
#include "engine/Lightmaps.h"

#include "engine/RenderDevice.h"
#include "engine/Shader.h"

namespace engine {

void LightmapSettings::set_lightmaps(std::vector<LightmapData> table) {
  s_lightmaps = std::move(table);
  ++s_assigns;
  SettingWrite write;
  write.kind = SettingWrite::Kind::Lightmaps;
  write.value = static_cast<int>(s_lightmaps.size());
  CurrentRenderDevice().SettingChanged(write);
}

int LightmapSettings::ShadowMaskPropertyId() {
  static const int id = Shader::PropertyToID(kShadowMaskProperty);
  return id;
}

}  // namespace engine
