/*
 * Writes and reads navmesh files: a fixed header, then tiles, each a 32-bit size followed by that
 * many bytes of Detour tile data. ReadNavMeshFile checks the header and walks the tile sizes to
 * the exact end of the file before it creates a mesh. Each tile is then copied and passed through
 * CheckNavMeshTile before Detour gets it, because Detour lays its pointers over the bytes by the
 * tile's own counts. Last, the bounds of all tiles are held against the grid. A failure gives null
 * and a reason in error.
 */
#include "native/NavMeshFile.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace native {
namespace {

static_assert(std::endian::native == std::endian::little, "tile data is stored in the library's little-endian layout");
// The layout docs/formats.md describes: 32-bit polygon references, the 100-byte tile header.
static_assert(sizeof(dtPolyRef) == 4 && sizeof(dtMeshHeader) == 100, "the navigation library's tile layout changed");

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<std::uint8_t>& out, float v) { PutU32(out, std::bit_cast<std::uint32_t>(v)); }
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
float GetF32(const std::uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

// Returns false so that a check can report and leave in one statement; a null error drops the
// reason.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Finite and within ±kNavMeshMaxCoordinate.
bool AllFinite(const float* v, std::size_t n) {
  // The comparison is negated so that NaN fails as well: it compares false with everything, and a
  // plain "greater than" test would let it through.
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::fabs(v[i]) <= kNavMeshMaxCoordinate)) return false;
  return true;
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The bits needed to number v values: 1 gives 0, 5 gives 3. For the 22 bits the header check
// allows, 1000 tiles take 10 and leave 12, so up to 4096 polygons a tile. The shift is 64 bits
// wide so that a v above 2^31 ends the loop at 32.
int Log2Ceil(std::uint32_t v) {
  int bits = 0;
  while ((std::uint64_t{1} << bits) < v) ++bits;
  return bits;
}

// The tile sections in the library's order, with the byte offset of each.
struct Sections {
  std::uint64_t verts, polys, links, detailMeshes, detailVerts, detailTris, bvTree, offMeshCons, end;
};

// The counts must already be known not to be negative, since the conversion to 64 bits would make
// a negative one huge. The wide products keep large counts from wrapping, so end can be compared
// with the real size. With 3 vertices, the polygons start at 100 + 36 = 136.
Sections Layout(const dtMeshHeader& h) {
  Sections s{};
  s.verts = Align4(sizeof(dtMeshHeader));
  s.polys = s.verts + Align4(sizeof(float) * 3 * std::uint64_t(h.vertCount));
  s.links = s.polys + Align4(sizeof(dtPoly) * std::uint64_t(h.polyCount));
  s.detailMeshes = s.links + Align4(sizeof(dtLink) * std::uint64_t(h.maxLinkCount));
  s.detailVerts = s.detailMeshes + Align4(sizeof(dtPolyDetail) * std::uint64_t(h.detailMeshCount));
  s.detailTris = s.detailVerts + Align4(sizeof(float) * 3 * std::uint64_t(h.detailVertCount));
  s.bvTree = s.detailTris + Align4(4 * std::uint64_t(h.detailTriCount));
  s.offMeshCons = s.bvTree + Align4(sizeof(dtBVNode) * std::uint64_t(h.bvNodeCount));
  s.end = s.offMeshCons + Align4(sizeof(dtOffMeshConnection) * std::uint64_t(h.offMeshConCount));
  return s;
}

std::string Str(std::uint64_t v) { return std::to_string(v); }

}  // namespace

// Detour allocates the mesh with its own allocator, so plain delete would not match.
void NavMeshDeleter::operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }

