// Audit of what Lua reaches of the foundation, from the registry's manifest and from Lua itself:
// hidden classes and members stay unreachable, the logger's callback type refuses Lua
// functions, and only the hotfix classes carry slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "engine/Engine.h"
#include "foundation/Bezier.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "foundation/ProfilerWatcher.h"
#include "foundation/SmallComponents.h"
#include "foundation/Timer.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"

using namespace QelGame;

namespace {

// Each test gets a fresh Lua environment with engine and foundation registered. The manifest is a
// copy taken after both registrations, so anything registered later would not show in it.
class LuaAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    luabind::RegisterEngineExports(env_.registry());
    RegisterFoundationExports(env_.registry());
    manifest_ = env_.registry().Manifest();
  }
  void TearDown() override {
    env_.SetIgnoreDelegateRef(true);
    env_.Dispose();
    engine::Engine::ResetForTests();
  }

  // The value of a Lua expression as a boolean.
  bool LuaTrue(const std::string& expr) {
    // The result travels through a global, overwritten by each call. Lua's truth rules apply: only
    // nil and false give false, so even 0 counts as true. An expression that raises an error does
    // not return false but throws.
    env_.DoString("audit_result = (" + expr + ")", "audit");
    lua_getglobal(env_.L(), "audit_result");
    const bool v = lua_toboolean(env_.L(), -1) != 0;
    lua_pop(env_.L(), 1);
    return v;
  }
  // Searches by C++ type instead of Lua name, which finds a class even when it is exported under a
  // different name.
  bool ExportsType(const std::string& cxxType) const {
    return std::any_of(manifest_.classes.begin(), manifest_.classes.end(),
                       [&](const luabind::ManifestClass& c) { return c.cxxType == cxxType; });
  }

  luabind::Env env_;
  luabind::Manifest manifest_;
};

// Produces the spelling of a type that the tests compare with the cxxType fields of the manifest.
template <class T>
std::string CxxName() {
  return luabind::detail::TypeName<T>();
}

TEST_F(LuaAuditTest, ExcludedClassesAreNotReachable) {
  // Pairs each Lua name with its C++ type name, so that a class can be looked up both ways.
  const std::map<std::string, std::string> excluded = {
      {"QelGame.Timer", CxxName<Timer>()},
      {"QelGame.ConsoleWindow", CxxName<ConsoleWindow>()},
      {"QelGame.XConsoleHelper", CxxName<XConsoleHelper>()},
      {"QelGame.Memory", CxxName<Memory>()},
      {"QelGame.AutoClean", CxxName<AutoClean>()},
      {"QelGame.NonInstantiatable", CxxName<NonInstantiatable>()},
      {"QelGame.ProfilerWatcher", CxxName<ProfilerWatcher>()},
  };
  for (const auto& [luaName, cxxType] : excluded) {
    SCOPED_TRACE(luaName);
    EXPECT_EQ(manifest_.FindClass(luaName), nullptr);
    EXPECT_FALSE(ExportsType(cxxType));  // not under another name either
    EXPECT_TRUE(LuaTrue(luaName + " == nil"));
  }
  // The bare name is tried as well, since a class can also sit among the globals instead of in the
  // QelGame table.
  EXPECT_TRUE(LuaTrue("XConsoleHelper == nil"));
  // The type-specialised collections: no class of their namespace, no table in Lua.
  for (const auto& c : manifest_.classes) EXPECT_NE(c.name.rfind("CustomGeneric", 0), 0u) << c.name;
  EXPECT_TRUE(LuaTrue("CustomGeneric == nil"));
}

TEST_F(LuaAuditTest, ManagerLifeCycleIsNotReachable) {
  const std::set<std::string> lifeCycle = {"Initialize", "Tick", "Clear", "Destroy"};
  // The foundation's managers (IManager implementers); later subsystems audit their own.
  EXPECT_FALSE(ExportsType(CxxName<Timer>()));
  for (const auto& c : manifest_.classes) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Classes outside the QelGame namespace are passed over.
    if (c.name.rfind("QelGame.", 0) != 0) continue;
    for (const auto& m : c.members) {
      // Only callable members matter here; another kind of member may carry one of these names.
      if (m.kind != "method" && m.kind != "static") continue;
      EXPECT_EQ(lifeCycle.count(m.name), 0u) << c.name << "." << m.name;
    }
  }
  EXPECT_TRUE(LuaTrue("QelGame.Timer == nil"));
}

TEST_F(LuaAuditTest, LoggerInternalsStayHidden) {
  const char* hidden[] = {"LogException",       "LogErrorWithStack", "GetTopStack",      "DoLog",
                          "AddLogCallback",     "RemoveLogCallback", "RegisterLogCallback",
                          "EnnixLogCallback",   "OnLogCallback",     "LogFileCallbackHandler",
                          "logCallbackEvent",   "errorCount"};
  const luabind::ManifestClass* logger = manifest_.FindClass("QelGame.Logger");
  // The pointer is used below, so the test has to stop here if the class is not found.
  ASSERT_NE(logger, nullptr);
  // Each name is checked in the manifest and in Lua itself, where a hidden member must read as nil
  // instead of raising an error.
  for (const char* name : hidden) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(logger->Has(name));
    EXPECT_TRUE(LuaTrue(std::string("QelGame.Logger.") + name + " == nil"));
  }
  // What the scripts do reach of it.
  for (const char* name : {"LogErrorFormat", "LogConsole_MultiThread", "logLevel", "isLogFile", "isDebugBuild"})
    EXPECT_TRUE(logger->Has(name)) << name;
}

