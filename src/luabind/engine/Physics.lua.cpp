// Lua exports of physics (colliders with their world bounds, boxes, rays and hits, the ray queries with buffers filled in place,
// the simulation step), cube maps and the cameras' screen conversions and cube-map renders.
#include "engine/Camera.h"
#include "engine/Cubemap.h"
#include "engine/Physics.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/engine/PhysicsConvert.lua.h"

namespace luabind::detail {

// Describes the value types first, then the colliders and the queries that use them. Rays, hits
// and bounds reach Lua as copies through CopyBoxConverter, so editing one in a script leaves the
// C++ value it came from as it was.
void RegisterPhysicsExports(Registry& r) {
  using namespace engine;
  r.Enum("Engine.QueryTriggerInteraction", {{"UseGlobal", 0}, {"Ignore", 1}, {"Collide", 2}});
  // The constructor returns a shared pointer, the same ownership that Push gives a ray coming from
  // C++.
  r.Class<Ray>("Engine.Ray")
      .CtorWith([](Vector3 origin, Vector3 direction) { return std::make_shared<Ray>(origin, direction); })
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", &Ray::GetPoint);
  // point, normal and distance are fields. collider is a plain member too, but it is registered
  // through a getter lambda, so no setter goes with it. The constructor takes nothing, which lets
  // a script fill a table with blank hits for RaycastNonAlloc.
  r.Class<RaycastHit>("Engine.RaycastHit")
      .CtorWith([] { return std::make_shared<RaycastHit>(); })
      .Field("point", &RaycastHit::point)
      .Field("normal", &RaycastHit::normal)
      .Field("distance", &RaycastHit::distance)
      .Property("collider", [](const RaycastHit& h) { return h.collider; })
      .Property("transform", &RaycastHit::transform)
      .Property("gameObject", &RaycastHit::gameObject);

  // Scripts give the full size, but the struct stores half of it. A size of (2, 4, 6) is
  // multiplied by 0.5 and kept as extents (1, 2, 3). Code that builds Bounds in C++ must halve the
  // size itself.
  r.Class<Bounds>("Engine.Bounds")
      .CtorWith([](Vector3 center, Vector3 size) { return std::make_shared<Bounds>(Bounds{center, size * 0.5f}); })
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Property("size", &Bounds::size)
      .Property("min", &Bounds::min)
      .Property("max", &Bounds::max);

  // Collider comes before BoxCollider and MeshCollider because both name it as their base and take
  // bounds, enabled, isTrigger and Raycast from it.
  r.Class<Collider>("Engine.Collider")
      .Base<Component>()
      .Property("bounds", &Collider::bounds)
      .Property("enabled", &Collider::enabled, &Collider::set_enabled)
      .Property("isTrigger", &Collider::isTrigger, &Collider::set_isTrigger)
      .Method("Raycast", [](const Collider& c, const Ray& ray, RaycastHit& hit, float maxDistance) {
        // hit is a non-const reference, so it is an output of the query next to the returned
        // value.
        return c.Raycast(ray, hit, maxDistance);
      });
  ExportComponentType<Collider>(r, "Engine.Collider", false);
  r.Class<BoxCollider>("Engine.BoxCollider")
      .Base<Collider>()
      .Property("center", &BoxCollider::center, &BoxCollider::set_center)
      .Property("size", &BoxCollider::size, &BoxCollider::set_size);
  ExportComponentType<BoxCollider>(r, "Engine.BoxCollider");
  // triangleCount can only be read, whereas sharedMesh has a setter as well.
  r.Class<MeshCollider>("Engine.MeshCollider")
      .Base<Collider>()
      .Property("sharedMesh", &MeshCollider::sharedMesh, &MeshCollider::set_sharedMesh)
      .Property("triangleCount", &MeshCollider::triangleCount);
  ExportComponentType<MeshCollider>(r, "Engine.MeshCollider");

  // DefaultRaycastLayers is there for scripts to pass as layerMask, since the ray queries below
  // are registered without a form that leaves the mask out.
  r.Class<Physics>("Engine.Physics")
      .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
      .StaticProperty("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::set_queriesHitTriggers)
      // The hits fill the script's table in place (its elements 1..#results); returns the count.
      .StaticMethod("RaycastNonAlloc",
                    [](const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask,
                       QueryTriggerInteraction query) {
                      // The span carries its own length, so the script's table sets the room for
                      // hits: a table of 8 elements offers 8 slots. Slot 0 in C++ is element 1 in
                      // Lua.
                      return Physics::RaycastNonAlloc(ray, results, maxDistance, layerMask, query);
                    })
      .StaticMethod("RaycastNonAlloc",
                    [](const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask) {
                      // Leaves the trigger choice to the engine's default for the missing
                      // argument.
                      return Physics::RaycastNonAlloc(ray, results, maxDistance, layerMask);
                    })
      // true and the hit, or false.
      .StaticMethod("Raycast",
                    [](const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
                      // There is no short form: ray, distance and mask are all handed on as given.
                      return Physics::Raycast(ray, hit, maxDistance, layerMask);
                    })
      .StaticMethod("Simulate", &Physics::Simulate)
      .StaticProperty("simulationSteps", &Physics::simulationSteps);

  // Names Texture as its base, so that class has to be described too. renderCount takes the face
  // as a plain integer and casts it to the enum.
  r.Class<Cubemap>("Engine.Cubemap")
      .Base<Texture>()
      .CtorWith([](int width, TextureFormat format, bool mipChain) { return Cubemap::Create(width, format, mipChain); })
      .Property("format", &Cubemap::format)
      .Property("mipmapCount", &Cubemap::mipmapCount)
      .Method("renderCount", [](const Cubemap& c, int face) { return c.renderCount(static_cast<CubemapFace>(face)); });

  // RenderToCubemap appears twice: the lambda takes the cube map alone, and the member pointer
  // brings the full parameter list, for which C++ defaults no longer apply.
  r.Class<Camera>("Engine.Camera")
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Method("RenderToCubemap", [](Camera& c, const Ref<Cubemap>& cube) { return c.RenderToCubemap(cube); })
      .Method("RenderToCubemap", &Camera::RenderToCubemap);
}

}  // namespace luabind::detail
