// The engine's lightmap table: entries of a colour lightmap and a shadow-mask texture, which
// renderers select by number (Renderer::lightmapIndex). Reading gives a copy; changes apply only
// when a table is assigned back (journaled "setting lightmaps = N"). The scene content provides
// the entries; the table starts empty. Global state, reset with the engine. Main thread.
#pragma once

#include <string_view>
#include <vector>

#include "engine/Texture.h"

namespace engine {

struct LightmapData {
  Ref<Texture> lightmapColor;
  Ref<Texture> shadowMask;
};

class LightmapSettings {
 public:
  static std::vector<LightmapData> lightmaps() { return s_lightmaps; }
  static void set_lightmaps(std::vector<LightmapData> table);
  // The table as last assigned, without a copy.
  static const std::vector<LightmapData>& applied() { return s_lightmaps; }
  // Assignments so far.
  static int assignCount() { return s_assigns; }

  // The built-in property under which a renderer's property block carries its shadow mask.
  static constexpr std::string_view kShadowMaskProperty = "_EngineShadowMask";
  static int ShadowMaskPropertyId();

  static void ResetForTests() {
    s_lightmaps.clear();
    s_assigns = 0;
  }

 private:
  static inline std::vector<LightmapData> s_lightmaps;
  static inline int s_assigns = 0;
};

}  // namespace engine
