#include "engine/Threading.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<std::thread::id>& MainId() {
  static std::atomic<std::thread::id> id{std::this_thread::get_id()};
  return id;
}
// Record the main thread during static initialisation, before any worker exists.
const bool kRecorded = (MainId(), true);
}  // namespace

std::thread::id MainThreadId() { return MainId().load(std::memory_order_relaxed); }
bool IsMainThread() { return std::this_thread::get_id() == MainThreadId(); }
void SetMainThread(std::thread::id id) { MainId().store(id, std::memory_order_relaxed); }

}  // namespace engine
