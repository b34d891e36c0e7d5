// The fast-forward of a skill effect: Cut(time, speed) brings the effect's animators, legacy
// animations, managed delays and particle systems to `time` seconds after its start and runs
// them on at `speed`.
//
// The parts are collected on the first cut (inactive objects included) and kept for the
// component's lifetime: children added later are not seen. Particle systems that serve as
// sub-emitters of another are left to it; each other system's start delay, recorded on the first
// cut, is shortened by `time` or, once passed, the system is simulated for the rest. A cut with
// the last cut's time and speed does nothing (a fresh component ignores Cut(0, 1)). The
// collected animators are advanced by hand every frame while the component is enabled.
//
//   auto cut = fx->AddComponent<CutSkillComponent>();
//   cut->Cut(1.5f, 1);
//
// Hotfix class: the constructor, Cut and the per-frame step carry slots. Main thread.
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/MonoBehaviour.h"
#include "engine/ParticleSystem.h"
#include "foundation/Hotfix.h"
#include "models/EffectDelays.h"

namespace QelGame {

class CutSkillComponent : public engine::MonoBehaviour {
 public:
  QEL_TYPE(CutSkillComponent, "QelGame.CutSkillComponent", engine::MonoBehaviour)

  CutSkillComponent();
  // Instantiate: a copy starts afresh (nothing collected, last cut (0, 1)).
  CutSkillComponent(const CutSkillComponent& other);

  void Cut(float time, float speed);

  void Update() override;

  static inline HotfixSlot<void(CutSkillComponent*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(CutSkillComponent*, float, float)> Hotfix0_Cut;
  static inline HotfixSlot<void(CutSkillComponent*)> Hotfix0_Update;

 private:
  void RunCtorHotfix();
  void Collect();

  bool m_collected = false;
  std::vector<engine::Ref<engine::Animator>> m_animators;
  std::vector<engine::Ref<engine::Animation>> m_animations;
  std::vector<engine::Ref<EffectDelayCut>> m_delays;
  std::vector<engine::Ref<engine::ParticleSystem>> m_particleSystems;
  std::vector<float> m_startDelays;  // by particle system, recorded on the first cut
  std::unordered_set<const engine::ParticleSystem*> m_subEmitters;
  float m_time = 0;
  float m_speed = 1;
};

}  // namespace QelGame
