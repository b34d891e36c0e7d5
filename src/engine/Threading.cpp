#include "engine/Threading.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace engine {
namespace {
std::atomic<std::thread::id>& MainId() {
  static std::atomic<std::thread::id> id{std::this_thread::get_id()};
  return id;
}
// Record the main thread during static initialisation, before any worker exists.
const bool kRecorded = (MainId(), true);

struct Notice {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> pending{false};
  std::atomic<bool> waiting{false};
};
Notice& TheNotice() {
  static Notice* n = new Notice();  // used by threads that may outlive static destruction
  return *n;
}
}  // namespace

std::thread::id MainThreadId() { return MainId().load(std::memory_order_relaxed); }
bool IsMainThread() { return std::this_thread::get_id() == MainThreadId(); }
void SetMainThread(std::thread::id id) { MainId().store(id, std::memory_order_relaxed); }

namespace {
int ProcessCpuCount() {
  static const int count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
  }();
  return count;
}
std::atomic<int> g_usableCpus{0};  // 0: the process's own
}  // namespace

int UsableCpuCount() {
  const int n = g_usableCpus.load(std::memory_order_relaxed);
  return n > 0 ? n : ProcessCpuCount();
}
void SetUsableCpuCount(int n) { g_usableCpus.store(n > 0 ? n : 0, std::memory_order_relaxed); }

// pending is set before waiting is read, and waiting before pending is read (both sequentially
// consistent): a notifier that finds no waiter leaves a pending notice the waiter sees.
void NotifyMainThread() {
  Notice& n = TheNotice();
  if (n.pending.exchange(true)) return;
  if (!n.waiting.load()) return;
  std::lock_guard lock(n.mutex);
  n.wake.notify_one();
}

bool WaitForNotice(std::chrono::microseconds timeout) {
  Notice& n = TheNotice();
  std::unique_lock lock(n.mutex);
  n.waiting.store(true);
  const bool notified = n.wake.wait_for(lock, timeout, [&] { return n.pending.load(); });
  n.waiting.store(false);
  n.pending.store(false);
  return notified;
}

}  // namespace engine
