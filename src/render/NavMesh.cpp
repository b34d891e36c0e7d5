/*
 * Wraps a native navigation mesh handle and passes query results to Lua through one reused table
 * instead of a new one per call. Each query copies its inputs into reused buffers, calls the
 * native library and writes the answer into the table, so a result must be read before the next
 * query. Without a handle, queries return a failure value and leave the table alone.
 */
#include "render/NavMesh.h"

#include <algorithm>
#include <limits>

#include "foundation/Logger.h"
#include "render/RecastGameDll.h"

namespace QelGame {

namespace {
void Set3(float* p, float x, float y, float z) {
  p[0] = x;
  p[1] = y;
  p[2] = z;
}
}  // namespace

NavMesh::NavMesh(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return;
  // The native call takes a 32-bit length; larger input skips it and falls into the error report
  // below.
  if (bytes.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    m_navMeshGame = RecastGameDll::CreateNavMeshGame(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  if (!m_navMeshGame) {
    const std::string why = RecastGameDll::LastError();
    Logger::LogErrorFormat("NavMesh: no mesh from {0} bytes: {1}", bytes.size(), why.empty() ? "refused" : why);
  }
}

NavMesh::~NavMesh() { Dispose(); }

void NavMesh::Dispose() {
  if (!m_navMeshGame) return;
  RecastGameDll::FreeNavMeshGame(m_navMeshGame);
  // Clearing the handle makes a repeated Dispose, including the destructor's, do nothing.
  m_navMeshGame = 0;
}

void NavMesh::SetAreaCost(std::int32_t type, float cost) {
  if (m_navMeshGame) RecastGameDll::SetAreaCost(m_navMeshGame, type, cost);
}

std::int32_t NavMesh::PathQuery(bool straight, float startx, float starty, float startz, float endx, float endy,
                                float endz, std::uint16_t flags) {
  // -1 means there is no mesh, which callers can tell from 0, a query that gave no vertices.
  if (!m_navMeshGame) return -1;
  Set3(s_p1, startx, starty, startz);
  Set3(s_p2, endx, endy, endz);
  // Starts at 0 so that a native call that leaves the count alone reads as an empty path.
  std::int32_t n = 0;
  if (straight)
    RecastGameDll::FindStraightPath(m_navMeshGame, s_p1, s_p2, flags, n, s_pathPoints, s_pathAreas);
  else
    RecastGameDll::FindPath(m_navMeshGame, s_p1, s_p2, flags, n, s_pathPoints, s_pathAreas);
  // The buffers hold 255 vertices, whatever count comes back.
  n = std::clamp(n, 0, kMaxPathVertices);
  // If the table cannot be written the count is still returned.
  if (luabind::TableRef::Writer out{s_noGCTable}) {
    for (std::int32_t i = 0; i < n; ++i) {
      // Each vertex takes four keys: area, x, y, z. Vertex 1 fills keys 5 to 8 from floats 3 to 5.
      // Entries past 4 * n are not cleared, so the reader must stop at the returned count.
      const lua_Integer key = 4 * lua_Integer{i};
      out.SetInteger(key + 1, s_pathAreas[i]);
      out.SetNumber(key + 2, s_pathPoints[3 * i]);
      out.SetNumber(key + 3, s_pathPoints[3 * i + 1]);
      out.SetNumber(key + 4, s_pathPoints[3 * i + 2]);
    }
  }
  return n;
}

std::int32_t NavMesh::FindPath(float startx, float starty, float startz, float endx, float endy, float endz,
                               std::uint16_t flags) {
  return PathQuery(false, startx, starty, startz, endx, endy, endz, flags);
}

std::int32_t NavMesh::FindStraightPath(float startx, float starty, float startz, float endx, float endy, float endz,
                                       std::uint16_t flags) {
  return PathQuery(true, startx, starty, startz, endx, endy, endz, flags);
}

void NavMesh::WritePoint(const float* point) {
  // Uses keys 1 to 3 of the same table as the paths, overwriting the start of an earlier path.
  if (luabind::TableRef::Writer out{s_noGCTable})
    for (int i = 0; i < 3; ++i) out.SetNumber(i + 1, point[i]);
}

bool NavMesh::RayCast(float startx, float starty, float startz, float endx, float endy, float endz,
                      std::uint16_t flags) {
  if (!m_navMeshGame) return false;
  Set3(s_p1, startx, starty, startz);
  Set3(s_p2, endx, endy, endz);
  // The native call requires `t`, but only the point in s_p3 is passed on.
  float t = 0;
  // False also covers a missing mesh; the table then keeps its earlier contents.
  if (!RecastGameDll::Raycast(m_navMeshGame, s_p1, s_p2, flags, t, s_p3)) return false;
  WritePoint(s_p3);
  return true;
}

bool NavMesh::GetClosestPoint(float x, float y, float z, float ext1, float ext2, float ext3, std::uint16_t flags) {
  if (!m_navMeshGame) return false;
  Set3(s_p1, x, y, z);
  // s_p2 receives the answer and is zeroed first; s_p3 carries the three ext values in.
  Set3(s_p2, 0, 0, 0);
  Set3(s_p3, ext1, ext2, ext3);
  if (!RecastGameDll::GetClosestPointEx(m_navMeshGame, flags, s_p1, s_p2, s_p3)) return false;
  WritePoint(s_p2);
  return true;
}

std::int32_t NavMesh::GetArea(float x, float y, float z, std::uint16_t flags) {
  if (!m_navMeshGame) return -1;
  Set3(s_p1, x, y, z);
  std::uint32_t area = 0;
  // A failed lookup gives 0, distinct from the -1 of a missing mesh. s_p2 is passed along but not
  // read afterwards.
  if (!RecastGameDll::GetPolyArea(m_navMeshGame, flags, s_p1, s_p2, area)) return 0;
  return static_cast<std::int32_t>(area);
}

// Later results go to the new table; a script still reading the old one sees no more updates.
void NavMesh::SetNoGCTable(luabind::TableRef table) { s_noGCTable = std::move(table); }

}  // namespace QelGame
