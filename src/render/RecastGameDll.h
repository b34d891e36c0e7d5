// The entry points of the native navigation library "RecastGame" (native/RecastGame.h, where each
// call's contract is written). Each is looked up by name in the library on its first call and the
// address found is remembered. A missing library or entry point logs one error per name and the
// call answers as for a missing mesh: handle 0, false, nothing written. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QelGame {

class RecastGameDll {
 public:
  static constexpr const char* kLibraryName = "RecastGame";
  static constexpr int kMaxPathVertices = 255;

  static std::intptr_t CreateNavMeshGame(const std::uint8_t* navData, std::int32_t dataSize);
  static void FreeNavMeshGame(std::intptr_t navData);
  static void SetAreaCost(std::intptr_t navMesh, std::int32_t area, float cost);
  // pathPoints: room for 765 floats, pathAreas for 255 areas.
  static bool FindPath(std::intptr_t navMesh, const float* start, const float* end, std::uint16_t flags,
                       std::int32_t& nverts, float* pathPoints, std::uint32_t* pathAreas);
  static bool FindStraightPath(std::intptr_t navMesh, const float* start, const float* end, std::uint16_t flags,
                               std::int32_t& nverts, float* pathPoints, std::uint32_t* pathAreas);
  static bool GetPolyArea(std::intptr_t navMesh, std::uint16_t flags, const float* pointIn, float* pointOut,
                          std::uint32_t& area);
  static bool Raycast(std::intptr_t navMesh, const float* start, const float* end, std::uint16_t flags, float& t,
                      float* hitPoint);
  static bool RaycastMesh(std::intptr_t navMesh, const float* rayStart, const float* rayEnd, float* point);
  static bool GetClosestPointEx(std::intptr_t navMesh, std::uint16_t flags, const float* pointIn, float* pointOut,
                                const float* halfExtents);
  static bool GetClosestPoint(std::intptr_t navMesh, std::uint16_t flags, const float* pointIn, float* pointOut);
  // Why the library refused the last mesh ("" when it gave no reason).
  static std::string LastError();

  // Where the names are looked up: the library's table unless a test sets another (null: back to
  // the library). Forgets the addresses found so far.
  using Resolver = void* (*)(std::string_view name);
  static void SetResolver(Resolver resolver);
};

}  // namespace QelGame
