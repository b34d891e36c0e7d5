// C entry points of the native navigation library "RecastGame", over the navigation package's
// Detour. Callers find them by name (native::FindEntryPoint("RecastGame", name)).
//
// Meshes: CreateNavMeshGame reads a navmesh file (docs/formats.md, "Navmesh files"; every count
// and size is checked before use, see native/NavMeshFile.h) and returns a handle. A handle is an
// opaque token, never a pointer and never reused: a zero, unknown or freed handle is answered
// like a missing mesh (0, or nothing done), and FreeNavMeshGame of such a handle does nothing.
// Each handle owns its mesh and its query filter, so area costs are per mesh. The search runs in one
// query object shared by all meshes (2048 search nodes, about 90 KB: a script that makes many
// meshes and leaves them to the collector does not hold that much for each).
//
// Arguments: points and extents are 3 floats (x, y, z; y is up); a null or non-finite input, or a
// point beyond ±1e9, gives 0 (false) and writes nothing. No result holds a value that is not
// finite. `flags` selects the polygons a query may use: those whose flags share a bit with it (0
// selects none). Booleans come back as 0 or 1.
//
// Queries that take no extents look for the polygon nearest to each point within
// RECASTGAME_DEFAULT_HALF_EXTENTS (2, 4, 2) of it; no polygon there: 0.
//
// Paths: the path buffers take at most RECASTGAME_MAX_PATH_VERTICES (255) vertices, 3 floats and
// one area each; the capacity is not passed. Vertex i's area is the area of the polygon entered
// at that vertex: the start polygon's for the first, the end polygon's for the last.
// - FindPath: the polygon corridor's points: the start (on the mesh), the midpoint of each edge
//   the corridor crosses, the end (on the mesh).
// - FindStraightPath: the corridor pulled taut: the start, each corner, the end.
// A path that cannot reach the end (no way through with these flags, or a corridor longer than
// the buffers hold) goes as far as it can: it ends at the point nearest to the end on the last
// polygon reached (FindPath: at its 255th vertex), the vertices are written, *nverts is their
// count and the result is 0. A complete path gives 1. No start or end polygon: 0 and *nverts 0.
//
// Main thread only; the calls are not re-entrant.
#pragma once

#include <stdint.h>

#define RECASTGAME_MAX_PATH_VERTICES 255
#define RECASTGAME_DEFAULT_HALF_EXTENTS {2.0f, 4.0f, 2.0f}
// Polygon areas are 0..63; SetAreaCost refuses others.
#define RECASTGAME_MAX_AREAS 64

#ifdef __cplusplus
extern "C" {
#endif

// A mesh from `dataSize` bytes of a navmesh file; 0 when the bytes are not a sound navmesh file
// (RecastGameLastError says why). The bytes are copied; the caller keeps them.
intptr_t CreateNavMeshGame(const uint8_t* navData, int32_t dataSize);
// Frees the mesh; the handle is dead afterwards.
void FreeNavMeshGame(intptr_t navData);
// The cost per unit of distance through polygons of `area` (0..63; every area starts at 1). A cost
// that is negative, NaN or infinite, or an area out of range, is refused and changes nothing.
void SetAreaCost(intptr_t mesh, int32_t area, float cost);

int32_t FindPath(intptr_t mesh, const float* start, const float* end, uint16_t flags, int32_t* nverts,
                 float* pathPoints, uint32_t* pathAreas);
int32_t FindStraightPath(intptr_t mesh, const float* start, const float* end, uint16_t flags, int32_t* nverts,
                         float* pathPoints, uint32_t* pathAreas);

// The polygon nearest to pointIn: pointOut = the nearest point on it, *area = its area.
int32_t GetPolyArea(intptr_t mesh, uint16_t flags, const float* pointIn, float* pointOut, uint32_t* area);

// Walks the mesh surface in the xz-plane from the polygon under `start` toward `end`. 1 when it
// meets a wall (the mesh's border or a polygon these flags exclude): *t = the fraction of the way
// (0..1) and hitPoint = the point there, its y on the mesh. 0 when the way is clear to `end`
// (*t = 1, hitPoint = the end with its y on the mesh) or when there is no start polygon (nothing
// written).
int32_t Raycast(intptr_t mesh, const float* start, const float* end, uint16_t flags, float* t, float* hitPoint);

// The segment rayStart..rayEnd against the mesh's detail triangles (the surface with its heights)
// of every polygon with any flag: 1 and the hit nearest to rayStart in `point`, or 0.
int32_t RaycastMesh(intptr_t mesh, const float* rayStart, const float* rayEnd, float* point);

// The nearest point on the mesh to pointIn within halfExtents (3 floats, each finite and >= 0).
int32_t GetClosestPointEx(intptr_t mesh, uint16_t flags, const float* pointIn, float* pointOut,
                          const float* halfExtents);
// The same within the default half extents.
int32_t GetClosestPoint(intptr_t mesh, uint16_t flags, const float* pointIn, float* pointOut);

// Why the last CreateNavMeshGame returned 0 ("" after one that succeeded). Valid until the next call.
const char* RecastGameLastError(void);

#ifdef __cplusplus
}
#endif
