// The navigation library's entry points (native/RecastGame.h) on meshes built by qelpack navmesh:
// paths round obstacles and to unreachable targets, area costs and flags, raycasts, closest
// points, handles, and navmesh files damaged in every way the reader checks.
#include <recastnavigation/DetourNavMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "nav_meshes.h"
#include "native/NavMeshFile.h"
#include "native/RecastGame.h"

namespace {

using navtest::Bytes;
// Separate bits, so they can be combined: kWalk | kSwim is 3 and admits polygons that carry either
// flag.
constexpr uint16_t kWalk = 1, kSwim = 2;

// Owns one mesh for the length of a scope. A refused file leaves h at 0, and freeing 0 does
// nothing. Do not copy it: the copy's destructor would free the mesh while the original still uses
// the handle.
struct Mesh {
  intptr_t h;
  explicit Mesh(const Bytes& b) : h(CreateNavMeshGame(b.data(), static_cast<int32_t>(b.size()))) {}
  ~Mesh() { FreeNavMeshGame(h); }
};

// The arrays have the size of the library's maximum and are not initialised, so only the first n
// entries may be read. Each vertex takes three floats, x, y and z, and has one entry in areas.
struct Path {
  int32_t ok = 0, n = -1;
  float pts[RECASTGAME_MAX_PATH_VERTICES * 3];
  uint32_t areas[RECASTGAME_MAX_PATH_VERTICES];
  const float* at(int i) const { return &pts[3 * i]; }
  // Looks at the ground plane only and ignores the height. It tests the vertices, not the lines
  // between them, and a vertex on the box's border does not count.
  bool Crosses(float x0, float z0, float x1, float z1) const {  // a vertex strictly inside the box
    for (int i = 0; i < n; ++i)
      if (at(i)[0] > x0 && at(i)[0] < x1 && at(i)[2] > z0 && at(i)[2] < z1) return true;
    return false;
  }
  bool HasArea(uint32_t area) const {
    for (int i = 0; i < n; ++i)
      if (areas[i] == area) return true;
    return false;
  }
};

Path Find(intptr_t h, bool straight, std::initializer_list<float> s, std::initializer_list<float> e,
          uint16_t flags = kWalk) {
  Path p;
  p.n = 77;  // the library resets it
  // Both functions have the same signature, so one call serves the two. The points live in the
  // caller's initializer lists, which last until the call has returned.
  p.ok = (straight ? FindStraightPath : FindPath)(h, s.begin(), e.begin(), flags, &p.n, p.pts, p.areas);
  return p;
}

TEST(RecastGamePaths, GoRoundAnObstacleOnOneTileAndOnMany) {
  // With tiles of 16 the way has to cross from one tile to another, which uses other links than
  // those within one tile.
  for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"--tile-size", "16"}}) {
    Mesh m(navtest::Build(navtest::PillarRoom(), options));
    ASSERT_NE(m.h, 0) << RecastGameLastError();
    for (bool straight : {false, true}) {
      SCOPED_TRACE(std::string(straight ? "straight" : "corridor") + (options.empty() ? ", one tile" : ", tiles"));
      const Path p = Find(m.h, straight, {2, 0, 2}, {18, 0, 2});
      EXPECT_EQ(p.ok, 1);
      // The start, at least one turn and the end; the reads of the first and last vertex below
      // depend on there being some.
      ASSERT_GE(p.n, 3);
      EXPECT_NEAR(p.at(0)[0], 2, 0.01);
      EXPECT_NEAR(p.at(0)[2], 2, 0.01);
      EXPECT_NEAR(p.at(p.n - 1)[0], 18, 0.01);
      EXPECT_NEAR(p.at(p.n - 1)[2], 2, 0.01);
      // The hole spans x from 8 to 12 and z up to 15. Start and end lie on either side of it at z
      // = 2, so a right way has to go beyond z = 15.
      EXPECT_FALSE(p.Crosses(8, -1, 12, 15));  // never over the hole
      bool past = false;
      for (int i = 0; i < p.n; ++i) {
        past = past || p.at(i)[2] > 15;
        EXPECT_EQ(p.areas[i], 1u);
        EXPECT_TRUE(p.at(i)[1] >= 0 && p.at(i)[1] < 0.5f) << p.at(i)[1];
      }
      EXPECT_TRUE(past);
    }
    // Pulled taut, the way has fewer vertices than the corridor's edges.
    EXPECT_LT(Find(m.h, true, {2, 0, 2}, {18, 0, 2}).n, Find(m.h, false, {2, 0, 2}, {18, 0, 2}).n);
  }
}

