// The host's native log library "JNIHelper": three C functions taking one UTF-8 text, found by
// name in the host's table. Any thread. The text is stored as given, never used as a format.
// Lines go to a thread-safe sink: a bounded capture buffer for tests (oldest dropped) and,
// when switched on, an echo: stderr, or the function that SetEchoFunction names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
void jni_logd(const char* utf8);  // debug level
void jni_logw(const char* utf8);  // warning level
void jni_loge(const char* utf8);  // error level
}

namespace host {

using NativeLogFunction = void (*)(const char* utf8);

// ("JNIHelper", "jni_logd") and so on; null when the library or function is unknown.
NativeLogFunction FindNativeFunction(std::string_view library, std::string_view name);

enum class NativeLogLevel { Debug, Warning, Error };

struct NativeLogLine {
  NativeLogLevel level;
  std::string text;
  bool operator==(const NativeLogLine&) const = default;
};

class NativeLog {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // A null text is written as "".
  static void Write(NativeLogLevel level, const char* utf8);
  // The captured lines, oldest first (at most kCapacity).
  static std::vector<NativeLogLine> lines();
  static std::size_t droppedCount();  // lines pushed out of the buffer since the last Clear
  static bool Contains(NativeLogLevel level, std::string_view text);
  static void Clear();
  static void SetEchoToStderr(bool on);
  // Where the echo goes: the line as "[native D] text\n", on the writing thread; null (the
  // default) writes it to stderr. The function must not log.
  using EchoFunction = void (*)(std::string_view line);
  static void SetEchoFunction(EchoFunction fn);
};

}  // namespace host
