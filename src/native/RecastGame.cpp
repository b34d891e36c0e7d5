#include "native/RecastGame.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "native/NavMeshFile.h"

namespace {

constexpr int kMaxNodes = 2048;
constexpr int kMaxCorridor = 1024;  // polygons of one corridor or raycast
constexpr int kMaxVertices = RECASTGAME_MAX_PATH_VERTICES;
constexpr float kDefaultHalfExtents[3] = RECASTGAME_DEFAULT_HALF_EXTENTS;

struct QueryDeleter {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

struct Mesh {
  native::NavMeshPtr nav;
  dtNavMeshQuery* query = nullptr;  // the shared query, pointed at this mesh by Find
  dtQueryFilter filter;             // the query's flags and the area costs
  dtQueryFilter anyFilter;          // every polygon with a flag (RaycastMesh)
  float bmin[3], bmax[3];           // of all tiles
  int polygons = 0;                 // in all tiles
};

// What every query uses and no two run at once: one query object (its 2048-node search pool is
// about 90 KB, which the scripts' collector would not see if each mesh had its own) pointed at
// the mesh of the call, and the corridor buffers.
struct Scratch {
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
  const dtNavMesh* nav = nullptr;  // the mesh the query is pointed at
  dtPolyRef corridor[kMaxCorridor];
  dtPolyRef straightRefs[kMaxVertices];
  unsigned char straightFlags[kMaxVertices];
};
Scratch& Shared() {
  static Scratch* scratch = new Scratch;
  return *scratch;
}

// Live meshes by handle. Kept for the whole process (never destroyed, so a handle freed during
// static destruction still finds it).
struct Registry {
  std::unordered_map<intptr_t, std::unique_ptr<Mesh>> meshes;
  intptr_t last = 0;
  std::string lastError;
};
Registry& Meshes() {
  static Registry* registry = new Registry;
  return *registry;
}

// The live mesh of a handle, with the shared query pointed at it.
Mesh* Find(intptr_t handle) {
  auto& meshes = Meshes().meshes;
  auto it = meshes.find(handle);
  if (it == meshes.end()) return nullptr;
  Mesh* m = it->second.get();
  Scratch& shared = Shared();
  if (shared.nav != m->nav.get()) {
    // The pools exist at their size already: this only clears them.
    if (dtStatusFailed(shared.query->init(m->nav.get(), kMaxNodes))) return nullptr;
    shared.nav = m->nav.get();
  }
  m->query = shared.query.get();
  return m;
}

// An input point: given, finite and within the coordinates a file may hold.
bool Finite3(const float* p) {
  constexpr float kMax = native::kNavMeshMaxCoordinate;
  return p && std::fabs(p[0]) <= kMax && std::fabs(p[1]) <= kMax && std::fabs(p[2]) <= kMax;
}
// An output: nothing is written that is not finite.
bool AllFinite(const float* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}
void Copy3(float* out, const float* in) { std::memcpy(out, in, 3 * sizeof(float)); }

// Polygons whose bounds meet the box center ± ext, the box first cut to the mesh's bounds: the
// cells a query walks stay those of the mesh however far or large the box is.
void QueryBox(const Mesh& m, const float* center, const float* ext, const dtQueryFilter& filter, dtPolyQuery& query) {
  float c[3], e[3];
  for (int i = 0; i < 3; ++i) {
    const float lo = std::max(center[i] - ext[i], m.bmin[i]);
    const float hi = std::min(center[i] + ext[i], m.bmax[i]);
    if (!(lo <= hi)) return;
    c[i] = lo + (hi - lo) * 0.5f;
    e[i] = (hi - lo) * 0.5f;
  }
  m.query->queryPolygons(c, e, &filter, &query);
}

// The polygon nearest to a point: one it lies over within the agent's climb first, else the
// nearest by distance.
class NearestPolygon final : public dtPolyQuery {
 public:
  NearestPolygon(const dtNavMeshQuery& q, const float* center) : query_(q), center_(center) {}
  void process(const dtMeshTile* tile, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float closest[3];
      bool over = false;
      if (dtStatusFailed(query_.closestPointOnPoly(refs[i], center_, closest, &over))) continue;
      float d;
      if (over) {
        d = std::fabs(center_[1] - closest[1]) - tile->header->walkableClimb;
        d = d > 0 ? d * d : 0;
      } else {
        const float dx = center_[0] - closest[0], dy = center_[1] - closest[1], dz = center_[2] - closest[2];
        d = dx * dx + dy * dy + dz * dz;
      }
      if (d < best_) {
        best_ = d;
        ref = refs[i];
        Copy3(point, closest);
      }
    }
  }
  dtPolyRef ref = 0;
  float point[3] = {0, 0, 0};

