// A Lua state with the standard libraries for the native-library tests.
#pragma once

#include <lua.hpp>

#include <string>

namespace native_test {

class LuaState {
 public:
  LuaState() : m_L(luaL_newstate()) { luaL_openlibs(m_L); }
  ~LuaState() { lua_close(m_L); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* get() const { return m_L; }

  // Runs `code` and gives its first result through tostring, or "error: " + the message.
  std::string Run(const std::string& code) {
    const int top = lua_gettop(m_L);
    std::string result;
    if (luaL_loadstring(m_L, code.c_str()) != LUA_OK || lua_pcall(m_L, 0, 1, 0) != LUA_OK) {
      result = std::string("error: ") + lua_tostring(m_L, -1);
    } else {
      result = luaL_tolstring(m_L, -1, nullptr);
    }
    lua_settop(m_L, top);
    return result;
  }

 private:
  lua_State* m_L;
};

}  // namespace native_test
