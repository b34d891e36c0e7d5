// qelpack navmesh: a navmesh file (docs/formats.md, "Navmesh files") from the triangles of a plain
// OBJ file, built with the navigation package's builder, one tile or a grid of tiles.
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "app/qelpack/Commands.h"
#include "native/NavMeshFile.h"

namespace qelpack {
namespace {

// Limits the OBJ text that ReadObj takes, since the whole file is held in memory, and once more as
// a stream, before the first line is parsed.
inline constexpr uint64_t kMaxObjInput = 256 * kMiB;
// The heightfield of one tile may hold this many cells.
inline constexpr uint64_t kMaxTileCells = uint64_t{1} << 26;

// The area names of usemtl: the scripts' ENavArea numbers a polygon can carry.
struct AreaName {
  // Compared as a whole and with case, so "walk" is not Walk.
  const char* name;
  // 0 is also Recast's null area, so faces under None yield no polygons.
  int area;
};
constexpr AreaName kAreaNames[] = {
    {"None", 0},    {"Walk", 1},     {"Water", 2},     {"Door1", 3},      {"Door2", 4},      {"Door3", 5},
    {"Door4", 6},   {"Door5", 7},    {"Door6", 8},     {"Door7", 9},      {"Door8", 10},     {"Door9", 11},
    {"Door10", 12}, {"Door11", 13},  {"Door12", 14},   {"DoorEnd", 15},   {"WalkSlope", 16}, {"WalkUneven", 17},
    {"WalkQuick", 18},
};

// The query flags (ENavFlag) of a polygon of that area: Swim for water, the door's own bit for a
// door, Walk for every other walkable area.
unsigned short FlagsOfArea(int area) {
  if (area == 2) return 2;
  // The shift follows the area number: Door1 is area 3 and gets 1 << 2 = 4, Door12 is area 14 and
  // gets 1 << 13 = 8192.
  if (area >= 3 && area <= 14) return static_cast<unsigned short>(1u << (area - 1));
  if (area == 15) return 16384;
  // Also the answer for the numbers 19..63, which usemtl accepts although no name stands for them.
  return 1;
}

// The mesh as read, shared by all tiles. Indices in tris count from 0 and lie within verts, and
// tris holds exactly three entries for each entry of areas; BuildTile walks both by triangle
// number and relies on that.
struct Obj {
  std::vector<float> verts;        // x, y, z
  std::vector<int> tris;           // three vertex indices each
  std::vector<unsigned char> areas;  // one per triangle
};

// The whole text must be one number: "1.5x" fails because strtof stops before the x. strtof also
// accepts "inf" and "nan", hence the isfinite test. out may be overwritten even when the result is
// false.
bool ParseFloat(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtof(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno == 0 && std::isfinite(out);
}

// Base 10 throughout, so "010" is ten. A sign is allowed, which the negative face indices need;
// the callers check the range themselves.
bool ParseInt(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() + text.size() && errno == 0;
}

// Vertices ("v x y z"), faces ("f a b c ...", fanned into triangles; "a/t/n" and negative indices
// allowed) and areas ("usemtl NAME": an area name or number, Walk until the first). Other
// statements (vt, vn, g, o, s, mtllib) are skipped.
Obj ReadObj(const std::string& path) {
  const Bytes bytes = ReadInputFile(path, kMaxObjInput);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  Obj obj;
  // Carries over from line to line: a usemtl holds for the faces after it until the next one.
  unsigned char area = 1;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    const auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
    std::istringstream words(line);
    std::string keyword;
    // Blank lines end here too. The carriage return of a Windows line end counts as white space to
    // the stream, so it never sticks to a word.
    if (!(words >> keyword) || keyword[0] == '#') continue;
    if (keyword == "v") {
      std::string x, y, z;
      float v[3];
      // Whatever follows the third number, such as a weight or a colour, is ignored.
      if (!(words >> x >> y >> z) || !ParseFloat(x, v[0]) || !ParseFloat(y, v[1]) || !ParseFloat(z, v[2]))
        throw Failure(where() + "a vertex needs three finite numbers");
      obj.verts.insert(obj.verts.end(), v, v + 3);
      // Keeps vertex numbers within int, the type that tris and Recast use.
      if (obj.verts.size() / 3 > 0x7fffffff / 2) throw Failure(where() + "too many vertices");
    } else if (keyword == "f") {
      std::vector<int> face;
      std::string corner;
      // Counted at this face, so a face can name only vertices that stand above it in the file.
      // With 8 vertices so far, 8 and -1 both become index 7, while 1 and -8 become 0.
      const long count = static_cast<long>(obj.verts.size() / 3);
      while (words >> corner) {
        long index = 0;
        // Only the part before the first slash counts: "5/2/7" gives 5. Without a slash, find
        // returns npos and substr keeps the whole corner. 0 is refused because OBJ indices start
        // at 1.
        if (!ParseInt(corner.substr(0, corner.find('/')), index) || index == 0 || index > count || index < -count)
          throw Failure(where() + "face corner \"" + corner + "\" names no vertex");
        face.push_back(static_cast<int>(index > 0 ? index - 1 : count + index));
      }
      if (face.size() < 3) throw Failure(where() + "a face needs three corners");
      // n corners give n - 2 triangles around the first one: a b c d e becomes abc, acd, ade. The
      // winding of the face is kept, which decides later whether it looks up or down.
      for (std::size_t i = 1; i + 1 < face.size(); ++i) {
        obj.tris.insert(obj.tris.end(), {face[0], face[i], face[i + 1]});
        obj.areas.push_back(area);
      }
    } else if (keyword == "usemtl") {
      std::string name;
      words >> name;
      long number = -1;
      // Names are tried before numbers. A usemtl without a name matches neither and is refused.
      // RC_WALKABLE_AREA is 63, the largest value that fits the six bits Detour keeps for a
      // polygon's area.
      const auto named = std::find_if(std::begin(kAreaNames), std::end(kAreaNames),
                                      [&](const AreaName& a) { return name == a.name; });
      if (named != std::end(kAreaNames))
        area = static_cast<unsigned char>(named->area);
      else if (ParseInt(name, number) && number >= 0 && number < RC_WALKABLE_AREA + 1)
        area = static_cast<unsigned char>(number);
      else
        throw Failure(where() + "usemtl \"" + name + "\" is not an area name (None, Walk, Water, Door1..Door12, "
                                "DoorEnd, WalkSlope, WalkUneven, WalkQuick) or a number 0..63");
    }
  }
  // Past this check there is at least one vertex as well, which rcCalcBounds needs, as it reads
  // the first one unconditionally.
  if (obj.tris.empty()) throw Failure(path + ": no faces");
  return obj;
}

// Lengths are in the units of the OBJ file and the slope is in degrees; only tileSize counts
// cells. The values here double as the defaults of the options.
struct Settings {
  float cellSize = 0.3f, cellHeight = 0.2f;
  float agentHeight = 2.0f, agentRadius = 0.6f, agentClimb = 0.9f, maxSlope = 45.0f;
  int tileSize = 0;  // cells per tile side; 0: one tile
};

// Gives the fallback when the option is absent. Zero is refused for sizes that are later divided
// by, such as the cell size, but makes sense for a radius or a climb.
float PositiveOption(const Parsed& p, const std::string& name, float fallback, bool zeroAllowed) {
  const auto text = p.Option(name);
  if (!text) return fallback;
  float v = 0;
  if (!ParseFloat(*text, v) || v < 0 || (v == 0 && !zeroAllowed))
    throw UsageError(name + " must be a finite number " + (zeroAllowed ? ">= 0" : "> 0") + ", not \"" + *text + "\"");
  return v;
}

// A deleter that carries Recast's free function in its type, so that each intermediate result
// below is released on the early returns and when a step throws.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using CompactHeightfield = std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourSet = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using PolyMeshDetail = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// What BuildTile hands back: the bytes for the file, and the polygon count that CmdNavmesh needs
// for the file's parameters and its closing message.
struct BuiltTile {
  Bytes data;  // empty: no walkable surface in the tile
  int polys = 0;
};

// One tile: the triangles meeting its box (widened by the border) rasterised and turned into
// polygons and their detail meshes, as tile (tx, tz) of the grid.
BuiltTile BuildTile(const Obj& obj, const Settings& s, const float* tileMin, const float* tileMax, int tx, int tz,
                    int borderSize) {
  // false turns off Recast's logging and timers; failures are reported through the return values
  // instead.
  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  // Rounding goes against the agent: height and radius up, climb down, so that the grid never
  // promises a passage the agent cannot use. The defaults give 2.0 / 0.2 = 10 cells of height, 0.9
  // / 0.2 = 4.5, so 4 of climb, and 0.6 / 0.3 = 2 of radius.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  // Areas in cells: isolated regions under 64 cells are dropped, and regions under 400 are merged
  // into a neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Detour refuses tile data with more vertices per polygon than this.
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = 6.0f * s.cellSize;
  cfg.detailSampleMaxError = 1.0f * s.cellHeight;
  cfg.borderSize = borderSize;
  rcVcopy(cfg.bmin, tileMin);
  rcVcopy(cfg.bmax, tileMax);
  // Only x and z grow; the height range already spans the whole mesh. With a border of 5 cells of
  // 0.3 the box gains 1.5 on each side, so that erosion and regions near the tile's edge take the
  // neighbour's ground into account.
  cfg.bmin[0] -= borderSize * cfg.cs;
  cfg.bmin[2] -= borderSize * cfg.cs;
  cfg.bmax[0] += borderSize * cfg.cs;
  cfg.bmax[2] += borderSize * cfg.cs;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Multiplied in 64 bits, as the product of two int sides can overflow. The limit equals 8192 x
  // 8192 cells, border included.
  if (uint64_t(cfg.width) * uint64_t(cfg.height) > kMaxTileCells)
    throw Failure("a tile of " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
                  " cells is too large: give a larger --cell-size or a --tile-size");

  // The triangles meeting the widened box, with their areas (0 for those too steep).
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  for (std::size_t t = 0; t < obj.areas.size(); ++t) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k) {
      const float* v = &obj.verts[3 * obj.tris[3 * t + k]];
      lo[0] = std::min(lo[0], v[0]), hi[0] = std::max(hi[0], v[0]);
      lo[1] = std::min(lo[1], v[2]), hi[1] = std::max(hi[1], v[2]);
    }
    // Compares bounding boxes seen from above, and touching counts as meeting. A triangle across
    // an edge thus goes to several tiles, and one whose box merely overlaps does no harm, since
    // rasterising clips it.
    if (hi[0] < cfg.bmin[0] || lo[0] > cfg.bmax[0] || hi[1] < cfg.bmin[2] || lo[1] > cfg.bmax[2]) continue;
    // The indices still refer to the full vertex array, which is why all of obj.verts is passed on
    // below.
    tris.insert(tris.end(), &obj.tris[3 * t], &obj.tris[3 * t] + 3);
    areas.push_back(obj.areas[t]);
  }
  if (areas.empty()) return {};
  std::vector<unsigned char> walkable(areas.size(), 0);
  const int nv = static_cast<int>(obj.verts.size() / 3), nt = static_cast<int>(areas.size());
  // Recast writes its own area 63 for each triangle that is flat enough, so the result goes to a
  // separate array and serves only as yes or no; writing into areas would lose Water and the
  // doors. The test uses the upward part of the normal, so a face wound to look down is not
  // walkable.
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, obj.verts.data(), nv, tris.data(), nt, walkable.data());
  for (int t = 0; t < nt; ++t) areas[t] = walkable[t] ? areas[t] : RC_NULL_AREA;

  const auto fail = [](const char* step) { return Failure(std::string("the builder failed to ") + step); };
  Heightfield solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    throw fail("make the heightfield");
  // Unwalkable triangles are rasterised too, as they still block the way. Where surfaces within
  // the climb height merge in one column, the higher area number wins, for instance Water (2) over
  // Walk (1).
  if (!rcRasterizeTriangles(&ctx, obj.verts.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb))
    throw fail("rasterise the triangles");
  // The order matters: this filter makes low obstacles such as kerbs walkable again, and the next
  // two then remove ledges and places without headroom, including any it has just added.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  CompactHeightfield chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    throw fail("compact the heightfield");
  // The compact form has all that the later steps need, so the memory goes back before they
  // allocate their own.
  solid.reset();
  // Pulls the surface back from walls and drops by the radius, so that the agent's centre may
  // follow a polygon's edge.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) throw fail("erode the walkable area");
  // rcBuildRegions grows its regions from these distances, so this must come after the erosion and
  // before it.
  if (!rcBuildDistanceField(&ctx, *chf)) throw fail("build the distance field");
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) throw fail("build regions");
  ContourSet contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    throw fail("trace contours");
  if (contours->nconts == 0) return {};
  PolyMesh pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh)) throw fail("build polygons");
  PolyMeshDetail dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    throw fail("build the detail mesh");
  if (pmesh->npolys == 0) return {};
  // Detour's 16-bit vertex indices end here. Its builder would refuse the tile as well, but
  // without saying what helps.
  if (pmesh->nverts >= 0xffff) throw Failure("a tile has too many vertices: give a --tile-size");
  // Recast leaves the flags at zero, and a Detour query filter passes a polygon only if it shares
  // a flag with it, so unset flags would make the mesh impassable.
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = FlagsOfArea(pmesh->areas[i]);

  // Holds pointers into pmesh and dmesh, not copies, so both must live until dtCreateNavMeshData
  // returns. Fields left at zero mean no off-mesh connections.
  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // These three are in world units, unlike the cell counts in cfg.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  params.tileX = tx;
  // Detour's tile y is the row along z.
  params.tileY = tz;
  params.tileLayer = 0;
  // Recast has already taken the border off these bounds, so they describe the tile itself and not
  // the widened box.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) throw fail("make the tile data");
  // The bytes are copied out because Detour allocated data, and dtFree has to release it.
  BuiltTile tile{Bytes(data, data + size), pmesh->npolys};
  dtFree(data);
  return tile;
}

}  // namespace

