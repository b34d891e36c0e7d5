// What qel does to a running Lua state from outside its scripts.
//
// Interrupts: while InstallSignals is in force, SIGINT or SIGTERM raises the Lua error
// "interrupted" at the next instruction of the state or of a coroutine running in it, as the
// stock interpreter does with a debug hook. The handler (any thread; a worker's signal is passed
// to the main thread) only records the signal in an atomic and arms the hook on the attached
// state and the coroutines it is resuming; it calls nothing else of Lua. The hook keeps raising
// the error at every instruction until the frame loop, outside Lua, sees the signal and calls
// Disarm, so a pcall or a resume in the scripts cannot swallow it. A second signal while one is
// pending ends the process with the signal's default action.
//
// os.exit([code [, close]]) ends the process as the stock one does (code true or absent: 0,
// false: 1, an integer: that status, one outside 0..255: 1), through the mode's exit function,
// which says why on standard output, hands the log on and ends the process without unwinding
// the running Lua call.
#pragma once

#include <lua.hpp>

namespace qel {

class LuaControl {
 public:
  // Ends the process with `status`; never returns.
  using ExitFunction = void (*)(int status);

  static void InstallSignals();
  static void UninstallSignals();
  // The signal that interrupted the run (SIGINT or SIGTERM), or 0.
  static int signal();
  // 128 + the signal: the shell's status of a process the signal ended.
  static int interruptedStatus() { return 128 + signal(); }

  // Takes over os.exit, coroutine.resume and coroutine.wrap of a new state (the coroutines they
  // run can be interrupted); the state is the one that interrupts reach until it closes or
  // another is attached.
  static void Attach(lua_State* L, ExitFunction onExit);
  // Takes the hooks that an interrupt armed away (main thread, outside Lua).
  static void Disarm();
};

}  // namespace qel
