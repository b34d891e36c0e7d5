/*
 * Moves, scales and switches parts of an effect from a parent's scale, a control point or a
 * recorded pose. The components write to their transforms from their own callbacks; the locker
 * alone carries a pose from one frame to the next, taken by Record. Aim serves both control-point
 * classes, and InverseScaleOf serves the scale inverter and the locker's scale lock.
 */
#include "models/EffectControls.h"

#include <algorithm>
#include <string>

namespace QelGame {

using engine::Vector3;

// A parent of (2, 0, 4) with a current scale of (1, 3, 1) gives (0.5, 3, 0.25).
Vector3 InverseScaleOf(Vector3 parent, Vector3 current) {
  return {parent.x != 0 ? 1 / parent.x : current.x, parent.y != 0 ? 1 / parent.y : current.y,
          parent.z != 0 ? 1 / parent.z : current.z};
}

// ---- activation by bone scale

void EffectConrolActivationByBoneScale::Update() {
  if (!target) return;
  const auto t = transform();
  const auto parent = t ? t->parent() : nullptr;
  if (!parent) return;
  // The margin lets a bone at the threshold count as shown despite rounding: with scale 0.5 the
  // limit is 0.499.
  const bool active = parent->localScale().x > scale - 0.001f;
  if (target->activeSelf() != active) target->SetActive(active);
}

// ---- endings

void EffectControlEnding::SetEnding(std::int32_t i) {
  const std::string state = i == -1 ? std::string() : "ending" + std::to_string(i);
  const auto list = animators;  // a state change may run behaviours
  for (const auto& a : list)
    if (a) a->Play(state);
}

void EffectControlEnding::RemapReferences(const engine::ObjectRemap& remap) {
  for (auto& a : animators) remap(a);
}

// ---- control points

void EffectControlPoint::Aim(bool world) {
  if (controlTargets.empty() || !controlPoint) return;
  const Vector3 p = world ? controlPoint->position() : controlPoint->localPosition();
  for (const auto& target : controlTargets) {
    if (!target) continue;
    const Vector3 d = p - (world ? target->position() : target->localPosition());
    target->set_rotation(engine::Quaternion::LookRotation(d));
    // At distance 10 the z scale becomes 2. The floor keeps it above zero when the target sits on
    // the point.
    if (mode == ControlMode::Stretching) target->set_localScale({1, 1, std::max(d.magnitude(), 0.0001f) / 5});
  }
}

void EffectControlPoint::SetGlobalControlPoint(float x, float y, float z) {
  if (controlPoint) controlPoint->set_position({x, y, z});
}

void EffectControlPoint::SetToLocalControlPoint(float x, float y, float z) {
  const auto me = transform();
  if (!controlPoint || !me) return;
  // A direct child's local position is already in this transform's space; with another parent the
  // point has to go through world space.
  if (controlPoint->parent() == me)
    controlPoint->set_localPosition({x, y, z});
  else
    controlPoint->set_position(me->TransformPoint({x, y, z}));
}

void EffectControlPoint::RemapReferences(const engine::ObjectRemap& remap) {
  for (auto& t : controlTargets) remap(t);
  remap(controlPoint);
}

// ---- scale inversion

void EffectControlPointScaleInvert::LateUpdate() {
  const auto t = transform();
  const auto parent = t ? t->parent() : nullptr;
  if (parent) t->set_localScale(InverseScaleOf(parent->localScale(), t->localScale()));
}

// ---- locker

void EffectLocker::Record() {
  const auto t = transform();
  if (!t) return;
  _startPosition = t->position();
  _startRotation = t->eulerAngles();
}

void EffectLocker::OnEnable() {
  if (isEnabledLockRecord) Record();
}

void EffectLocker::Start() {
  if (isStartLockRecord && !isHadStartRecord) {
    Record();
    isHadStartRecord = true;
  }
}

void EffectLocker::Update() {
  const auto t = transform();
  if (!t) return;
  if (lockPosition) t->set_position(_startPosition);
  if (lockRotation) t->set_eulerAngles(_startRotation);
  // Scale is not part of the record but derived anew each update: under a parent scaled by 2 the
  // local scale becomes 0.5.
  if (lockScale)
    if (const auto parent = t->parent()) t->set_localScale(InverseScaleOf(parent->localScale(), t->localScale()));
}

}  // namespace QelGame