TEST(RecastGamePaths, AnUnreachableTargetGivesTheWayAsFarAsItGoes) {
  Mesh m(navtest::Build(navtest::Islands()));
  for (bool straight : {false, true}) {
    const Path p = Find(m.h, straight, {2, 0, 2}, {18, 0, 2});
    // The result says whether the target was reached, not whether there is a path: a partial way
    // comes with 0 and a vertex count above 0, so a caller has to look at both.
    EXPECT_EQ(p.ok, 0);
    ASSERT_GE(p.n, 2);
    EXPECT_NEAR(p.at(p.n - 1)[0], 7.4, 0.2);  // the near island's edge, less the agent's radius
    EXPECT_NEAR(p.at(p.n - 1)[2], 2, 0.2);
  }
  // No polygon at the start or under the flags: nothing.
  for (const Path& p : {Find(m.h, false, {50, 0, 50}, {2, 0, 2}), Find(m.h, true, {2, 0, 2}, {2, 0, 50}),
                        Find(m.h, false, {2, 0, 2}, {5, 0, 5}, 0), Find(m.h, true, {2, 0, 2}, {5, 0, 5}, kSwim)}) {
    EXPECT_EQ(p.ok, 0);
    // Find sets the count to 77 before the call, so a 0 here was written by the library.
    EXPECT_EQ(p.n, 0);
  }
}

TEST(RecastGamePaths, AreaCostsAndFlagsChooseTheWay) {
  Mesh m(navtest::Build(navtest::WaterRoom()));
  const auto crossesWater = [&](uint16_t flags) {
    const Path p = Find(m.h, false, {2, 0, 2}, {18, 0, 2}, flags);
    EXPECT_EQ(p.ok, 1);
    // The geometry and the reported areas are two separate signs of the same thing and must agree.
    EXPECT_EQ(p.Crosses(8, -1, 12, 15), p.HasArea(2));
    return p.HasArea(2);
  };
  EXPECT_TRUE(crossesWater(kWalk | kSwim));
  EXPECT_FALSE(crossesWater(kWalk));  // water polygons carry Swim only
  // The straight way is 16 m long, about 4 of them in water, so it now costs roughly 12 + 4 * 50 =
  // 212. Going round is at most about 13 + 16 + 13 = 42, so the swimmer takes the dry way too.
  SetAreaCost(m.h, 2, 50);
  EXPECT_FALSE(crossesWater(kWalk | kSwim));
  // Refused costs and areas change nothing.
  for (auto [area, cost] : {std::pair{2, -1.0f}, {2, std::numeric_limits<float>::quiet_NaN()},
                            {2, -std::numeric_limits<float>::infinity()}, {64, 0.0f}, {-1, 0.0f}}) {
    // Each refused call must leave the cost of 50 in force, which the way round shows. Area ids
    // run from 0 to 63 in Detour, so 64 and -1 lie just outside on either side.
    SetAreaCost(m.h, area, cost);
    EXPECT_FALSE(crossesWater(kWalk | kSwim)) << area << " " << cost;
  }
  // Back at 1 the water is the shorter way again, so it was the cost that had turned the path and
  // nothing else.
  SetAreaCost(m.h, 2, 1);
  EXPECT_TRUE(crossesWater(kWalk | kSwim));
  // Costs belong to the mesh: another mesh of the same file keeps its own.
  SetAreaCost(m.h, 2, 50);
  Mesh other(navtest::Build(navtest::WaterRoom()));
  EXPECT_TRUE(Find(other.h, false, {2, 0, 2}, {18, 0, 2}, kWalk | kSwim).HasArea(2));
}

