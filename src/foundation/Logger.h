// The framework's logging front.
//
// Lines below logLevel are dropped; a line that passes goes to the native-log queue of the log
// console worker and, while file logging is on, to this run's log file under the persistent
// data folder. The engine's own log reaches the same file through the engine's threaded log
// hook, without level filter. Any thread may log. Locks are always taken in the order:
// receiver list (engine-hook path only), file lock, writer lock; no lock is held while a line
// is pushed to the native-log queue.
//
// The caller's file, line and method come from engine::SourceLocation at C++ call sites; the Lua
// binding passes a StackFrame built from the script's debug info.
#pragma once

#include <atomic>
#include <concepts>
#include <exception>
#include "engine/SourceLocation.h"
#include <string>
#include <string_view>
#include <utility>

#include "engine/Debug.h"
#include "engine/Delegate.h"
#include "foundation/Format.h"
#include "foundation/Hotfix.h"

namespace QelGame {

enum class LogLevel : int { Info = 1, Warning = 2, Error = 3, Exception = 4, None = 5 };

// One frame of the call stack in printed form.
struct StackFrame {
  std::string file;  // empty when unknown
  int line = 0;
  std::string method;

  static StackFrame From(const engine::SourceLocation& where);
};

// A format text that remembers where it was written (variadic error calls cannot take a
// defaulted location after the pack).
struct LocatedText {
  std::string_view text;
  engine::SourceLocation where;

  template <class S>
    requires std::convertible_to<const S&, std::string_view>
  LocatedText(const S& s, engine::SourceLocation w = engine::SourceLocation::current())
      : text(s), where(w) {}
};

class Logger {
 public:
  using LogCallback =
      engine::Delegate<void(const std::string& condition, const std::string& stackTrace, LogLevel type)>;
  using Where = engine::SourceLocation;

  // --- Lua-facing ---
  static void Log(std::string_view msg);
  static void LogFormat(std::string_view msg, const FormatArgs& args);
  template <class... Ts>
    requires FormatArgPack<Ts...>
  static void LogFormat(std::string_view msg, Ts&&... args) {
    LogFormat(msg, FormatArgs{FormatArg(std::forward<Ts>(args))...});
  }
  static void LogWarning(std::string_view msg);
  static void LogWarningFormat(std::string_view msg, const FormatArgs& args);
  template <class... Ts>
    requires FormatArgPack<Ts...>
  static void LogWarningFormat(std::string_view msg, Ts&&... args) {
    LogWarningFormat(msg, FormatArgs{FormatArg(std::forward<Ts>(args))...});
  }
  static void LogError(std::string_view msg, Where where = Where::current());
  static void LogErrorFormat(std::string_view msg, const FormatArgs& args, Where where = Where::current());
  template <class... Ts>
    requires FormatArgPack<Ts...>
  static void LogErrorFormat(LocatedText msg, Ts&&... args) {
    LogErrorFormat(msg.text, FormatArgs{FormatArg(std::forward<Ts>(args))...}, msg.where);
  }
  // Logs only inside the editor; worker threads use these.
  static void LogConsole_MultiThread(std::string_view log, const FormatArgs& args);
  template <class... Ts>
    requires FormatArgPack<Ts...>
  static void LogConsole_MultiThread(std::string_view log, Ts&&... args) {
    LogConsole_MultiThread(log, FormatArgs{FormatArg(std::forward<Ts>(args))...});
  }
  static void LogException_MultiThread(const std::exception& e, Where where = Where::current());
  // Appends the text as it is, whether or not file logging is on; failures reach the caller.
  static void LogToFile(std::string_view szMsg);
  static std::string GetLogPath();
  static bool HasLogFile();
  static void Close();
  static void ClearConsole();
  static bool isDebugBuild();
  static bool isLogFile();
  static void set_isLogFile(bool value);
  // A plain field in Lua (no hotfix slot); atomic because any thread reads it.
  static LogLevel logLevel() { return logLevel_.load(std::memory_order_relaxed); }
  static void set_logLevel(LogLevel v) { logLevel_.store(v, std::memory_order_relaxed); }

