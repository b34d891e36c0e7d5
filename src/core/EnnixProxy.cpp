/*
 * Gives scripts static calls that move, turn, scale and read scene transforms, convert vectors,
 * and fetch components. A call first meets its own hotfix slot, then a null check, then the
 * engine. Object forms pass the object's transform to the matching transform form, and float forms
 * build vector or quaternion values and call the value overload, so one script call can pass
 * through several slots in turn. No state is kept here besides the static slots. A missing object
 * or transform ends quietly, while a missing look-at target throws.
 */
#include "core/EnnixProxy.h"

#include <stdexcept>

namespace QelGame {

using engine::Quaternion;
using engine::Vector3;

// ---- writes

void EnnixProxy::SetGameObjectLocalPosition(const GameObjectRef& go, float x, float y, float z) {
  // The slot comes before the null check, so a replacement also receives calls with a missing
  // object and has to handle them itself.
  QEL_HOTFIX(Hotfix0_SetGameObjectLocalPosition, go, x, y, z);
  // The check protects go->transform(); the transform form then makes its own check on the
  // transform it is given.
  if (go) SetTransformLocalPosition(go->transform(), x, y, z);
}

void EnnixProxy::SetTransformLocalPosition(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetTransformLocalPosition, t, x, y, z);
  if (t) t->set_localPosition({x, y, z});
}

void EnnixProxy::SetGameObjectGlobalPosition(const GameObjectRef& go, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetGameObjectGlobalPosition, go, x, y, z);
  if (go) SetTransformGlobalPosition(go->transform(), x, y, z);
}

void EnnixProxy::SetTransformGlobalPosition(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetTransformGlobalPosition, t, x, y, z);
  if (t) t->set_position({x, y, z});
}

// Passes through three slots in turn: its own, then those of SetGameObjectLocalPosition and
// SetTransformLocalPosition. The null check is left to the second.
void EnnixProxy::SetGameObjectPosition(const GameObjectRef& go, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetGameObjectPosition, go, x, y, z);
  SetGameObjectLocalPosition(go, x, y, z);
}

// Writes the engine value directly, unlike the object form above, so a replacement of
// SetTransformLocalPosition does not see calls made here.
void EnnixProxy::SetTransformPosition(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetTransformPosition, t, x, y, z);
  if (t) t->set_localPosition({x, y, z});
}

void EnnixProxy::SetGameObjectLocalScale(const GameObjectRef& go, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetGameObjectLocalScale, go, x, y, z);
  if (go) SetTransformLocalScale(go->transform(), x, y, z);
}

void EnnixProxy::SetTransformLocalScale(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetTransformLocalScale, t, x, y, z);
  if (t) t->set_localScale({x, y, z});
}

void EnnixProxy::SetGameObjectLocalEulerAngles(const GameObjectRef& go, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetGameObjectLocalEulerAngles, go, x, y, z);
  if (go) SetTransformLocalEulerAngles(go->transform(), x, y, z);
}

void EnnixProxy::SetTransformLocalEulerAngles(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetTransformLocalEulerAngles, t, x, y, z);
  if (t) t->set_localEulerAngles({x, y, z});
}

// The Quaternion argument selects the other overload; passing the four floats on would call this
// one again without end. The values go through as given, with no normalizing, so 0, 0, 0, 1 means
// no rotation.
void EnnixProxy::SetGameObjectLocalRotation(const GameObjectRef& go, float x, float y, float z, float w) {
  QEL_HOTFIX(Hotfix0_SetGameObjectLocalRotation, go, x, y, z, w);
  SetGameObjectLocalRotation(go, Quaternion{x, y, z, w});
}

// Continues with the quaternion form for transforms, so Hotfix1_SetTransformLocalRotation is met
// on this path and Hotfix0_SetTransformLocalRotation is not.
void EnnixProxy::SetGameObjectLocalRotation(const GameObjectRef& go, Quaternion rotation) {
  QEL_HOTFIX(Hotfix1_SetGameObjectLocalRotation, go, rotation);
  if (go) SetTransformLocalRotation(go->transform(), rotation);
}

void EnnixProxy::SetTransformLocalRotation(const TransformRef& t, float x, float y, float z, float w) {
  QEL_HOTFIX(Hotfix0_SetTransformLocalRotation, t, x, y, z, w);
  SetTransformLocalRotation(t, Quaternion{x, y, z, w});
}

void EnnixProxy::SetTransformLocalRotation(const TransformRef& t, Quaternion rotation) {
  QEL_HOTFIX(Hotfix1_SetTransformLocalRotation, t, rotation);
  if (t) t->set_localRotation(rotation);
}

void EnnixProxy::SetGameObjectRotation(const GameObjectRef& go, float x, float y, float z, float w) {
  QEL_HOTFIX(Hotfix0_SetGameObjectRotation, go, x, y, z, w);
  SetGameObjectRotation(go, Quaternion{x, y, z, w});
}