TEST(RecastGamePaths, ACorridorLongerThanTheBuffersStopsAt255Vertices) {
  Mesh m(navtest::Build(navtest::LongStrip(), navtest::kLongStripOptions));
  ASSERT_NE(m.h, 0) << RecastGameLastError();
  const Path corridor = Find(m.h, false, {1, 0, 1.5f}, {799, 0, 1.5f});
  // The corridor is cut off when the buffer is full. It then counts as not reached, although the
  // 255 vertices delivered are good.
  EXPECT_EQ(corridor.ok, 0);
  ASSERT_EQ(corridor.n, RECASTGAME_MAX_PATH_VERTICES);
  // The x values must grow from vertex to vertex, so the part that was kept has neither repeats
  // nor jumps back.
  for (int i = 1; i < corridor.n; ++i) EXPECT_GT(corridor.at(i)[0], corridor.at(i - 1)[0]);
  const Path straight = Find(m.h, true, {1, 0, 1.5f}, {799, 0, 1.5f});
  // Pulled straight, the same way needs only its start and its end, so it fits and reaches the
  // target.
  EXPECT_EQ(straight.ok, 1);
  EXPECT_EQ(straight.n, 2);
}

TEST(RecastGameRaycast, AWallStopsTheRayAndAClearWayReachesTheEnd) {
  Mesh m(navtest::Build(navtest::WaterRoom()));
  float t = -1, hit[3] = {-1, -1, -1};
  const float from[3] = {2, 0, 5}, to[3] = {18, 0, 5};
  // Water is a wall to a walker.
  ASSERT_EQ(Raycast(m.h, from, to, kWalk, &t, hit), 1);
  // The value is the fraction of the way from start to end: a hit near x = 7.7 gives (7.7 - 2) /
  // 16, about 0.36.
  EXPECT_GT(t, 0);
  EXPECT_LT(t, 1);
  EXPECT_NEAR(hit[0], 7.7, 0.5);  // the water's edge (the builder works in cells of 0.3 m)
  EXPECT_NEAR(hit[2], 5, 0.01);
  EXPECT_TRUE(hit[1] >= 0 && hit[1] < 0.5f);
  // A swimmer's way is clear: no hit, the end point with the mesh's height, t = 1.
  EXPECT_EQ(Raycast(m.h, from, to, kWalk | kSwim, &t, hit), 0);
  EXPECT_EQ(t, 1);
  EXPECT_NEAR(hit[0], 18, 0.01);
  EXPECT_NEAR(hit[2], 5, 0.01);
  EXPECT_TRUE(std::isfinite(hit[1]) && hit[1] >= 0 && hit[1] < 0.5f);
  // The room's border is a wall too.
  const float out[3] = {2, 0, 40};
  EXPECT_EQ(Raycast(m.h, from, out, kWalk, &t, hit), 1);
  // The wall is where the walkable surface ends; the closest-point test expects the same 19.4 in
  // x.
  EXPECT_NEAR(hit[2], 19.4, 0.2);
  // No polygon under the start: nothing written.
  const float off[3] = {50, 0, 50};
  // A clear way returns 0 as well, so only the untouched output tells a caller that the ray could
  // not start.
  hit[0] = 123;
  EXPECT_EQ(Raycast(m.h, off, to, kWalk, &t, hit), 0);
  EXPECT_EQ(hit[0], 123);
}

