// Log console worker: carries log lines to the native log without making the logger wait.
//
// Every line that passes the logger's level, and every engine log line written on the main
// thread, goes into one process-wide queue. A worker thread, alive while a ConsoleWindow
// component lives in the scene, empties it every 50 ms into the native-log sink (NativeLog.h).
//
// The queue is bounded (kMaxQueued entries); at the bound the oldest entry is dropped for each
// new one and counted. It is a small ring behind a mutex held only to copy one record in or to
// swap the whole content out: a lock-free multi-producer queue cannot drop its oldest entry from
// the producer side, and the critical section is a few instructions, so producers never wait on
// the platform call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/Debug.h"

#include "engine/MonoBehaviour.h"

namespace QelGame {

class ConsoleLogQueue {
 public:
  struct LogData {
    std::string msg;
    engine::LogType type;
  };

  static constexpr std::size_t kMaxQueued = 10000;

  // Never blocks on the consumer; drops the oldest entry when full.
  void Push(std::string msg, engine::LogType type);
  // Moves every queued entry, oldest first, into `out` (which is cleared first).
  void TakeAll(std::deque<LogData>& out);
  std::size_t size() const;
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<LogData> entries_;
  std::atomic<std::uint64_t> dropped_{0};
};

// The worker thread, usable without the component (tests, tools).
class ConsoleWorker {
 public:
  ConsoleWorker() = default;
  ConsoleWorker(const ConsoleWorker&) = delete;
  ConsoleWorker& operator=(const ConsoleWorker&) = delete;
  ~ConsoleWorker() { Stop(); }

  // Starts the drain loop; it ends at once when the stop flag was ever raised.
  void Start();
  // Raises the process-wide stop flag and joins the thread (at most about 50 ms).
  void Stop();
  bool running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

// The component: starts the worker when created, stops and joins it when destroyed.
class ConsoleWindow : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ConsoleWindow, "QelGame.ConsoleWindow", engine::MonoBehaviour)

  ConsoleWindow() = default;
  // A copy gets its own worker at its own Awake.
  ConsoleWindow(const ConsoleWindow& other) : engine::MonoBehaviour(other) {}
  using LogData = ConsoleLogQueue::LogData;

  struct ThreadParam {
    std::string runtimeDir;  // never used further
    // Drains the queue, sleeps 50 ms, until threadStop.
    void WorkingThread();
  };

  // Any thread.
  static void Push(std::string msg, engine::LogType type);
  // Hears every pushed line on the pushing thread, before it is queued (the headless client
  // reads the cause of a failed launch from it); it must not log. Null: none.
  using PushObserver = void (*)(const std::string& msg, engine::LogType type);
  static void SetPushObserver(PushObserver observer);
  // Worker thread: the line to the native-log sink (dropped while none is installed).
  static void HandleLog(const std::string& message, engine::LogType type);
  // Main-thread engine log event; the stack trace is dropped.
  static void HandleLogFromEnnix(const std::string& message, const std::string& stackTrace, engine::LogType type);
  static void ShowConsole(std::string_view runtimeDir) {}
  static void CloseNamedPipe() {}

  static ConsoleLogQueue& logQueue();
  // Raised when a component is destroyed and never lowered: a later component's worker ends
  // at once (as the original does).
  static inline std::atomic<bool> threadStop{false};

  // Tests: lowers threadStop and empties the queue.
  static void ResetForTests();

  void Awake() override;
  void OnDestroy() override;

 private:
  ConsoleWorker worker_;
  bool subscribed_ = false;
};

}  // namespace QelGame
