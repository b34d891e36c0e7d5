/*
 * Forwards calls to a native library whose functions are found by name at run time, so the program
 * starts without it. Each wrapper holds a static Entry that asks the current resolver for the
 * address and keeps it. SetResolver raises a shared generation number, which makes the entries
 * forget their addresses on their next call.
 */
#include "render/RecastGameDll.h"

#include "foundation/Logger.h"
#include "native/NativeLibrary.h"
#include "native/RecastGame.h"

namespace QelGame {
namespace {

// Fixes the library name, so that the lookup has the one-argument form of Resolver.
void* FromLibrary(std::string_view name) { return native::FindEntryPoint(RecastGameDll::kLibraryName, name); }

// Never null: SetResolver puts FromLibrary in the place of a null resolver, so Get calls it
// unchecked.
RecastGameDll::Resolver g_resolver = &FromLibrary;
unsigned g_generation = 1;  // a new resolver makes every entry look its name up again

// One entry point: its address once found, and whether its absence was reported.
template <class Fn>
struct Entry {
  const char* name;
  Fn* address = nullptr;
  // Starts at 0 while the global count starts at 1, so the first Get takes the reset branch.
  unsigned generation = 0;
  bool reported = false;

  Fn* Get() {
    // The reset also clears `reported`, so a name missing under the new resolver is logged once
    // again.
    if (generation != g_generation) {
      address = nullptr;
      reported = false;
      generation = g_generation;
    }
    // Success alone is remembered. A missing name is looked up again on the next call, so a
    // library that appears later is picked up, while `reported` keeps the log to one error.
    if (!address) {
      address = reinterpret_cast<Fn*>(g_resolver(name));
      if (!address && !reported) {
        reported = true;
        Logger::LogErrorFormat("navigation library {0}: no entry point {1}", RecastGameDll::kLibraryName, name);
      }
    }
    return address;
  }
};

// The entry point of that name, as `call` (null when missing).
#define QEL_RECAST_ENTRY(name)                \
  static Entry<decltype(::name)> entry{#name}; \
  auto* const call = entry.Get()

}  // namespace

std::intptr_t RecastGameDll::CreateNavMeshGame(const std::uint8_t* navData, std::int32_t dataSize) {
  QEL_RECAST_ENTRY(CreateNavMeshGame);
  return call ? call(navData, dataSize) : 0;
}

void RecastGameDll::FreeNavMeshGame(std::intptr_t navData) {
  QEL_RECAST_ENTRY(FreeNavMeshGame);
  if (call) call(navData);
}

void RecastGameDll::SetAreaCost(std::intptr_t navMesh, std::int32_t area, float cost) {
  QEL_RECAST_ENTRY(SetAreaCost);
  if (call) call(navMesh, area, cost);
}

// The wrapper passes the address of nverts and turns the native integer result into a bool.
// Without the entry point, && stops before the call and leaves nverts and both arrays as they
// were.
bool RecastGameDll::FindPath(std::intptr_t navMesh, const float* start, const float* end, std::uint16_t flags,
                             std::int32_t& nverts, float* pathPoints, std::uint32_t* pathAreas) {
  QEL_RECAST_ENTRY(FindPath);
  return call && call(navMesh, start, end, flags, &nverts, pathPoints, pathAreas) != 0;
}

bool RecastGameDll::FindStraightPath(std::intptr_t navMesh, const float* start, const float* end, std::uint16_t flags,
                                     std::int32_t& nverts, float* pathPoints, std::uint32_t* pathAreas) {
  QEL_RECAST_ENTRY(FindStraightPath);
  return call && call(navMesh, start, end, flags, &nverts, pathPoints, pathAreas) != 0;
}

bool RecastGameDll::GetPolyArea(std::intptr_t navMesh, std::uint16_t flags, const float* pointIn, float* pointOut,
                                std::uint32_t& area) {
  QEL_RECAST_ENTRY(GetPolyArea);
  return call && call(navMesh, flags, pointIn, pointOut, &area) != 0;
}

bool RecastGameDll::Raycast(std::intptr_t navMesh, const float* start, const float* end, std::uint16_t flags, float& t,
                            float* hitPoint) {
  QEL_RECAST_ENTRY(Raycast);
  return call && call(navMesh, start, end, flags, &t, hitPoint) != 0;
}

bool RecastGameDll::RaycastMesh(std::intptr_t navMesh, const float* rayStart, const float* rayEnd, float* point) {
  QEL_RECAST_ENTRY(RaycastMesh);
  return call && call(navMesh, rayStart, rayEnd, point) != 0;
}

bool RecastGameDll::GetClosestPointEx(std::intptr_t navMesh, std::uint16_t flags, const float* pointIn,
                                      float* pointOut, const float* halfExtents) {
  QEL_RECAST_ENTRY(GetClosestPointEx);
  return call && call(navMesh, flags, pointIn, pointOut, halfExtents) != 0;
}

bool RecastGameDll::GetClosestPoint(std::intptr_t navMesh, std::uint16_t flags, const float* pointIn, float* pointOut) {
  QEL_RECAST_ENTRY(GetClosestPoint);
  return call && call(navMesh, flags, pointIn, pointOut) != 0;
}

// The text is copied into a string, and a null answer becomes "", since building a std::string
// from null is undefined.
std::string RecastGameDll::LastError() {
  QEL_RECAST_ENTRY(RecastGameLastError);
  const char* text = call ? call() : nullptr;
  return text ? text : "";
}

// The entries are statics inside the wrappers and cannot be reached from here; the raised number
// is how they learn of the change.
void RecastGameDll::SetResolver(Resolver resolver) {
  g_resolver = resolver ? resolver : &FromLibrary;
  ++g_generation;
}

}  // namespace QelGame
