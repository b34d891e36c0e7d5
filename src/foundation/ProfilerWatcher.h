// Named, nested timing sections printed through the logger. Main thread only.
//
// Begin opens a section, End closes the innermost. Between BeginGroup and EndGroup the ended
// sections are also collected, newest first, and can be printed together.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Debug.h"

namespace QelGame {

class ProfilerWatcher {
 public:
  // A stopwatch on the engine's steady clock (whole milliseconds) with a section name.
  class Watcher {
   public:
    Watcher() = default;
    explicit Watcher(std::string name) : msg(std::move(name)) {}

    void Start();
    void Stop();
    std::int64_t ElapsedMilliseconds() const;
    // "[ProfilerWatcher] {0}: {1}ms"
    std::string ToString() const;

    std::string msg;

   private:
    std::int64_t startedAt_ = 0;
    std::int64_t elapsed_ = 0;
    bool running_ = false;
  };
  using WatcherPtr = std::shared_ptr<Watcher>;
  using WatcherList = std::vector<WatcherPtr>;

  static void Begin(std::string msg);
  // The innermost open watcher, stopped; an unstarted, unnamed one (and an error) when none.
  static WatcherPtr End();
  static void EndAndPrint(engine::LogType lt);
  // Error through Logger::LogError, Warning through LogWarning, any other type through Log.
  static void PrintWatcher(const WatcherPtr& watcher, engine::LogType lt);
  static void ClearAll();
  static void BeginGroup();
  // The group's watchers, or nullopt when no group was open.
  static std::optional<WatcherList> EndGroup();
  static void EndGroupAndPrint(engine::LogType lt);

 private:
  static inline std::optional<WatcherList> m_lastWatcherList;
  static inline std::vector<WatcherPtr> m_watcherStack;
};

}  // namespace QelGame