TEST(RecastGameQueries, ClosestPointsAreasAndTheSurface) {
  Mesh m(navtest::Build(navtest::WaterRoom()));
  float p[3];
  uint32_t area = 99;
  const float inWater[3] = {10, 0, 5}, onFloor[3] = {3, 0, 10}, above[3] = {3, 3, 10}, far[3] = {40, 0, 10};
  EXPECT_EQ(GetPolyArea(m.h, kWalk | kSwim, inWater, p, &area), 1);
  EXPECT_EQ(area, 2u);
  EXPECT_EQ(GetPolyArea(m.h, kWalk | kSwim, onFloor, p, &area), 1);
  EXPECT_EQ(area, 1u);
  // Set back to 99 so that a write during the failing call would show.
  area = 99;
  EXPECT_EQ(GetPolyArea(m.h, kWalk | kSwim, far, p, &area), 0);
  EXPECT_EQ(area, 99u);
  // 3 m above the floor: within the default half extents (2, 4, 2), not within (2, 1, 2).
  ASSERT_EQ(GetClosestPoint(m.h, kWalk, above, p), 1);
  EXPECT_NEAR(p[0], 3, 0.01);
  EXPECT_LT(p[1], 0.5f);
  const float low[3] = {2, 1, 2}, huge[3] = {1e30f, 1e30f, 1e30f};
  EXPECT_EQ(GetClosestPointEx(m.h, kWalk, above, p, low), 0);
  EXPECT_EQ(GetClosestPoint(m.h, kWalk, far, p), 0);
  // A box far larger than the mesh finds the nearest point all the same.
  ASSERT_EQ(GetClosestPointEx(m.h, kWalk, far, p, huge), 1);
  // The point at x = 40 is pulled to the mesh's edge, which is the nearest place on the surface.
  EXPECT_NEAR(p[0], 19.4, 0.2);
  // Negative and non-finite extents are refused, unlike the huge but finite 1e30 above.
  for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const float ext[3] = {2, bad, 2};
    EXPECT_EQ(GetClosestPointEx(m.h, kWalk, above, p, ext), 0) << bad;
  }
  // The segment against the surface: down onto the floor, and through the hole of the pillar room.
  const float top[3] = {5, 10, 5}, bottom[3] = {5, -10, 5};
  // This ray takes no flags and does not walk from polygon to polygon; it is a segment in space
  // that must cut the surface.
  ASSERT_EQ(RaycastMesh(m.h, top, bottom, p), 1);
  EXPECT_NEAR(p[0], 5, 1e-4);
  EXPECT_TRUE(p[1] >= 0 && p[1] < 0.5f);
  const float short1[3] = {5, 10, 5}, short2[3] = {5, 5, 5};
  // The segment ends at a height of 5, above the floor, and is not prolonged beyond its end.
  EXPECT_EQ(RaycastMesh(m.h, short1, short2, p), 0);
  Mesh pillar(navtest::Build(navtest::PillarRoom()));
  const float holeTop[3] = {10, 10, 5}, holeBottom[3] = {10, -10, 5};
  // The point x = 10, z = 5 lies in the hole, so there is no surface to meet on the way down.
  EXPECT_EQ(RaycastMesh(pillar.h, holeTop, holeBottom, p), 0);
}

TEST(RecastGameHandles, UnknownFreedAndNullAreAnsweredAsNoMesh) {
  const Bytes& file = navtest::Build(navtest::PillarRoom());
  const intptr_t a = CreateNavMeshGame(file.data(), static_cast<int32_t>(file.size()));
  FreeNavMeshGame(a);
  FreeNavMeshGame(a);  // a second free does nothing
  const intptr_t b = CreateNavMeshGame(file.data(), static_cast<int32_t>(file.size()));
  ASSERT_NE(b, 0);
  // If a handle were given out twice, a caller still holding the freed one would reach someone
  // else's mesh.
  EXPECT_NE(b, a);  // never reused
  const float s[3] = {2, 0, 2}, e[3] = {18, 0, 2}, nan[3] = {NAN, 0, 2};
  // Room for 255 vertices of three floats each, 765 in all.
  float pts[765], p[3], t;
  uint32_t areas[255], area;
  // No handle, a freed one, a negative one and one that was not given out. All are answered alike,
  // by a 0.
  for (intptr_t h : {intptr_t{0}, a, intptr_t{-1}, b + 1000}) {
    int32_t n = 5;
    EXPECT_EQ(FindPath(h, s, e, kWalk, &n, pts, areas), 0);
    // The count is reset even without a mesh, so a caller that ignores the result does not read an
    // old path.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(FindStraightPath(h, s, e, kWalk, &n, pts, areas), 0);
    EXPECT_EQ(GetPolyArea(h, kWalk, s, p, &area), 0);
    EXPECT_EQ(Raycast(h, s, e, kWalk, &t, p), 0);
    EXPECT_EQ(RaycastMesh(h, s, e, p), 0);
    EXPECT_EQ(GetClosestPoint(h, kWalk, s, p), 0);
    // These two return nothing to check. That they leave the live mesh alone is shown by the path
    // found on b at the end.
    SetAreaCost(h, 1, 2);
    FreeNavMeshGame(h);
  }
  // Missing arrays and points that are not finite.
  int32_t n = 5;
  EXPECT_EQ(FindPath(b, nullptr, e, kWalk, &n, pts, areas), 0);
  EXPECT_EQ(FindPath(b, s, e, kWalk, &n, nullptr, areas), 0);
  EXPECT_EQ(FindStraightPath(b, s, e, kWalk, &n, pts, nullptr), 0);
  EXPECT_EQ(FindPath(b, s, e, kWalk, nullptr, pts, areas), 0);
  EXPECT_EQ(FindPath(b, nan, e, kWalk, &n, pts, areas), 0);
  // This value is finite, so a check for finite numbers alone would let it through; the answer
  // must be 0 all the same.
  const float far[3] = {2, 0, 2e9f};
  EXPECT_EQ(FindStraightPath(b, s, far, kWalk, &n, pts, areas), 0);
  EXPECT_EQ(GetClosestPoint(b, kWalk, far, p), 0);
  EXPECT_EQ(Raycast(b, s, nan, kWalk, &t, p), 0);
  EXPECT_EQ(GetPolyArea(b, kWalk, s, p, nullptr), 0);
  EXPECT_EQ(GetClosestPointEx(b, kWalk, s, p, nullptr), 0);
  EXPECT_EQ(CreateNavMeshGame(nullptr, 10), 0);
  EXPECT_EQ(CreateNavMeshGame(file.data(), -1), 0);
  EXPECT_STREQ(RecastGameLastError(), "no navmesh bytes");
  // After all the refused calls the mesh still answers a proper query.
  EXPECT_EQ(FindPath(b, s, e, kWalk, &n, pts, areas), 1);  // still whole
  FreeNavMeshGame(b);
}