std::vector<std::uint8_t> WriteNavMeshFile(const NavMeshParams& params, const std::vector<std::vector<std::uint8_t>>& tiles) {
  // Order and widths must match what ReadNavMeshHeader reads: magic at 0, version at 4, tile count
  // at 8, origin at 12, tile width at 24, height at 28, maxPolys at 32. Nothing is checked on this
  // side.
  std::vector<std::uint8_t> out(kNavMeshMagic, kNavMeshMagic + 4);
  PutU32(out, kNavMeshVersion);
  PutU32(out, static_cast<std::uint32_t>(tiles.size()));
  for (float v : params.orig) PutF32(out, v);
  PutF32(out, params.tileWidth);
  PutF32(out, params.tileHeight);
  PutU32(out, params.maxPolys);
  for (const auto& tile : tiles) {
    PutU32(out, static_cast<std::uint32_t>(tile.size()));
    out.insert(out.end(), tile.begin(), tile.end());
  }
  return out;
}

bool ReadNavMeshHeader(std::span<const std::uint8_t> file, NavMeshParams& params, std::uint32_t& tileCount,
                       std::string* error) {
  if (file.size() < kNavMeshHeaderSize)
    return Fail(error, "not a navmesh file: " + Str(file.size()) + " bytes, shorter than its " +
                           Str(kNavMeshHeaderSize) + "-byte header");
  const std::uint8_t* p = file.data();
  if (std::memcmp(p, kNavMeshMagic, 4) != 0) return Fail(error, "not a navmesh file (no QNAV magic)");
  const std::uint32_t version = GetU32(p + 4);
  if (version != kNavMeshVersion)
    return Fail(error, "navmesh file version " + Str(version) + ", this reader knows " + Str(kNavMeshVersion));
  // The outputs are set before their ranges are checked, so after a false return they may hold
  // refused values.
  tileCount = GetU32(p + 8);
  for (int i = 0; i < 3; ++i) params.orig[i] = GetF32(p + 12 + 4 * i);
  params.tileWidth = GetF32(p + 24);
  params.tileHeight = GetF32(p + 28);
  params.maxPolys = GetU32(p + 32);
  if (tileCount < 1 || tileCount > kNavMeshMaxTiles)
    return Fail(error, "tile count " + Str(tileCount) + " is not in 1.." + Str(kNavMeshMaxTiles));
  if (!AllFinite(params.orig, 3)) return Fail(error, "the grid origin is not finite or out of range");
  const float size[2] = {params.tileWidth, params.tileHeight};
  if (!AllFinite(size, 2) || !(params.tileWidth > 0 && params.tileHeight > 0))
    return Fail(error, "the tile width and height must be finite and above 0");
  // Polygon references hold a tile index, a polygon index and at least 10 bits of salt in 32 bits.
  if (params.maxPolys < 1 || Log2Ceil(tileCount) + Log2Ceil(params.maxPolys) > 22)
    return Fail(error, "a mesh of " + Str(tileCount) + " tiles of up to " + Str(params.maxPolys) +
                           " polygons does not fit the library's polygon references");
  return true;
}

