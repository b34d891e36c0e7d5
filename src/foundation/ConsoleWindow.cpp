/*
 * Moves log lines from the threads that write them to a native sink on a worker thread. Push puts
 * a line in the shared queue; the worker swaps the whole queue out and hands each line to
 * HandleLog, which passes it to the current sink. Awake starts the worker and subscribes to engine
 * logs, and OnDestroy undoes both in reverse order. The queue, the sink and the stop flag are
 * process-wide, so all components share them.
 */
#include "foundation/ConsoleWindow.h"

#include <chrono>

#include "foundation/NativeLog.h"

namespace QelGame {

// ---- queue

void ConsoleLogQueue::Push(std::string msg, engine::LogType type) {
  LogData data{std::move(msg), type};
  std::lock_guard lock(mutex_);
  // Dropping before adding keeps the size from ever passing kMaxQueued.
  if (entries_.size() >= kMaxQueued) {
    entries_.pop_front();
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }
  entries_.push_back(std::move(data));
}

void ConsoleLogQueue::TakeAll(std::deque<LogData>& out) {
  // Cleared before locking, so freeing old strings doesn't hold up producers, and the swap leaves
  // the queue empty.
  out.clear();
  std::lock_guard lock(mutex_);
  out.swap(entries_);
}

std::size_t ConsoleLogQueue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ConsoleLogQueue::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  dropped_.store(0, std::memory_order_relaxed);
}

// ---- native-log sink slot

namespace {
std::atomic<std::shared_ptr<INativeLogSink>>& SinkSlot() {
  // A local static is built on first use, so logging from another static's constructor works. The
  // atomic shared_ptr lets the worker finish with its own reference while SetSink swaps the sink.
  static std::atomic<std::shared_ptr<INativeLogSink>> slot;
  return slot;
}
}  // namespace

void NativeLog::SetSink(std::shared_ptr<INativeLogSink> sink) { SinkSlot().store(std::move(sink)); }
std::shared_ptr<INativeLogSink> NativeLog::Sink() { return SinkSlot().load(); }

// ---- worker

void ConsoleWindow::ThreadParam::WorkingThread() {
  std::deque<LogData> batch;
  // The flag is checked between batches: a batch already taken is finished, while lines pushed
  // after the last TakeAll stay queued.
  while (!threadStop.load(std::memory_order_acquire)) {
    logQueue().TakeAll(batch);
    for (auto& entry : batch) HandleLog(entry.msg, entry.type);
    batch.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void ConsoleWorker::Start() {
  // Assigning to a std::thread that is still joinable ends the process, so a second Start does
  // nothing.
  if (thread_.joinable()) return;
  thread_ = std::thread([] {
    ConsoleWindow::ThreadParam param;
    param.WorkingThread();
  });
}

void ConsoleWorker::Stop() {
  // Raised before the join, or the loop would never end and the join would hang. It is raised even
  // if this worker never started, and the destructor comes through here too.
  ConsoleWindow::threadStop.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
}

// ---- statics

ConsoleLogQueue& ConsoleWindow::logQueue() {
  static ConsoleLogQueue queue;
  return queue;
}

namespace {
std::atomic<ConsoleWindow::PushObserver> g_pushObserver{nullptr};
}  // namespace

void ConsoleWindow::Push(std::string msg, engine::LogType type) {
  // The observer must run before the queue call, which moves msg away.
  if (auto observer = g_pushObserver.load(std::memory_order_acquire)) observer(msg, type);
  logQueue().Push(std::move(msg), type);
}

void ConsoleWindow::SetPushObserver(PushObserver observer) { g_pushObserver.store(observer, std::memory_order_release); }

void ConsoleWindow::HandleLog(const std::string& message, engine::LogType type) {
  // A failing sink must not end the worker (std::terminate); the line is lost.
  if (auto sink = NativeLog::Sink()) {
    try {
      sink->LogToNative(message, static_cast<int>(type));
    } catch (...) {
    }
  }
}

void ConsoleWindow::HandleLogFromEnnix(const std::string& message, const std::string&, engine::LogType type) {
  Push(message, type);
}

void ConsoleWindow::ResetForTests() {
  threadStop.store(false, std::memory_order_release);
  logQueue().Clear();
}

namespace {
const engine::LogHandler& FromEnnixHandler() {
  static const engine::LogHandler handler(&ConsoleWindow::HandleLogFromEnnix);
  return handler;
}
}  // namespace

void ConsoleWindow::Awake() {
  worker_.Start();
  engine::Debug::logMessageReceived.Add(FromEnnixHandler());
  subscribed_ = true;
}

void ConsoleWindow::OnDestroy() {
  // Unsubscribing first means this handler queues nothing more for a worker about to end. The flag
  // keeps a component that never woke from removing the shared handler.
  if (subscribed_) engine::Debug::logMessageReceived.Remove(FromEnnixHandler());
  subscribed_ = false;
  worker_.Stop();
}

}  // namespace QelGame
