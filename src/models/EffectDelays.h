// Effect components that time the parts of an effect: a self-timed delay (EffectDelay), delays
// driven by one manager while their objects are inactive (EffectDelayCut, EffectDelayManager),
// the fast-forward of a whole effect to a moment (EffectTimeCut) and the pause recorder
// (EffectPauseRecorder).
//
//   EffectTimeCut::CutEffect(fx, 0.8f, 1.5f);  // parts due before 0.8 s start there, then 1.5x
//
// EffectTimeCut takes the shorter of each pair of parallel arrays (an entry without a time, or
// a time without an entry, is skipped). Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/Animator.h"
#include "engine/MonoBehaviour.h"
#include "engine/ParticleSystem.h"
#include "foundation/Singletons.h"

namespace QelGame {

// Hides its object when enabled and shows it again after delayTime seconds of game time.
class EffectDelay : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectDelay, "QelGame.EffectDelay", engine::MonoBehaviour)

  float delayTime = 1;
  bool isEnabling = false;

 protected:
  void OnEnable() override;

 private:
  void Show();
};

class EffectDelayCut : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectDelayCut, "QelGame.EffectDelayCut", engine::MonoBehaviour)

  float delayTime = 1;
  bool isEnabling = false;  // for the scripts
  float curTime = 0;
  float curSpeed = 1;

 protected:
  void OnEnable() override;
  void OnDestroy() override;
};

// Runs the registered delays' clocks every frame, also while their objects are inactive, and
// shows each object whose delay is over.
class EffectDelayManager : public XMonoSingleton<EffectDelayManager> {
 public:
  QEL_TYPE(EffectDelayManager, "QelGame.EffectDelayManager", XMonoSingleton<EffectDelayManager>)

  // Registers the delay with its clock at 0 and hides its object; nothing when registered.
  void InvokeDelay(const engine::Ref<EffectDelayCut>& delay);
  void CancelDelay(const engine::Ref<EffectDelayCut>& delay);
  bool IsRegistered(const engine::Ref<EffectDelayCut>& delay) const;
  std::size_t registeredCount() const { return registered_.size(); }

 protected:
  void Update() override;

 private:
  std::vector<engine::Ref<EffectDelayCut>> registered_;  // in the order registered
  std::deque<engine::Ref<EffectDelayCut>> finished_;
};

class EffectTimeCut : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectTimeCut, "QelGame.EffectTimeCut", engine::MonoBehaviour)

  // Parallel arrays: entry i becomes active at times[i] seconds from the effect's start.
  std::vector<engine::Ref<engine::Animator>> animators;
  std::vector<float> animatorActiveTimes;
  std::vector<engine::Ref<engine::ParticleSystem>> particleSystems;
  std::vector<float> particleSystemActiveTimes;
  std::vector<engine::Ref<EffectDelayCut>> effectDelayCuts;
  std::vector<float> effectDelayCutActiveTimes;

  // Brings every part to where it is cutTime seconds after the effect started, then runs it at
  // `speed`.
  void Cut(float cutTime, float speed);
  // Cut on the object's EffectTimeCut, when it has one.
  static void CutEffect(const engine::Ref<engine::GameObject>& go, float cutTime, float speed);
  // Does nothing.
  static void Collect(const engine::Ref<engine::GameObject>& go) {}

  void RemapReferences(const engine::ObjectRemap& remap) override;
};

// Pauses a particle system and an animator, and resumes them when destroyed. Initialising again
// while its animator is paused keeps the speed recorded first.
class EffectPauseRecorder : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectPauseRecorder, "QelGame.EffectPauseRecorder", engine::MonoBehaviour)

  float m_pastTime = 0;
  float m_speed = 0;
  engine::Ref<engine::ParticleSystem> ps;
  engine::Ref<engine::Animator> animator;

  void Init();

  void RemapReferences(const engine::ObjectRemap& remap) override;

 protected:
  void OnDestroy() override;

 private:
  engine::Ref<engine::Animator> recorded_;  // whose speed m_speed holds
};

}  // namespace QelGame
