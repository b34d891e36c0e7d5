// Lua conversions of the resource system's types that its export files (and the front door's)
// share: loaded bytes as Lua strings, the path resolver (which refuses Lua functions), the
// request arguments as an array table, and the maps answered by hotfix slots.
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>

#include "foundation/FoundationConvert.lua.h"
#include "luabind/Convert.h"
#include "luabind/Enumerator.h"
#include "luabind/engine/EngineExports.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceTypes.h"

namespace luabind {

// A script cannot stand in for the book's path rules.
template <>
struct RefuseLuaFunctions<QelGame::PathProvider> : std::true_type {};

// Bytes: a Lua string (a copy), nil for null.
template <>
struct Converter<QelGame::BytesPtr> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "string or nil";
  static void Push(lua_State* L, const QelGame::BytesPtr& b) {
    if (!b)
      lua_pushnil(L);
    else
      lua_pushlstring(L, reinterpret_cast<const char*>(b->data()), b->size());
  }
  static bool Get(lua_State* L, int idx, QelGame::BytesPtr& out) {
    if (detail::IsNil(L, idx)) {
      out = nullptr;
      return true;
    }
    if (lua_type(L, idx) != LUA_TSTRING) return false;
    size_t n = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, idx, &n));
    out = std::make_shared<const QelGame::Bytes>(p, p + n);
    return true;
  }
};

// One request argument: nil, a string (key or save path), a boolean, an Engine.Type (or class
// table), or an object of the binding. A Lua function (as PathProvider) is refused.
template <>
struct Converter<QelGame::LoaderArg> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "value";
  static void Push(lua_State* L, const QelGame::LoaderArg& a);
  static bool Get(lua_State* L, int idx, QelGame::LoaderArg& out);
};

// The arguments: an array table whose positions 1..n are args[0..n-1]; holes are nil.
template <>
struct Converter<QelGame::LoaderArgs> {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = true;
  static constexpr const char* kLuaName = "table";
  // Positions beyond this are refused (a request has three at most).
  static constexpr lua_Integer kMaxArgs = 16;
  static void Push(lua_State* L, const QelGame::LoaderArgs& args);
  static bool Get(lua_State* L, int idx, QelGame::LoaderArgs& out);
};

// The maps that the book and the loader cache hand out by reference, as their slots' answers.
template <>
struct Converter<QelGame::ResourceFileBook::ResDict>
    : detail::TextDictionaryAnswer<QelGame::ResourceFileBook::ResDict> {
  static constexpr const char* kLuaName = "table of texts to QelGame.ResourceFileBook.ResInfo";
};
template <>
struct Converter<QelGame::LoaderCache::TypeDict> : detail::TextDictionaryAnswer<QelGame::LoaderCache::TypeDict> {
  static constexpr const char* kLuaName = "table of texts to QelGame.BaseLoader";
};

}  // namespace luabind
