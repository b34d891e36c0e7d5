// `qel lua FILE [ARGS...]`: runs a Lua file on the running headless engine, with every export of
// the built subsystems registered and no package launched.
#pragma once

#include <string>
#include <vector>

namespace QelGame {

// args: FILE, then the script's arguments. Returns the process exit status: 0, 1 when the script
// raises an error (message and traceback on standard error), 2 for a bad command line.
int RunLuaMode(const std::vector<std::string>& args);

}  // namespace QelGame
