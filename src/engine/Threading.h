// The main thread: the engine's frame loop, Lua and every engine object live on it.
#pragma once

#include <thread>

namespace engine {

// The thread that first touched the engine (static initialisation of the program).
std::thread::id MainThreadId();
bool IsMainThread();
// Tests that run the engine on another thread may move it; call before any frame.
void SetMainThread(std::thread::id id);

}  // namespace engine