void EnnixProxy::SetGameObjectRotation(const GameObjectRef& go, Quaternion rotation) {
  QEL_HOTFIX(Hotfix1_SetGameObjectRotation, go, rotation);
  if (go) SetTransformRotation(go->transform(), rotation);
}

void EnnixProxy::SetTransformRotation(const TransformRef& t, float x, float y, float z, float w) {
  QEL_HOTFIX(Hotfix0_SetTransformRotation, t, x, y, z, w);
  SetTransformRotation(t, Quaternion{x, y, z, w});
}

void EnnixProxy::SetTransformRotation(const TransformRef& t, Quaternion rotation) {
  QEL_HOTFIX(Hotfix1_SetTransformRotation, t, rotation);
  if (t) t->set_rotation(rotation);
}

// The first three numbers are the position and the last four the quaternion in x, y, z, w order; a
// call with 1, 2, 3, 0, 0, 0, 1 places the transform at 1, 2, 3 with no rotation.
void EnnixProxy::SetTransformLocalPositionAndRotation(const TransformRef& t, float posX, float posY, float posZ,
                                                      float x, float y, float z, float w) {
  QEL_HOTFIX(Hotfix0_SetTransformLocalPositionAndRotation, t, posX, posY, posZ, x, y, z, w);
  SetTransformLocalPositionAndRotation(t, Vector3{posX, posY, posZ}, Quaternion{x, y, z, w});
}

void EnnixProxy::SetTransformLocalPositionAndRotation(const TransformRef& t, Vector3 position, Quaternion rotation) {
  QEL_HOTFIX(Hotfix1_SetTransformLocalPositionAndRotation, t, position, rotation);
  // One check covers both writes below, which are separate engine calls and do not pass through
  // the slots of SetTransformLocalPosition or SetTransformLocalRotation.
  if (!t) return;
  t->set_localPosition(position);
  t->set_localRotation(rotation);
}

void EnnixProxy::SetTransformPositionAndRotation(const TransformRef& t, float posX, float posY, float posZ, float x,
                                                 float y, float z, float w) {
  QEL_HOTFIX(Hotfix0_SetTransformPositionAndRotation, t, posX, posY, posZ, x, y, z, w);
  SetTransformPositionAndRotation(t, Vector3{posX, posY, posZ}, Quaternion{x, y, z, w});
}

void EnnixProxy::SetTransformPositionAndRotation(const TransformRef& t, Vector3 position, Quaternion rotation) {
  QEL_HOTFIX(Hotfix1_SetTransformPositionAndRotation, t, position, rotation);
  if (t) t->SetPositionAndRotation(position, rotation);
}

// Only packs the axis; the angle stays a separate argument, and the missing-transform check
// happens in the overload below.
void EnnixProxy::TransformRotate(const TransformRef& t, float axisX, float axisY, float axisZ, float angle) {
  QEL_HOTFIX(Hotfix0_TransformRotate, t, axisX, axisY, axisZ, angle);
  TransformRotate(t, Vector3{axisX, axisY, axisZ}, angle);
}

void EnnixProxy::TransformRotate(const TransformRef& t, Vector3 axis, float angle) {
  QEL_HOTFIX(Hotfix1_TransformRotate, t, axis, angle);
  // The turn is added to the current rotation instead of replacing it: two calls with the same
  // axis and an angle of 45 turn the transform by 90 in total.
  if (t) t->Rotate(axis, angle, engine::Space::Self);
}

namespace {
// The engine would dereference a missing target; scripts get an error instead.
void RequireTarget(const engine::Ref<engine::Transform>& target) {
  if (!target) throw std::invalid_argument("EnnixProxy.TransformLookAt: the target transform is missing");
}
}  // namespace

void EnnixProxy::TransformLookAt(const TransformRef& t, const TransformRef& target) {
  QEL_HOTFIX(Hotfix0_TransformLookAt, t, target);
  // Tested before the target, so a missing transform returns quietly even when the target is
  // missing too. With the two checks swapped, that call would throw.
  if (!t) return;
  RequireTarget(target);
  t->LookAt(target);
}

void EnnixProxy::TransformLookAt(const TransformRef& t, const TransformRef& target, float worldUpX, float worldUpY,
                                 float worldUpZ) {
  QEL_HOTFIX(Hotfix1_TransformLookAt, t, target, worldUpX, worldUpY, worldUpZ);
  if (!t) return;
  // Runs before the engine call, so a missing target leaves the transform as it was.
  RequireTarget(target);
  t->LookAt(target, Vector3{worldUpX, worldUpY, worldUpZ});
}

