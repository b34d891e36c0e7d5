/*
 * Writes eye textures and face-mask values into the materials held by the object's
 * ModelShaderEffect. A name suffix splits those materials in two, so each setter touches either
 * the eyes or the rest.
 */
#include "models/FaceModify.h"

#include "engine/GameObject.h"
#include "render/ShaderTables.h"

namespace QelGame {

// The component is looked up until it is found and then kept, so one added after the first call is
// still picked up.
const std::vector<engine::Ref<engine::Material>>& FaceModify::materials() {
  if (!m_modelShaderEffect) {
    const auto go = gameObject();
    if (go) m_modelShaderEffect = go->GetComponent<ModelShaderEffect>();
  }
  return m_modelShaderEffect ? m_modelShaderEffect->materials() : s_empty;
}

bool FaceModify::IsEyeMaterial(const engine::Ref<engine::Material>& m) {
  constexpr std::string_view kEye = "_tm";
  return m && m->name().ends_with(kEye);
}

void FaceModify::SetEye(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= eyeTextures.size()) return;
  const engine::Ref<engine::Texture> texture = eyeTextures[static_cast<std::size_t>(index)];
  for (const auto& m : materials())
    if (IsEyeMaterial(m)) m->set_mainTexture(texture);
}

void FaceModify::SetMask(int index) {
  if (index < -1 || index > 3) return;
  // Index 2 gives (0, 0, 1, 0); -1 matches no comparison and gives all zeros, which clears the
  // mask.
  const engine::Vector4 mask{index == 0 ? 1.0f : 0.0f, index == 1 ? 1.0f : 0.0f, index == 2 ? 1.0f : 0.0f,
                             index == 3 ? 1.0f : 0.0f};
  const int id = ShaderIDs::Get().FaceMask;
  for (const auto& m : materials())
    if (m && !IsEyeMaterial(m)) m->SetVector(id, mask);
}

void FaceModify::SetMaskColor(float r, float g, float b) {
  const int id = ShaderIDs::Get().FaceMaskColor;
  for (const auto& m : materials())
    if (m && !IsEyeMaterial(m)) m->SetColor(id, engine::Color{r, g, b, 1});
}

}  // namespace QelGame