TEST_F(LuaAuditTest, LoggerCallbackTypeRefusesLuaFunctions) {
  const std::string type = CxxName<Logger::LogCallback>();
  auto it = std::find_if(manifest_.callbacks.begin(), manifest_.callbacks.end(),
                         [&](const luabind::ManifestCallback& c) { return c.cxxType == type; });
  ASSERT_NE(it, manifest_.callbacks.end());
  // The callback type is known to the registry, but marked as one that a Lua function cannot
  // become. The rest of the test tries the conversion itself.
  EXPECT_FALSE(it->acceptsLuaFunctions);

  env_.DoString("receiver = function(condition, stack, level) end", "audit");
  lua_getglobal(env_.L(), "receiver");
  Logger::LogCallback cb;
  // Index -1 is the function just pushed. The exception is caught by the macro, so the function is
  // still on the stack and is popped afterwards.
  EXPECT_THROW(luabind::Converter<Logger::LogCallback>::Get(env_.L(), -1, cb), luabind::LuaException);
  lua_pop(env_.L(), 1);
  // A refused conversion must leave no trace: the callback stays empty and the environment holds
  // no reference to the function.
  EXPECT_FALSE(cb);
  EXPECT_EQ(env_.heldFunctionCount(), 0u);
}

// PathProvider, the other callback type that refuses Lua functions, is audited with the resource
// system (tests/resources/resources_lua_test.cpp).

TEST_F(LuaAuditTest, OnlyTheHotfixClassesCarrySlots) {
  // The foundation's hotfix classes and the number of methods, accessors and constructors each has.
  const std::map<std::string, std::size_t> hotfixClasses = {
      {"QelGame.Logger", 26},         {"QelGame.XFile", 9},
      {"QelGame.XDirectory", 4},      {"QelGame.XPath", 6},
      {"QelGame.XPlayerPrefs", 10},   {"QelGame.ZipUtil", 10},
      {"QelGame.BezierUtils", 5},     {"QelGame.BezierMove", 4},
      {"QelGame.GameObjectExtensions", 4}, {"QelGame.ObjectExtensions", 1},
      {"QelGame.TweenerExtensions", 2},
  };
  for (const auto& c : manifest_.classes) {
    SCOPED_TRACE(c.name);
    auto it = hotfixClasses.find(c.name);
    // A class not listed above must have no slots at all, so giving a class hotfix support means
    // adding it to the table.
    if (it == hotfixClasses.end()) {
      EXPECT_TRUE(c.hotfixSlots.empty());
      continue;
    }
    // The count is exact: adding or removing a patchable method, accessor or constructor in one of
    // these classes requires changing its number above.
    EXPECT_EQ(c.hotfixSlots.size(), it->second);
    // Constructor slots start with _c__Hotfix, the others with __Hotfix.
    for (const auto& slot : c.hotfixSlots)
      EXPECT_TRUE(slot.rfind("__Hotfix", 0) == 0 || slot.rfind("_c__Hotfix", 0) == 0) << slot;
  }
  // The loop above visits only classes that are in the manifest, so a listed class that was never
  // registered would go unnoticed without this check.
  for (const auto& [name, count] : hotfixClasses) EXPECT_NE(manifest_.FindClass(name), nullptr) << name;

  // Lua can fill only registered slots.
  EXPECT_THROW(env_.DoString("QelGame.XStringTools.__Hotfix0_ToMD5 = function() return '' end"),
               luabind::LuaException);
  // A class with slots still rejects a slot name it does not have, and the next line tries a
  // constructor slot on a class that has none.
  EXPECT_THROW(env_.DoString("QelGame.Logger.__Hotfix0_Unknown = function() end"), luabind::LuaException);
  EXPECT_THROW(env_.DoString("QelGame.XString._c__Hotfix0_ctor = function() end"), luabind::LuaException);
}

TEST_F(LuaAuditTest, SlotsFilledFromLuaAreClearedAtDispose) {
  env_.DoString(R"(
    QelGame.BezierMove._c__Hotfix0_ctor = function(self) end
    QelGame.Logger.__Hotfix0_get_isLogFile = function() return true end
  )");
  // The names differ by side: _c__Hotfix0_ctor in Lua is c_Hotfix0_ctor in C++, and
  // __Hotfix0_get_isLogFile is Hotfix0_get_isLogFile.
  EXPECT_TRUE(BezierMove::c_Hotfix0_ctor.filled());
  EXPECT_TRUE(Logger::Hotfix0_get_isLogFile.filled());
  // File logging was not switched on, so true can come only from the Lua function. The property
  // read from Lua passes through the same slot.
  EXPECT_TRUE(Logger::isLogFile());
  EXPECT_TRUE(LuaTrue("QelGame.Logger.isLogFile"));
  // The functions live in the Lua state, so a slot left filled would call into a state that is
  // gone. TearDown disposes of the environment again, which therefore has to be allowed twice.
  env_.Dispose();
  EXPECT_FALSE(BezierMove::c_Hotfix0_ctor.filled());
  EXPECT_FALSE(Logger::Hotfix0_get_isLogFile.filled());
  // With the slot empty the real getter answers again. This needs file logging to be off when the
  // test starts.
  EXPECT_FALSE(Logger::isLogFile());
}

}  // namespace