void EnnixProxy::TransformLookAt(const TransformRef& t, float worldPosX, float worldPosY, float worldPosZ) {
  QEL_HOTFIX(Hotfix2_TransformLookAt, t, worldPosX, worldPosY, worldPosZ);
  // A point given as numbers cannot be missing, so this form and the next need no RequireTarget.
  if (t) t->LookAt(Vector3{worldPosX, worldPosY, worldPosZ});
}

void EnnixProxy::TransformLookAt(const TransformRef& t, float worldPosX, float worldPosY, float worldPosZ,
                                 float worldUpX, float worldUpY, float worldUpZ) {
  QEL_HOTFIX(Hotfix3_TransformLookAt, t, worldPosX, worldPosY, worldPosZ, worldUpX, worldUpY, worldUpZ);
  // The first vector is the point to face, the second the up direction; swapping them would still
  // compile.
  if (t) t->LookAt(Vector3{worldPosX, worldPosY, worldPosZ}, Vector3{worldUpX, worldUpY, worldUpZ});
}

// ---- reads

namespace {
// Spreads a vector over the return value and two out-values: {1, 2, 3} returns 1 and sets y to 2
// and z to 3. Both references are written on every call.
float Split(Vector3 v, float& y, float& z) {
  y = v.y;
  z = v.z;
  return v.x;
}
}  // namespace

float EnnixProxy::GetTransformLocalPosition(const TransformRef& t, float& y, float& z) {
  // A replacement gets y and z as references and has to fill them itself, because Split does not
  // run in that case.
  QEL_HOTFIX(Hotfix0_GetTransformLocalPosition, t, y, z);
  // With a missing transform the zero vector still goes through Split, so y and z are overwritten
  // with 0 and keep no value from an earlier read.
  return Split(t ? t->localPosition() : Vector3::zero(), y, z);
}

float EnnixProxy::GetTransformGlobalPosition(const TransformRef& t, float& y, float& z) {
  QEL_HOTFIX(Hotfix0_GetTransformGlobalPosition, t, y, z);
  return Split(t ? t->position() : Vector3::zero(), y, z);
}

float EnnixProxy::GetTransformLocalScale(const TransformRef& t, float& y, float& z) {
  QEL_HOTFIX(Hotfix0_GetTransformLocalScale, t, y, z);
  // A missing transform reads as scale 0, 0, 0, not 1, 1, 1, so a caller cannot tell it apart from
  // an object scaled to nothing.
  return Split(t ? t->localScale() : Vector3::zero(), y, z);
}

float EnnixProxy::GetTransformLocalEulerAngles(const TransformRef& t, float& y, float& z) {
  QEL_HOTFIX(Hotfix0_GetTransformLocalEulerAngles, t, y, z);
  return Split(t ? t->localEulerAngles() : Vector3::zero(), y, z);
}

// ---- conversions

Vector3 EnnixProxy::TransformDirection(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_TransformDirection, t, x, y, z);
  // The result for a missing transform is the zero vector, not the unchanged input; the other five
  // conversions follow the same rule.
  return t ? t->TransformDirection({x, y, z}) : Vector3::zero();
}

Vector3 EnnixProxy::TransformPoint(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_TransformPoint, t, x, y, z);
  return t ? t->TransformPoint({x, y, z}) : Vector3::zero();
}

Vector3 EnnixProxy::TransformVector(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_TransformVector, t, x, y, z);
  return t ? t->TransformVector({x, y, z}) : Vector3::zero();
}

Vector3 EnnixProxy::InverseTransformDirection(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_InverseTransformDirection, t, x, y, z);
  return t ? t->InverseTransformDirection({x, y, z}) : Vector3::zero();
}

Vector3 EnnixProxy::InverseTransformPoint(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_InverseTransformPoint, t, x, y, z);
  return t ? t->InverseTransformPoint({x, y, z}) : Vector3::zero();
}

Vector3 EnnixProxy::InverseTransformVector(const TransformRef& t, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_InverseTransformVector, t, x, y, z);
  return t ? t->InverseTransformVector({x, y, z}) : Vector3::zero();
}

// ---- components

engine::Ref<engine::Component> EnnixProxy::GetOrAddComponent(const GameObjectRef& go, const engine::TypeInfo* type) {
  QEL_HOTFIX(Hotfix0_GetOrAddComponent, go, type);
  // The order matters: type is tested for null before it is dereferenced, and only component types
  // go on to the lookup.
  if (!go || !type || !type->IsSubclassOf(engine::Component::StaticType())) return nullptr;
  // An existing component wins, so repeated calls do not stack up duplicates.
  if (auto found = go->GetComponent(*type)) return found;
  // Asked only after the lookup, so a component already on the object is returned even if its type
  // is one the engine cannot create.
  if (!engine::CanCreateComponent(*type)) return nullptr;
  return go->AddComponent(*type);
}

}  // namespace QelGame