  // --- C++ only ---
  // Reports to the crash-report client first (whatever the level), then logs an Exception line.
  static void LogException(const std::exception& e, Where where = Where::current());
  // Logs "[ERROR] {0}\n{1}:{2}【{3}】" at level Error for the given caller frame.
  static void LogErrorWithStack(std::string_view err, LogLevel emLevel, int stack, const StackFrame& frame);
  // The caller frame. C++ has no portable frame walk with file and line, so the frame is the
  // call site recorded by the public entry point; `stack` is kept for the Lua-facing shape.
  static StackFrame GetTopStack(int stack, const Where& where);
  // The common path; args == nullptr takes msg as it is, otherwise msg is formatted.
  static void DoLog(LogLevel emLevel, std::string_view msg, const FormatArgs* args);
  static void AddLogCallback(const LogCallback& callback);
  static void RemoveLogCallback(const LogCallback& callback);
  static void RegisterLogCallback();
  static void EnnixLogCallback(const std::string& condition, const std::string& stacktrace, engine::LogType type);
  static void OnLogCallback(const std::string& condition, const std::string& stacktrace, LogLevel type);
  static void LogFileCallbackHandler(const std::string& condition, const std::string& stacktrace, LogLevel type);

  static int errorCount() { return errorCount_.load(std::memory_order_relaxed); }
  static const std::string logToFileTrace;  // stack text of the logger's own lines: always empty

  // Tests: closes the file, forgets the path, restores the initial state (the engine hook, once
  // subscribed, stays subscribed) and re-reads the editor flag.
  static void ResetForTests();

  // Hotfix slots (Lua names "__Hotfix0_<Method>").
  static inline HotfixSlot<void(std::string_view)> Hotfix0_Log;
  static inline HotfixSlot<void(std::string_view, const FormatArgs&)> Hotfix0_LogFormat;
  static inline HotfixSlot<void(std::string_view)> Hotfix0_LogWarning;
  static inline HotfixSlot<void(std::string_view, const FormatArgs&)> Hotfix0_LogWarningFormat;
  static inline HotfixSlot<void(std::string_view)> Hotfix0_LogError;
  static inline HotfixSlot<void(std::string_view, const FormatArgs&)> Hotfix0_LogErrorFormat;
  static inline HotfixSlot<void(const std::exception&)> Hotfix0_LogException;
  static inline HotfixSlot<void(std::string_view, const FormatArgs&)> Hotfix0_LogConsole_MultiThread;
  static inline HotfixSlot<void(const std::exception&)> Hotfix0_LogException_MultiThread;
  static inline HotfixSlot<void(std::string_view, LogLevel, int, const StackFrame&)> Hotfix0_LogErrorWithStack;
  static inline HotfixSlot<StackFrame(int, const Where&)> Hotfix0_GetTopStack;
  static inline HotfixSlot<void(LogLevel, std::string_view, const FormatArgs*)> Hotfix0_DoLog;
  static inline HotfixSlot<void(std::string_view)> Hotfix0_LogToFile;
  static inline HotfixSlot<std::string()> Hotfix0_GetLogPath;
  static inline HotfixSlot<bool()> Hotfix0_HasLogFile;
  static inline HotfixSlot<void()> Hotfix0_Close;
  static inline HotfixSlot<void()> Hotfix0_ClearConsole;
  static inline HotfixSlot<bool()> Hotfix0_get_isDebugBuild;
  static inline HotfixSlot<bool()> Hotfix0_get_isLogFile;
  static inline HotfixSlot<void(bool)> Hotfix0_set_isLogFile;
  static inline HotfixSlot<void(const LogCallback&)> Hotfix0_AddLogCallback;
  static inline HotfixSlot<void(const LogCallback&)> Hotfix0_RemoveLogCallback;
  static inline HotfixSlot<void()> Hotfix0_RegisterLogCallback;
  static inline HotfixSlot<void(const std::string&, const std::string&, engine::LogType)> Hotfix0_EnnixLogCallback;
  static inline HotfixSlot<void(const std::string&, const std::string&, LogLevel)> Hotfix0_OnLogCallback;
  static inline HotfixSlot<void(const std::string&, const std::string&, LogLevel)> Hotfix0_LogFileCallbackHandler;

 private:
  static inline std::atomic<LogLevel> logLevel_{LogLevel::Warning};
  static inline std::atomic<int> errorCount_{0};
};

}  // namespace QelGame
