/*
 * Resolves entry points by name from two fixed tables, one for the runtime library and one for
 * "RecastGame", by a linear scan that ends in null when nothing matches. The lookup without a
 * library name searches the runtime table alone; the one with a library name knows only
 * "RecastGame".
 */
#include "native/NativeLibrary.h"

#include <array>

#include "native/LuaModules.h"
#include "native/RecastGame.h"
#include "native/vosklib.h"

extern "C" {
#include <lua-cjson.h>
#include <lua-lpeg.h>
}

namespace {

template <class F>
void* Address(F* function) {
  return reinterpret_cast<void*>(function);
}

// Name and address come from the same token, so they cannot drift apart, and a function that is
// not declared fails to compile.
#define QEL_ENTRY(symbol) \
  native::EntryPoint { #symbol, Address(&symbol) }

// These tables are const and not constexpr because the reinterpret_cast in Address is not allowed
// in a constant expression.
const std::array kEntryPoints{
    QEL_ENTRY(vosklib_decryptZippedBuffer),
    QEL_ENTRY(vosklib_freeBuffer),
    QEL_ENTRY(vosklib_getOrCreateConfiger),
    QEL_ENTRY(vosklib_destroyConfiger),
    QEL_ENTRY(vosklib_hasConfigData),
    QEL_ENTRY(vosklib_addConfigData),
    QEL_ENTRY(vosklib_getOrCreateLuaCache),
    QEL_ENTRY(vosklib_destroyLuaCache),
    QEL_ENTRY(vosklib_addLuacZip),
    QEL_ENTRY(vosklib_initLuaSearcher),
    QEL_ENTRY(vosklib_setRemoveOnGet),
    QEL_ENTRY(luaopen_cjson),
    QEL_ENTRY(luaopen_lpeg),
    QEL_ENTRY(luaopen_sproto_core),
    QEL_ENTRY(luaopen_crypt),
    QEL_ENTRY(luaopen_lsocket),
    QEL_ENTRY(luaopen_bytestream),
};

const std::array kRecastGameEntryPoints{
    QEL_ENTRY(CreateNavMeshGame), QEL_ENTRY(FreeNavMeshGame),   QEL_ENTRY(SetAreaCost),
    QEL_ENTRY(FindPath),          QEL_ENTRY(FindStraightPath),  QEL_ENTRY(GetPolyArea),
    QEL_ENTRY(Raycast),           QEL_ENTRY(RaycastMesh),       QEL_ENTRY(GetClosestPointEx),
    QEL_ENTRY(GetClosestPoint),   QEL_ENTRY(RecastGameLastError),
};

#undef QEL_ENTRY

}  // namespace

namespace native {

std::span<const EntryPoint> EntryPoints() { return kEntryPoints; }

void* FindEntryPoint(std::string_view name) {
  for (const EntryPoint& entry : kEntryPoints)
    if (name == entry.name) return entry.address;
  return nullptr;
}

void* FindEntryPoint(std::string_view library, std::string_view name) {
  if (library != "RecastGame") return nullptr;
  for (const EntryPoint& entry : kRecastGameEntryPoints)
    if (name == entry.name) return entry.address;
  return nullptr;
}

}  // namespace native
