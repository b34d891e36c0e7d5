// Navmesh files (native::ReadNavMeshFile through the navigation library's CreateNavMeshGame), and
// every query on a mesh the reader accepts.
//
// Input: the file. Checks: a refusal says why; an accepted file is exactly its header and tiles
// written again; the queries on it answer 0 or 1, at most 255 path vertices, areas 0..63 and
// finite coordinates wherever they write, at points in and around the first tile's bounds.
#include <recastnavigation/DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "native/NavMeshFile.h"
#include "native/RecastGame.h"

namespace {

bool Finite(const float* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

// The header and the tiles as the writer takes them, split off an accepted file.
std::vector<std::uint8_t> Rewritten(std::span<const std::uint8_t> file) {
  native::NavMeshParams params;
  std::uint32_t count = 0;
  if (!native::ReadNavMeshHeader(file, params, count, nullptr)) return {};
  std::vector<std::vector<std::uint8_t>> tiles;
  std::size_t at = native::kNavMeshHeaderSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size;
    std::memcpy(&size, &file[at], 4);
    tiles.emplace_back(file.begin() + at + 4, file.begin() + at + 4 + size);
    at += 4 + size;
  }
  return native::WriteNavMeshFile(params, tiles);
}

void Query(intptr_t h, const float* a, const float* b) {
  static float points[RECASTGAME_MAX_PATH_VERTICES * 3];
  static uint32_t areas[RECASTGAME_MAX_PATH_VERTICES];
  for (auto* find : {&FindPath, &FindStraightPath}) {
    int32_t n = -1;
    const int32_t ok = find(h, a, b, 0xffff, &n, points, areas);
    QEL_FUZZ_CHECK(ok == 0 || ok == 1, "path answer " + std::to_string(ok));
    QEL_FUZZ_CHECK(n >= 0 && n <= RECASTGAME_MAX_PATH_VERTICES, "vertex count " + std::to_string(n));
    QEL_FUZZ_CHECK(Finite(points, 3 * n), "a path vertex is not finite");
    for (int i = 0; i < n; ++i) QEL_FUZZ_CHECK(areas[i] < RECASTGAME_MAX_AREAS, "area " + std::to_string(areas[i]));
  }
  float out[3] = {NAN, NAN, NAN}, t = NAN;
  if (Raycast(h, a, b, 0xffff, &t, out) || !std::isnan(out[0]))
    QEL_FUZZ_CHECK(Finite(out, 3) && t >= 0 && t <= 1, "a raycast wrote a point that is not finite");
  if (RaycastMesh(h, a, b, out)) QEL_FUZZ_CHECK(Finite(out, 3), "a mesh hit is not finite");
  uint32_t area = 0;
  if (GetPolyArea(h, 0xffff, a, out, &area))
    QEL_FUZZ_CHECK(Finite(out, 3) && area < RECASTGAME_MAX_AREAS, "a polygon area or point out of range");
  const float huge[3] = {1e30f, 1e30f, 1e30f};
  if (GetClosestPointEx(h, 0xffff, b, out, huge)) QEL_FUZZ_CHECK(Finite(out, 3), "a closest point is not finite");
  SetAreaCost(h, static_cast<int32_t>(area), 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7fffffff) return 0;
  // An empty input replayed from a file has no bytes at all.
  static const std::uint8_t kNone = 0;
  const std::uint8_t* bytes = size ? data : &kNone;
  const intptr_t h = CreateNavMeshGame(bytes, static_cast<int32_t>(size));
  if (!h) {
    QEL_FUZZ_CHECK(*RecastGameLastError() != '\0', "a refusal without a cause");
    return 0;
  }
  const std::span<const std::uint8_t> file(bytes, size);
  QEL_FUZZ_CHECK(Rewritten(file) == std::vector<std::uint8_t>(file.begin(), file.end()),
                 "the accepted file does not write back the same");

  dtMeshHeader tile;
  std::memcpy(&tile, bytes + native::kNavMeshHeaderSize + 4, sizeof tile);  // the reader saw a whole one
  const float mid[3] = {(tile.bmin[0] + tile.bmax[0]) / 2, (tile.bmin[1] + tile.bmax[1]) / 2,
                        (tile.bmin[2] + tile.bmax[2]) / 2};
  const float outside[3] = {tile.bmax[0] + 5, tile.bmin[1], tile.bmax[2] + 5};
  Query(h, tile.bmin, tile.bmax);
  Query(h, mid, tile.bmax);
  Query(h, tile.bmin, outside);
  FreeNavMeshGame(h);
  FreeNavMeshGame(h);
  return 0;
}
