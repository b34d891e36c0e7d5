// Material effects of one model: per-instance copies of its renderers' materials, and the effects
// switched on those copies (gray, stone, frozen, death dissolve, rim light, timed and directional
// dissolve, self shadow, main colour, alpha, face-mask colour).
//
// Counted effects share the shader keyword "BRIEF_VARIANTS": each model-material copy holds a
// float "_BriefVariants", the number of counted effects on for it, and each effect a flag
// property of its own (+1 on, -1 off; never 0 once switched). The keyword is enabled when the
// count becomes 1 and disabled when it becomes 0; a copy keeps its source's keyword state until
// its first switch. Self shadow, colours and alpha are not counted.
//
//   auto effect = go->GetComponent<ModelShaderEffect>();   // GPUSkinning::Init adds it
//   effect->SetGray(true);                                   // copies made on first use
//
// The copies are made on the first read of materials() (by any operation): every slot of every
// renderer in `renderers` (set by the owner before that), model materials or not; the component
// owns them and destroys them with itself. Only model materials (ShaderManager::IsModelMaterial)
// take effects. The timed dissolve and the directional plane step in the late phase of every
// frame. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

namespace QelGame {

// Shader property ids of the counted effects, computed on first use.
struct SIDs {
  int BriefVariants, BVGray, BVStone, BVFrozen, FrozenStartTime, BVDieDissolve, DieDissolvePrams, BVRim, BVDissolve,
      BVDirDissolve;
  static const SIDs& Get();
};

class ModelShaderEffect : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ModelShaderEffect, "QelGame.ModelShaderEffect", engine::MonoBehaviour)

  // A data holder for scripts; nothing here reads it.
  struct HighLightInfo {
    bool enable = false;
    engine::Color color;
    engine::Vector4 param;
  };

  ModelShaderEffect() = default;
  // Instantiate: isUI is copied; the owner of the copy sets its renderers, and the copy makes
  // its own material copies.
  ModelShaderEffect(const ModelShaderEffect& other);

  // Read once, when the copies are made: a "Qel/ModelOutline" copy then draws with
  // "Qel/ModelOutlineAlways" (the source's values kept).
  bool isUI() const { return isUI_; }
  void set_isUI(bool value) { isUI_ = value; }

  std::vector<engine::Ref<engine::Renderer>> renderers;
  bool inRim = false;  // from StartRim until StopRim

  // The model-material copies (made on first read; later reads give the same array).
  const std::vector<engine::Ref<engine::Material>>& materials();

  void SetAlpha(float alpha);
  // materialIndex -1: every copy; otherwise the copies in that slot of their renderer.
  void SetColor(engine::Color color, std::int32_t materialIndex);
  void ResetColor();
  void SetMaskColor(engine::Color color, std::int32_t materialIndex);
  void ResetMaskColor();
  // The slot of the first copy that is missing or whose lower-cased name ends neither in "tm"
  // nor in "shadowonly"; -1 when there is none.
  std::int32_t GetHairMaterialIndex();
  void SetGray(bool enable);
  void SetStone(bool enable);
  void SetFrozen(bool enable);
  void SetDieDissolve(bool enable, float positionY, float height, float speed);
  void StartRim(engine::Color c1, engine::Color c2, engine::Color c3, engine::Vector4 param);
  void StopRim();
  void StartDissolve(float duration, float ratio);
  void StopDissolve();
  void StartDirDissolve(engine::Vector3 position, engine::Vector3 direct, float speed, engine::Vector4 colorType,
                        engine::Vector4 dirDissolveParams, const engine::Ref<engine::Texture2D>& texture,
                        engine::Vector4 textureST);
  void StopDirDissolve();
  void EnableSelfShadow(bool enable);
  void UpdateModelEffectGray(bool enable) {}  // does nothing

  // ---- not for scripts
  // The counted switch of one material: flag `id` to +1 or -1, the counter moved by the same.
  static void SetMaterialBriefVariantEnable(const engine::Ref<engine::Material>& material, int id, bool enable);
  // One step of the timed dissolve and of the directional plane (also run by their starts).
  void UpdateDissolve();
  void UpdateDictionalDissolve();

  // State, for readers and tests.
  bool gray() const { return m_gray; }
  bool stone() const { return m_stone; }
  bool frozen() const { return m_frozen; }
  bool dieDissolve() const { return m_dieDissolve; }
  bool selfShadow() const { return m_selfShadow; }
  bool dissolve() const { return m_dissolve; }
  bool dirDissolve() const { return m_dirDissolve; }
  float dissolveFactor() const { return m_dissolveFactor; }
  engine::Vector3 dirDissolvePos() const { return m_dirDissolvePos; }
  // Every copy made, model material or not.
  const std::vector<engine::Ref<engine::Material>>& allMaterials() const { return m_allMaterials; }
  const std::vector<engine::Ref<engine::Material>>& originModelMaterials() const { return m_originModelMaterials; }
  const std::vector<std::int32_t>& materialIndices() const { return m_materialIndices; }

 protected:
  void LateUpdate() override;
  void OnComponentDestroy() override;

 private:
  void MakeCopies();
  // Calls fn(copy, i) for every live model-material copy.
  template <class F>
  void ForEachCopy(F fn);
  void SwitchAll(int id, bool enable);
  bool BlendSwitchable(const engine::Ref<engine::Material>& m) const;

  bool isUI_ = false;
  bool m_gray = false, m_stone = false, m_frozen = false, m_dieDissolve = false, m_selfShadow = false,
       m_dissolve = false;
  float m_dissolveDuration = 0;
  float m_dissolveFactor = 0;
  bool m_dirDissolve = false;
  engine::Vector3 m_dirDissolvePos{0, 0, 0};
  engine::Vector3 m_dirDissolveDir{0, 0, 0};
  float m_dirDissolveSpeed = 1;
  bool m_dirDissolveSetTransparent = false;
  bool m_made = false;
  std::vector<engine::Ref<engine::Material>> m_allMaterials;
  std::vector<engine::Ref<engine::Material>> m_originModelMaterials;
  std::vector<engine::Ref<engine::Material>> m_cloneModelMaterials;
  std::vector<std::int32_t> m_materialIndices;
};

}  // namespace QelGame
