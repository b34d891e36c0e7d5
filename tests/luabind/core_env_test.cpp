// The environment: delegate bridges, dispose rules, error handler, searchers, global calls.
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "core_fixture.h"
#include "engine/Debug.h"

namespace lbcore {
namespace {

using Callback = engine::Delegate<void(int)>;
struct Refused {  // a callback type that must not take Lua functions
  using Fn = engine::Delegate<void(const std::string&)>;
};

}  // namespace
}  // namespace lbcore

// A specialization has to stand in a namespace that encloses luabind, so lbcore is closed above
// and reopened below. It also has to come before the code that registers KeepRefused, which
// depends on its value.
template <>
struct luabind::RefuseLuaFunctions<lbcore::Refused::Fn> : std::true_type {};

namespace lbcore {
namespace {

// Scripts pass callbacks to Test.Keep, which stores them in kept as a C++ holder would. Test.Call,
// or the test itself, invokes them later by their zero-based position.
class EnvTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    reg().Function("Test", "Keep", [this](Callback cb) { kept.push_back(cb); });
    reg().Function("Test", "Call", [this](int i, int v) { kept.at(static_cast<std::size_t>(i))(v); });
    reg().Function("Test", "KeepRefused", [](Refused::Fn) {});
  }
  void TearDown() override {
    // The stored delegates lead into env, which the base TearDown destroys, so they have to go
    // first.
    kept.clear();
    LuaTest::TearDown();
  }
  std::vector<Callback> kept;
};

TEST_F(EnvTest, SameLuaFunctionGivesEqualDelegates) {
  Run("f = function(v) seen = v end; Test.Keep(f); Test.Keep(f); Test.Keep(function() end)");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_TRUE(kept[0] == kept[1]);
  EXPECT_FALSE(kept[0] == kept[2]);
  EXPECT_EQ(kept[0].identity().target, env.get());
  Run("Test.Call(1, 7)");
  EXPECT_EQ(Eval<int>("seen"), 7);
  // The delegate goes back to Lua as the same function.
  reg().Function("Test", "Get", [this] { return kept[0]; });
  EXPECT_TRUE(Eval<bool>("rawequal(Test.Get(), f)"));
  // Three Keep calls passed two distinct functions, so the count is 2: it follows Lua functions,
  // not the delegates that hold them.
  EXPECT_EQ(env->heldFunctionCount(), 2u);
}

TEST_F(EnvTest, RefusedCallbackTypesRejectLuaFunctions) {
  EXPECT_NE(ErrorOf("Test.KeepRefused(function() end)").find("cannot be converted"), std::string::npos);
  // Only functions are turned away; nil still converts for the same parameter type.
  Run("Test.KeepRefused(nil)");
  int refused = 0, accepted = 0;
  for (const auto& c : reg().Manifest().callbacks) (c.acceptsLuaFunctions ? accepted : refused)++;
  EXPECT_EQ(refused, 1);
  EXPECT_GE(accepted, 1);
}

TEST_F(EnvTest, LuaErrorInBridgeRaisesInCpp) {
  Run("Test.Keep(function(v) error('bad ' .. v) end)");
  try {
    kept[0](3);
    FAIL() << "no exception";
  } catch (const luabind::LuaException& e) {
    EXPECT_NE(std::string(e.what()).find("bad 3"), std::string::npos);
  }
  // The failed call must leave the Lua stack balanced. A leftover error message or handler would
  // pile up with every exception.
  EXPECT_EQ(lua_gettop(env->L()), 0);
}

TEST_F(EnvTest, DisposeIsRefusedWhileCppHoldsLuaFunctions) {
  Run("Test.Keep(function() end)");
  // A refused Dispose throws and leaves the environment working, so the same object can tick and
  // be disposed further down once the holder is gone.
  EXPECT_THROW(env->Dispose(), luabind::LuaException);
  EXPECT_FALSE(env->disposed());

  kept.clear();  // the holder dies: its reference goes at the next tick
  env->Tick();
  EXPECT_EQ(env->heldFunctionCount(), 0u);
  env->Dispose();
  EXPECT_TRUE(env->disposed());
}

TEST_F(EnvTest, IgnoreFlagReportsHoldersAndInvalidatesBridges) {
  Run("Test.Keep(function() end)");
  env->SetIgnoreDelegateRef(true);
  engine::Debug::Capture log;
  env->Dispose();
  EXPECT_TRUE(env->disposed());
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "still held"));
  // The delegate outlives the environment it leads to, and calling it has to raise an exception
  // instead of entering a closed Lua state.
  EXPECT_THROW(kept[0](1), luabind::LuaException);
  // A holder may die on another thread after disposal.
  std::thread([cb = std::move(kept[0])]() mutable { cb = nullptr; }).join();
}

TEST_F(EnvTest, HoldersDyingOnOtherThreadsAreReleasedAtTick) {
  Run("for i = 1, 3 do Test.Keep(function() end) end");
  std::thread([this] { kept.clear(); }).join();
  // The count drops as soon as the holders die, even on another thread and before any tick. Tick
  // and FullGc then run on the test's thread, and the last script shows that the Lua state still
  // works.
  EXPECT_EQ(env->heldFunctionCount(), 0u);
  env->Tick();
  env->FullGc();
  Run("x = 1");
}

