#include "luabind/engine/EngineExports.h"

#include <map>

#include "engine/Debug.h"

namespace luabind {
namespace {

// Key of the Lua registry table that maps exported class tables to their type descriptors.
constexpr const char* kTypeTableKey = "luabind.engine.types";

std::map<std::string, const engine::TypeInfo*, std::less<>>& TypesByName() {
  static std::map<std::string, const engine::TypeInfo*, std::less<>> m;  // main thread only
  return m;
}

// Pushes the table of class tables -> type descriptors, making it on first use.
void PushTypeTable(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, kTypeTableKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kTypeTableKey);
}

// Pushes the value at a dotted path of plain tables from the globals (raw reads only, so no
// metamethod can raise here); nil when a step is missing.
void PushDotted(lua_State* L, const std::string& dotted) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  std::size_t from = 0;
  while (from <= dotted.size()) {
    const std::size_t dot = dotted.find('.', from);
    const std::string part = dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string::npos) return;
    from = dot + 1;
  }
}

}  // namespace

const engine::TypeInfo* FindExportedType(std::string_view name) {
  auto& m = TypesByName();
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

namespace detail {

void NoteExportedType(Registry& r, const engine::TypeInfo& info, const std::string& dottedName) {
  TypesByName()[info.name] = &info;
  TypesByName()[info.fullName] = &info;
  TypesByName()[dottedName] = &info;
  r.PerState([type = &info, dottedName](lua_State* L) {
    PushTypeTable(L);
    PushDotted(L, dottedName);
    if (lua_type(L, -1) == LUA_TTABLE || lua_type(L, -1) == LUA_TUSERDATA) {
      lua_pushlightuserdata(L, const_cast<engine::TypeInfo*>(type));
      lua_rawset(L, -3);
    } else {
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  });
}

}  // namespace detail

void Converter<TypeRef>::Push(lua_State* L, const TypeRef& t) {
  if (!t.info) {
    lua_pushnil(L);
    return;
  }
  auto copy = std::make_shared<TypeRef>(t);
  detail::PushInstance(L, detail::ClassFor<TypeRef>(L), copy.get(), copy);
}

bool Converter<TypeRef>::Get(lua_State* L, int idx, TypeRef& out) {
  switch (lua_type(L, idx)) {
    case LUA_TSTRING: {
      // An unknown name is a null type: lookups answer nil, as for a type without instances.
      std::string_view name;
      Converter<std::string_view>::Get(L, idx, name);
      out.info = FindExportedType(name);
      return true;
    }
    case LUA_TTABLE: {
      idx = lua_absindex(L, idx);
      PushTypeTable(L);
      lua_pushvalue(L, idx);
      lua_rawget(L, -2);
      const void* p = lua_touserdata(L, -1);
      lua_pop(L, 2);
      if (!p) return false;
      out.info = static_cast<const engine::TypeInfo*>(p);
      return true;
    }
    default:
      break;
  }
  if (detail::Box* b = detail::ToBox(L, idx)) {
    if (auto* t = static_cast<TypeRef*>(detail::CastTo(b, detail::ClassFor<TypeRef>(L)))) {
      out = *t;
      return true;
    }
    // The class table may be a userdata in some layouts: try it as a key as well.
  }
  if (lua_type(L, idx) == LUA_TUSERDATA) {
    idx = lua_absindex(L, idx);
    PushTypeTable(L);
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    const void* p = lua_touserdata(L, -1);
    lua_pop(L, 2);
    if (p) {
      out.info = static_cast<const engine::TypeInfo*>(p);
      return true;
    }
  }
  return false;
}

void Converter<const engine::TypeInfo*>::Push(lua_State* L, const engine::TypeInfo* t) {
  Converter<TypeRef>::Push(L, TypeRef{t});
}

bool Converter<const engine::TypeInfo*>::Get(lua_State* L, int idx, const engine::TypeInfo*& out) {
  TypeRef t;
  if (!Converter<TypeRef>::Get(L, idx, t)) return false;
  out = t.info;
  return true;
}

void RegisterEngineExports(Registry& r) {
  detail::RegisterObjectExports(r);
  detail::RegisterTransformExports(r);
  detail::RegisterMathExports(r);
  detail::RegisterRuntimeExports(r);
  detail::RegisterTweenExports(r);
  detail::RegisterCollectionExports(r);
  detail::RegisterAssetExports(r);
  detail::RegisterGraphicsExports(r);
  detail::RegisterCameraExports(r);
  detail::RegisterPhysicsExports(r);
  detail::RegisterRigExports(r);
  detail::RegisterAnimatorExports(r);
  detail::RegisterParticleExports(r);
  detail::RegisterTimelineExports(r);
}

}  // namespace luabind
