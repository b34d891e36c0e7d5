// The engine log: lines written from any thread, two events for listeners, a capture for tests.
//
// Every line raises logMessageReceivedThreaded on the writing thread; lines written on the main
// thread also raise logMessageReceived (so a main-thread console never sees worker lines twice).
// Handlers may subscribe or unsubscribe at any time, from any thread, also while being raised;
// a raise calls the handler list as it was when the raise began. No lock is held while a handler
// runs. A handler that throws is reported on stderr and the other handlers still run.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include "engine/SourceLocation.h"
#include <string>
#include <string_view>
#include <vector>

#include "engine/Delegate.h"

namespace engine {

// Other values may pass through as ints.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

using LogHandler = Delegate<void(const std::string&, const std::string&, LogType)>;

// A thread-safe multicast of log handlers (copy-on-write list).
class LogEvent {
 public:
  void Add(LogHandler handler);
  // Removes the last handler equal to `handler`.
  void Remove(const LogHandler& handler);
  void Clear();
  bool empty() const;
  std::size_t size() const;
  bool Contains(const LogHandler& handler) const;
  void Invoke(const std::string& condition, const std::string& stackTrace, LogType type) const;

 private:
  using List = std::vector<LogHandler>;
  std::shared_ptr<const List> Snapshot() const;

  mutable std::mutex mutex_;
  std::shared_ptr<const List> list_;
};

// Exceptions of ours may say more than std::exception can: a short type name, the inner cause
// and the stack text where they were raised. LogException reads it by cross-cast.
class ExceptionDetails {
 public:
  virtual ~ExceptionDetails() = default;
  virtual std::string TypeName() const = 0;
  virtual std::string InnerMessage() const { return {}; }
  virtual std::string StackTrace() const { return {}; }
};

// One log line as the capture saw it.
struct LogLine {
  LogType type;
  std::string message;
  std::string stack;
  bool mainThread;
};

class Debug {
 public:
  using Where = engine::SourceLocation;

  static void Log(std::string_view message, Where where = Where::current());
  static void LogWarning(std::string_view message, Where where = Where::current());
  static void LogError(std::string_view message, Where where = Where::current());
  static void LogAssertion(std::string_view message, Where where = Where::current());
  // Message "<TypeShortName>: <message>", then " ---> <inner>" when the cause is known
  // (std::nested_exception or ExceptionDetails); stack from the exception when it has one.
  static void LogException(const std::exception& e, Where where = Where::current());
  // The stack text, when empty, is built from `where` for warnings and worse.
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {},
                    Where where = Where::current());

  // "file:line (function)"
  static std::string StackText(const Where& where);
  // Short type name of a C++ exception: demangled, without namespaces or template arguments.
  static std::string ExceptionTypeName(const std::exception& e);
  // The line LogException writes, without writing it.
  static std::string ExceptionMessage(const std::exception& e);

  static bool isDebugBuild();

  // Also print every line to stderr as "[Type] message", followed by the stack text only when
  // the writer gave one (off by default; the headless client turns it on).
  static void SetEchoToStderr(bool on);
  static bool echoToStderr();

  static inline LogEvent logMessageReceivedThreaded;
  static inline LogEvent logMessageReceived;

  // Records every line written while it lives (any thread). Several may live at once.
  class Capture {
   public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<LogLine> lines() const;
    std::size_t Count(LogType type) const;
    // True when some line of this type (any type when omitted) contains `text`.
    bool Contains(std::string_view text) const;
    bool Contains(LogType type, std::string_view text) const;
    void Clear();

   private:
    friend class Debug;
    void Record(const LogLine& line);
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
  };

  // Drops every handler of both events (tests only).
  static void ResetForTests();
};

}  // namespace engine