// ---- damaged files

uint32_t U32(const Bytes& b, std::size_t at) {
  uint32_t v;
  // Copying the bytes works at any offset, whereas reading through a cast pointer would need an
  // aligned address.
  std::memcpy(&v, &b[at], 4);
  return v;
}
// The type decides how many bytes are overwritten, so the callers name it wherever a literal would
// give the wrong width. There is no bounds check: the whole value has to lie inside the file.
template <class T>
void Put(Bytes& b, std::size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

// Where the sections of the first tile of a file lie (the library's layout).
struct TileLayout {
  std::size_t base;  // the tile's first byte in the file
  dtMeshHeader h;
  std::size_t verts, polys, details, detailTris, bvTree;
  // Each tile is preceded by its size in 4 bytes, so the first tile's data starts that far behind
  // the file's header.
  explicit TileLayout(const Bytes& file) : base(native::kNavMeshHeaderSize + 4) {
    std::memcpy(&h, &file[base], sizeof h);
    // Rounds up to a multiple of 4, as each section starts on one: 13 becomes 16 and 12 stays 12.
    const auto align = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    verts = base + align(sizeof(dtMeshHeader));
    polys = verts + align(12 * std::size_t(h.vertCount));
    // The sections lie one behind the other, so each offset builds on the one before and a wrong
    // size shifts all that follow. The links sit between the polygons and the detail meshes and
    // get no offset of their own.
    details = polys + align(sizeof(dtPoly) * h.polyCount) + align(sizeof(dtLink) * h.maxLinkCount);
    // The detail vertices come before the detail triangles; a triangle takes 4 bytes, three vertex
    // indices and one byte of flags.
    detailTris = details + align(sizeof(dtPolyDetail) * h.detailMeshCount) + align(12 * std::size_t(h.detailVertCount));
    bvTree = detailTris + align(4 * std::size_t(h.detailTriCount));
  }
  std::size_t Field(std::size_t offsetInHeader) const { return base + offsetInHeader; }
};

// The first polygon's detail triangles lose their boundary-edge flags.
void EraseBoundaryFlags(Bytes& file, const TileLayout& t) {
  dtPolyDetail d;
  std::memcpy(&d, &file[t.details], sizeof d);
  // The base counts triangles, not bytes. With a base of 5, the second triangle's flags are 4 * (5
  // + 1) + 3 = 27 bytes into the section.
  for (int i = 0; i < d.triCount; ++i) file[t.detailTris + 4 * (d.triBase + i) + 3] = 0;
}

// Gives the library's reason for refusing a file, or nothing if the file was accepted. The reason
// is read after the free, so freeing handle 0 must not change the last error.
std::string Refusal(const Bytes& file) {
  const Bytes exact(file);  // exactly as long as the file: a read past it is an error of the sanitizer
  const intptr_t h = CreateNavMeshGame(exact.data(), static_cast<int32_t>(exact.size()));
  FreeNavMeshGame(h);
  return h ? std::string() : RecastGameLastError();
}

TEST(RecastGameRaycast, LinksThatLoopEndTheWalk) {
  // Every polygon its own neighbour: a walk along the ray would go round for ever.
  Bytes file = navtest::Build(navtest::PillarRoom());
  const TileLayout t(file);
  for (int i = 0; i < t.h.polyCount; ++i) {
    const std::size_t poly = t.polys + i * sizeof(dtPoly);
    for (int j = 0; j < file[poly + offsetof(dtPoly, vertCount)]; ++j) {
      const std::size_t nei = poly + offsetof(dtPoly, neis) + 2 * j;
      // Detour stores a neighbour as its index plus one and uses 0 for an edge without one. Walls
      // therefore stay walls, and i + 1 makes polygon i its own neighbour.
      if (file[nei] | file[nei + 1]) Put<uint16_t>(file, nei, uint16_t(i + 1));
    }
  }
  Mesh m(file);
  // The changed links all name existing polygons, so the reader accepts the file and the loop has
  // to be dealt with by the raycast.
  ASSERT_NE(m.h, 0) << RecastGameLastError();
  // The way past the pillar is clear on the sound mesh and crosses from polygon to polygon.
  float tt = -1, hit[3] = {-1, -1, -1};
  const float from[3] = {2, 0, 17}, to[3] = {18, 0, 17};
  // The same ray on the undamaged mesh is the control: at z = 17 it passes beyond the hole, which
  // ends at 15.
  Mesh sound(navtest::Build(navtest::PillarRoom()));
  EXPECT_EQ(Raycast(sound.h, from, to, kWalk, &tt, hit), 0);
  EXPECT_EQ(tt, 1);
  hit[0] = -1;
  EXPECT_EQ(Raycast(m.h, from, to, kWalk, &tt, hit), 0);
  EXPECT_EQ(hit[0], -1);  // nothing written
}

TEST(NavMeshFileTest, EveryTruncationIsRefused) {
  const Bytes& file = navtest::Build(navtest::PillarRoom(), {"--tile-size", "16"});
  // The whole file must load first, or the refusals below would say nothing about the missing
  // bytes. With several tiles the cuts also fall between tiles and into the later ones.
  ASSERT_EQ(Refusal(file), "");
  // Tries each length from a single byte to one byte short of the whole.
  for (std::size_t size = 1; size < file.size(); ++size)
    ASSERT_NE(Refusal(Bytes(file.begin(), file.begin() + size)), "") << size;
}

TEST(NavMeshFileTest, DamagedHeadersAndTilesAreRefusedWithTheirCause) {
  const Bytes& good = navtest::Build(navtest::PillarRoom());
  const TileLayout t(good);
  // The bounding-volume cases write into the first node, so the tile needs to have one.
  ASSERT_GT(t.h.bvNodeCount, 0);
  ASSERT_EQ(t.h.offMeshConCount, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    // Several cases use the smallest value that is wrong, to catch checks that are off by one:
    // vertex index vertCount, leaf index polyCount, and neighbour polyCount + 1, because
    // neighbours are stored plus one. INT32_MIN as a skip is special in another way: it has no
    // positive counterpart in 32 bits, so negating it would overflow.
    std::function<void(Bytes&)> damage;
    // Only a part of the message, so its wording around it may change.
    const char* cause;
  };
  // The fixed offsets are those of the file's header: magic at 0, version at 4, tile count at 8,
  // origin from 12, tile width at 24, tile height at 28 and the polygon limit at 32. The first
  // tile's size follows at 36. Everything inside the tile is reached through the layout t, because
  // those places depend on the mesh.
  const std::vector<Case> cases = {
      {"magic", [](Bytes& b) { b[0] = 'X'; }, "no QNAV magic"},
      {"version", [](Bytes& b) { Put<uint32_t>(b, 4, 2); }, "version 2"},
      {"no tiles", [](Bytes& b) { Put<uint32_t>(b, 8, 0); }, "tile count 0"},
      {"too many tiles", [](Bytes& b) { Put<uint32_t>(b, 8, 70000); }, "tile count 70000"},
      {"a tile missing", [](Bytes& b) { Put<uint32_t>(b, 8, 2); }, "tile 1: the file ends before its size"},
      {"orig", [=](Bytes& b) { Put(b, 16, nan); }, "origin is not finite"},
      {"tile width", [](Bytes& b) { Put(b, 24, 0.0f); }, "tile width and height"},
      {"tile height", [=](Bytes& b) { Put(b, 28, nan); }, "tile width and height"},
      {"polygon bits", [](Bytes& b) { Put<uint32_t>(b, 32, 1u << 23); }, "polygon references"},
      {"tile size", [](Bytes& b) { Put<uint32_t>(b, 36, U32(b, 36) + 1); }, "bytes announced"},
      {"trailing bytes", [](Bytes& b) { b.push_back(0); }, "1 bytes after the last tile"},
      {"tile magic", [&](Bytes& b) { b[t.base] ^= 1; }, "not tile data"},
      {"tile version", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, version)), 6); }, "tile data version 6"},
      {"polygon count 0", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, polyCount)), 0); }, "polygon count 0"},
      {"polygons beyond maxPolys", [&](Bytes& b) { Put<uint32_t>(b, 32, t.h.polyCount - 1); }, "polygon count"},
      {"vertex count", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, vertCount)), 1 << 20); }, "out of range"},
      {"section sizes", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, detailVertCount)), t.h.detailVertCount + 1); },
       "its sections take"},
      {"links", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, maxLinkCount)), 0); }, "link count 0"},
      {"off-mesh base", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, offMeshBase)), -1); }, "off-mesh"},
      {"tile place", [&](Bytes& b) { Put<int>(b, t.Field(offsetof(dtMeshHeader, x)), 1 << 21); }, "tile position"},
      {"bounds", [&](Bytes& b) { Put(b, t.Field(offsetof(dtMeshHeader, bmin)), 1e9f); }, "bounds are inverted"},
      {"quantisation", [&](Bytes& b) { Put(b, t.Field(offsetof(dtMeshHeader, bvQuantFactor)), 1e9f); }, "quantisation"},
      {"vertex", [&](Bytes& b) { Put(b, t.verts, nan); }, "a vertex is not finite"},
      // Finite but so far out that the library's arithmetic on it overflows.
      {"vertex range", [&](Bytes& b) { Put(b, t.verts + 4, 1e30f); }, "a vertex is not finite or out of range"},
      {"polygon vertex", [&](Bytes& b) { Put<uint16_t>(b, t.polys + offsetof(dtPoly, verts), uint16_t(t.h.vertCount)); },
       "names a missing vertex"},
      {"polygon vertex count", [&](Bytes& b) { b[t.polys + offsetof(dtPoly, vertCount)] = 7; }, "has 7 vertices"},
      {"polygon type", [&](Bytes& b) { b[t.polys + offsetof(dtPoly, areaAndtype)] |= 0x40; }, "wrong type"},
      {"neighbour", [&](Bytes& b) { Put<uint16_t>(b, t.polys + offsetof(dtPoly, neis), uint16_t(t.h.polyCount + 1)); },
       "names a missing neighbour"},
      {"detail mesh", [&](Bytes& b) { Put<uint32_t>(b, t.details + offsetof(dtPolyDetail, vertBase), 1u << 30); },
       "reaches past its section"},
      {"detail triangle", [&](Bytes& b) { b[t.detailTris] = 200; }, "names a missing vertex"},
      {"detail edges", [&](Bytes& b) { EraseBoundaryFlags(b, t); }, "has no boundary edge"},
      {"bounding-volume leaf", [&](Bytes& b) { Put<int>(b, t.bvTree + offsetof(dtBVNode, i), t.h.polyCount); },
       "bounding-volume node 0"},
      {"bounding-volume skip", [&](Bytes& b) { Put<int>(b, t.bvTree + offsetof(dtBVNode, i), INT32_MIN); },
       "bounding-volume node 0"},
      {"grid", [](Bytes& b) { Put(b, 24, 1e-6f); Put(b, 28, 1e-6f); }, "cells of the tile grid"},
      {"orig range", [](Bytes& b) { Put(b, 12, -1e30f); }, "origin is not finite or out of range"},
      {"far from the origin", [](Bytes& b) { Put(b, 12, -1e9f); Put(b, 24, 0.5f); }, "too far from the grid origin"},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so a refusal has one cause only.
    Bytes file = good;
    c.damage(file);
    EXPECT_NE(Refusal(file).find(c.cause), std::string::npos) << c.what << ": " << Refusal(file);
  }
  // Two tiles at one place.
  Bytes twice = good;
  Put<uint32_t>(twice, 8, 2);
  // Appends all that follows the header, the size field included, so the file is well formed and
  // holds the same tile twice. Tiles are counted from 0, hence "tile 1" for the second.
  twice.insert(twice.end(), good.begin() + native::kNavMeshHeaderSize, good.end());
  EXPECT_EQ(Refusal(twice), "tile 1: a second tile at the same place");
}

}  // namespace
