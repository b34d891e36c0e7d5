// Lua exports of the navigation library's entry points (RecastGameDll). Arrays are Lua tables:
// an input point or extents holds 3 numbers at 1..3 (anything else raises an error), an output
// is filled at 1..n; nil passes no array, which the library answers with false. A by-reference
// argument is read and returned as an extra result (`ok, n = FindPath(h, s, e, flags, 0, pts,
// areas)`). Handles are the library's tokens: an unknown or freed one answers as a missing mesh.
// NavMesh objects never show theirs. No hotfix slots.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "luabind/Registry.h"
#include "render/RecastGameDll.h"
#include "render/RenderExports.h"

namespace QelGame {
namespace {

using luabind::LuaArray;
using Table = std::optional<LuaArray>;
using Dll = RecastGameDll;
constexpr int kMax = RecastGameDll::kMaxPathVertices;

// An input array: null for nil, else the table's 3 numbers.
struct In3 {
  std::array<float, 3> v{};
  bool given = false;
  In3(const Table& t, const char* what) {
    if (!t) return;
    for (int i = 0; i < 3; ++i) {
      lua_rawgeti(t->L, t->index, i + 1);
      const bool ok = luabind::Converter<float>::Get(t->L, -1, v[i]);
      lua_pop(t->L, 1);
      if (!ok) throw luabind::LuaException(std::string("RecastGameDll: ") + what + " must be a table of 3 numbers");
    }
    given = true;
  }
  const float* get() const { return given ? v.data() : nullptr; }
};

// An output array: the library writes into `v`, then `n` values go to the table.
template <class T, std::size_t N>
struct Out {
  std::array<T, N> v{};
  const Table& table;
  explicit Out(const Table& t) : table(t) {}
  T* get() { return table ? v.data() : nullptr; }
  void Give(std::size_t n) const {
    if (table)
      for (std::size_t i = 0; i < std::min(n, N); ++i) table->Set(static_cast<lua_Integer>(i) + 1, v[i]);
  }
};

bool PathOf(bool straight, std::intptr_t h, const Table& start, const Table& end, std::uint16_t flags,
            luabind::InOut<std::int32_t>& nverts, const Table& points, const Table& areas) {
  const In3 s(start, "start"), e(end, "end");
  Out<float, 3 * kMax> outPoints(points);
  Out<std::uint32_t, kMax> outAreas(areas);
  const bool ok = straight ? Dll::FindStraightPath(h, s.get(), e.get(), flags, nverts.value, outPoints.get(), outAreas.get())
                           : Dll::FindPath(h, s.get(), e.get(), flags, nverts.value, outPoints.get(), outAreas.get());
  nverts.value = std::clamp(nverts.value, 0, kMax);
  outPoints.Give(3 * static_cast<std::size_t>(nverts.value));
  outAreas.Give(static_cast<std::size_t>(nverts.value));
  return ok;
}

}  // namespace

void RegisterRecastGameDllExports(luabind::Registry& r) {
  r.Class<Dll>("QelGame.RecastGameDll")
      .StaticMethod("CreateNavMeshGame",
                    [](std::string_view navData, std::int32_t dataSize) -> std::intptr_t {
                      // Never more than the bytes given.
                      if (dataSize < 0 || static_cast<std::size_t>(dataSize) > navData.size()) return 0;
                      return Dll::CreateNavMeshGame(reinterpret_cast<const std::uint8_t*>(navData.data()), dataSize);
                    })
      .StaticMethod("FreeNavMeshGame", &Dll::FreeNavMeshGame)
      .StaticMethod("SetAreaCost", &Dll::SetAreaCost)
      .StaticMethod("FindPath",
                    [](std::intptr_t h, const Table& start, const Table& end, std::uint16_t flags,
                       luabind::InOut<std::int32_t>& nverts, const Table& points, const Table& areas) {
                      return PathOf(false, h, start, end, flags, nverts, points, areas);
                    })
      .StaticMethod("FindStraightPath",
                    [](std::intptr_t h, const Table& start, const Table& end, std::uint16_t flags,
                       luabind::InOut<std::int32_t>& nverts, const Table& points, const Table& areas) {
                      return PathOf(true, h, start, end, flags, nverts, points, areas);
                    })
      .StaticMethod("GetPolyArea",
                    [](std::intptr_t h, std::uint16_t flags, const Table& pointIn, const Table& pointOut,
                       luabind::InOut<std::uint32_t>& area) {
                      const In3 in(pointIn, "pointIn");
                      Out<float, 3> out(pointOut);
                      const bool ok = Dll::GetPolyArea(h, flags, in.get(), out.get(), area.value);
                      if (ok) out.Give(3);
                      return ok;
                    })
      .StaticMethod("Raycast",
                    [](std::intptr_t h, const Table& start, const Table& end, std::uint16_t flags,
                       luabind::InOut<float>& t, const Table& hitPoint) {
                      const In3 s(start, "start"), e(end, "end");
                      Out<float, 3> out(hitPoint);
                      out.v.fill(NAN);  // the library writes all three or none
                      const bool ok = Dll::Raycast(h, s.get(), e.get(), flags, t.value, out.get());
                      if (!std::isnan(out.v[0])) out.Give(3);
                      return ok;
                    })
      .StaticMethod("RaycastMesh",
                    [](std::intptr_t h, const Table& rayStart, const Table& rayEnd, const Table& point) {
                      const In3 a(rayStart, "rayStart"), b(rayEnd, "rayEnd");
                      Out<float, 3> out(point);
                      const bool ok = Dll::RaycastMesh(h, a.get(), b.get(), out.get());
                      if (ok) out.Give(3);
                      return ok;
                    })
      .StaticMethod("GetClosestPointEx",
                    [](std::intptr_t h, std::uint16_t flags, const Table& pointIn, const Table& pointOut,
                       const Table& halfExtents) {
                      const In3 in(pointIn, "pointIn"), ext(halfExtents, "halfExtents");
                      Out<float, 3> out(pointOut);
                      const bool ok = Dll::GetClosestPointEx(h, flags, in.get(), out.get(), ext.get());
                      if (ok) out.Give(3);
                      return ok;
                    })
      .StaticMethod("GetClosestPoint", [](std::intptr_t h, std::uint16_t flags, const Table& pointIn,
                                          const Table& pointOut) {
        const In3 in(pointIn, "pointIn");
        Out<float, 3> out(pointOut);
        const bool ok = Dll::GetClosestPoint(h, flags, in.get(), out.get());
        if (ok) out.Give(3);
        return ok;
      });
}

}  // namespace QelGame