 private:
  const dtNavMeshQuery& query_;
  const float* center_;
  float best_ = FLT_MAX;
};

bool Nearest(const Mesh& m, const float* center, const float* ext, dtPolyRef& ref, float* point) {
  NearestPolygon nearest(*m.query, center);
  QueryBox(m, center, ext, m.filter, nearest);
  if (!nearest.ref || !AllFinite(nearest.point, 3)) return false;
  ref = nearest.ref;
  Copy3(point, nearest.point);
  return true;
}

std::uint32_t AreaOf(const Mesh& m, dtPolyRef ref) {
  unsigned char area = 0;
  m.nav->getPolyArea(ref, &area);
  return area;
}

// The midpoint of the edge between two neighbouring polygons (the part of it they share when
// they lie in different tiles); the connection's end for an off-mesh connection.
bool PortalMidpoint(const dtNavMesh& nav, dtPolyRef from, dtPolyRef to, float* mid) {
  const dtMeshTile *fromTile = nullptr, *toTile = nullptr;
  const dtPoly *fromPoly = nullptr, *toPoly = nullptr;
  if (dtStatusFailed(nav.getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
      dtStatusFailed(nav.getTileAndPolyByRef(to, &toTile, &toPoly)))
    return false;
  auto linkTo = [](const dtMeshTile* tile, const dtPoly* poly, dtPolyRef target) -> const dtLink* {
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
      if (tile->links[k].ref == target) return &tile->links[k];
    return nullptr;
  };
  const dtLink* link = linkTo(fromTile, fromPoly, to);
  if (!link) return false;
  if (fromPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    Copy3(mid, &fromTile->verts[fromPoly->verts[link->edge] * 3]);
    return true;
  }
  if (toPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    const dtLink* back = linkTo(toTile, toPoly, from);
    if (!back) return false;
    Copy3(mid, &toTile->verts[toPoly->verts[back->edge] * 3]);
    return true;
  }
  const float* va = &fromTile->verts[fromPoly->verts[link->edge] * 3];
  const float* vb = &fromTile->verts[fromPoly->verts[(link->edge + 1) % fromPoly->vertCount] * 3];
  float t0 = 0, t1 = 1;
  if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
    t0 = link->bmin / 255.0f;
    t1 = link->bmax / 255.0f;
  }
  const float t = (t0 + t1) * 0.5f;
  for (int i = 0; i < 3; ++i) mid[i] = va[i] + (vb[i] - va[i]) * t;
  return true;
}

// The y of the mesh at x, z of `p` on polygon `ref` (unchanged when it cannot be found).
void OnSurface(const Mesh& m, dtPolyRef ref, float* p) {
  float h = 0;
  if (dtStatusSucceed(m.query->getPolyHeight(ref, p, &h))) {
    p[1] = h;
    return;
  }
  float closest[3];
  if (dtStatusSucceed(m.query->closestPointOnPoly(ref, p, closest, nullptr))) p[1] = closest[1];
}

// The library's raycast walk, polygon to neighbour along the segment in the xz-plane, for at most
// as many polygons as the mesh holds: a straight line meets each polygon once, so a walk that goes
// on is a mesh whose links loop, and ends (false). t = FLT_MAX when the end lies on the mesh, else
// the fraction of the way where a wall stops it; `last` is the last polygon entered.
bool WalkRay(const Mesh& m, dtPolyRef ref, const float* from, const float* to, float& t, dtPolyRef& last) {
  t = 0;
  float verts[DT_VERTS_PER_POLYGON * 3];
  for (int step = 0; step <= m.polygons; ++step) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.nav->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
    last = ref;
    const int nv = poly->vertCount;
    for (int i = 0; i < nv; ++i) Copy3(&verts[3 * i], &tile->verts[poly->verts[i] * 3]);
    float tmin = 0, tmax = 0;
    int segMin = -1, segMax = -1;
    if (!dtIntersectSegmentPoly2D(from, to, verts, nv, tmin, tmax, segMin, segMax)) return true;
    t = std::max(t, tmax);
    if (segMax == -1) {
      t = FLT_MAX;
      return true;
    }
    dtPolyRef next = 0;
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK && !next; k = tile->links[k].next) {
      const dtLink& link = tile->links[k];
      if (link.edge != segMax) continue;
      const dtMeshTile* nextTile = nullptr;
      const dtPoly* nextPoly = nullptr;
      m.nav->getTileAndPolyByRefUnsafe(link.ref, &nextTile, &nextPoly);
      // The filter's test: a flag in common with the query's, none excluded.
      const unsigned short flags = nextPoly->flags;
      if (nextPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION || !(flags & m.filter.getIncludeFlags()) ||
          (flags & m.filter.getExcludeFlags()))
        continue;
      if (link.side == 0xff || (link.bmin == 0 && link.bmax == 255)) {
        next = link.ref;
        continue;
      }
      // A link over part of a tile's edge: the crossing must lie on that part.
      const int axis = (link.side == 0 || link.side == 4) ? 2 : (link.side == 2 || link.side == 6) ? 0 : -1;
      if (axis < 0) continue;
      const float* left = &tile->verts[poly->verts[link.edge] * 3];
      const float* right = &tile->verts[poly->verts[(link.edge + 1) % nv] * 3];
      float lo = left[axis] + (right[axis] - left[axis]) * (link.bmin / 255.0f);
      float hi = left[axis] + (right[axis] - left[axis]) * (link.bmax / 255.0f);
      if (lo > hi) std::swap(lo, hi);
      const float cross = from[axis] + (to[axis] - from[axis]) * tmax;
      if (cross >= lo && cross <= hi) next = link.ref;
    }
    if (!next) return true;
    ref = next;
  }
  return false;
}

