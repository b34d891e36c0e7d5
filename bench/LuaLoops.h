// Lua loops for the benchmarks: a body compiled once as a function with N calls, run with the
// collector stopped so that the Lua heap's growth per run can be read.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

namespace qelbench {

inline std::int64_t LuaHeapBytes(lua_State* L) {
  return static_cast<std::int64_t>(lua_gc(L, LUA_GCCOUNT)) * 1024 + lua_gc(L, LUA_GCCOUNTB);
}

// `body` as `function() <body> end` with the local N = calls; returns its registry reference.
inline int LuaLoop(lua_State* L, int calls, const std::string& body) {
  const std::string code = "local N = " + std::to_string(calls) + " return function() " + body + " end";
  luaL_loadstring(L, code.c_str());
  lua_call(L, 0, 1);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// One run of the loop `ref` with the collector stopped (an error is printed); returns the Lua
// heap's growth in bytes, then collects.
inline std::int64_t RunLuaLoopStopped(lua_State* L, int ref) {
  lua_gc(L, LUA_GCSTOP);
  const std::int64_t before = LuaHeapBytes(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  const std::int64_t grown = LuaHeapBytes(L) - before;
  lua_gc(L, LUA_GCRESTART);
  lua_gc(L, LUA_GCCOLLECT);
  return grown;
}

}  // namespace qelbench
