// A chunk run in a test's Lua environment with its error kept.
#pragma once

#include <exception>
#include <string>

#include "luabind/Env.h"

namespace luatest {

// Runs `code` as the chunk `name`; false, with the error in `error`, when it raised.
inline bool RunChunk(luabind::Env& env, const std::string& code, const char* name, std::string& error) {
  error.clear();
  try {
    env.DoString(code, name);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace luatest
