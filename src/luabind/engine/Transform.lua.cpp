// Lua exports of Transform (hierarchy, pose, lookups, point and direction transforms, LookAt,
// Rotate, Translate) and the Space enumeration.
//
// Enumerations are integers in Lua, so Rotate(eulers, space) could not be told from
// Rotate(axis, angle); Rotate takes (eulers), (axis, angle), (axis, angle, space) and
// (xAngle, yAngle, zAngle).
#include "engine/Transform.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

// Describes Transform to the Lua registry in one chained class description, with the Space
// enumeration registered first and the component type exported last. Members with a single
// signature are bound by pointer, so a script call goes straight to the C++ function. Members that
// accept several argument lists are bound as one small lambda per list, all under one Lua name,
// and the call's argument count and types decide which lambda runs.
void RegisterTransformExports(Registry& r) {
  using engine::Ref;
  using engine::Space;
  using engine::Transform;
  using engine::Vector3;
  // The numbers are written by hand, not taken from the C++ enumeration, so a change to
  // engine::Space has to be repeated here. A script passes the plain integer: Translate(v, 1)
  // reaches the overload with a Space argument as Self, and Translate(v, 0) as World.
  r.Enum("Engine.Space", {{"World", 0}, {"Self", 1}});

  // A property given one function can only be read, as with root, lossyScale, up and right; one
  // given two can also be assigned, as with parent and forward. The short lambdas leave the
  // omitted argument to the C++ default, which a member pointer cannot carry. Three-argument
  // Rotate calls are told apart by the first argument: Rotate(v, 90, 1) is axis, angle and Self,
  // while Rotate(0, 90, 0) builds a Vector3 of Euler angles.
  r.Class<Transform>("Engine.Transform")
      .Base<engine::Component>()
      // hierarchy
      .Property("parent", &Transform::parent, &Transform::set_parent)
      .Method("SetParent", [](Transform& t, const Ref<Transform>& p) { t.SetParent(p); })
      .Method("SetParent", [](Transform& t, const Ref<Transform>& p, bool stays) { t.SetParent(p, stays); })
      .Property("childCount", &Transform::childCount)
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", &Transform::Find)
      .Property("root", &Transform::root)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("DetachChildren", &Transform::DetachChildren)
      // pose
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("lossyScale", &Transform::lossyScale)
      .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
      .Property("localToWorldMatrix", &Transform::localToWorldMatrix)
      .Property("worldToLocalMatrix", &Transform::worldToLocalMatrix)
      .Property("forward", &Transform::forward, &Transform::set_forward)
      .Property("up", &Transform::up)
      .Property("right", &Transform::right)
      // transforms of points, directions and vectors
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("TransformVector", &Transform::TransformVector)
      .Method("InverseTransformVector", &Transform::InverseTransformVector)
      // turning and moving
      .Method("LookAt", [](Transform& t, Vector3 p) { t.LookAt(p); })
      .Method("LookAt", [](Transform& t, const Ref<Transform>& target) { t.LookAt(target); })
      .Method("LookAt", [](Transform& t, Vector3 p, Vector3 up) { t.LookAt(p, up); })
      .Method("LookAt", [](Transform& t, const Ref<Transform>& target, Vector3 up) { t.LookAt(target, up); })
      .Method("Rotate", [](Transform& t, Vector3 eulers) { t.Rotate(eulers); })
      .Method("Rotate", [](Transform& t, Vector3 axis, float angle) { t.Rotate(axis, angle); })
      .Method("Rotate", [](Transform& t, Vector3 axis, float angle, Space s) { t.Rotate(axis, angle, s); })
      .Method("Rotate", [](Transform& t, float x, float y, float z) { t.Rotate(Vector3{x, y, z}); })
      .Method("Translate", [](Transform& t, Vector3 v) { t.Translate(v); })
      .Method("Translate", [](Transform& t, Vector3 v, Space s) { t.Translate(v, s); })
      .Method("Translate", [](Transform& t, float x, float y, float z) { t.Translate(Vector3{x, y, z}); });

  // The name is the same string as in the Class call above, so a rename has to change both.
  ExportComponentType<Transform>(r, "Engine.Transform", false);
}

}  // namespace luabind::detail