// Returns an empty string for a tile that passes, otherwise the reason. The order matters: counts
// are checked before Layout turns them into offsets, and the total is compared with size before a
// section is read. data must be aligned for the structures it is cast to, which the copy made by
// ReadNavMeshFile is.
std::string CheckNavMeshTile(const std::uint8_t* data, std::size_t size, std::uint32_t maxPolys) {
  if (size < sizeof(dtMeshHeader)) return Str(size) + " bytes, shorter than a tile header";
  const auto& h = *reinterpret_cast<const dtMeshHeader*>(data);
  if (h.magic != DT_NAVMESH_MAGIC) return "not tile data (wrong magic)";
  if (h.version != DT_NAVMESH_VERSION) return "tile data version " + std::to_string(h.version);
  if (h.polyCount < 1 || std::uint32_t(h.polyCount) > maxPolys)
    return "polygon count " + std::to_string(h.polyCount) + " is not in 1.." + Str(maxPolys);
  // Polygons name their vertices by 16-bit index.
  if (h.vertCount < 1 || h.vertCount > 0xffff) return "vertex count " + std::to_string(h.vertCount) + " out of range";
  if (h.maxLinkCount < 1) return "link count " + std::to_string(h.maxLinkCount) + " out of range";
  // Ground polygons come first, then one polygon for each off-mesh connection. With 10 polygons
  // and offMeshBase 8 there must be 2 connections, and 8 detail meshes by the next check.
  if (h.offMeshBase < 0 || h.offMeshConCount < 0 || h.offMeshBase > h.polyCount ||
      h.offMeshConCount != h.polyCount - h.offMeshBase)
    return "off-mesh connections do not match the polygons";
  if (h.detailMeshCount != h.offMeshBase) return "detail mesh count does not match the ground polygons";
  if (h.detailVertCount < 0 || h.detailTriCount < 0 || h.bvNodeCount < 0) return "a negative count";
  if (h.x < -(1 << 20) || h.x > (1 << 20) || h.y < -(1 << 20) || h.y > (1 << 20) || h.layer < 0 || h.layer > 0xffff)
    return "tile position out of range";
  const Sections s = Layout(h);
  // Equality puts every section inside the data, which the pointers formed below depend on.
  if (s.end != size) return "its sections take " + Str(s.end) + " bytes, its size is " + Str(size);

  const float headerFloats[] = {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bvQuantFactor};
  if (!AllFinite(headerFloats, 4) || !AllFinite(h.bmin, 3) || !AllFinite(h.bmax, 3)) return "a header value is not finite or out of range";
  for (int i = 0; i < 3; ++i)
    if (h.bmin[i] > h.bmax[i]) return "its bounds are inverted";
  if (h.bvNodeCount > 0) {
    // The bounding-volume queries quantise points inside the bounds to 16 bits.
    if (!(h.bvQuantFactor > 0)) return "bounding-volume quantisation factor out of range";
    // An extent of 100 at a factor of 600 gives 60000 and fits 16 bits; at 700 it gives 70000 and
    // is refused.
    for (int i = 0; i < 3; ++i)
      if (double(h.bmax[i] - h.bmin[i]) * h.bvQuantFactor > 65535.0) return "bounding-volume quantisation overflows";
  }

  const auto* verts = reinterpret_cast<const float*>(data + s.verts);
  const auto* polys = reinterpret_cast<const dtPoly*>(data + s.polys);
  const auto* details = reinterpret_cast<const dtPolyDetail*>(data + s.detailMeshes);
  const auto* detailVerts = reinterpret_cast<const float*>(data + s.detailVerts);
  const auto* detailTris = data + s.detailTris;
  const auto* nodes = reinterpret_cast<const dtBVNode*>(data + s.bvTree);
  const auto* cons = reinterpret_cast<const dtOffMeshConnection*>(data + s.offMeshCons);
  if (!AllFinite(verts, 3 * std::size_t(h.vertCount))) return "a vertex is not finite or out of range";
  if (!AllFinite(detailVerts, 3 * std::size_t(h.detailVertCount))) return "a detail vertex is not finite or out of range";

  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& poly = polys[i];
    const bool ground = i < h.offMeshBase;
    if (poly.getType() != (ground ? DT_POLYTYPE_GROUND : DT_POLYTYPE_OFFMESH_CONNECTION))
      return "polygon " + std::to_string(i) + " has the wrong type";
    // An off-mesh connection is a segment, so its polygon has just the two end points.
    if (ground ? (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) : poly.vertCount != 2)
      return "polygon " + std::to_string(i) + " has " + std::to_string(poly.vertCount) + " vertices";
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return "polygon " + std::to_string(i) + " names a missing vertex";
      const unsigned short nei = poly.neis[j];
      // 0 means no neighbour, and DT_EXT_LINK marks an edge on the tile's border. Other values are
      // a polygon index plus 1: with offMeshBase 8, the value 8 names polygon 7 and passes, while
      // 9 is refused.
      if (nei != 0 && !(nei & DT_EXT_LINK) && nei - 1 >= h.offMeshBase)
        return "polygon " + std::to_string(i) + " names a missing neighbour";
    }
  }
  for (int i = 0; i < h.detailMeshCount; ++i) {
    const dtPolyDetail& d = details[i];
    // The sums are made in 64 bits, as a base near the 32-bit limit could otherwise wrap to a
    // small value and pass.
    if (std::uint64_t(d.vertBase) + d.vertCount > std::uint64_t(h.detailVertCount) ||
        std::uint64_t(d.triBase) + d.triCount > std::uint64_t(h.detailTriCount))
      return "detail mesh " + std::to_string(i) + " reaches past its section";
    // Detail triangles number the polygon's own corners first and its extra detail vertices after
    // them. With 4 corners and 2 extra vertices, 0 to 5 are valid.
    const int corners = polys[i].vertCount + d.vertCount;
    // The library's nearest-point search takes the nearest boundary edge, and assumes there is one.
    bool boundary = false;
    for (int t = 0; t < d.triCount; ++t) {
      // Each triangle takes 4 bytes: three vertex indices and a byte of edge flags.
      const std::uint8_t* tri = detailTris + 4 * (std::size_t(d.triBase) + t);
      if (tri[0] >= corners || tri[1] >= corners || tri[2] >= corners)
        return "detail mesh " + std::to_string(i) + " names a missing vertex";
      for (int e = 0; e < 3; ++e) boundary = boundary || (dtGetDetailTriEdgeFlags(tri[3], e) & DT_DETAIL_EDGE_BOUNDARY);
    }
    if (!boundary) return "detail mesh " + std::to_string(i) + " has no boundary edge";
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    // A leaf names a ground polygon; an inner node the count of nodes to skip, ahead.
    const int index = nodes[i].i;
    // INT_MIN is tested on its own because negating it would overflow.
    if (index >= 0 ? index >= h.offMeshBase : (index == INT_MIN || -index > h.bvNodeCount))
      return "bounding-volume node " + std::to_string(i) + " out of range";
  }
  for (int i = 0; i < h.offMeshConCount; ++i) {
    const dtOffMeshConnection& c = cons[i];
    // Connections and their polygons run in step: with offMeshBase 8, connection 1 must name
    // polygon 9.
    if (c.poly != h.offMeshBase + i) return "off-mesh connection " + std::to_string(i) + " names the wrong polygon";
    // pos holds both end points, three floats each.
    if (!AllFinite(c.pos, 6) || !AllFinite(&c.rad, 1) || c.rad < 0)
      return "off-mesh connection " + std::to_string(i) + " has a value out of range";
  }
  return {};
}

