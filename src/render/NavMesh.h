// The handle of one loaded navigation mesh and the scripts' query object over the navigation
// library (RecastGameDll). Queries allocate nothing: their inputs and outputs pass through static
// buffers shared by every mesh, and coordinates go into the one table the scripts registered
// (SetNoGCTable). Results for a path of n vertices: key 4i + 1 = the area of vertex i (0-based),
// keys 4i + 2..4i + 4 = its x, y, z; for a point, keys 1..3 = x, y, z. Other keys keep what earlier
// queries wrote. Main thread only; queries are not re-entrant (read each result before the next).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Object.h"
#include "luabind/TableRef.h"

namespace QelGame {

// Bits of a query's `flags`: which polygons it may use.
enum class ENavFlag : std::uint16_t {
  Walk = 1,
  Swim = 2,
  Door1 = 1 << 2,
  Door2 = 1 << 3,
  Door3 = 1 << 4,
  Door4 = 1 << 5,
  Door5 = 1 << 6,
  Door6 = 1 << 7,
  Door7 = 1 << 8,
  Door8 = 1 << 9,
  Door9 = 1 << 10,
  Door10 = 1 << 11,
  Door11 = 1 << 12,
  Door12 = 1 << 13,
  DoorEnd = 16384,
  Jump = 32768,
};

// Polygon areas (GetArea, SetAreaCost). A polygon holds 0..63; the values from WalkEnd on mark
// ranges for content and are no polygon's area.
enum class ENavArea : std::int32_t {
  None = 0,
  Walk = 1,
  Water = 2,
  Door1 = 3,
  Door2 = 4,
  Door3 = 5,
  Door4 = 6,
  Door5 = 7,
  Door6 = 8,
  Door7 = 9,
  Door8 = 10,
  Door9 = 11,
  Door10 = 12,
  Door11 = 13,
  Door12 = 14,
  DoorEnd = 15,
  WalkSlope = 16,
  WalkUneven = 17,
  WalkQuick = 18,
  WalkEnd = 64,
  JumpIdBegin = 65,
  JumpIdEnd = 127,
};

class NavMesh : public engine::ObjectBase {
 public:
  QEL_TYPE(NavMesh, "QelGame.NavMesh", engine::ObjectBase)
  static constexpr int kMaxPathVertices = 255;

  // The mesh of a navmesh file's bytes; none without bytes. A file the library refuses leaves no
  // mesh and logs why.
  explicit NavMesh(const std::vector<std::uint8_t>& bytes);
  // Disposes (also when the scripts' last reference is collected).
  ~NavMesh() override;

  // Frees the native mesh; later calls do nothing.
  void Dispose();
  // The cost of travel through polygons of area `type` (0..63; a cost below 0 or not finite is
  // refused). Nothing without a mesh.
  void SetAreaCost(std::int32_t type, float cost);
  // The vertex count of the path (its vertices in the result table), or -1 without a mesh.
  std::int32_t FindPath(float startx, float starty, float startz, float endx, float endy, float endz,
                        std::uint16_t flags);
  std::int32_t FindStraightPath(float startx, float starty, float startz, float endx, float endy, float endz,
                                std::uint16_t flags);
  // True when the way meets a wall (the point in the result table); false when it is clear, or
  // without a mesh.
  bool RayCast(float startx, float starty, float startz, float endx, float endy, float endz, std::uint16_t flags);
  // True with the nearest point on the mesh within the half extents in the result table.
  bool GetClosestPoint(float x, float y, float z, float ext1, float ext2, float ext3, std::uint16_t flags);
  // The area of the polygon nearest to the point, 0 when there is none, -1 without a mesh.
  std::int32_t GetArea(float x, float y, float z, std::uint16_t flags);

  // The table that receives coordinates from now on; an empty one (nil) clears it.
  static void SetNoGCTable(luabind::TableRef table);

  bool hasMesh() const { return m_navMeshGame != 0; }

 private:
  std::int32_t PathQuery(bool straight, float startx, float starty, float startz, float endx, float endy, float endz,
                         std::uint16_t flags);
  static void WritePoint(const float* point);

  std::intptr_t m_navMeshGame = 0;

  static inline float s_pathPoints[kMaxPathVertices * 3];
  static inline std::uint32_t s_pathAreas[kMaxPathVertices];
  static inline float s_p1[3], s_p2[3], s_p3[3];
  static inline luabind::TableRef s_noGCTable;
};

}  // namespace QelGame
