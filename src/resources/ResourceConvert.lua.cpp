/*
 * Carries loader arguments between Lua values and the LoaderArg variant. Reading goes by the Lua
 * type first and then tries the type and object converters in turn. The table converters call the
 * single-value ones for each position, and a refused element refuses the whole table.
 */
#include "resources/ResourceConvert.lua.h"

namespace luabind {

void Converter<QelGame::LoaderArg>::Push(lua_State* L, const QelGame::LoaderArg& a) {
  std::visit(
      [L](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>)
          lua_pushnil(L);
        else if constexpr (std::is_same_v<V, const engine::TypeInfo*>)
          Converter<TypeRef>::Push(L, TypeRef{v});
        else
          Converter<V>::Push(L, v);
      },
      a);
}

bool Converter<QelGame::LoaderArg>::Get(lua_State* L, int idx, QelGame::LoaderArg& out) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      out = std::monostate{};
      return true;
    case LUA_TSTRING: {
      std::string s;
      Converter<std::string>::Get(L, idx, s);
      out = std::move(s);
      return true;
    }
    case LUA_TBOOLEAN:
      out = lua_toboolean(L, idx) != 0;
      return true;
    case LUA_TFUNCTION: {
      QelGame::PathProvider p;
      if (!Converter<QelGame::PathProvider>::Get(L, idx, p)) return false;  // refused: raises
      out = std::move(p);
      return true;
    }
    default:
      break;
  }
  TypeRef t;
  // Types are tried before objects, so a value that both converters accept becomes a TypeInfo.
  if (lua_type(L, idx) != LUA_TSTRING && Converter<TypeRef>::Get(L, idx, t) && t.info) {
    out = t.info;
    return true;
  }
  engine::ObjectPtr o;
  if (Converter<engine::ObjectPtr>::Get(L, idx, o) && o) {
    out = std::move(o);
    return true;
  }
  return false;
}

void Converter<QelGame::LoaderArgs>::Push(lua_State* L, const QelGame::LoaderArgs& args) {
  lua_createtable(L, static_cast<int>(args.size()), 0);
  lua_Integer i = 1;
  for (const auto& a : args) {
    Converter<QelGame::LoaderArg>::Push(L, a);
    lua_rawseti(L, -2, i++);
  }
}

bool Converter<QelGame::LoaderArgs>::Get(lua_State* L, int idx, QelGame::LoaderArgs& out) {
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  // The walk pushes keys and values, which would shift a negative index.
  idx = lua_absindex(L, idx);
  // The highest integer key decides the length, so {nil, provider} keeps its hole.
  lua_Integer n = 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // The value goes but the key stays, because lua_next needs it; the early returns pop the key
    // as well.
    lua_pop(L, 1);
    if (!lua_isinteger(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    const lua_Integer k = lua_tointeger(L, -1);
    // This bounds the vector below: a lone key 16 gives sixteen arguments, fifteen of them nil,
    // and 17 is refused.
    if (k < 1 || k > kMaxArgs) {
      lua_pop(L, 1);
      return false;
    }
    if (k > n) n = k;
  }
  QelGame::LoaderArgs args(static_cast<std::size_t>(n));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    const bool ok = Converter<QelGame::LoaderArg>::Get(L, -1, args[static_cast<std::size_t>(i - 1)]);
    lua_pop(L, 1);
    if (!ok) return false;
  }
  // The caller's arguments change only after every position has converted.
  out = std::move(args);
  return true;
}

}  // namespace luabind
