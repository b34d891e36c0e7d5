// Transforms: position, rotation and scale in a parent's space, and the object hierarchy.
//
// A transform stores its local pose; world values are computed through the parents on demand.
// Children are ordered and owned by their parent (the scene owns the roots).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class Space : int { World = 0, Self = 1 };

class Transform : public Component {
 public:
  QEL_TYPE(Transform, "Engine.Transform", Component)

  // Levels of a hierarchy, a root counted as one. Destroying, activating, copying and moving a
  // subtree walk it recursively, so SetParent and Instantiate refuse a hierarchy deeper than
  // this with std::length_error.
  static constexpr int kMaxDepth = 512;
  // This transform's level (1 for a root), and the levels of its subtree (1 without children).
  int Level() const;
  int SubtreeLevels() const;

  Transform() = default;
  Transform(const Transform& other);

  // ---- hierarchy
  Ref<Transform> parent() const;
  // Null parent makes the object a root of its scene. worldPositionStays keeps the world pose;
  // otherwise the local pose is kept. Refused (error logged) for a parent inside this subtree or
  // one being destroyed; std::length_error past kMaxDepth.
  void SetParent(const Ref<Transform>& parent, bool worldPositionStays = true);
  void set_parent(const Ref<Transform>& parent) { SetParent(parent, true); }
  int childCount() const { return static_cast<int>(children_.size()); }
  // Null when out of range.
  Ref<Transform> GetChild(int index) const;
  // Descendant by "/"-separated names of direct children; "" is this transform.
  Ref<Transform> Find(std::string_view path) const;
  Ref<Transform> root() const;
  bool IsChildOf(const Ref<Transform>& parent) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Makes every child a root, keeping its world pose.
  void DetachChildren();

  // ---- local pose
  Vector3 localPosition() const { return localPosition_; }
  void set_localPosition(Vector3 p) { localPosition_ = p; }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(Quaternion q) { localRotation_ = Quaternion::Normalize(q); }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 s) { localScale_ = s; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void set_localEulerAngles(Vector3 e) { localRotation_ = Quaternion::Euler(e); }

  // ---- world pose
  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
  // World scale, exact without skew (scaled parents with rotated children give an approximation).
  Vector3 lossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  void set_forward(Vector3 f) { set_rotation(Quaternion::LookRotation(f)); }

  // Points get the full transform, directions only the rotation, vectors rotation and scale.
  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const;
  Vector3 InverseTransformDirection(Vector3 d) const;
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;

  // Turns forward towards the point; a target at the own position gives the identity rotation.
  void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());
  void LookAt(const Ref<Transform>& target, Vector3 worldUp = Vector3::up());
  void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
  void Rotate(Vector3 axis, float angle, Space relativeTo = Space::Self);
  void Translate(Vector3 translation, Space relativeTo = Space::Self);

 private:
  friend class GameObject;
  friend struct detail::SceneOps;

  std::weak_ptr<Transform> parent_;
  std::vector<std::shared_ptr<GameObject>> children_;
  bool destroyingChildren_ = false;  // see SceneOps::DestroyEach
  Vector3 localPosition_ = Vector3::zero();
  Quaternion localRotation_ = Quaternion::identity();
  Vector3 localScale_ = Vector3::one();
};

}  // namespace engine