int32_t FindPathOf(intptr_t handle, const float* start, const float* end, uint16_t flags, int32_t* nverts,
                   float* points, uint32_t* areas, bool straight) {
  if (nverts) *nverts = 0;
  Mesh* m = Find(handle);
  if (!m || !nverts || !points || !areas || !Finite3(start) || !Finite3(end)) return 0;
  m->filter.setIncludeFlags(flags);
  dtPolyRef startRef = 0, endRef = 0;
  float startPos[3], endPos[3];
  if (!Nearest(*m, start, kDefaultHalfExtents, startRef, startPos) ||
      !Nearest(*m, end, kDefaultHalfExtents, endRef, endPos))
    return 0;
  Scratch& shared = Shared();
  dtPolyRef* corridor = shared.corridor;
  int n = 0;
  const dtStatus found = m->query->findPath(startRef, endRef, startPos, endPos, &m->filter, corridor, &n, kMaxCorridor);
  if (dtStatusFailed(found) || n <= 0) return 0;
  const dtPolyRef last = corridor[n - 1];
  bool complete = last == endRef && !dtStatusDetail(found, DT_PARTIAL_RESULT) && !dtStatusDetail(found, DT_BUFFER_TOO_SMALL);
  float target[3];
  Copy3(target, endPos);
  if (!complete && dtStatusFailed(m->query->closestPointOnPoly(last, end, target, nullptr))) return 0;

  int count = 0;
  if (straight) {
    const dtStatus pulled = m->query->findStraightPath(startPos, target, corridor, n, points, shared.straightFlags,
                                                       shared.straightRefs, &count, kMaxVertices, 0);
    if (dtStatusFailed(pulled)) return 0;
    if (dtStatusDetail(pulled, DT_BUFFER_TOO_SMALL)) complete = false;
    count = std::clamp(count, 0, kMaxVertices);
    for (int i = 0; i < count; ++i) areas[i] = AreaOf(*m, shared.straightRefs[i] ? shared.straightRefs[i] : last);
  } else {
    Copy3(points, startPos);
    areas[0] = AreaOf(*m, corridor[0]);
    count = 1;
    for (int i = 1; i < n && count < kMaxVertices; ++i, ++count) {
      if (!PortalMidpoint(*m->nav, corridor[i - 1], corridor[i], &points[3 * count])) {
        complete = false;
        break;
      }
      areas[count] = AreaOf(*m, corridor[i]);
    }
    if (count < kMaxVertices && count == n) {
      Copy3(&points[3 * count], target);
      areas[count] = AreaOf(*m, last);
      ++count;
    } else {
      complete = false;
    }
  }
  if (!AllFinite(points, 3 * count)) return 0;
  *nverts = count;
  return complete ? 1 : 0;
}