// Checks the options and the output path before the long work, builds the grid tile by tile, and
// writes only once the finished file has been read back.
int CmdNavmesh(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args,
                             {{"--cell-size", true}, {"--cell-height", true}, {"--agent-height", true},
                              {"--agent-radius", true}, {"--agent-climb", true}, {"--max-slope", true},
                              {"--tile-size", true}},
                             2);
  Settings s;
  s.cellSize = PositiveOption(p, "--cell-size", s.cellSize, false);
  s.cellHeight = PositiveOption(p, "--cell-height", s.cellHeight, false);
  s.agentHeight = PositiveOption(p, "--agent-height", s.agentHeight, false);
  s.agentRadius = PositiveOption(p, "--agent-radius", s.agentRadius, true);
  s.agentClimb = PositiveOption(p, "--agent-climb", s.agentClimb, true);
  s.maxSlope = PositiveOption(p, "--max-slope", s.maxSlope, false);
  if (s.maxSlope >= 90) throw UsageError("--max-slope must be below 90 degrees");
  if (const auto text = p.Option("--tile-size")) {
    long v = 0;
    if (!ParseInt(*text, v) || v < 0 || v > 4096)
      throw UsageError("--tile-size must be a number of cells 0..4096, not \"" + *text + "\"");
    s.tileSize = static_cast<int>(v);
  }
  const std::string& in = p.positionals[0];
  const std::string& outPath = p.positionals[1];
  CheckOutputPath(outPath);
  const Obj obj = ReadObj(in);

  float bmin[3], bmax[3];
  rcCalcBounds(obj.verts.data(), static_cast<int>(obj.verts.size() / 3), bmin, bmax);
  int gridW = 0, gridH = 0;
  rcCalcGridSize(bmin, bmax, s.cellSize, &gridW, &gridH);
  // rcCalcGridSize rounds to the nearest cell, so a mesh 0.1 wide with cells of 0.3 comes out as 0
  // cells; one cell keeps the divisions below and the tile count valid.
  gridW = std::max(gridW, 1);
  gridH = std::max(gridH, 1);
  // One tile takes the longer side, as tiles are square: a grid of 100 x 40 gets a tile of 100 and
  // a count of 1 both ways.
  const int tileCells = s.tileSize > 0 ? s.tileSize : std::max(gridW, gridH);
  // Rounds up: 130 cells in tiles of 64 give (130 + 63) / 64 = 3 tiles, the last one reaching past
  // the mesh.
  const int tilesX = (gridW + tileCells - 1) / tileCells, tilesZ = (gridH + tileCells - 1) / tileCells;
  if (uint64_t(tilesX) * uint64_t(tilesZ) > native::kNavMeshMaxTiles)
    throw Failure("the mesh would have " + std::to_string(uint64_t(tilesX) * tilesZ) + " tiles, more than " +
                  std::to_string(native::kNavMeshMaxTiles) + ": give a larger --tile-size");
  const float tileWorld = tileCells * s.cellSize;
  // The radius in cells plus 3 to spare, 2 + 3 = 5 by default. A single tile has no neighbour to
  // match and needs no border.
  const int borderSize = s.tileSize > 0 ? static_cast<int>(std::ceil(s.agentRadius / s.cellSize)) + 3 : 0;

  native::NavMeshParams params;
  // Detour finds a position's tile from this origin and the tile size, so both must agree with the
  // tileMin computed below.
  rcVcopy(params.orig, bmin);
  params.tileWidth = tileWorld;
  params.tileHeight = tileWorld;
  std::vector<Bytes> tiles;
  int polys = 0;
  for (int tz = 0; tz < tilesZ; ++tz) {
    for (int tx = 0; tx < tilesX; ++tx) {
      const float tileMin[3] = {bmin[0] + tx * tileWorld, bmin[1], bmin[2] + tz * tileWorld};
      const float tileMax[3] = {bmin[0] + (tx + 1) * tileWorld, bmax[1], bmin[2] + (tz + 1) * tileWorld};
      BuiltTile tile = BuildTile(obj, s, tileMin, tileMax, tx, tz, borderSize);
      // Gaps in the grid are fine, because each tile's data carries its own tx and tz.
      if (tile.data.empty()) continue;
      // The file needs the largest count of a single tile, the message the sum of them.
      params.maxPolys = std::max<uint32_t>(params.maxPolys, static_cast<uint32_t>(tile.polys));
      polys += tile.polys;
      tiles.push_back(std::move(tile.data));
    }
  }
  if (tiles.empty()) throw Failure(in + ": no walkable surface for an agent of these settings");
  const Bytes file = native::WriteNavMeshFile(params, tiles);
  // What the client will read: the file must pass the reader's checks.
  std::string error;
  if (!native::ReadNavMeshFile(file, &error)) throw Failure("the mesh makes no sound navmesh file: " + error);
  WriteOutputFile(outPath, file);
  out << "wrote " << outPath << " (" << tiles.size() << (tiles.size() == 1 ? " tile, " : " tiles, ") << polys
      << " polygons, " << file.size() << " bytes)\n";
  return kExitOk;
}

}  // namespace qelpack
