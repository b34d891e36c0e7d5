// Lua exports of Logger and LogLevel. The error calls name the script's own file, line and
// function (from Lua's debug info), where C++ callers name their call site. The format calls
// take their arguments as the rest of the Lua call.
#include <stdexcept>

#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/Logger.h"

namespace QelGame {
namespace {

using luaexport::ReadArg;

// LogError and LogErrorFormat as the scripts call them: their hotfix slots first, as in the C++
// entry points, then the error line for the Lua caller's frame.
void LogErrorFromLua(std::string_view msg, const StackFrame& frame) {
  // Uses LogError's slot but does not call Logger::LogError, which would build its frame from a
  // C++ call site. The slot receives only the message; the script's frame is not passed to it.
  QEL_HOTFIX(Logger::Hotfix0_LogError, msg);
  Logger::LogErrorWithStack(msg, LogLevel::Error, 3, frame);
}

void LogErrorFormatFromLua(std::string_view msg, const FormatArgs& args, const StackFrame& frame) {
  QEL_HOTFIX(Logger::Hotfix0_LogErrorFormat, msg, args);
  // The message is formatted before LogErrorWithStack looks at the level, the same order as in
  // Logger::LogErrorFormat.
  Logger::LogErrorWithStack(Format(msg, args), LogLevel::Error, 3, frame);
}

// Bound as a raw function because it needs the lua_State to find the calling script's frame. If
// the message cannot be read, it returns -1 with failedArg handed to ReadArg, and nothing is
// logged; 0 means no Lua results.
int LuaLogError(lua_State* L, int base, int& failedArg) {
  std::string msg;
  if (!ReadArg(L, base, 1, msg, failedArg)) return -1;
  LogErrorFromLua(msg, luaexport::CallerFrame(L));
  return 0;
}

int LuaLogErrorFormat(lua_State* L, int base, int& failedArg) {
  // An owning string, so the string_view passed down stays valid for the whole call.
  std::string msg;
  if (!ReadArg(L, base, 1, msg, failedArg)) return -1;
  // The message sits at base, so the format arguments start one position later; with no further
  // arguments the rest is empty.
  LogErrorFormatFromLua(msg, luaexport::RestArgs(L, base + 1), luaexport::CallerFrame(L));
  return 0;
}

// Fn is a template argument, so each instantiation is a plain function with its target built in
// and can be registered without captured state. It fits the calls that need no caller frame;
// LogErrorFormat has its own function for that reason.
template <void (*Fn)(std::string_view, const FormatArgs&)>
int LuaFormatCall(lua_State* L, int base, int& failedArg) {
  std::string msg;
  if (!ReadArg(L, base, 1, msg, failedArg)) return -1;
  Fn(msg, luaexport::RestArgs(L, base + 1));
  return 0;
}

// The return type comes first, then the parameters, with the dots marking the open-ended rest.
// This is a namespace-scope object built at start-up, so RegisterLoggerExports must not run from
// another file's static initializer, where it might not exist yet.
const std::vector<std::string> kFormatTypes = {"void", "std::string_view", "QelGame::FormatArg..."};

}  // namespace

// Binds in three groups: calls with fixed parameters go through the class binder, calls that read
// the Lua stack themselves go through AddRawStatic, and the hotfix slots come last.
void RegisterLoggerExports(luabind::Registry& r) {
  // The numbers repeat the C++ LogLevel values by hand. Change both together, since level checks
  // compare them by order.
  r.Enum("QelGame.LogLevel", {{"Info", 1}, {"Warning", 2}, {"Error", 3}, {"Exception", 4}, {"None", 5}});

  auto cls = r.Class<Logger>("QelGame.Logger");
  // logLevel is bound to a getter and setter that have no hotfix slot, unlike isLogFile and
  // isDebugBuild. LogException itself is not bound as a method; scripts reach it through
  // LogException_MultiThread, and so only in the editor.
  cls.StaticMethod("Log", &Logger::Log)
      .StaticMethod("LogWarning", &Logger::LogWarning)
      // A script's error value (any Lua value) stands for the exception.
      .StaticMethod("LogException_MultiThread",
                    [](const FormatArg& error) { Logger::LogException_MultiThread(std::runtime_error(error.ToString())); })
      .StaticMethod("LogToFile", &Logger::LogToFile)
      .StaticMethod("GetLogPath", &Logger::GetLogPath)
      .StaticMethod("HasLogFile", &Logger::HasLogFile)
      .StaticMethod("Close", &Logger::Close)
      .StaticMethod("ClearConsole", &Logger::ClearConsole)
      .StaticProperty("isDebugBuild", &Logger::isDebugBuild)
      .StaticProperty("isLogFile", &Logger::isLogFile, &Logger::set_isLogFile)
      .StaticProperty("logLevel", &Logger::logLevel, &Logger::set_logLevel);
  // The cast picks the FormatArgs overload; LogFormat also names a variadic template, and the name
  // alone would not select one function as the template argument.
  luaexport::AddRawStatic(cls, r, "LogFormat",
                          &LuaFormatCall<static_cast<void (*)(std::string_view, const FormatArgs&)>(&Logger::LogFormat)>,
                          1, kFormatTypes);
  luaexport::AddRawStatic(
      cls, r, "LogWarningFormat",
      &LuaFormatCall<static_cast<void (*)(std::string_view, const FormatArgs&)>(&Logger::LogWarningFormat)>, 1,
      kFormatTypes);
  luaexport::AddRawStatic(
      cls, r, "LogConsole_MultiThread",
      &LuaFormatCall<static_cast<void (*)(std::string_view, const FormatArgs&)>(&Logger::LogConsole_MultiThread)>, 1,
      kFormatTypes);
  // LogError has fixed parameters but is still bound raw, because the plain binding used for Log
  // would give the call no script frame.
  luaexport::AddRawStatic(cls, r, "LogError", &LuaLogError, 1, {"void", "std::string_view"}, false);
  luaexport::AddRawStatic(cls, r, "LogErrorFormat", &LuaLogErrorFormat, 1, kFormatTypes);

  // Slots are bound for C++-only methods too, such as DoLog and OnLogCallback, so a script can
  // hook steps it cannot call. The slots are static members, so the pointers stay valid for the
  // life of the program. Property slots carry get_ or set_ in their names; a new slot in Logger
  // needs its own line here to be reachable from Lua.
  cls.Hotfix("__Hotfix0_Log", &Logger::Hotfix0_Log)
      .Hotfix("__Hotfix0_LogFormat", &Logger::Hotfix0_LogFormat)
      .Hotfix("__Hotfix0_LogWarning", &Logger::Hotfix0_LogWarning)
      .Hotfix("__Hotfix0_LogWarningFormat", &Logger::Hotfix0_LogWarningFormat)
      .Hotfix("__Hotfix0_LogError", &Logger::Hotfix0_LogError)
      .Hotfix("__Hotfix0_LogErrorFormat", &Logger::Hotfix0_LogErrorFormat)
      .Hotfix("__Hotfix0_LogException", &Logger::Hotfix0_LogException)
      .Hotfix("__Hotfix0_LogConsole_MultiThread", &Logger::Hotfix0_LogConsole_MultiThread)
      .Hotfix("__Hotfix0_LogException_MultiThread", &Logger::Hotfix0_LogException_MultiThread)
      .Hotfix("__Hotfix0_LogErrorWithStack", &Logger::Hotfix0_LogErrorWithStack)
      .Hotfix("__Hotfix0_GetTopStack", &Logger::Hotfix0_GetTopStack)
      .Hotfix("__Hotfix0_DoLog", &Logger::Hotfix0_DoLog)
      .Hotfix("__Hotfix0_LogToFile", &Logger::Hotfix0_LogToFile)
      .Hotfix("__Hotfix0_GetLogPath", &Logger::Hotfix0_GetLogPath)
      .Hotfix("__Hotfix0_HasLogFile", &Logger::Hotfix0_HasLogFile)
      .Hotfix("__Hotfix0_Close", &Logger::Hotfix0_Close)
      .Hotfix("__Hotfix0_ClearConsole", &Logger::Hotfix0_ClearConsole)
      .Hotfix("__Hotfix0_get_isDebugBuild", &Logger::Hotfix0_get_isDebugBuild)
      .Hotfix("__Hotfix0_get_isLogFile", &Logger::Hotfix0_get_isLogFile)
      .Hotfix("__Hotfix0_set_isLogFile", &Logger::Hotfix0_set_isLogFile)
      .Hotfix("__Hotfix0_AddLogCallback", &Logger::Hotfix0_AddLogCallback)
      .Hotfix("__Hotfix0_RemoveLogCallback", &Logger::Hotfix0_RemoveLogCallback)
      .Hotfix("__Hotfix0_RegisterLogCallback", &Logger::Hotfix0_RegisterLogCallback)
      .Hotfix("__Hotfix0_EnnixLogCallback", &Logger::Hotfix0_EnnixLogCallback)
      .Hotfix("__Hotfix0_OnLogCallback", &Logger::Hotfix0_OnLogCallback)
      .Hotfix("__Hotfix0_LogFileCallbackHandler", &Logger::Hotfix0_LogFileCallbackHandler);

  // The receiver type is C++ side only; noting it lets the audit see that it refuses Lua.
  r.NoteCallback(luabind::detail::TypeName<Logger::LogCallback>(), !luabind::RefuseLuaFunctions<Logger::LogCallback>::value);
}

}  // namespace QelGame
