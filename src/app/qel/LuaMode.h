// `qel lua FILE [ARGS...]`: runs a Lua file on the running headless engine, with every export of
// the built subsystems registered and no package launched.
#pragma once

#include <string>
#include <vector>

namespace QelGame {

// qel lua [--data DIR] [--host-config FILE] FILE [ARGS...]: the options, then FILE and the
// script's arguments. Returns the exit status: 0, 1 when the script raises an error (message and
// traceback on standard error) or the preferences cannot be saved at the end, the script's own
// status when it calls os.exit(n); a bad command line throws qel::UsageError (status 2).
int RunLuaMode(const std::vector<std::string>& commandLine);

}  // namespace QelGame
