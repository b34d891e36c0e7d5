// Lua exports of the navigation mesh: NavMesh, ENavFlag, ENavArea, and the resource loader's
// LoadNavMeshAsync with its hotfix slot (added here, where the class it makes is known). NavMesh has
// no hotfix slots.
#include "luabind/Registry.h"
#include "render/NavMesh.h"
#include "render/RenderExports.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceLoader.h"

namespace QelGame {

// Each string below is the name scripts use and is written apart from the C++ identifier, so
// renaming an enumerator or method in the header leaves scripts working, while changing a string
// here breaks them.
void RegisterNavMeshExports(luabind::Registry& r) {
  using F = ENavFlag;
  // The enum is unsigned 16-bit, so widening keeps the top bit positive: Jump reaches scripts as
  // 32768, not -32768. Values can be combined with bitwise or, as Walk | Door1 = 1 | 4 = 5.
  auto flag = [](F f) { return static_cast<std::int64_t>(f); };
  r.Enum("QelGame.ENavFlag",
         {{"Walk", flag(F::Walk)},     {"Swim", flag(F::Swim)},       {"Door1", flag(F::Door1)},
          {"Door2", flag(F::Door2)},   {"Door3", flag(F::Door3)},     {"Door4", flag(F::Door4)},
          {"Door5", flag(F::Door5)},   {"Door6", flag(F::Door6)},     {"Door7", flag(F::Door7)},
          {"Door8", flag(F::Door8)},   {"Door9", flag(F::Door9)},     {"Door10", flag(F::Door10)},
          {"Door11", flag(F::Door11)}, {"Door12", flag(F::Door12)},   {"DoorEnd", flag(F::DoorEnd)},
          {"Jump", flag(F::Jump)}});
  using A = ENavArea;
  auto area = [](A a) { return static_cast<std::int64_t>(a); };
  // Areas are plain numbers, not bits, and differ from the flag of the same name: Door1 is area 3
  // but flag 4. Both tables are filled by hand, so a new enumerator needs its own entry here.
  r.Enum("QelGame.ENavArea",
         {{"None", area(A::None)},           {"Walk", area(A::Walk)},
          {"Water", area(A::Water)},         {"Door1", area(A::Door1)},
          {"Door2", area(A::Door2)},         {"Door3", area(A::Door3)},
          {"Door4", area(A::Door4)},         {"Door5", area(A::Door5)},
          {"Door6", area(A::Door6)},         {"Door7", area(A::Door7)},
          {"Door8", area(A::Door8)},         {"Door9", area(A::Door9)},
          {"Door10", area(A::Door10)},       {"Door11", area(A::Door11)},
          {"Door12", area(A::Door12)},       {"DoorEnd", area(A::DoorEnd)},
          {"WalkSlope", area(A::WalkSlope)}, {"WalkUneven", area(A::WalkUneven)},
          {"WalkQuick", area(A::WalkQuick)}, {"WalkEnd", area(A::WalkEnd)},
          {"JumpIdBegin", area(A::JumpIdBegin)}, {"JumpIdEnd", area(A::JumpIdEnd)}});

  r.Class<NavMesh>("QelGame.NavMesh")
      .CtorWith([](const std::optional<std::vector<std::uint8_t>>& bytes) {
        // Nil bytes become an empty vector, so the script gets an object without a mesh instead of
        // an argument error; its path queries then return -1.
        return std::make_shared<NavMesh>(bytes ? *bytes : std::vector<std::uint8_t>());
      })
      .Method("Dispose", &NavMesh::Dispose)
      .Method("SetAreaCost", &NavMesh::SetAreaCost)
      .Method("FindPath", &NavMesh::FindPath)
      .Method("FindStraightPath", &NavMesh::FindStraightPath)
      .Method("RayCast", &NavMesh::RayCast)
      .Method("GetClosestPoint", &NavMesh::GetClosestPoint)
      .Method("GetArea", &NavMesh::GetArea)
      .StaticMethod("SetNoGCTable", &NavMesh::SetNoGCTable);

  using R = ResourceLoader;
  using Args = std::optional<LoaderArgs>;
  // The lambda gets the loader as its first parameter and forwards the rest in the same order. The
  // last one is optional, so a request can carry no loader arguments.
  r.Class<R>("QelGame.ResourceLoader")
      .Method("LoadNavMeshAsync", [](R& f, const std::string& p, const R::NavMeshCallback& cb, std::int32_t prio,
                                     const Args& a) { return f.LoadNavMeshAsync(p, cb, prio, a); })
      .Hotfix("__Hotfix0_LoadNavMeshAsync", &R::Hotfix0_LoadNavMeshAsync);
}

}  // namespace QelGame
