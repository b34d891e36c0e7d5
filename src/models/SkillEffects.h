// Skill effects that reach beyond their own object.
//
// SkillEffectExtension: while enabled (scripts switch it; it disables itself when made), the
// newest enabled extension pushes the camera shaker away from its recorded origin and, among
// those with sceneColorApply, the newest darkens the scene colour; every enabled extension whose
// radialBlurAlpha no other enabled one exceeds drives the post-process radial blur. All of this
// happens in the late phase of each frame; disabling one hands over to the next from its next
// late phase. The static suppression counter (enableShake2) puts the camera back on its origin
// and shows white while it is below 0.
//
//   SkillEffectExtension::InitShake(shaker, holder, false);   // records the shaker's origin
//   fx->GetComponentInChildren<SkillEffectExtension>(true)->set_enabled(true);
//
// SkillRimlightFx: while enabled, lights the rims of a target model's material effects with its
// colours every late phase, leaving alone a model that a script holds in rim (inRim). It starts
// a model's rim once (while that rim stays on) and re-sends only the colours and parameters after
// that, so the brief-variant count of the model's materials rises by one and falls back when the
// rim light ends.
//
// Main thread; no hotfix slots.
#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Transform.h"
#include "models/ModelShaderEffect.h"

namespace QelGame {

class SkillEffectExtension : public engine::MonoBehaviour {
 public:
  QEL_TYPE(SkillEffectExtension, "QelGame.SkillEffectExtension", engine::MonoBehaviour)

  float height = 0;
  float forward = 0;
  float radialBlurChange = 1;
  float radialBlurShape = 1;
  float radialBlurAlpha = 1;
  bool sceneColorApply = false;
  engine::Color sceneColor{1, 1, 1, 1};
  bool enableShake = true;

  // True while the suppression counter is 0 or more; true adds 1 to it, false subtracts 1.
  static bool enableShake2() { return s_suppression >= 0; }
  static void set_enableShake2(bool v) { s_suppression += v ? 1 : -1; }
  // Stores the shaker and records its local position as the origin of every push; nothing when
  // it is the stored one and forceInit is false. The holder is not used.
  static void InitShake(const engine::Ref<engine::Transform>& shaker, const engine::Ref<engine::Transform>& holder,
                        bool forceInit);

  // ---- state, for readers and tests
  static const engine::Ref<engine::Transform>& shaker() { return s_shaker; }
  static engine::Vector3 shakeOrigin() { return s_origin; }
  static int suppression() { return s_suppression; }
  // The enabled extensions, newest first; those that darken, newest first.
  static const std::vector<engine::Ref<SkillEffectExtension>>& current() { return s_current; }
  static const std::vector<engine::Ref<SkillEffectExtension>>& currentDark() { return s_currentDark; }
  static void ResetForTests();

  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  void Push() const;
  void Darken() const;
  void Blur() const;

  static inline engine::Ref<engine::Transform> s_shaker;
  static inline engine::Vector3 s_origin{0, 0, 0};
  static inline int s_suppression = 0;
  static inline std::vector<engine::Ref<SkillEffectExtension>> s_current;
  static inline std::vector<engine::Ref<SkillEffectExtension>> s_currentDark;
};

class SkillRimlightFx : public engine::MonoBehaviour {
 public:
  QEL_TYPE(SkillRimlightFx, "QelGame.SkillRimlightFx", engine::MonoBehaviour)

  engine::Color rimColor{1, 0, 0, 1};
  engine::Color rimInnerColor{0, 0, 0, 1};
  engine::Color rimMainColor{1, 1, 1, 1};
  float rimParamX = 1;
  float rimParamY = 1;
  float rimParamZ = 1;
  float rimParamW = 1;

  // Collects the material effects of the model's active objects (a missing model keeps the
  // ones collected before). While the rim light runs, the rims it lit on models it no longer
  // targets end.
  void SetTarget(const engine::Ref<engine::GameObject>& model);
  const std::vector<engine::Ref<ModelShaderEffect>>& targets() const { return m_effects; }

  void LateUpdate() override;
  void OnDisable() override;

 private:
  // Whether every model-material copy of the effect has its rim switched on.
  static bool RimOn(ModelShaderEffect& effect);

  std::vector<engine::Ref<ModelShaderEffect>> m_effects;
};

}  // namespace QelGame
