// The engine proxy of the scripts: placement of scene objects and transforms set and read with
// plain numbers, so a script makes no vector or quaternion value per call.
//
// Every operation accepts a missing (null or destroyed) object or transform: a write does
// nothing, a read gives 0, 0, 0, a conversion the zero vector. "Object" operations work on the
// object's transform. A float overload forwards to the overload that takes vector and quaternion
// values through that overload's public entry, so a script's replacement of the target (its
// hotfix slot) also catches calls of the forwarding one.
//
// Hotfix class: every operation carries a slot. Overloads are numbered in this header's order
// (the float form of each pair is 0; TransformLookAt: target 0, target and up 1, point 2, point
// and up 3). Stateless; main thread.
#pragma once

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Transform.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class EnnixProxy {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;
  using TransformRef = engine::Ref<engine::Transform>;

  // ---- writes (Set...Position sets the local position, as the Local form does)
  static void SetGameObjectLocalPosition(const GameObjectRef& go, float x, float y, float z);
  static void SetTransformLocalPosition(const TransformRef& t, float x, float y, float z);
  static void SetGameObjectGlobalPosition(const GameObjectRef& go, float x, float y, float z);
  static void SetTransformGlobalPosition(const TransformRef& t, float x, float y, float z);
  static void SetGameObjectPosition(const GameObjectRef& go, float x, float y, float z);
  static void SetTransformPosition(const TransformRef& t, float x, float y, float z);
  static void SetGameObjectLocalScale(const GameObjectRef& go, float x, float y, float z);
  static void SetTransformLocalScale(const TransformRef& t, float x, float y, float z);
  static void SetGameObjectLocalEulerAngles(const GameObjectRef& go, float x, float y, float z);
  static void SetTransformLocalEulerAngles(const TransformRef& t, float x, float y, float z);
  static void SetGameObjectLocalRotation(const GameObjectRef& go, float x, float y, float z, float w);
  static void SetGameObjectLocalRotation(const GameObjectRef& go, engine::Quaternion rotation);
  static void SetTransformLocalRotation(const TransformRef& t, float x, float y, float z, float w);
  static void SetTransformLocalRotation(const TransformRef& t, engine::Quaternion rotation);
  static void SetGameObjectRotation(const GameObjectRef& go, float x, float y, float z, float w);
  static void SetGameObjectRotation(const GameObjectRef& go, engine::Quaternion rotation);
  static void SetTransformRotation(const TransformRef& t, float x, float y, float z, float w);
  static void SetTransformRotation(const TransformRef& t, engine::Quaternion rotation);
  // Local position first, then local rotation.
  static void SetTransformLocalPositionAndRotation(const TransformRef& t, float posX, float posY, float posZ, float x,
                                                   float y, float z, float w);
  static void SetTransformLocalPositionAndRotation(const TransformRef& t, engine::Vector3 position,
                                                   engine::Quaternion rotation);
  // World position and rotation in one engine call.
  static void SetTransformPositionAndRotation(const TransformRef& t, float posX, float posY, float posZ, float x,
                                              float y, float z, float w);
  static void SetTransformPositionAndRotation(const TransformRef& t, engine::Vector3 position,
                                              engine::Quaternion rotation);
  // Turns by `angle` degrees about the axis, taken in the transform's own space.
  static void TransformRotate(const TransformRef& t, float axisX, float axisY, float axisZ, float angle);
  static void TransformRotate(const TransformRef& t, engine::Vector3 axis, float angle);
  // Turns the forward axis toward the target's position or a world point (world up: the world's
  // up axis unless given). A missing target is an error (std::invalid_argument); a missing `t`
  // does nothing.
  static void TransformLookAt(const TransformRef& t, const TransformRef& target);
  static void TransformLookAt(const TransformRef& t, const TransformRef& target, float worldUpX, float worldUpY,
                              float worldUpZ);
  static void TransformLookAt(const TransformRef& t, float worldPosX, float worldPosY, float worldPosZ);
  static void TransformLookAt(const TransformRef& t, float worldPosX, float worldPosY, float worldPosZ,
                              float worldUpX, float worldUpY, float worldUpZ);

  // ---- reads: x returned, y and z through the out-values
  static float GetTransformLocalPosition(const TransformRef& t, float& y, float& z);
  static float GetTransformGlobalPosition(const TransformRef& t, float& y, float& z);
  static float GetTransformLocalScale(const TransformRef& t, float& y, float& z);
  static float GetTransformLocalEulerAngles(const TransformRef& t, float& y, float& z);

  // ---- conversions between the transform's local space and world space
  static engine::Vector3 TransformDirection(const TransformRef& t, float x, float y, float z);
  static engine::Vector3 TransformPoint(const TransformRef& t, float x, float y, float z);
  static engine::Vector3 TransformVector(const TransformRef& t, float x, float y, float z);
  static engine::Vector3 InverseTransformDirection(const TransformRef& t, float x, float y, float z);
  static engine::Vector3 InverseTransformPoint(const TransformRef& t, float x, float y, float z);
  static engine::Vector3 InverseTransformVector(const TransformRef& t, float x, float y, float z);

  // The object's component of the type, added when it has none. Null for a missing object, and
  // for a type that is not an addable component (null, not a component type, or one the engine
  // cannot create).
  static engine::Ref<engine::Component> GetOrAddComponent(const GameObjectRef& go, const engine::TypeInfo* type);

  // ---- hotfix slots
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float)> Hotfix0_SetGameObjectLocalPosition;
  static inline HotfixSlot<void(const TransformRef&, float, float, float)> Hotfix0_SetTransformLocalPosition;
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float)> Hotfix0_SetGameObjectGlobalPosition;
  static inline HotfixSlot<void(const TransformRef&, float, float, float)> Hotfix0_SetTransformGlobalPosition;
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float)> Hotfix0_SetGameObjectPosition;
  static inline HotfixSlot<void(const TransformRef&, float, float, float)> Hotfix0_SetTransformPosition;
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float)> Hotfix0_SetGameObjectLocalScale;
  static inline HotfixSlot<void(const TransformRef&, float, float, float)> Hotfix0_SetTransformLocalScale;
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float)> Hotfix0_SetGameObjectLocalEulerAngles;
  static inline HotfixSlot<void(const TransformRef&, float, float, float)> Hotfix0_SetTransformLocalEulerAngles;
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float, float)> Hotfix0_SetGameObjectLocalRotation;
  static inline HotfixSlot<void(const GameObjectRef&, engine::Quaternion)> Hotfix1_SetGameObjectLocalRotation;
  static inline HotfixSlot<void(const TransformRef&, float, float, float, float)> Hotfix0_SetTransformLocalRotation;
  static inline HotfixSlot<void(const TransformRef&, engine::Quaternion)> Hotfix1_SetTransformLocalRotation;
  static inline HotfixSlot<void(const GameObjectRef&, float, float, float, float)> Hotfix0_SetGameObjectRotation;
  static inline HotfixSlot<void(const GameObjectRef&, engine::Quaternion)> Hotfix1_SetGameObjectRotation;
  static inline HotfixSlot<void(const TransformRef&, float, float, float, float)> Hotfix0_SetTransformRotation;
  static inline HotfixSlot<void(const TransformRef&, engine::Quaternion)> Hotfix1_SetTransformRotation;
  static inline HotfixSlot<void(const TransformRef&, float, float, float, float, float, float, float)>
      Hotfix0_SetTransformLocalPositionAndRotation;
  static inline HotfixSlot<void(const TransformRef&, engine::Vector3, engine::Quaternion)>
      Hotfix1_SetTransformLocalPositionAndRotation;
  static inline HotfixSlot<void(const TransformRef&, float, float, float, float, float, float, float)>
      Hotfix0_SetTransformPositionAndRotation;
  static inline HotfixSlot<void(const TransformRef&, engine::Vector3, engine::Quaternion)>
      Hotfix1_SetTransformPositionAndRotation;
  static inline HotfixSlot<void(const TransformRef&, float, float, float, float)> Hotfix0_TransformRotate;
  static inline HotfixSlot<void(const TransformRef&, engine::Vector3, float)> Hotfix1_TransformRotate;
  static inline HotfixSlot<void(const TransformRef&, const TransformRef&)> Hotfix0_TransformLookAt;
  static inline HotfixSlot<void(const TransformRef&, const TransformRef&, float, float, float)> Hotfix1_TransformLookAt;
  static inline HotfixSlot<void(const TransformRef&, float, float, float)> Hotfix2_TransformLookAt;
  static inline HotfixSlot<void(const TransformRef&, float, float, float, float, float, float)> Hotfix3_TransformLookAt;
  static inline HotfixSlot<float(const TransformRef&, float&, float&)> Hotfix0_GetTransformLocalPosition;
  static inline HotfixSlot<float(const TransformRef&, float&, float&)> Hotfix0_GetTransformGlobalPosition;
  static inline HotfixSlot<float(const TransformRef&, float&, float&)> Hotfix0_GetTransformLocalScale;
  static inline HotfixSlot<float(const TransformRef&, float&, float&)> Hotfix0_GetTransformLocalEulerAngles;
  static inline HotfixSlot<engine::Vector3(const TransformRef&, float, float, float)> Hotfix0_TransformDirection;
  static inline HotfixSlot<engine::Vector3(const TransformRef&, float, float, float)> Hotfix0_TransformPoint;
  static inline HotfixSlot<engine::Vector3(const TransformRef&, float, float, float)> Hotfix0_TransformVector;
  static inline HotfixSlot<engine::Vector3(const TransformRef&, float, float, float)> Hotfix0_InverseTransformDirection;
  static inline HotfixSlot<engine::Vector3(const TransformRef&, float, float, float)> Hotfix0_InverseTransformPoint;
  static inline HotfixSlot<engine::Vector3(const TransformRef&, float, float, float)> Hotfix0_InverseTransformVector;
  static inline HotfixSlot<engine::Ref<engine::Component>(const GameObjectRef&, const engine::TypeInfo*)>
      Hotfix0_GetOrAddComponent;
};

}  // namespace QelGame
