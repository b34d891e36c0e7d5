// The main thread: the engine's frame loop, Lua and every engine object live on it.
#pragma once

#include <chrono>
#include <thread>

namespace engine {

// The thread that first touched the engine (static initialisation of the program).
std::thread::id MainThreadId();
bool IsMainThread();
// Tests that run the engine on another thread may move it; call before any frame.
void SetMainThread(std::thread::id id);

// The CPUs this process may run on (its affinity mask; the machine's count when it cannot be
// read), asked once. SetUsableCpuCount replaces it (tests; 0 gives the process's own back).
int UsableCpuCount();
void SetUsableCpuCount(int n);

// For a loop that runs frames only when there is something new (a benchmark's frames "as fast
// as they come" without spinning a core): the transport's network thread notifies when it
// publishes news, pool jobs when they end, the continuation queue when it is fed. Any thread;
// cheap while nobody waits.
void NotifyMainThread();
// Main thread: true at once when notified since the last wait returned, else waits up to
// timeout for a notice.
bool WaitForNotice(std::chrono::microseconds timeout);

}  // namespace engine
