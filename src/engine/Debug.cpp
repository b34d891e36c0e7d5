/*
 * Turns each log call into one line and delivers it in a fixed order: live captures, the optional
 * stderr echo, the threaded event, then the main-thread event. The Log functions all end in Write,
 * which runs entirely on the calling thread. Captures are reached through a locked registry, while
 * events call handlers from an immutable snapshot of their list. Exceptions are first flattened to
 * text, causes included.
 */
#include "engine/Debug.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "engine/Application.h"
#include "engine/SourceText.h"
#include "engine/Threading.h"

namespace engine {
namespace {

// A handler that logs may re-enter Write; past this depth lines go to stderr only.
constexpr int kMaxNesting = 4;
// Per thread, so a deep chain of logging handlers on one thread does not cut off lines from
// another.
thread_local int t_nesting = 0;

std::atomic<bool> g_echo{false};

// Holds plain pointers; each capture adds itself when constructed and removes itself when
// destroyed.
struct CaptureRegistry {
  std::mutex mutex;
  std::vector<Debug::Capture*> captures;
};
CaptureRegistry& Captures() {
  static CaptureRegistry registry;
  return registry;
}

void WriteStderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// Plain Log lines and values outside the enum get no generated stack; one passed in by the writer
// is still kept.
bool WantsStack(LogType type) {
  switch (type) {
    case LogType::Error:
    case LogType::Assert:
    case LogType::Warning:
    case LogType::Exception:
      return true;
    default:
      return false;
  }
}

const char* TypeLabel(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  // Reached for values outside the enum, which may be cast from ints.
  return "Other";
}

// "ns::Outer<int>::Inner" -> "Inner"; "std::runtime_error" -> "runtime_error".
std::string ShortTypeName(std::string full) {
  // Drop template arguments, innermost first, so "::" inside them cannot mislead.
  for (auto open = full.rfind('<'); open != std::string::npos; open = full.rfind('<')) {
    // The last '<' has no other after it, so the next '>' closes it: "A<B<int>>::C" becomes
    // "A<B>::C", then "A::C". Without a '>' the rest of the string goes, so every pass removes a
    // '<' and the loop ends.
    const auto close = full.find('>', open);
    full.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }
  const auto sep = full.rfind("::");
  return sep == std::string::npos ? full : full.substr(sep + 2);
}

// The demangler allocates its result with malloc, so it is copied and then released with free,
// which accepts null. On failure the mangled name is returned.
std::string Demangle(const char* mangled) {
  int status = 0;
  char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && out ? out : mangled;
  std::free(out);
  return name;
}

// The cause of a std::nested_exception, as "<Type>: <message>", or empty.
std::string NestedMessage(const std::exception& e) {
  // The cross-cast finds the nested part that std::throw_with_nested adds beside the thrown type.
  // Its pointer is null when no exception was being handled at that moment.
  const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  if (!nested || !nested->nested_ptr()) return {};
  try {
    // An exception_ptr cannot be inspected directly, so the cause is rethrown and caught here.
    // ExceptionMessage calls back into this function, so a chain of causes unrolls to its end.
    std::rethrow_exception(nested->nested_ptr());
  } catch (const std::exception& inner) {
    return Debug::ExceptionMessage(inner);
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// ---------------------------------------------------------------- LogEvent

void LogEvent::Add(LogHandler handler) {
  if (!handler) return;
  std::lock_guard lock(mutex_);
  // Changes are made to a copy, since a running Invoke may still be iterating over the published
  // list.
  auto next = std::make_shared<List>(list_ ? *list_ : List{});
  next->push_back(std::move(handler));
  list_ = std::move(next);
}

void LogEvent::Remove(const LogHandler& handler) {
  if (!handler) return;
  std::shared_ptr<const List> old;  // released after the lock, handlers may hold state
  std::lock_guard lock(mutex_);
  if (!list_) return;
  // Searches from the back so that the latest of several equal handlers goes: removing A from A,
  // B, A leaves A, B.
  for (auto i = list_->size(); i-- > 0;) {
    if ((*list_)[i] == handler) {
      auto next = std::make_shared<List>(*list_);
      next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
      old = std::exchange(list_, next->empty() ? nullptr : std::move(next));
      return;
    }
  }
}

void LogEvent::Clear() {
  // Declared before the lock, so it is destroyed after the unlock; a handler's destructor may then
  // use this event without deadlocking.
  std::shared_ptr<const List> old;
  std::lock_guard lock(mutex_);
  old = std::exchange(list_, nullptr);
}

std::shared_ptr<const LogEvent::List> LogEvent::Snapshot() const {
  std::lock_guard lock(mutex_);
  return list_;
}

bool LogEvent::empty() const { return size() == 0; }

std::size_t LogEvent::size() const {
  auto list = Snapshot();
  return list ? list->size() : 0;
}

bool LogEvent::Contains(const LogHandler& handler) const {
  auto list = Snapshot();
  return list && std::find(list->begin(), list->end(), handler) != list->end();
}

void LogEvent::Invoke(const std::string& condition, const std::string& stackTrace, LogType type) const {
  // The snapshot keeps the list and its handlers alive without the lock. A handler removed during
  // the raise is therefore still called in this raise.
  const auto list = Snapshot();
  if (!list) return;
  for (const auto& handler : *list) {
    // One failing listener must not silence the others or break the writer.
    try {
      handler(condition, stackTrace, type);
    } catch (const std::exception& e) {
      WriteStderr(std::string("log handler failed: ") + e.what());
    } catch (...) {
      WriteStderr("log handler failed");
    }
  }
}

// ---------------------------------------------------------------- Debug

void Debug::Log(std::string_view message, Where where) { Write(LogType::Log, message, {}, where); }
void Debug::LogWarning(std::string_view message, Where where) { Write(LogType::Warning, message, {}, where); }
void Debug::LogError(std::string_view message, Where where) { Write(LogType::Error, message, {}, where); }
void Debug::LogAssertion(std::string_view message, Where where) { Write(LogType::Assert, message, {}, where); }

void Debug::LogException(const std::exception& e, Where where) {
  std::string stack;
  // The stack recorded in the exception is preferred, as it shows where the error arose; the
  // logging call site is the fallback.
  if (const auto* details = dynamic_cast<const ExceptionDetails*>(&e)) stack = details->StackTrace();
  if (stack.empty()) stack = StackText(where);
  Write(LogType::Exception, ExceptionMessage(e), stack, where);
}

void Debug::Write(LogType type, std::string_view message, std::string_view stackTrace, Where where) {
  std::string condition(message);
  std::string stack(stackTrace);
  // Must be read before the next line fills the stack, or the echo could not tell a given stack
  // from a generated one.
  const bool callSiteOnly = stack.empty();
  if (callSiteOnly && WantsStack(type)) stack = StackText(where);

  // The outermost call enters at depth 0, so four nested levels are delivered in full. A fifth
  // goes to stderr alone, reaching neither captures nor handlers, which ends a handler that logs
  // on every line.
  if (t_nesting >= kMaxNesting) {
    WriteStderr("[log nested too deep] " + condition);
    return;
  }
  ++t_nesting;
  // Restores the depth on every way out, also when an exception leaves this function.
  struct Leave {
    ~Leave() { --t_nesting; }
  } leave;

  const bool main = IsMainThread();
  {
    // Holding the registry lock while recording keeps each capture alive, because its destructor
    // needs the same lock. The order is registry first, then the capture's own mutex. The block
    // ends before handlers run, so they may log or create captures.
    std::lock_guard lock(Captures().mutex);
    for (Capture* c : Captures().captures) c->Record({type, condition, stack, main});
  }
  if (g_echo.load(std::memory_order_relaxed)) {
    // The echo is for the person running the program: a stack given with the line (a script's
    // traceback, an exception's) is shown, the C++ call site is not.
    std::string line = std::string("[") + TypeLabel(type) + "] " + condition;
    if (!callSiteOnly) line += "\n  at " + stack;
    WriteStderr(line);
  }
  logMessageReceivedThreaded.Invoke(condition, stack, type);
  // On the main thread both events fire for the same line, so a handler added to both runs twice.
  if (main) logMessageReceived.Invoke(condition, stack, type);
}

std::string Debug::StackText(const Where& where) {
  return SourceFileText(where.file_name()) + ":" + std::to_string(where.line()) + " (" +
         FunctionText(where.function_name()) + ")";
}

std::string Debug::ExceptionTypeName(const std::exception& e) {
  // A name supplied by the exception wins; an empty one falls through to the C++ type.
  if (const auto* details = dynamic_cast<const ExceptionDetails*>(&e)) {
    std::string name = details->TypeName();
    if (!name.empty()) return name;
  }
  std::string name = Demangle(typeid(e).name());
  // std::throw_with_nested wraps the thrown type; name the type the code threw.
  constexpr std::string_view kNested = "std::_Nested_exception<";
  // "std::_Nested_exception<std::runtime_error>" becomes "std::runtime_error", and finally
  // "runtime_error". Without this step ShortTypeName would drop the argument and leave only the
  // wrapper's name.
  if (name.starts_with(kNested) && name.back() == '>') name = name.substr(kNested.size(), name.size() - kNested.size() - 1);
  return ShortTypeName(name);
}

std::string Debug::ExceptionMessage(const std::exception& e) {
  std::string text = ExceptionTypeName(e) + ": " + e.what();
  std::string inner;
  // The exception's own inner text takes precedence, and the nested exception is consulted only
  // when that is empty. A two-level result reads "LoadError: x ---> runtime_error: y".
  if (const auto* details = dynamic_cast<const ExceptionDetails*>(&e)) inner = details->InnerMessage();
  if (inner.empty()) inner = NestedMessage(e);
  if (!inner.empty()) text += " ---> " + inner;
  return text;
}

bool Debug::isDebugBuild() { return Application::isDevelopmentBuild(); }

// Relaxed order is enough because the flag guards no other data; a line being written at the same
// time may see either value.
void Debug::SetEchoToStderr(bool on) { g_echo.store(on, std::memory_order_relaxed); }
bool Debug::echoToStderr() { return g_echo.load(std::memory_order_relaxed); }

// Leaves the echo setting and the registered captures as they are.
void Debug::ResetForTests() {
  logMessageReceivedThreaded.Clear();
  logMessageReceived.Clear();
}

// ---------------------------------------------------------------- Capture

Debug::Capture::Capture() {
  std::lock_guard lock(Captures().mutex);
  Captures().captures.push_back(this);
}

Debug::Capture::~Capture() {
  // Waits for a Write that is recording, so no thread still uses this capture once it is
  // unregistered.
  std::lock_guard lock(Captures().mutex);
  auto& list = Captures().captures;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Debug::Capture::Record(const LogLine& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<LogLine> Debug::Capture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t Debug::Capture::Count(LogType type) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.type == type; }));
}

// Looks in the message only, not the stack, and is case-sensitive. An empty text matches as soon
// as one line exists.
bool Debug::Capture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.message.find(text) != std::string::npos; });
}

bool Debug::Capture::Contains(LogType type, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
    return l.type == type && l.message.find(text) != std::string::npos;
  });
}

void Debug::Capture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace engine