TEST_F(EnvTest, CustomErrorFunctionByGlobalName) {
  engine::Debug::Capture log;
  // No such global exists yet, so the call logs an error and leaves the current handler in place.
  // The name is looked up at the time of the call, which is why it is set again after the function
  // is defined.
  env->SetCustomerErrorFunc("__G_TRACKBACK__");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "get __G_TRACKBACK__ fail!"));
  EXPECT_NE(ErrorOf("error('x')").find("stack traceback"), std::string::npos);  // own handler stays

  Run("function __G_TRACKBACK__(msg) return 'handled: ' .. tostring(msg) end");
  env->SetCustomerErrorFunc("__G_TRACKBACK__");
  // Level 0 stops error() from putting a source position before the message, so the whole text can
  // be compared.
  EXPECT_EQ(ErrorOf("error('y', 0)"), "handled: y");
  // The custom handler also applies to errors raised inside a delegate called from C++, not just
  // to code run through DoString.
  Run("Test.Keep(function() error('z', 0) end)");
  try {
    kept[0](0);
  } catch (const luabind::LuaException& e) {
    EXPECT_STREQ(e.what(), "handled: z");
  }
}

TEST_F(EnvTest, CallGlobalBool) {
  bool found = true;
  // The second argument is the result when the global is missing, and found tells that case apart
  // from a function that really returned the same value.
  EXPECT_TRUE(env->CallGlobalBool("tryToQuit", true, &found));
  EXPECT_FALSE(found);
  Run("function tryToQuit() return false end; function other() return 1 end; function bad() error('q') end");
  // The script returns false while the default is true, so this result can only come from the
  // function.
  EXPECT_FALSE(env->CallGlobalBool("tryToQuit", true, &found));
  EXPECT_TRUE(found);
  EXPECT_TRUE(env->CallGlobalBool("other", true));  // not a boolean: the default
  // An error in the function is raised as an exception and is not replaced by the default.
  EXPECT_THROW(env->CallGlobalBool("bad", true), luabind::LuaException);
}

int OpenAnswer(lua_State* L) {
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, 42);
  lua_setfield(L, -2, "answer");
  return 1;
}

TEST_F(EnvTest, SearchersFindBuiltinsThenLoaders) {
  env->AddBuildin("answer", &OpenAnswer);
  std::vector<std::string> asked;
  // The loader records every name it is asked for. It also offers its own 'answer' with the value
  // 0, so a wrong search order would show up both in the value and in the list.
  env->AddLoader([&asked](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    if (name == "mod.a") return std::string("return { v = 'A' }");
    if (name == "answer") return std::string("return { answer = 0 }");
    if (name == "broken") return std::string("return {");
    return std::nullopt;
  });
  EXPECT_EQ(Eval<int>("require('answer').answer"), 42);  // built-in wins over a loader
  EXPECT_EQ(Eval<std::string>("require('mod.a').v"), "A");
  EXPECT_EQ(asked, std::vector<std::string>{"mod.a"});
  EXPECT_NE(ErrorOf("require('broken')").find("error loading module 'broken'"), std::string::npos);
  EXPECT_NE(ErrorOf("require('missing.module')").find("no file loader has 'missing.module'"), std::string::npos);
  // Escape followed by "Lua" is the signature that opens a precompiled chunk. The explicit length
  // passes exactly those four bytes.
  EXPECT_THROW(env->DoString(std::string("\x1bLua", 4)), luabind::LuaException);  // no binary chunks
  // package.searchers: preload, built-ins, loaders, engine source, the stock ones, engine source.
  EXPECT_EQ(Eval<int>("#package.searchers"), 8);
}

// Where ordinary Lua code relies on the stock interpreter: warn() and modules found on
// package.path (their origin as the second value, package.searchpath).
TEST_F(EnvTest, WarningsAndFileModulesBehaveAsInTheStockInterpreter) {
  std::vector<std::string> warnings;
  env->SetWarningHandler([&warnings](const std::string& m) { warnings.push_back(m); });
  // warn() joins its arguments into one message, so 'a', 'b' arrives as "ab". '@off' and '@on' are
  // control messages that switch delivery and do not reach the handler themselves.
  Run("warn('a', 'b'); warn('@off'); warn('hidden'); warn('@on'); warn('c')");
  EXPECT_EQ(warnings, (std::vector<std::string>{"ab", "c"}));

  namespace fs = std::filesystem;
  // The process id keeps test runs that happen at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("lb_env_" + std::to_string(::getpid()));
  fs::create_directories(dir / "pk");
  std::ofstream(dir / "m1.lua") << "return {name = ..., origin = select(2, ...)}";
  std::ofstream(dir / "pk" / "init.lua") << "return 'pk'";
  const std::string root = dir.string() + "/";
  // The first template finds m1.lua; pk has no pk.lua, so it is found by the second one as
  // pk/init.lua.
  Run("package.path = '" + root + "?.lua;" + root + "?/init.lua'");
  Run("m, where = require('m1')");
  EXPECT_EQ(Eval<std::string>("m.name"), "m1");
  EXPECT_EQ(Eval<std::string>("m.origin"), root + "m1.lua");
  EXPECT_EQ(Eval<std::string>("where"), root + "m1.lua");
  EXPECT_EQ(Eval<std::string>("require('pk')"), "pk");
  EXPECT_EQ(Eval<std::string>("package.searchpath('pk', package.path)"), root + "pk/init.lua");
  EXPECT_TRUE(Eval<bool>("package.searchpath('nope', package.path) == nil"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lbcore