NavMeshPtr ReadNavMeshFile(std::span<const std::uint8_t> file, std::string* error) {
  NavMeshParams params;
  std::uint32_t tileCount = 0;
  if (!ReadNavMeshHeader(file, params, tileCount, error)) return nullptr;
  struct Block {
    std::size_t offset, size;
  };
  // The first pass only records where each tile lies, so a file that is cut short is refused
  // before any tile is copied.
  std::vector<Block> blocks;
  std::size_t offset = kNavMeshHeaderSize;
  for (std::uint32_t i = 0; i < tileCount; ++i) {
    const std::string name = "tile " + Str(i) + ": ";
    // offset never exceeds the file's size, starting from the header check, so these subtractions
    // cannot wrap.
    if (file.size() - offset < 4) {
      Fail(error, name + "the file ends before its size");
      return nullptr;
    }
    const std::uint32_t size = GetU32(file.data() + offset);
    offset += 4;
    if (size > file.size() - offset) {
      Fail(error, name + Str(size) + " bytes announced, " + Str(file.size() - offset) + " left in the file");
      return nullptr;
    }
    // addTile takes the size as an int.
    if (size > INT_MAX) {
      Fail(error, name + "too large");
      return nullptr;
    }
    blocks.push_back({offset, size});
    offset += size;
  }
  if (offset != file.size()) {
    Fail(error, Str(file.size() - offset) + " bytes after the last tile");
    return nullptr;
  }

  // From here on the smart pointer owns the mesh, so each early return also frees the tiles
  // already added.
  NavMeshPtr mesh(dtAllocNavMesh());
  dtNavMeshParams dp{};
  std::memcpy(dp.orig, params.orig, sizeof dp.orig);
  dp.tileWidth = params.tileWidth;
  dp.tileHeight = params.tileHeight;
  // Both casts fit: the header check limits the two counts to 22 bits between them.
  dp.maxTiles = static_cast<int>(tileCount);
  dp.maxPolys = static_cast<int>(params.maxPolys);
  if (!mesh || dtStatusFailed(mesh->init(&dp))) {
    Fail(error, "the navigation library could not make a mesh of these parameters");
    return nullptr;
  }
  // The bounds start inverted, so the first tile replaces both ends; the header check ensures
  // there is at least one.
  float bmin[3] = {INFINITY, INFINITY, INFINITY}, bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string name = "tile " + Str(i) + ": ";
    // The copy comes from dtAlloc because DT_TILE_FREE_DATA makes the mesh release it with dtFree.
    // An empty tile still gets one byte, so null can only mean out of memory; CheckNavMeshTile
    // then refuses it as too short.
    auto* copy = static_cast<unsigned char*>(dtAlloc(blocks[i].size ? blocks[i].size : 1, DT_ALLOC_PERM));
    if (!copy) {
      Fail(error, name + "out of memory");
      return nullptr;
    }
    if (blocks[i].size) std::memcpy(copy, file.data() + blocks[i].offset, blocks[i].size);
    if (std::string why = CheckNavMeshTile(copy, blocks[i].size, params.maxPolys); !why.empty()) {
      dtFree(copy);
      Fail(error, name + why);
      return nullptr;
    }
    // Success passes ownership of copy to the mesh. On failure it stays here, hence the dtFree
    // below.
    const dtStatus status = mesh->addTile(copy, static_cast<int>(blocks[i].size), DT_TILE_FREE_DATA, 0, nullptr);
    if (dtStatusFailed(status)) {
      dtFree(copy);
      Fail(error, name + (dtStatusDetail(status, DT_ALREADY_OCCUPIED) ? "a second tile at the same place"
                                                                       : "refused by the navigation library"));
      return nullptr;
    }
    const auto& h = *reinterpret_cast<const dtMeshHeader*>(copy);
    for (int k = 0; k < 3; ++k) {
      bmin[k] = std::fmin(bmin[k], h.bmin[k]);
      bmax[k] = std::fmax(bmax[k], h.bmax[k]);
    }
  }
  // The grid cells under the bounds: each query visits those its box covers, and names them by
  // 32-bit cell coordinates.
  const double x0 = std::floor((double(bmin[0]) - params.orig[0]) / params.tileWidth);
  // With origin 0 and tile width 32, a bound of 70 falls in column 2.
  const double x1 = std::floor((double(bmax[0]) - params.orig[0]) / params.tileWidth);
  const double z0 = std::floor((double(bmin[2]) - params.orig[2]) / params.tileHeight);
  const double z1 = std::floor((double(bmax[2]) - params.orig[2]) / params.tileHeight);
  constexpr double kFar = double(1 << 30);
  // Cells up to 2^30 either way fit a 32-bit int. The negated form also refuses NaN.
  if (!(std::fabs(x0) <= kFar && std::fabs(x1) <= kFar && std::fabs(z0) <= kFar && std::fabs(z1) <= kFar)) {
    Fail(error, "the tiles lie too far from the grid origin");
    return nullptr;
  }
  // Both end cells count: columns 0 to 2 and rows 0 to 1 make 3 * 2 = 6 cells. The product is a
  // double, so it cannot overflow as an integer would.
  if (!((x1 - x0 + 1) * (z1 - z0 + 1) <= double(kNavMeshMaxGridCells))) {
    Fail(error, "the tiles spread over more than " + Str(kNavMeshMaxGridCells) + " cells of the tile grid");
    return nullptr;
  }
  return mesh;
}

}  // namespace native
