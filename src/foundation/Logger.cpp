/*
 * Turns log calls from many threads into console lines and, while file logging is on, into lines
 * of one file whose path is chosen once. The Log calls end in DoLog, which filters by level,
 * formats, pushes to ConsoleWindow and hands the text straight to LogFileCallbackHandler. Engine
 * messages take another road: the hook runs EnnixLogCallback, OnLogCallback walks the receiver
 * list, and the file sink in that list leads to the same handler. The handler writes through
 * LogToFile and switches file logging off after five failures in a row. Methods with a hotfix slot
 * offer it the call before their own work.
 */
#include "foundation/Logger.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/Application.h"
#include "engine/CrashReport.h"
#include "engine/SourceText.h"
#include "engine/Time.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/XPath.h"

namespace QelGame {

const std::string Logger::logToFileTrace;

namespace {

using Receivers = std::vector<Logger::LogCallback>;

// Everything the logger shares across threads. Lock order: receiverLock, fileLock, pathLock.
struct LoggerState {
  // Receivers of the engine hook, replaced copy-on-write so an invocation walks a snapshot.
  std::atomic<std::shared_ptr<const Receivers>> receivers;
  std::recursive_mutex receiverLock;  // re-entrant: a receiver may log through the engine
  std::once_flag hookOnce;
  std::atomic<bool> hasRegisterLogCallback{false};
  std::atomic<bool> isEnnixEditor{false};
  std::atomic<bool> isLogFile{false};

  // Not recursive: code that runs under it must not log to the file, or the thread would wait on
  // itself. LogToFile calls GetLogPath while holding it, so pathLock must not be held when this
  // lock is taken.
  std::mutex fileLock;
  std::FILE* fileStream = nullptr;  // under fileLock

  std::mutex pathLock;
  std::string logFilePath;  // under pathLock

  LoggerState() { ReadEditorFlag(false); }