// Where the segment a + s·(b − a), s in 0..1, meets the triangle (either face); false if it misses.
bool SegmentHitsTriangle(const float* a, const float* b, const float* v0, const float* v1, const float* v2, double& s) {
  double d[3], e1[3], e2[3], w[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = double(b[i]) - a[i];
    e1[i] = double(v1[i]) - v0[i];
    e2[i] = double(v2[i]) - v0[i];
    w[i] = double(a[i]) - v0[i];
  }
  auto cross = [](const double* x, const double* y, double* out) {
    out[0] = x[1] * y[2] - x[2] * y[1];
    out[1] = x[2] * y[0] - x[0] * y[2];
    out[2] = x[0] * y[1] - x[1] * y[0];
  };
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  double p[3], q[3];
  cross(d, e2, p);
  const double det = dot(e1, p);
  if (std::fabs(det) < 1e-12) return false;
  const double u = dot(w, p) / det;
  if (u < 0 || u > 1) return false;
  cross(w, e1, q);
  const double v = dot(d, q) / det;
  if (v < 0 || u + v > 1) return false;
  s = dot(e2, q) / det;
  return s >= 0 && s <= 1;
}

class SegmentHits final : public dtPolyQuery {
 public:
  SegmentHits(const float* a, const float* b) : a_(a), b_(b) {}
  void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef*, int count) override {
    for (int i = 0; i < count; ++i) {
      const dtPoly* poly = polys[i];
      if (poly->getType() != DT_POLYTYPE_GROUND) continue;
      const dtPolyDetail& detail = tile->detailMeshes[poly - tile->polys];
      for (int t = 0; t < detail.triCount; ++t) {
        const unsigned char* tri = &tile->detailTris[(detail.triBase + t) * 4];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
          v[k] = tri[k] < poly->vertCount ? &tile->verts[poly->verts[tri[k]] * 3]
                                          : &tile->detailVerts[(detail.vertBase + tri[k] - poly->vertCount) * 3];
        double s = 0;
        if (SegmentHitsTriangle(a_, b_, v[0], v[1], v[2], s) && s < best) best = s;
      }
    }
  }
  double best = 2;  // no hit while > 1

 private:
  const float* a_;
  const float* b_;
};

}  // namespace

