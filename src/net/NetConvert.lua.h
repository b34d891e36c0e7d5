// Lua conversions of the download layer's types that its export files share: the result
// dictionary's values, the multicast callback (a Lua function becomes one handler with the
// function's identity), and type objects as the external downloads' asset type.
#pragma once

#include <lua.hpp>

#include "engine/Object.h"
#include "luabind/Convert.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "net/HttpCallback.h"

namespace luabind {

// nil, integers (int32 when they fit, else int64), numbers (float), strings, and objects of
// the binding. Byte arrays read back as strings.
template <>
struct Converter<QelGame::HttpResult::Value> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "value";
  static void Push(lua_State* L, const QelGame::HttpResult::Value& v);
  static bool Get(lua_State* L, int idx, QelGame::HttpResult::Value& out);
};

// A Lua function is one handler; nil is the empty callback. A callback of one handler made
// from a Lua function pushes that function; others push a function that invokes them all.
template <>
struct Converter<QelGame::HttpCallback> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "function or nil";
  static void Push(lua_State* L, const QelGame::HttpCallback& cb);
  static bool Get(lua_State* L, int idx, QelGame::HttpCallback& out);
};

}  // namespace luabind
