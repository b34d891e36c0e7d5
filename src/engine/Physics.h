// Physics of the headless engine: colliders on scene objects and ray queries against them.
//
// There are no rigid bodies, so nothing moves by itself: a query sees every collider where its
// transform is now. Simulate steps the (empty) simulation and is counted, so callers that step
// before a query can be checked.
//
// A collider takes part in queries while it is enabled, on an object active in the hierarchy,
// on a layer of the query's mask (bit layer & 31) and, when it is a trigger, while the query
// hits triggers. A ray that starts inside a box does not hit that box; a mesh collider's
// triangles are hit from both sides.
//
// Hit order: a query keeps the hits nearest to the ray's origin, nearest first (ties in scene
// order); each collider is hit at most once, at its nearest point. Callers must not rely on
// the order (the engine's own order is unspecified). Queries allocate nothing. Main thread.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Mesh.h"

namespace engine {

// Whether a query hits trigger colliders (the engine's codes).
enum class QueryTriggerInteraction : int { UseGlobal = 0, Ignore = 1, Collide = 2 };

class Collider;

// One hit of a ray query.
struct RaycastHit {
  Vector3 point;
  Vector3 normal;  // unit, facing the ray
  float distance = 0;
  Ref<Collider> collider;

  // The collider's transform and object (null for an empty record).
  Ref<Transform> transform() const;
  Ref<GameObject> gameObject() const;
};

class Collider : public Component {
 public:
  QEL_TYPE(Collider, "Engine.Collider", Component)

  Collider() = default;
  Collider(const Collider& other) : Component(other), enabled_(other.enabled_), isTrigger_(other.isTrigger_) {}

  bool enabled() const { return enabled_; }
  void set_enabled(bool v) { enabled_ = v; }
  bool isTrigger() const { return isTrigger_; }
  void set_isTrigger(bool v) { isTrigger_ = v; }
  // The world-space box around the collider (empty at the object's position when it has no
  // shape).
  virtual Bounds bounds() const = 0;

  // This collider alone, whatever its flags and layer: the nearest hit within maxDistance.
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

 protected:
  friend class Physics;
  // The nearest hit of the local ray at a parameter in [0, maxDistance]: sets t and the local
  // normal.
  virtual bool IntersectLocal(const Ray& local, float maxDistance, float& t, Vector3& localNormal) const = 0;
  // A sphere around the shape in local space (radius < 0: no shape), so that most misses are
  // rejected before the ray is taken into local space.
  virtual void LocalSphere(Vector3& center, float& radius) const = 0;
  // The hit of a world ray with a unit direction: distance and world normal facing the ray.
  bool HitWorld(const Ray& ray, float maxDistance, float& t, Vector3& normal) const;

 private:
  bool enabled_ = true;
  bool isTrigger_ = false;
};

// A box of `size` around `center`, in the object's local space.
class BoxCollider : public Collider {
 public:
  QEL_TYPE(BoxCollider, "Engine.BoxCollider", Collider)

  BoxCollider() = default;
  BoxCollider(const BoxCollider& other) = default;

  Vector3 center() const { return center_; }
  void set_center(Vector3 c) { center_ = c; }
  Vector3 size() const { return size_; }
  // Negative sides count by their length.
  void set_size(Vector3 s) { size_ = s; }
  Bounds bounds() const override;

 protected:
  bool IntersectLocal(const Ray& local, float maxDistance, float& t, Vector3& localNormal) const override;
  void LocalSphere(Vector3& center, float& radius) const override;

 private:
  Vector3 center_{0, 0, 0};
  Vector3 size_{1, 1, 1};
};

// The triangles of a mesh, copied when the mesh is set (as the engine cooks it): later edits of
// the mesh take effect when it is set again. A mesh that is not readable gives no triangles.
class MeshCollider : public Collider {
 public:
  QEL_TYPE(MeshCollider, "Engine.MeshCollider", Collider)

  MeshCollider() = default;
  MeshCollider(const MeshCollider& other) = default;

  Ref<Mesh> sharedMesh() const { return sharedMesh_; }
  void set_sharedMesh(Ref<Mesh> mesh);
  int triangleCount() const { return static_cast<int>(indices_.size() / 3); }
  Bounds bounds() const override;

 protected:
  bool IntersectLocal(const Ray& local, float maxDistance, float& t, Vector3& localNormal) const override;
  void LocalSphere(Vector3& center, float& radius) const override;

 private:
  Ref<Mesh> sharedMesh_;
  std::vector<Vector3> vertices_;
  std::vector<int> indices_;
  Bounds localBounds_;  // of vertices_
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Every layer but "Ignore Raycast" (2).
  static constexpr int kDefaultRaycastLayers = ~(1 << 2);

  // Whether queries with QueryTriggerInteraction::UseGlobal hit triggers (true at start).
  static bool queriesHitTriggers();
  static void set_queriesHitTriggers(bool v);

  // Fills `results` with the hits of the ray within maxDistance (see the header comment) and
  // returns how many; entries past the count are left as they were. A zero direction, a NaN
  // or negative distance, or an empty buffer gives 0.
  static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = kInfinity,
                             int layerMask = kDefaultRaycastLayers,
                             QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  // The nearest hit.
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);

  // One simulation step of `step` seconds; a negative or NaN step is ignored (warning).
  static void Simulate(float step);
  static std::int64_t simulationSteps();
  static float lastSimulationStep();

  static void ResetForTests();
};

}  // namespace engine