extern "C" {

intptr_t CreateNavMeshGame(const uint8_t* navData, int32_t dataSize) {
  Registry& r = Meshes();
  r.lastError.clear();
  if (!navData || dataSize <= 0) {
    r.lastError = "no navmesh bytes";
    return 0;
  }
  auto mesh = std::make_unique<Mesh>();
  mesh->nav = native::ReadNavMeshFile({navData, static_cast<std::size_t>(dataSize)}, &r.lastError);
  if (!mesh->nav) return 0;
  Scratch& shared = Shared();
  if (!shared.query) shared.query.reset(dtAllocNavMeshQuery());
  if (!shared.query || dtStatusFailed(shared.query->init(mesh->nav.get(), kMaxNodes))) {
    shared.nav = nullptr;
    r.lastError = "out of memory for the query";
    return 0;
  }
  shared.nav = mesh->nav.get();
  mesh->anyFilter.setIncludeFlags(0xffff);
  for (int k = 0; k < 3; ++k) {
    mesh->bmin[k] = FLT_MAX;
    mesh->bmax[k] = -FLT_MAX;
  }
  const dtNavMesh& nav = *mesh->nav;
  for (int i = 0; i < nav.getMaxTiles(); ++i) {
    const dtMeshTile* tile = nav.getTile(i);
    if (!tile || !tile->header) continue;
    mesh->polygons += tile->header->polyCount;
    for (int k = 0; k < 3; ++k) {
      mesh->bmin[k] = std::min(mesh->bmin[k], tile->header->bmin[k]);
      mesh->bmax[k] = std::max(mesh->bmax[k], tile->header->bmax[k]);
    }
  }
  const intptr_t handle = ++r.last;
  r.meshes.emplace(handle, std::move(mesh));
  return handle;
}

void FreeNavMeshGame(intptr_t navData) {
  auto& meshes = Meshes().meshes;
  auto it = meshes.find(navData);
  if (it == meshes.end()) return;
  if (Shared().nav == it->second->nav.get()) Shared().nav = nullptr;
  meshes.erase(it);
}

void SetAreaCost(intptr_t mesh, int32_t area, float cost) {
  Mesh* m = Find(mesh);
  if (!m || area < 0 || area >= RECASTGAME_MAX_AREAS || !std::isfinite(cost) || cost < 0) return;
  m->filter.setAreaCost(area, cost);
}

int32_t FindPath(intptr_t mesh, const float* start, const float* end, uint16_t flags, int32_t* nverts,
                 float* pathPoints, uint32_t* pathAreas) {
  return FindPathOf(mesh, start, end, flags, nverts, pathPoints, pathAreas, false);
}

int32_t FindStraightPath(intptr_t mesh, const float* start, const float* end, uint16_t flags, int32_t* nverts,
                         float* pathPoints, uint32_t* pathAreas) {
  return FindPathOf(mesh, start, end, flags, nverts, pathPoints, pathAreas, true);
}

int32_t GetPolyArea(intptr_t mesh, uint16_t flags, const float* pointIn, float* pointOut, uint32_t* area) {
  Mesh* m = Find(mesh);
  if (!m || !Finite3(pointIn) || !pointOut || !area) return 0;
  m->filter.setIncludeFlags(flags);
  dtPolyRef ref = 0;
  float point[3];
  if (!Nearest(*m, pointIn, kDefaultHalfExtents, ref, point)) return 0;
  Copy3(pointOut, point);
  *area = AreaOf(*m, ref);
  return 1;
}

int32_t Raycast(intptr_t mesh, const float* start, const float* end, uint16_t flags, float* t, float* hitPoint) {
  Mesh* m = Find(mesh);
  if (!m || !Finite3(start) || !Finite3(end) || !t || !hitPoint) return 0;
  m->filter.setIncludeFlags(flags);
  dtPolyRef startRef = 0;
  float from[3];
  if (!Nearest(*m, start, kDefaultHalfExtents, startRef, from)) return 0;
  float hit = 0;
  dtPolyRef last = startRef;
  if (!WalkRay(*m, startRef, from, end, hit, last)) return 0;
  // FLT_MAX when no wall stops the ray: the way is clear to the end.
  const bool wall = hit <= 1.0f;
  const float s = wall ? std::max(hit, 0.0f) : 1.0f;
  float point[3];
  for (int i = 0; i < 3; ++i) point[i] = from[i] + (end[i] - from[i]) * s;
  OnSurface(*m, last, point);
  if (!AllFinite(point, 3)) return 0;
  *t = s;
  Copy3(hitPoint, point);
  return wall ? 1 : 0;
}

int32_t RaycastMesh(intptr_t mesh, const float* rayStart, const float* rayEnd, float* point) {
  Mesh* m = Find(mesh);
  if (!m || !Finite3(rayStart) || !Finite3(rayEnd) || !point) return 0;
  float center[3], ext[3];
  for (int i = 0; i < 3; ++i) {
    center[i] = (rayStart[i] + rayEnd[i]) * 0.5f;
    ext[i] = std::fabs(rayEnd[i] - rayStart[i]) * 0.5f + 0.01f;
  }
  SegmentHits hits(rayStart, rayEnd);
  QueryBox(*m, center, ext, m->anyFilter, hits);
  if (hits.best > 1) return 0;
  float hit[3];
  for (int i = 0; i < 3; ++i) hit[i] = static_cast<float>(rayStart[i] + (double(rayEnd[i]) - rayStart[i]) * hits.best);
  if (!AllFinite(hit, 3)) return 0;
  Copy3(point, hit);
  return 1;
}

int32_t GetClosestPointEx(intptr_t mesh, uint16_t flags, const float* pointIn, float* pointOut,
                          const float* halfExtents) {
  Mesh* m = Find(mesh);
  if (!m || !Finite3(pointIn) || !pointOut || !halfExtents || !AllFinite(halfExtents, 3) || halfExtents[0] < 0 ||
      halfExtents[1] < 0 || halfExtents[2] < 0)
    return 0;
  m->filter.setIncludeFlags(flags);
  dtPolyRef ref = 0;
  float point[3];
  if (!Nearest(*m, pointIn, halfExtents, ref, point)) return 0;
  Copy3(pointOut, point);
  return 1;
}

int32_t GetClosestPoint(intptr_t mesh, uint16_t flags, const float* pointIn, float* pointOut) {
  return GetClosestPointEx(mesh, flags, pointIn, pointOut, kDefaultHalfExtents);
}

const char* RecastGameLastError(void) { return Meshes().lastError.c_str(); }

}  // extern "C"
