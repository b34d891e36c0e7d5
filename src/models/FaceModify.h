// Face customisation of a model: eye textures swapped on its eye materials (names ending in
// "_tm"), the face-mask channel and colour set on every other material, all on the per-instance
// copies of the object's ModelShaderEffect (nothing without one). Main thread.
#pragma once

#include <string_view>
#include <vector>

#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/Texture.h"
#include "models/ModelShaderEffect.h"

namespace QelGame {

class FaceModify : public engine::MonoBehaviour {
 public:
  QEL_TYPE(FaceModify, "QelGame.FaceModify", engine::MonoBehaviour)

  FaceModify() = default;
  FaceModify(const FaceModify& other) : MonoBehaviour(other), eyeTextures(other.eyeTextures) {}

  std::vector<engine::Ref<engine::Texture2D>> eyeTextures;

  // The object's ModelShaderEffect copies, or an empty array when it has none.
  const std::vector<engine::Ref<engine::Material>>& materials();
  static bool IsEyeMaterial(const engine::Ref<engine::Material>& m);

  // Every eye material's main texture = eyeTextures[index]; nothing for an index outside them.
  void SetEye(int index);
  // Every face material's "_FaceMask" selects channel `index` (0..3); -1 selects none; any other
  // index changes nothing.
  void SetMask(int index);
  // Every face material's "_FaceMaskColor" = (r, g, b, 1).
  void SetMaskColor(float r, float g, float b);

 private:
  static inline const std::vector<engine::Ref<engine::Material>> s_empty;
  engine::Ref<ModelShaderEffect> m_modelShaderEffect;
};

}  // namespace QelGame
