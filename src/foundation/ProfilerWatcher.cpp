/*
 * Times nested sections on a static stack: Begin pushes a started stopwatch, End pops and stops
 * the top one, so the calls must pair up. While a group is open, End also files each stopped
 * watcher in the group's list, which EndGroup hands over to its caller. The group must be ended or
 * cleared before another can begin.
 */
#include "foundation/ProfilerWatcher.h"

#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"

namespace QelGame {

void ProfilerWatcher::Watcher::Start() {
  startedAt_ = engine::Time::SteadyMillis();
  running_ = true;
}

void ProfilerWatcher::Watcher::Stop() {
  if (!running_) return;
  // Added to the earlier total, so a watcher started again accumulates: runs of 5 ms and 7 ms read
  // 12.
  elapsed_ += engine::Time::SteadyMillis() - startedAt_;
  running_ = false;
}

std::int64_t ProfilerWatcher::Watcher::ElapsedMilliseconds() const {
  return running_ ? elapsed_ + (engine::Time::SteadyMillis() - startedAt_) : elapsed_;
}

std::string ProfilerWatcher::Watcher::ToString() const {
  return Format("[ProfilerWatcher] {0}: {1}ms", msg, ElapsedMilliseconds());
}

void ProfilerWatcher::Begin(std::string msg) {
  auto watcher = std::make_shared<Watcher>(std::move(msg));
  watcher->Start();
  m_watcherStack.push_back(std::move(watcher));
}

ProfilerWatcher::WatcherPtr ProfilerWatcher::End() {
  if (m_watcherStack.empty()) {
    Logger::LogError("End()要和Begin()成对使用");
    return std::make_shared<Watcher>();
  }
  WatcherPtr watcher = std::move(m_watcherStack.back());
  m_watcherStack.pop_back();
  watcher->Stop();
  // Put at the front, so when B ends inside A the list reads A, B.
  if (m_lastWatcherList) m_lastWatcherList->insert(m_lastWatcherList->begin(), watcher);
  return watcher;
}

void ProfilerWatcher::EndAndPrint(engine::LogType lt) { PrintWatcher(End(), lt); }

void ProfilerWatcher::PrintWatcher(const WatcherPtr& watcher, engine::LogType lt) {
  std::string text = watcher ? watcher->ToString() : Watcher().ToString();
  switch (lt) {
    case engine::LogType::Error: Logger::LogError(text); break;
    case engine::LogType::Warning: Logger::LogWarning(text); break;
    default: Logger::Log(text); break;
  }
}

void ProfilerWatcher::ClearAll() {
  m_lastWatcherList.reset();
  m_watcherStack.clear();
}

void ProfilerWatcher::BeginGroup() {
  if (m_lastWatcherList) {
    Logger::LogWarning("一次只能有一个Group");
    return;
  }
  m_lastWatcherList.emplace();
}

std::optional<ProfilerWatcher::WatcherList> ProfilerWatcher::EndGroup() {
  std::optional<WatcherList> list = std::move(m_lastWatcherList);
  // A moved-from optional still holds a value, so without this reset the group would count as
  // open.
  m_lastWatcherList.reset();
  if (!m_watcherStack.empty()) {
    Logger::LogError("还有Watcher没有End()就调EndGroup()了！！！");
    // Empties the whole stack, including sections begun before the group.
    m_watcherStack.clear();
  }
  return list;
}

void ProfilerWatcher::EndGroupAndPrint(engine::LogType lt) {
  auto list = EndGroup();
  if (!list) return;
  for (const auto& watcher : *list) PrintWatcher(watcher, lt);
}

}  // namespace QelGame
