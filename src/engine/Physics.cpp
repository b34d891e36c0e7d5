/*
 * Answers ray queries against the colliders of active objects and counts simulation steps without
 * moving anything. Raycast calls RaycastNonAlloc with a one-entry buffer; that visits the active
 * components, filters the colliders and sorts each hit into the caller's buffer by distance. For
 * each collider HitWorld rejects far misses by a sphere, takes the ray into local space, lets the
 * shape's IntersectLocal find the hit and turns the normal back to the world. The trigger setting
 * and step counters sit in one static state.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneOps.h"
#include "engine/Transform.h"

namespace engine {
namespace {

struct PhysicsState {
  bool queriesHitTriggers = true;
  std::int64_t steps = 0;
  float lastStep = 0;
};

PhysicsState& State() {
  static PhysicsState s;
  return s;
}

float Axis(Vector3 v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

Vector3 AxisVector(int a, float sign) {
  return {a == 0 ? sign : 0.0f, a == 1 ? sign : 0.0f, a == 2 ? sign : 0.0f};
}

// The world box around a local box.
Bounds WorldBounds(const Matrix4x4& localToWorld, Vector3 min, Vector3 max) {
  // Starts as a point at the min corner; the bits of i then pick the other seven, so i = 5 takes
  // max.x, min.y, max.z. A rotation can make any corner the extreme one.
  Bounds b{localToWorld.MultiplyPoint3x4(min), {0, 0, 0}};
  for (int i = 1; i < 8; ++i)
    b.Encapsulate(localToWorld.MultiplyPoint3x4({(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                                                 (i & 4) ? max.z : min.z}));
  return b;
}

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

bool HitsTriggers(QueryTriggerInteraction q) {
  return q == QueryTriggerInteraction::Collide ||
         (q == QueryTriggerInteraction::UseGlobal && State().queriesHitTriggers);
}

}  // namespace

Ref<Transform> RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }
Ref<GameObject> RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }

bool Collider::HitWorld(const Ray& ray, float maxDistance, float& t, Vector3& normal) const {
  const auto tr = transform();
  if (!tr) return false;
  const Matrix4x4 localToWorld = tr->localToWorldMatrix();
  // The bounding sphere first: its centre in the world, its radius grown by the largest scale.
  Vector3 localCenter;
  float radius = 0;
  LocalSphere(localCenter, radius);
  if (radius < 0) return false;
  const float scale = std::max({localToWorld.MultiplyVector({1, 0, 0}).magnitude(),
                                localToWorld.MultiplyVector({0, 1, 0}).magnitude(),
                                localToWorld.MultiplyVector({0, 0, 1}).magnitude()});
  // The margin leaves room for rounding on grazing rays: radius 1 at scale 2 gives about 2.0003.
  const float r = radius * scale * 1.0001f + 1e-4f;
  const Vector3 toCenter = localToWorld.MultiplyPoint3x4(localCenter) - ray.origin;
  const float along = Vector3::Dot(toCenter, ray.direction);
  // For a unit direction the first term is the squared distance from the centre to the ray's line:
  // centre (10, 3, 0) seen from the origin along x gives 109 - 100 = 9, a miss for r = 1. The
  // other tests drop spheres wholly behind the origin or past maxDistance.
  if (toCenter.sqrMagnitude() - along * along > r * r || along + r < 0 || along - r > maxDistance) return false;
  if (!(std::fabs(localToWorld.determinant()) > 0)) return false;  // flattened on some axis
  const Matrix4x4 inv = localToWorld.inverse();
  Ray local;
  local.origin = inv.MultiplyPoint3x4(ray.origin);
  // At scale 2 the direction (1, 0, 0) becomes (0.5, 0, 0), so t = 4 covers 2 local units, which
  // are 4 world units.
  local.direction = inv.MultiplyVector(ray.direction);  // not normalised: the parameter stays the distance
  Vector3 localNormal;
  if (!IntersectLocal(local, maxDistance, t, localNormal)) return false;
  // The inverse transpose keeps the normal perpendicular to the surface under uneven scale; the
  // flip after it makes back faces of a mesh face the ray too.
  normal = inv.transpose().MultiplyVector(localNormal).normalized();
  if (Vector3::Dot(normal, ray.direction) > 0) normal = -normal;
  return true;
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  const Ray r(ray.origin, ray.direction);
  // The negated comparison refuses NaN as well as negative distances. On every false return the
  // caller's hit stays untouched.
  if (IsDestroyed() || r.direction == Vector3::zero() || !(maxDistance >= 0)) return false;
  float t = 0;
  Vector3 n;
  if (!HitWorld(r, maxDistance, t, n)) return false;
  hit.point = r.GetPoint(t);
  hit.normal = n;
  hit.distance = t;
  hit.collider = RefOf(const_cast<Collider*>(this));
  return true;
}

// ---- box

Bounds BoxCollider::bounds() const {
  const auto t = transform();
  const Vector3 half = Abs(size_) * 0.5f;
  const Matrix4x4 m = t ? t->localToWorldMatrix() : Matrix4x4::identity();
  return WorldBounds(m, center_ - half, center_ + half);
}

void BoxCollider::LocalSphere(Vector3& center, float& radius) const {
  center = center_;
  radius = (Abs(size_) * 0.5f).magnitude();
}

// Slab test: tNear is the latest entry and tFar the earliest exit over the axes, and the ray
// misses once they cross. For a unit box at the origin and a ray from (-2, 0, 0) along x, the x
// slab gives 1.5 and 2.5, so t = 1.5 with normal (-1, 0, 0).
bool BoxCollider::IntersectLocal(const Ray& local, float maxDistance, float& t, Vector3& localNormal) const {
  const Vector3 half = Abs(size_) * 0.5f;
  const Vector3 lo = center_ - half, hi = center_ + half;
  float tNear = -Physics::kInfinity, tFar = Physics::kInfinity;
  int enterAxis = -1;
  float enterSign = 0;
  for (int a = 0; a < 3; ++a) {
    const float o = Axis(local.origin, a), d = Axis(local.direction, a);
    // A ray parallel to this slab never crosses its faces, so it only has to start between them;
    // this also avoids dividing by zero.
    if (std::fabs(d) < 1e-12f) {
      if (o < Axis(lo, a) || o > Axis(hi, a)) return false;
      continue;
    }
    float t1 = (Axis(lo, a) - o) / d, t2 = (Axis(hi, a) - o) / d;
    float sign = -1;  // entering through the low face
    if (t1 > t2) {
      std::swap(t1, t2);
      sign = 1;
    }
    // On equal entries, as at an edge, the earlier axis keeps the normal.
    if (t1 > tNear) {
      tNear = t1;
      enterAxis = a;
      enterSign = sign;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  if (enterAxis < 0 || tNear < 0 || tNear > maxDistance) return false;  // behind, inside or too far
  t = tNear;
  localNormal = AxisVector(enterAxis, enterSign);
  return true;
}

// ---- mesh

void MeshCollider::set_sharedMesh(Ref<Mesh> mesh) {
  sharedMesh_ = std::move(mesh);
  // The old shape goes first, so a null or unreadable mesh leaves the collider with no triangles
  // to hit.
  vertices_.clear();
  indices_.clear();
  localBounds_ = {};
  if (!sharedMesh_) return;
  if (!sharedMesh_->isReadable()) {
    Debug::LogWarning("MeshCollider: the mesh '" + sharedMesh_->name() + "' is not readable; it has no triangles");
    return;
  }
  vertices_ = sharedMesh_->vertices();
  for (int s = 0; s < sharedMesh_->subMeshCount(); ++s)
    if (sharedMesh_->GetTopology(s) == MeshTopology::Triangles) {
      const std::vector<int> idx = sharedMesh_->GetIndices(s);
      indices_.insert(indices_.end(), idx.begin(), idx.end());
    }
  if (vertices_.empty()) return;
  // Seeded with a vertex, since growing the default box could wrongly take in the local origin.
  localBounds_ = {vertices_[0], {0, 0, 0}};
  for (const Vector3& v : vertices_) localBounds_.Encapsulate(v);
}

Bounds MeshCollider::bounds() const {
  const auto t = transform();
  const Matrix4x4 m = t ? t->localToWorldMatrix() : Matrix4x4::identity();
  if (vertices_.empty()) return {m.MultiplyPoint3x4({0, 0, 0}), {0, 0, 0}};
  return WorldBounds(m, localBounds_.min(), localBounds_.max());
}

void MeshCollider::LocalSphere(Vector3& center, float& radius) const {
  center = localBounds_.center;
  // Tests the indices, not the vertices: a mesh without triangle submeshes can still have bounds,
  // but no ray can hit it.
  radius = indices_.empty() ? -1.0f : localBounds_.extents.magnitude();
}

// Solves for the barycentric weights u and v and the ray parameter d of each triangle. With
// corners (0, 0, 0), (1, 0, 0), (0, 1, 0) and a ray from (0.25, 0.25, -1) along z, det is -1, u
// and v are 0.25 and d is 1.
bool MeshCollider::IntersectLocal(const Ray& local, float maxDistance, float& t, Vector3& localNormal) const {
  bool found = false;
  float best = maxDistance;
  for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
    const Vector3 v0 = vertices_[static_cast<std::size_t>(indices_[i])];
    const Vector3 e1 = vertices_[static_cast<std::size_t>(indices_[i + 1])] - v0;
    const Vector3 e2 = vertices_[static_cast<std::size_t>(indices_[i + 2])] - v0;
    const Vector3 p = Vector3::Cross(local.direction, e2);
    const float det = Vector3::Dot(e1, p);
    if (std::fabs(det) < 1e-12f) continue;  // parallel or degenerate
    const float inv = 1 / det;
    const Vector3 s = local.origin - v0;
    const float u = Vector3::Dot(s, p) * inv;
    if (u < 0 || u > 1) continue;
    const Vector3 q = Vector3::Cross(s, e1);
    const float v = Vector3::Dot(local.direction, q) * inv;
    if (v < 0 || u + v > 1) continue;
    const float d = Vector3::Dot(e2, q) * inv;
    // best starts at maxDistance and shrinks with each hit, so farther triangles drop out.
    if (d < 0 || d > best) continue;
    best = d;
    localNormal = Vector3::Cross(e1, e2);
    found = true;
  }
  if (found) t = best;
  return found;
}

// ---- queries

bool Physics::queriesHitTriggers() { return State().queriesHitTriggers; }
void Physics::set_queriesHitTriggers(bool v) { State().queriesHitTriggers = v; }

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask,
                             QueryTriggerInteraction query) {
  const Ray r(ray.origin, ray.direction);
  if (results.empty() || r.direction == Vector3::zero() || !(maxDistance >= 0)) return 0;
  struct Query {
    Ray ray;
    std::span<RaycastHit> results;
    float maxDistance;
    unsigned mask;
    bool triggers;
    const TypeInfo* colliderType;
    int count = 0;
  } q{r, results, maxDistance, static_cast<unsigned>(layerMask), HitsTriggers(query), &Collider::StaticType()};
  Query* qp = &q;  // one pointer captured: the visitor is not allocated
  detail::SceneOps::VisitActiveComponents([qp](const std::shared_ptr<Component>& c) {
    // The type descriptor's test: cheaper than a dynamic cast on every component of the scene.
    if (!c->GetType().IsSubclassOf(*qp->colliderType)) return true;
    auto* col = static_cast<Collider*>(c.get());
    if (!col->enabled() || (col->isTrigger() && !qp->triggers)) return true;
    const auto go = col->gameObject();
    // Layer 2 under the default mask finds its bit clear and is skipped. The & 31 keeps the shift
    // within the mask's 32 bits.
    if (!go || !((qp->mask >> (static_cast<unsigned>(go->layer()) & 31u)) & 1u)) return true;
    float t = 0;
    Vector3 n;
    if (!col->HitWorld(qp->ray, qp->maxDistance, t, n)) return true;
    const int capacity = static_cast<int>(qp->results.size());
    // A full buffer takes a new hit only when it is strictly nearer than the last entry, which
    // then drops out.
    if (qp->count == capacity && !(t < qp->results[static_cast<std::size_t>(capacity - 1)].distance)) return true;
    int at = std::min(qp->count, capacity - 1);  // the slot freed or dropped
    // Insertion step: distances 1, 4, 6 in a full buffer of three and t = 3 move 4 over the 6 and
    // leave slot 1 free, giving 1, 3, 4. The strict comparison keeps ties in visit order.
    while (at > 0 && t < qp->results[static_cast<std::size_t>(at - 1)].distance) {
      qp->results[static_cast<std::size_t>(at)] = std::move(qp->results[static_cast<std::size_t>(at - 1)]);
      --at;
    }
    RaycastHit& h = qp->results[static_cast<std::size_t>(at)];
    h.point = qp->ray.GetPoint(t);
    h.normal = n;
    h.distance = t;
    h.collider = Ref<Collider>(std::static_pointer_cast<Collider>(c));
    if (qp->count < capacity) ++qp->count;
    return true;
  });
  return q.count;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction query) {
  // With one slot, each nearer hit replaces the last, so the nearest remains.
  return RaycastNonAlloc(ray, std::span<RaycastHit>(&hit, 1), maxDistance, layerMask, query) == 1;
}

void Physics::Simulate(float step) {
  // Written negated so that NaN is caught too; an ignored step changes neither counter.
  if (!(step >= 0)) {
    Debug::LogWarning("Physics.Simulate: a negative or NaN step is ignored");
    return;
  }
  auto& s = State();
  ++s.steps;
  s.lastStep = step;
}

std::int64_t Physics::simulationSteps() { return State().steps; }
float Physics::lastSimulationStep() { return State().lastStep; }

// Also puts the trigger setting back to true.
void Physics::ResetForTests() { State() = PhysicsState{}; }

}  // namespace engine
