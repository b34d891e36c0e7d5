/*
 * Takes log texts from the C entry points and keeps them as lines in a bounded in-memory buffer,
 * with an optional live echo. A caller either uses the C functions directly or gets their pointers
 * by library and function name; both ways end in NativeLog::Write. All state sits in one
 * process-wide sink: its mutex guards the buffer and the drop count, while the two echo settings
 * are atomics read without it.
 */
#include "host/NativeLog.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace host {
namespace {

struct Sink {
  std::mutex mutex;
  std::deque<NativeLogLine> lines;
  std::size_t dropped = 0;
  std::atomic<bool> echo{false};
  std::atomic<NativeLog::EchoFunction> echoFunction{nullptr};
};

// Built on first use, with initialisation the language makes thread-safe, so code running during
// static initialisation can already log.
Sink& TheSink() {
  static Sink s;
  return s;
}

const char* LevelTag(NativeLogLevel level) {
  switch (level) {
    case NativeLogLevel::Debug: return "D";
    case NativeLogLevel::Warning: return "W";
    case NativeLogLevel::Error: return "E";
  }
  return "?";
}

struct NativeFunction {
  std::string_view library;
  std::string_view name;
  NativeLogFunction fn;
};

constexpr NativeFunction kTable[] = {
    {"JNIHelper", "jni_logd", &jni_logd},
    {"JNIHelper", "jni_logw", &jni_logw},
    {"JNIHelper", "jni_loge", &jni_loge},
};

}  // namespace

NativeLogFunction FindNativeFunction(std::string_view library, std::string_view name) {
  for (const auto& f : kTable)
    if (f.library == library && f.name == name) return f.fn;
  return nullptr;
}

void NativeLog::Write(NativeLogLevel level, const char* utf8) {
  auto& s = TheSink();
  NativeLogLine line{level, utf8 ? utf8 : ""};
  // The echo runs before the mutex is taken, so a slow echo does not hold up readers. Lines from
  // several threads may therefore be echoed in another order than they are stored.
  if (s.echo.load(std::memory_order_relaxed)) {
    // Written as bytes: the text is never a format.
    std::string out = std::string("[native ") + LevelTag(level) + "] " + line.text + "\n";
    if (auto fn = s.echoFunction.load(std::memory_order_acquire))
      fn(out);
    else
      std::fwrite(out.data(), 1, out.size(), stderr);
  }
  std::lock_guard lock(s.mutex);
  // With 4096 lines held, the next write removes the oldest and raises dropped by one.
  if (s.lines.size() >= kCapacity) {
    s.lines.pop_front();
    ++s.dropped;
  }
  s.lines.push_back(std::move(line));
}

std::vector<NativeLogLine> NativeLog::lines() {
  auto& s = TheSink();
  std::lock_guard lock(s.mutex);
  return {s.lines.begin(), s.lines.end()};
}

std::size_t NativeLog::droppedCount() {
  auto& s = TheSink();
  std::lock_guard lock(s.mutex);
  return s.dropped;
}

// Searches only what is still buffered. An empty text matches any line of that level.
bool NativeLog::Contains(NativeLogLevel level, std::string_view text) {
  auto& s = TheSink();
  std::lock_guard lock(s.mutex);
  for (const auto& l : s.lines)
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

void NativeLog::Clear() {
  auto& s = TheSink();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
  s.dropped = 0;
}

void NativeLog::SetEchoToStderr(bool on) { TheSink().echo.store(on, std::memory_order_relaxed); }

void NativeLog::SetEchoFunction(EchoFunction fn) { TheSink().echoFunction.store(fn, std::memory_order_release); }

}  // namespace host

namespace {
// Nothing may unwind through a C entry point; a line lost to memory exhaustion is dropped.
void WriteNoThrow(host::NativeLogLevel level, const char* utf8) noexcept {
  try {
    host::NativeLog::Write(level, utf8);
  } catch (...) {
  }
}
}  // namespace

extern "C" {
void jni_logd(const char* utf8) { WriteNoThrow(host::NativeLogLevel::Debug, utf8); }
void jni_logw(const char* utf8) { WriteNoThrow(host::NativeLogLevel::Warning, utf8); }
void jni_loge(const char* utf8) { WriteNoThrow(host::NativeLogLevel::Error, utf8); }
}
