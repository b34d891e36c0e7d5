// Lua values of ray queries and boxes: rays, raycast hits and bounds are values (a userdata
// holding a copy, classes Engine.Ray, Engine.RaycastHit and Engine.Bounds). A ray is also read
// from a plain table {origin = v, direction = v}. Include this header wherever such values are
// registered or passed.
#pragma once

#include <memory>

#include "engine/Physics.h"
#include "luabind/Convert.h"

namespace luabind {

namespace detail {
template <class T>
struct CopyBoxConverter {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const T& v) {
    auto copy = std::make_shared<T>(v);
    PushInstance(L, ClassFor<T>(L), copy.get(), copy);
  }
  static bool GetBox(lua_State* L, int idx, T& out) {
    Box* b = ToBox(L, idx);
    if (!b) return false;
    auto* p = static_cast<T*>(CastTo(b, ClassFor<T>(L)));
    if (!p) return false;
    out = *p;
    return true;
  }
};
}  // namespace detail

template <>
struct Converter<engine::RaycastHit> : detail::CopyBoxConverter<engine::RaycastHit> {
  static constexpr const char* kLuaName = "Engine.RaycastHit";
  static bool Get(lua_State* L, int idx, engine::RaycastHit& out) { return GetBox(L, idx, out); }
};

template <>
struct Converter<engine::Bounds> : detail::CopyBoxConverter<engine::Bounds> {
  static constexpr const char* kLuaName = "Engine.Bounds";
  static bool Get(lua_State* L, int idx, engine::Bounds& out) { return GetBox(L, idx, out); }
};

template <>
struct Converter<engine::Ray> : detail::CopyBoxConverter<engine::Ray> {
  static constexpr const char* kLuaName = "Engine.Ray";
  static bool Get(lua_State* L, int idx, engine::Ray& out) {
    if (GetBox(L, idx, out)) return true;
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    idx = lua_absindex(L, idx);
    engine::Vector3 origin, direction;
    detail::RawGetField(L, idx, "origin");
    bool ok = Converter<engine::Vector3>::Get(L, -1, origin);
    lua_pop(L, 1);
    detail::RawGetField(L, idx, "direction");
    ok = ok && Converter<engine::Vector3>::Get(L, -1, direction);
    lua_pop(L, 1);
    if (ok) out = engine::Ray(origin, direction);
    return ok;
  }
};

}  // namespace luabind
