// Effect components that aim, scale, switch or pin parts of an effect template: activation by a
// bone's scale, endings played on animators, control points (face-to and stretching, in local or
// world positions), the parent-scale inversion, the UI data, and the locker.
//
// They act in the engine's component callbacks while their object is active. Scale inversions
// skip a zero component of the parent's scale (keeping that component as it is) instead of
// writing an infinite or NaN scale. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Animator.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"

namespace QelGame {

// Shows `target` while the parent's local x scale is above scale - 0.001 (a bone scaled down to
// hide what it carries).
class EffectConrolActivationByBoneScale : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectConrolActivationByBoneScale, "QelGame.EffectConrolActivationByBoneScale", engine::MonoBehaviour)

  engine::Ref<engine::GameObject> target;
  float scale = 0.5f;

  void RemapReferences(const engine::ObjectRemap& remap) override { remap(target); }

 protected:
  void Update() override;
};

class EffectControlEnding : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectControlEnding, "QelGame.EffectControlEnding", engine::MonoBehaviour)

  std::int32_t endingCount = 1;  // for the scripts
  std::vector<engine::Ref<engine::Animator>> animators;
  bool customUI = false;  // nothing reads it; hidden from Lua

  // Every listed animator plays "ending<i>" ("" for -1).
  void SetEnding(std::int32_t i);

  void RemapReferences(const engine::ObjectRemap& remap) override;
};

// Turns each target towards the control point and, in Stretching mode, stretches it along z to
// a fifth of the distance (at least 0.0001 / 5), every late phase. EffectControlPoint works in
// local positions, EffectControlPointRot in world positions.
class EffectControlPoint : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectControlPoint, "QelGame.EffectControlPoint", engine::MonoBehaviour)

  enum class ControlMode : std::int32_t { FaceTo = 0, Stretching = 1 };

  std::vector<engine::Ref<engine::Transform>> controlTargets;
  engine::Ref<engine::Transform> controlPoint;
  ControlMode mode = ControlMode::Stretching;
  bool customUI = false;  // nothing reads it; hidden from Lua

  // The control point's world position.
  void SetGlobalControlPoint(float x, float y, float z);
  // The control point at (x, y, z) of this transform's space.
  void SetToLocalControlPoint(float x, float y, float z);

  void RemapReferences(const engine::ObjectRemap& remap) override;

 protected:
  void LateUpdate() override { Aim(false); }
  void Aim(bool world);
};

class EffectControlPointRot : public EffectControlPoint {
 public:
  QEL_TYPE(EffectControlPointRot, "QelGame.EffectControlPointRot", EffectControlPoint)

 protected:
  void LateUpdate() override { Aim(true); }
};

// Local scale = the component-wise inverse of the parent's local scale, every late phase.
class EffectControlPointScaleInvert : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectControlPointScaleInvert, "QelGame.EffectControlPointScaleInvert", engine::MonoBehaviour)

 protected:
  void LateUpdate() override;
};

// Data the scripts read for an effect shown in the UI.
class EffectControlUI : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectControlUI, "QelGame.EffectControlUI", engine::MonoBehaviour)

  engine::Vector2 size{1, 1};
  float alpha = 1;
};

// Pins the world position, rotation and (against the parent) scale recorded at enable or start.
class EffectLocker : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectLocker, "QelGame.EffectLocker", engine::MonoBehaviour)

  bool lockRotation = true;
  bool lockPosition = false;
  bool lockScale = false;
  bool isHadStartRecord = false;
  bool isEnabledLockRecord = false;
  bool isStartLockRecord = true;
  engine::Vector3 _startPosition{0, 0, 0};
  engine::Vector3 _startRotation{0, 0, 0};

  // The world position and Euler angles now.
  void Record();

 protected:
  void OnEnable() override;
  void Start() override;
  void Update() override;
};

// The parent's local scale inverted component by component; a zero component keeps `current`'s.
engine::Vector3 InverseScaleOf(engine::Vector3 parent, engine::Vector3 current);

}  // namespace QelGame