  // A failure is reported through LogConsole_MultiThread, which logs only inside the editor;
  // with the flag unread that is never, so at start-up (when the logger cannot call itself yet)
  // the report is skipped and the initial state stands.
  void ReadEditorFlag(bool canReport) {
    try {
      // If isEditor throws, the store is not reached and the flag keeps its earlier value, which
      // is false at start-up.
      isEnnixEditor.store(engine::Application::isEditor());
    } catch (const std::exception& e) {
      if (canReport) Logger::LogConsole_MultiThread("Logger Static Constructor Failed!\n{0} , {1}", e.what(), "");
    }
  }
};

LoggerState& S() {
  // Built on first use, so a log call from another file's static initializer finds it ready, and
  // concurrent first calls wait for one construction. The constructor must not reach S() again
  // while the static is unfinished.
  static LoggerState state;
  return state;
}

// Adding and removing the sink both pass this one delegate, so RemoveLogCallback's comparison can
// find what AddLogCallback stored.
const Logger::LogCallback& FileSink() {
  static const Logger::LogCallback sink(&Logger::LogFileCallbackHandler);
  return sink;
}

const engine::LogHandler& EngineHook() {
  static const engine::LogHandler hook(&Logger::EnnixLogCallback);
  return hook;
}

engine::LogType ToNativeType(LogLevel level) {
  switch (level) {
    case LogLevel::Warning: return engine::LogType::Warning;
    case LogLevel::Error: return engine::LogType::Error;
    case LogLevel::Exception: return engine::LogType::Exception;
    default: return engine::LogType::Log;
  }
}

// The cause of an exception, when it is known.
std::string InnerMessage(const std::exception& e) {
  // The engine's own details win; a standard nested exception is tried only when they are absent
  // or their inner message is empty.
  if (auto* details = dynamic_cast<const engine::ExceptionDetails*>(&e)) {
    std::string inner = details->InnerMessage();
    if (!inner.empty()) return inner;
  }
  // The nested_ptr check is required: rethrow_nested on an object that captured nothing calls
  // std::terminate.
  if (auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr()) {
    try {
      nested->rethrow_nested();
    } catch (const std::exception& inner) {
      return inner.what();
    } catch (...) {
      return "unknown exception";
    }
  }
  return {};
}

std::string StackTraceOf(const std::exception& e) {
  if (auto* details = dynamic_cast<const engine::ExceptionDetails*>(&e)) return details->StackTrace();
  return {};
}

// Throws on a short write or a failed flush, which is what lets the file handler count failures.
// The flush on each call moves the text out of the stdio buffer, so it is not lost if the process
// dies later. Empty text skips the write but still flushes.
void WriteWhole(std::FILE* f, std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
    throw std::runtime_error(std::string("log file write failed: ") + std::strerror(errno));
  if (std::fflush(f) != 0) throw std::runtime_error(std::string("log file flush failed: ") + std::strerror(errno));
}

}  // namespace

StackFrame StackFrame::From(const engine::SourceLocation& where) {
  StackFrame f;
  f.file = where.file_name() ? engine::SourceFileText(where.file_name()) : "";
  f.line = static_cast<int>(where.line());
  f.method = where.function_name() ? engine::FunctionText(where.function_name()) : "";
  return f;
}

// ---- Lua-facing

void Logger::Log(std::string_view msg) {
  QEL_HOTFIX(Hotfix0_Log, msg);
  // A null args pointer keeps braces literal: Log("{0}") prints {0}, where LogFormat would
  // substitute it.
  DoLog(LogLevel::Info, msg, nullptr);
}

void Logger::LogFormat(std::string_view msg, const FormatArgs& args) {
  QEL_HOTFIX(Hotfix0_LogFormat, msg, args);
  DoLog(LogLevel::Info, msg, &args);
}

void Logger::LogWarning(std::string_view msg) {
  QEL_HOTFIX(Hotfix0_LogWarning, msg);
  DoLog(LogLevel::Warning, msg, nullptr);
}

void Logger::LogWarningFormat(std::string_view msg, const FormatArgs& args) {
  QEL_HOTFIX(Hotfix0_LogWarningFormat, msg, args);
  DoLog(LogLevel::Warning, msg, &args);
}

void Logger::LogError(std::string_view msg, Where where) {
  QEL_HOTFIX(Hotfix0_LogError, msg);
  // The frame is built before LogErrorWithStack checks the level, so a dropped error still pays
  // for it.
  LogErrorWithStack(msg, LogLevel::Error, 3, GetTopStack(3, where));
}

void Logger::LogErrorFormat(std::string_view msg, const FormatArgs& args, Where where) {
  QEL_HOTFIX(Hotfix0_LogErrorFormat, msg, args);
  // Formatted here because LogErrorWithStack takes finished text; unlike LogWarningFormat, this
  // costs the formatting even when the level drops the line.
  std::string text = Format(msg, args);
  LogErrorWithStack(text, LogLevel::Error, 3, GetTopStack(3, where));
}

void Logger::LogConsole_MultiThread(std::string_view log, const FormatArgs& args) {
  QEL_HOTFIX(Hotfix0_LogConsole_MultiThread, log, args);
  // Being in the editor is not enough: the line is Info, so DoLog still drops it at the default
  // level Warning (1 < 2) and passes it at level Info (1 < 1 is false).
  if (S().isEnnixEditor.load(std::memory_order_relaxed)) DoLog(LogLevel::Info, log, &args);
}

void Logger::LogException_MultiThread(const std::exception& e, Where where) {
  QEL_HOTFIX(Hotfix0_LogException_MultiThread, e);
  if (S().isEnnixEditor.load(std::memory_order_relaxed)) LogException(e, where);
}

void Logger::LogToFile(std::string_view szMsg) {
  QEL_HOTFIX(Hotfix0_LogToFile, szMsg);
  LoggerState& s = S();
  std::lock_guard lock(s.fileLock);
  // Resolved before the open so that the error message can name the path. A failure here or in the
  // open leaves fileStream null, and the next call tries again.
  std::string path = GetLogPath();
  if (!s.fileStream) {
    // Append, created when missing; POSIX lets other openers read and write meanwhile.
    s.fileStream = std::fopen(path.c_str(), "ab");
    if (!s.fileStream)
      throw std::runtime_error("cannot open log file " + path + ": " + std::strerror(errno));
  }
  // The stream is this writer: UTF-8 bytes as given, no byte-order mark; one write, one flush.
  WriteWhole(s.fileStream, szMsg);
}

// The first successful call fixes the path and later calls return it, so a reopen after Close
// appends to the same file. If creating the folder throws, the path stays empty and the next call
// starts over.
std::string Logger::GetLogPath() {
  QEL_HOTFIX(Hotfix0_GetLogPath);
  LoggerState& s = S();
  std::lock_guard lock(s.pathLock);
  if (!s.logFilePath.empty()) return s.logFilePath;
  std::string dir = XPath::Combine(XPath::GetFullPath(engine::Application::persistentDataPath()), "logs/runtime/");
  std::filesystem::create_directories(dir);
  engine::DateTime now = engine::Time::LocalNow();
  // Year, month and day carry no padding, while hour, minute and second take two digits: 9 April
  // 2031, 08:05:07 and 32 ms gives 203149_08_05_07_32.txt.
  std::string name = Format("{0}{1}{2}_{3:00}_{4:00}_{5:00}_{6}.txt", now.year, now.month, now.day, now.hour,
                            now.minute, now.second, now.millisecond);
  s.logFilePath = dir + name;
  return s.logFilePath;
}

bool Logger::HasLogFile() {
  QEL_HOTFIX(Hotfix0_HasLogFile);
  std::error_code ec;
  // The error code covers only this query: a failed lookup counts as false, but GetLogPath can
  // still throw, and it creates the folder as a side effect.
  return std::filesystem::is_regular_file(GetLogPath(), ec);
}

void Logger::Close() {
  QEL_HOTFIX(Hotfix0_Close);
  // Under the file lock: a write on another thread finishes first or reopens afterwards.
  LoggerState& s = S();
  std::lock_guard lock(s.fileLock);
  if (s.fileStream) {
    std::fclose(s.fileStream);
    s.fileStream = nullptr;
  }
}

void Logger::ClearConsole() { QEL_HOTFIX(Hotfix0_ClearConsole); }

bool Logger::isDebugBuild() {
  QEL_HOTFIX(Hotfix0_get_isDebugBuild);
  return engine::Application::isDevelopmentBuild();
}

bool Logger::isLogFile() {
  QEL_HOTFIX(Hotfix0_get_isLogFile);
  return S().isLogFile.load(std::memory_order_relaxed);
}

void Logger::set_isLogFile(bool value) {
  QEL_HOTFIX(Hotfix0_set_isLogFile, value);
  // The exchange makes concurrent setters agree on who adds or removes the sink.
  if (S().isLogFile.exchange(value) == value) return;
  if (value)
    AddLogCallback(FileSink());
  else
    RemoveLogCallback(FileSink());
}

// ---- C++ only

void Logger::LogException(const std::exception& e, Where where) {
  QEL_HOTFIX(Hotfix0_LogException, e);
  const std::string type = engine::Debug::ExceptionTypeName(e);
  const std::string stack = StackTraceOf(e);
  // Comes before the level check so that even level None, the one level that silences the line
  // below, does not suppress the report.
  engine::CrashReport::Get()->ReportException(type, e.what(), stack);
  if (logLevel() > LogLevel::Exception) return;
  std::string text = fmt::format("{}: {}\n", type, e.what());
  if (std::string inner = InnerMessage(e); !inner.empty()) text += fmt::format("InnerException: {}\n", inner);
  text += stack;
  StackFrame frame = GetTopStack(2, where);
  // The finished text goes to DoLog with null args, so braces inside an exception message or stack
  // are not formatted a second time.
  DoLog(LogLevel::Exception, Format("{0}\n{1}:{2}\n{3}", text, frame.file, frame.line, frame.method), nullptr);
}

void Logger::LogErrorWithStack(std::string_view err, LogLevel emLevel, int stack, const StackFrame& frame) {
  QEL_HOTFIX(Hotfix0_LogErrorWithStack, err, emLevel, stack, frame);
  // emLevel serves only this filter; the line itself goes out as Error, and DoLog filters it again
  // at that level.
  if (emLevel < logLevel()) return;
  std::string file = frame.file;
  if (file.empty()) {
    file = "Unknown file";
  } else if (auto at = file.find("/Assets/"); at != std::string::npos) {
    // Cuts the path down to the project part: in "/home/x/Assets/Game/A.cpp" the match is at 7,
    // eight characters go, and "Assets/Game/A.cpp" remains. A path that already starts with
    // "Assets/" has no leading slash to match and stays whole.
    file.erase(0, at + 1);
  }
  DoLog(LogLevel::Error, Format("[ERROR] {0}\n{1}:{2}【{3}】", err, file, frame.line, frame.method), nullptr);
}

StackFrame Logger::GetTopStack(int stack, const Where& where) {
  QEL_HOTFIX(Hotfix0_GetTopStack, stack, where);
  return StackFrame::From(where);
}

// The level test precedes formatting, so a dropped line costs no formatting. The file handler is
// called directly, not through the receiver list, so other receivers do not see these lines.
void Logger::DoLog(LogLevel emLevel, std::string_view msg, const FormatArgs* args) {
  QEL_HOTFIX(Hotfix0_DoLog, emLevel, msg, args);
  if (emLevel < logLevel()) return;
  std::string text = args ? Format(msg, *args) : std::string(msg);
  ConsoleWindow::Push(text, ToNativeType(emLevel));
  LogFileCallbackHandler(text, logToFileTrace, emLevel);
}

void Logger::AddLogCallback(const LogCallback& callback) {
  QEL_HOTFIX(Hotfix0_AddLogCallback, callback);
  // Hooks the engine even when the callback is empty and nothing is added to the list.
  RegisterLogCallback();
  if (!callback) return;
  auto& list = S().receivers;
  auto old = list.load();
  std::shared_ptr<const Receivers> next;
  // Published lists are never edited: each try copies the list, appends and swaps it in. If
  // another thread got there first, the exchange reloads old and the copy is rebuilt from it, so
  // neither change is lost. A callback added twice is called twice.
  do {
    auto copy = std::make_shared<Receivers>(old ? *old : Receivers{});
    copy->push_back(callback);
    next = std::move(copy);
  } while (!list.compare_exchange_weak(old, next));
}

void Logger::RemoveLogCallback(const LogCallback& callback) {
  QEL_HOTFIX(Hotfix0_RemoveLogCallback, callback);
  RegisterLogCallback();
  auto& list = S().receivers;
  auto old = list.load();
  std::shared_ptr<const Receivers> next;
  do {
    if (!old) return;
    // Searches from the back and removes one entry, the latest match: removing A from A, B, A
    // stops at i = 3 and leaves A, B. A lost exchange repeats the search, since positions may have
    // moved.
    std::size_t i = old->size();
    while (i > 0 && !((*old)[i - 1] == callback)) --i;
    if (i == 0) return;  // not registered
    auto copy = std::make_shared<Receivers>(*old);
    copy->erase(copy->begin() + static_cast<std::ptrdiff_t>(i - 1));
    next = copy->empty() ? nullptr : std::shared_ptr<const Receivers>(std::move(copy));
  } while (!list.compare_exchange_weak(old, next));
}

void Logger::RegisterLogCallback() {
  QEL_HOTFIX(Hotfix0_RegisterLogCallback);
  LoggerState& s = S();
  if (s.hasRegisterLogCallback.load(std::memory_order_acquire)) return;
  // The flag is set only after Add returns. If Add throws, call_once stays open and a later call
  // tries again.
  std::call_once(s.hookOnce, [&] {
    engine::Debug::logMessageReceivedThreaded.Add(EngineHook());
    s.hasRegisterLogCallback.store(true, std::memory_order_release);
  });
}

void Logger::EnnixLogCallback(const std::string& condition, const std::string& stacktrace, engine::LogType type) {
  QEL_HOTFIX(Hotfix0_EnnixLogCallback, condition, stacktrace, type);
  LogLevel level = LogLevel::Info;
  switch (type) {
    case engine::LogType::Error: level = LogLevel::Error; break;
    case engine::LogType::Warning: level = LogLevel::Warning; break;
    case engine::LogType::Exception: level = LogLevel::Exception; break;
    default: break;  // Assert, Log and unknown values
  }
  OnLogCallback(condition, stacktrace, level);
}

void Logger::OnLogCallback(const std::string& condition, const std::string& stacktrace, LogLevel type) {
  QEL_HOTFIX(Hotfix0_OnLogCallback, condition, stacktrace, type);
  LoggerState& s = S();
  // The snapshot keeps the list alive during the walk, so a receiver may add or remove callbacks,
  // as the file sink does when it turns itself off. Such changes take effect from the next
  // message.
  auto snapshot = s.receivers.load();
  if (!snapshot || snapshot->empty()) return;
  std::exception_ptr failure;
  {
    std::lock_guard lock(s.receiverLock);
    try {
      // The lock lets one thread at a time run receivers. The first one that throws ends the walk,
      // and those after it miss this message.
      for (const auto& receiver : *snapshot) receiver(condition, stacktrace, type);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);  // to the engine, with the lock released
}

void Logger::LogFileCallbackHandler(const std::string& condition, const std::string& stacktrace, LogLevel type) {
  QEL_HOTFIX(Hotfix0_LogFileCallbackHandler, condition, stacktrace, type);
  if (!S().isLogFile.load(std::memory_order_relaxed)) return;
  try {
    engine::DateTime now = engine::Time::LocalNow();
    std::string stamp = fmt::format("[{:02}:{:02}:{:02}]", now.hour, now.minute, now.second);
    // Warning and above get a blank line before them and the stack after: "\n[09:05:03]
    // text\nstack\n". Info is one line, "[09:05:03] text\n", and its stack is left out.
    std::string entry = type >= LogLevel::Warning ? fmt::format("\n{} {}\n{}\n", stamp, condition, stacktrace)
                                                   : fmt::format("{} {}\n", stamp, condition);
    LogToFile(entry);
    errorCount_.store(0, std::memory_order_relaxed);
  } catch (const std::exception& e) {
    try {
      // The first LogToFile released fileLock as its exception unwound, so calling it again cannot
      // block on this thread. Even if this note gets written, the entry counts as failed.
      LogToFile(fmt::format("LogFileError: {}, {}\n", condition, e.what()));
    } catch (...) {
    }
    errorCount_.fetch_add(1, std::memory_order_relaxed);
  } catch (...) {
    errorCount_.fetch_add(1, std::memory_order_relaxed);
  }
  // A successful entry resets the count, so four failures, a success and four more keep logging
  // on. Nothing may escape from here, because DoLog calls this handler on behalf of ordinary log
  // calls.
  if (errorCount_.load(std::memory_order_relaxed) >= 5) {
    try {
      set_isLogFile(false);
    } catch (...) {
    }
  }
}

void Logger::ResetForTests() {
  // Logging goes off before the file closes and the path is cleared, so that a later handler call
  // does not reopen the old file.
  set_isLogFile(false);
  Close();
  LoggerState& s = S();
  {
    std::lock_guard lock(s.pathLock);
    s.logFilePath.clear();
  }
  errorCount_.store(0);
  set_logLevel(LogLevel::Warning);
  s.ReadEditorFlag(true);
  // Engine test resets drop every log handler; the hook, once subscribed, must stay.
  if (s.hasRegisterLogCallback.load() && !engine::Debug::logMessageReceivedThreaded.Contains(EngineHook()))
    engine::Debug::logMessageReceivedThreaded.Add(EngineHook());
}

}  // namespace QelGame
