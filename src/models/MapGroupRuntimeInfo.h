// A map group's run-time set-up, on each group object (a child of the map root). When the
// component is created it translates its renderers' local lightmap numbers into the slots their
// map received (map id from the parent object's name; no translation without a parent), restores
// their lightmap scale-offsets and writes its material arrays; before its first frame it starts
// the group's GPU-skinned props. The lists stay for the scripts afterwards. Main thread; no
// hotfix slots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Renderer.h"
#include "models/GPUSkinning.h"

namespace QelGame {

class MapGroupRuntimeInfo : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapGroupRuntimeInfo, "QelGame.MapGroupRuntimeInfo", engine::MonoBehaviour)

  struct LightmapInfoSimple {
    engine::Ref<engine::Renderer> renderer;
    int lightmapIndex = 0;  // the local lightmap number
    // The renderer's lightmap index = the map's slot of lightmapIndex (nothing for a gone renderer).
    void Apply(const std::string& mapId) const;
    // The stored number unchanged.
    void Apply() const;
  };
  struct LightmapInfo {
    engine::Ref<engine::Renderer> renderer;
    int lightmapIndex = 0;
    engine::Vector4 lightmapScaleOffset;
    // As LightmapInfoSimple, and the renderer's scale-offset.
    void Apply(const std::string& mapId) const;
    void Apply() const;
  };
  struct MaterialInfo {
    engine::Ref<engine::Material> material;
    std::vector<engine::Color> mainColors;
    std::vector<engine::Color> emissionColorMuls;
    std::vector<engine::Color> emissionColorAdds;
    std::vector<engine::Vector4> amplitudeParams;
    // Writes the non-empty arrays with their counts into the (shared) material; main colours are
    // written only with multiply colours, padded to their count with white when fewer.
    void Apply();
  };
  struct AnyMaterialParams {
    engine::Ref<engine::Material> material;
    std::string uniformName;
    std::vector<engine::Vector4> uniformValue;
    // uniformName + "_Num" = the count and the vector array uniformName = the list.
    void Apply() const;
  };

  std::vector<std::shared_ptr<LightmapInfoSimple>> lightmapInfoSimples;
  std::vector<std::shared_ptr<LightmapInfo>> lightmapInfos;
  std::vector<std::shared_ptr<MaterialInfo>> materialInfos;
  std::vector<std::shared_ptr<AnyMaterialParams>> anyMaterialParams;
  std::vector<engine::Ref<GPUSkinning>> gpuSkinnings;

  void Awake() override;
  void Start() override;
};

}  // namespace QelGame
