/*
 * Keeps a node's pose relative to its parent and derives world values on demand by walking up the
 * parent links. World setters go the other way, converting the given value into the parent's space
 * before storing it. Because the results are recomputed on each call, moving a parent needs no
 * update of its descendants. Hierarchy changes go through SceneOps, and SetParent joins both
 * sides: it checks the move, samples the world pose, relinks the object and then writes the pose
 * back.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneOps.h"

namespace engine {
namespace {

// A zero divisor returns the dividend, so a parent flattened on one axis does not put infinity or
// NaN into a child's scale.
float SafeDiv(float a, float b) { return b != 0 ? a / b : a; }

}  // namespace

using detail::SceneOps;

// Copies the pose but not the hierarchy links, so a copy starts without parent or children until
// it is attached.
Transform::Transform(const Transform& other)
    : Component(other),
      localPosition_(other.localPosition_),
      localRotation_(other.localRotation_),
      localScale_(other.localScale_) {}

Ref<Transform> Transform::parent() const { return Ref<Transform>(parent_.lock()); }

// Counts this transform too: a root is level 1, its child level 2.
int Transform::Level() const {
  int level = 1;
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) ++level;
  return level;
}

// A transform without children gives 1, one with a grandchild at least 3. RequireDepth adds this
// to the new parent's Level.
int Transform::SubtreeLevels() const {
  int deepest = 0;
  std::vector<std::pair<const Transform*, int>> open{{this, 1}};  // iterative: any depth
  while (!open.empty()) {
    auto [t, level] = open.back();
    open.pop_back();
    deepest = std::max(deepest, level);
    for (auto& child : t->children_)
      if (child->transform_) open.emplace_back(child->transform_.get(), level + 1);
  }
  return deepest;
}

// A null parent passes, since becoming a root cannot deepen the tree. A parent at level 3 taking a
// subtree of 2 levels makes 5, which is compared with the limit.
void detail::RequireDepth(const Transform* parent, int subtreeLevels) {
  if (parent && parent->Level() + subtreeLevels > Transform::kMaxDepth)
    throw std::length_error("a hierarchy cannot be more than " + std::to_string(Transform::kMaxDepth) +
                            " levels deep");
}

// All checks come before Detach, so a refused move, including one that throws for depth, leaves
// the hierarchy as it was.
void Transform::SetParent(const Ref<Transform>& parent, bool worldPositionStays) {
  auto go = gameObject().shared();
  if (IsDestroyed() || !go || go->IsDestroyed() || detail::IsBeingDestroyed(go.get())) return;
  // A reference that holds a pointer but tests false means a destroyed parent; a plain null is a
  // valid request to become a root.
  if (parent.get() && !parent) {
    Debug::LogError("SetParent: the new parent of '" + name() + "' is destroyed.");
    return;
  }
  auto newParent = parent.shared();
  if (newParent == parent_.lock()) return;
  if (newParent) {
    // A parent inside the own subtree would close a loop, and the walks up the parents would never
    // end.
    if (newParent.get() == this || newParent->IsChildOf(RefOf(this))) {
      Debug::LogError("SetParent: '" + newParent->name() + "' is inside the subtree of '" + name() + "'.");
      return;
    }
    auto parentObject = newParent->gameObject();
    if (!parentObject || detail::IsBeingDestroyed(parentObject.get())) {
      Debug::LogError("SetParent: the new parent of '" + name() + "' is being destroyed.");
      return;
    }
    detail::RequireDepth(newParent.get(), SubtreeLevels());
  }
  // The world pose is walked up the parents only when it is to be kept.
  Vector3 worldPos, worldScale;
  Quaternion worldRot;
  // Sampled before Detach, because these getters go through the old parent.
  if (worldPositionStays) {
    worldPos = position();
    worldRot = rotation();
    worldScale = lossyScale();
  }
  bool wasActive = go->activeInHierarchy();
  // Read before Detach, so an object that becomes a root goes to the scene it was in; the active
  // scene serves when it had none.
  auto scene = go->scene().data();

  SceneOps::Detach(*go);
  if (newParent)
    SceneOps::AttachChild(go, newParent);
  else
    SceneOps::AttachRoot(go, scene ? scene : SceneOps::ActiveScene());

  if (worldPositionStays) {
    set_position(worldPos);
    set_rotation(worldRot);
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    // Divides out the new parent's scale per axis: world scale 6 under a parent of 2 is stored as
    // 3.
    localScale_ = {SafeDiv(worldScale.x, ps.x), SafeDiv(worldScale.y, ps.y), SafeDiv(worldScale.z, ps.z)};
  }
  // The subtree is synchronised only when the move changed the effective active state, for example
  // from an active parent to an inactive one.
  if (wasActive != go->activeInHierarchy()) SceneOps::SyncSubtree(*go);
}

Ref<Transform> Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index]->transform();
}

// Matches one path segment per level among direct children; an empty path returns this transform.
// The first child with the name wins and there is no backtracking: with two children "a", "a/b"
// looks for "b" in the first alone.
Ref<Transform> Transform::Find(std::string_view path) const {
  auto current = std::static_pointer_cast<Transform>(std::const_pointer_cast<ObjectBase>(shared_from_this()));
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    std::shared_ptr<Transform> next;
    for (auto& child : current->children_)
      if (!child->IsDestroyed() && child->name() == part) {
        next = child->transform_;
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return Ref<Transform>(current);
}

Ref<Transform> Transform::root() const {
  auto t = std::static_pointer_cast<Transform>(std::const_pointer_cast<ObjectBase>(shared_from_this()));
  while (auto p = t->parent_.lock()) t = p;
  return Ref<Transform>(t);
}

// A transform counts as a child of itself here.
bool Transform::IsChildOf(const Ref<Transform>& parent) const {
  if (!parent) return false;
  for (const Transform* t = this; t;) {
    if (t == parent.get()) return true;
    auto p = t->parent_.lock();
    t = p.get();  // ancestors own us, so they outlive this walk
  }
  return false;
}

// Also returns 0 when the object is in no sibling list, so 0 does not prove that it comes first.
int Transform::GetSiblingIndex() const {
  auto go = gameObject().shared();
  auto* list = go ? SceneOps::SiblingList(*go) : nullptr;
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), go);
  return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
  auto go = gameObject().shared();
  auto* list = go ? SceneOps::SiblingList(*go) : nullptr;
  if (!list) return;
  auto it = std::find(list->begin(), list->end(), go);
  if (it == list->end()) return;
  list->erase(it);
  // The index refers to the list without this object: moving A to 1 in A, B, C leaves B, C and
  // inserts to give B, A, C. The shared pointer in go keeps the object alive while it is out of
  // the list.
  index = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + index, go);
}

// The large index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::DetachChildren() {
  // Iterates over a copy, because each SetParent takes a child out of this transform while the
  // loop runs.
  auto children = children_;
  for (auto& child : children) child->transform()->SetParent(nullptr, true);
}

// Goes through the parent's matrix, so this transform's own rotation and scale do not affect its
// position.
Vector3 Transform::position() const {
  auto p = parent_.lock();
  return p ? p->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::set_position(Vector3 world) {
  auto p = parent_.lock();
  localPosition_ = p ? p->worldToLocalMatrix().MultiplyPoint3x4(world) : world;
}

Quaternion Transform::rotation() const {
  auto p = parent_.lock();
  return p ? Quaternion::Normalize(p->rotation() * localRotation_) : localRotation_;
}

void Transform::set_rotation(Quaternion world) {
  auto p = parent_.lock();
  // Solves world = parent * local for local, hence the inverse on the left.
  localRotation_ = Quaternion::Normalize(p ? Quaternion::Inverse(p->rotation()) * world : world);
}

Vector3 Transform::lossyScale() const {
  // The world scale seen along this transform's own axes.
  Matrix4x4 m = localToWorldMatrix();
  // Undoing the rotation leaves scale and shear, of which the diagonal is kept. Under a parent
  // scaled (2, 1, 1), an unscaled child turned 90 degrees about z reports (1, 2, 1).
  Quaternion inv = Quaternion::Inverse(rotation());
  Vector3 x = inv * m.MultiplyVector(Vector3::right());
  Vector3 y = inv * m.MultiplyVector(Vector3::up());
  Vector3 z = inv * m.MultiplyVector(Vector3::forward());
  return {x.x, y.y, z.z};
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  set_position(p);
  set_rotation(q);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  auto p = parent_.lock();
  // The parent stands on the left, so a point passes through the local pose first and then through
  // each ancestor.
  return p ? p->localToWorldMatrix() * local : local;
}

Matrix4x4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

Vector3 Transform::TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
// Directions are rotated only and keep their length; the vector variants below apply scale as
// well, and the point variants above also the translation.
Vector3 Transform::TransformDirection(Vector3 d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
Vector3 Transform::TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
Vector3 Transform::InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
  set_rotation(Quaternion::LookRotation(worldPosition - position(), worldUp));
}

void Transform::LookAt(const Ref<Transform>& target, Vector3 worldUp) {
  // A null or destroyed target leaves the rotation unchanged.
  if (target) LookAt(target->position(), worldUp);
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
  Quaternion q = Quaternion::Euler(eulers);
  // Multiplying on the right turns about the transform's own axes. For world axes the turn goes on
  // the left of the world rotation, and set_rotation converts the result back to local.
  if (relativeTo == Space::Self)
    set_localRotation(localRotation_ * q);
  else
    set_rotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo) {
  Quaternion q = Quaternion::AngleAxis(angle, axis);
  if (relativeTo == Space::Self)
    set_localRotation(localRotation_ * q);
  else
    set_rotation(q * rotation());
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  // The Self case rotates the offset without scaling it, so (0, 0, 1) moves one world unit even at
  // scale 5.
  set_position(position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

}  // namespace engine
