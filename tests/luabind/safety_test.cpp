// What a script cannot do to the process: keep an object it was only lent, hand foreign values to
// the binding's metamethods, swap upvalues or metatables, load bytecode, or close the state under
// its own call. Every case must end in a Lua error (or a refusal), never in freed memory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core_fixture.h"
#include "foundation/FoundationConvert.lua.h"

namespace lbcore {
namespace {

struct Widget {
  int value = 3;
  int Get() const { return value; }
};

// An object that owns a sub-object: references into it must keep it alive.
struct Holder {
  Widget inner{41};
  Widget& Inner() { return inner; }
};

// Runs a Lua callback in the middle of a method, then still uses `this`.
class Runner : public engine::Object {
 public:
  QEL_TYPE(Runner, "Test.Runner", engine::Object)
  std::string text = "alive";
  std::string During(const std::function<void()>& f) {
    f();
    return text;  // `this` must still be valid here
  }
};

class SafetyTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    reg().Class<Widget>("Test.Widget").Ctor<>().Method("Get", &Widget::Get).Field("value", &Widget::value);
    reg().Class<Holder>("Test.Holder").Ctor<>().Method("Inner", &Holder::Inner);
    reg().Class<Runner>("Test.Runner").CtorWith([] { return engine::New<Runner>(); }).Method("During", &Runner::During);
    // Lends a C++-owned widget to a Lua function for one call, as a constructor's slot does.
    reg().Function("Test", "Lend", [this](std::function<void(Widget&)> f) {
      Widget local{7};
      f(local);
      return lent.value;
    });
    reg().Function("Test", "Keep", [this](std::shared_ptr<Widget> w) { kept = std::move(w); });
  }
  void TearDown() override {
    kept.reset();
    LuaTest::TearDown();
  }
  Widget lent;
  std::shared_ptr<Widget> kept;
};

TEST_F(SafetyTest, ALentObjectIsUsableDuringItsCallOnlyAndNeverBecomesAnEmptyOwner) {
  Run("seen = Test.Lend(function(w) inside = w:Get(); saved = w end)");
  EXPECT_EQ(Eval<int>("inside"), 7);
  // Kept past its call: a clear error instead of a read of the dead C++ local.
  EXPECT_NE(ErrorOf("return saved:Get()").find("expired Test.Widget"), std::string::npos);
  EXPECT_NE(ErrorOf("return saved.value").find("expired Test.Widget"), std::string::npos);
  EXPECT_NE(ErrorOf("saved.value = 1").find("expired Test.Widget"), std::string::npos);
  EXPECT_EQ(Eval<std::string>("tostring(saved)").rfind("expired Test.Widget", 0), 0u);
  // Handed to C++ code that keeps it: refused inside the call, nothing kept.
  const std::string e = ErrorOf("Test.Lend(function(w) Test.Keep(w) end)");
  EXPECT_NE(e.find("Test.Widget was lent to Lua for one call"), std::string::npos) << e;
  EXPECT_EQ(kept, nullptr);
  // An object Lua made is kept with its owner.
  Run("local w = Test.Widget(); w.value = 5; Test.Keep(w)");
  Run("collectgarbage(); collectgarbage()");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->value, 5);
}

TEST_F(SafetyTest, AReferenceIntoAnObjectKeepsThatObjectAlive) {
  Run("local h = Test.Holder(); inner = h:Inner(); h = nil");
  Run("collectgarbage(); collectgarbage()");
  EXPECT_EQ(Eval<int>("inner.value"), 41);
  EXPECT_EQ(Eval<int>("inner:Get()"), 41);
}

TEST_F(SafetyTest, MetamethodsRefuseValuesThatAreNotObjectsOfTheBinding) {
  Run("w = Test.Widget(); mt = debug.getmetatable(w)");
  EXPECT_EQ(Eval<std::string>("getmetatable(w)"), "protected");
  const char* refused[] = {
      "mt.__index(io.stdout, 'value')",
      "mt.__index({}, 'value')",
      "mt.__newindex(io.stdout, 'value', 1)",
      "mt.__tostring(io.stdout)",
      "setmetatable(Test.Widget, nil)",
      "debug.setmetatable(w, {})",
      "debug.setmetatable(io.stdout, mt)",
      "debug.setmetatable({}, mt)",
      "debug.setupvalue(Test.Widget.New, 1, nil)",
      "debug.setupvalue(mt.__index, 1, {})",
      "debug.setupvalue(mt.__index, 2, select(2, debug.getupvalue(mt.__newindex, 2)))",
      // Another class's accessors handed this object: the accessor still checks its type.
      "debug.getmetatable(Engine.Vector3()).__index(w, 'x')",
      "debug.getmetatable(Engine.Vector3()).__newindex(w, 'x', 1)",
  };
  for (const char* code : refused) EXPECT_NE(ErrorOf(code), "") << code;
  // A foreign value given to __gc or __eq does nothing.
  Run("mt.__gc(io.stdout); mt.__gc({}); eq = mt.__eq(io.stdout, w)");
  EXPECT_FALSE(Eval<bool>("eq"));
  EXPECT_TRUE(Eval<bool>("io.type(io.stdout) == 'file'"));
  // After all that the class still works.
  EXPECT_EQ(Eval<int>("Test.Widget():Get()"), 3);
}

TEST_F(SafetyTest, CollectingAnObjectByHandDuringItsOwnMethodFreesNothingUnderIt) {
  // The finaliser run by hand empties the box at once; the object itself goes only after the
  // call into Lua that is running has returned.
  Run("r = Test.Runner(); result = r:During(function() debug.getmetatable(r).__gc(r) end)");
  EXPECT_EQ(Eval<std::string>("result"), "alive");
  EXPECT_NE(ErrorOf("return r:During(function() end)").find("collected object"), std::string::npos);
  // A C++ callable collected by hand while it runs.
  reg().Function("Test", "Callable", [] { return std::function<int()>([] { return 9; }); });
  Run("f = Test.Callable(); ud = select(2, debug.getupvalue(f, 1))");
  EXPECT_EQ(Eval<int>("f()"), 9);
  Run("debug.getmetatable(ud).__gc(ud)");
  EXPECT_NE(ErrorOf("f()").find("collected"), std::string::npos);
}

TEST_F(SafetyTest, OnlyTextChunksAreLoaded) {
  const std::string dir = ::testing::TempDir();
  const std::string bin = dir + "/qel_safety_" + std::to_string(::getpid()) + ".luac";
  Run("local f = io.open('" + bin + "', 'wb'); f:write(string.dump(function() return 1 end)); f:close()");
  EXPECT_TRUE(Eval<bool>("load(string.dump(function() return 1 end)) == nil"));
  EXPECT_NE(Eval<std::string>("select(2, load(string.dump(function() end), 'x', 'b'))").find("binary chunk"),
            std::string::npos);
  EXPECT_TRUE(Eval<bool>("loadfile('" + bin + "') == nil"));
  EXPECT_TRUE(Eval<bool>("loadfile('" + bin + "', 'b') == nil"));
  EXPECT_NE(ErrorOf("dofile('" + bin + "')").find("binary chunk"), std::string::npos);
  // The searcher of package.path too.
  std::filesystem::create_directories(dir + "/qelsafe");
  std::filesystem::copy_file(bin, dir + "/qelsafe/binmod.lua", std::filesystem::copy_options::overwrite_existing);
  Run("package.path = '" + dir + "/qelsafe/?.lua'");
  EXPECT_NE(ErrorOf("require 'binmod'").find("binary chunk"), std::string::npos);
  // Text still loads, with an environment, and dofile passes its results on.
  EXPECT_EQ(Eval<int>("load('return x', 'c', 'bt', {x = 4})()"), 4);
  Run("local f = io.open('" + dir + "/qelsafe/textmod.lua', 'w'); f:write('return 6, 7'); f:close()");
  EXPECT_EQ(Eval<int>("select(2, dofile('" + dir + "/qelsafe/textmod.lua'))"), 7);
  Run("mod, where = require 'textmod'");
  EXPECT_EQ(Eval<int>("mod"), 6);
  EXPECT_EQ(Eval<std::string>("where"), dir + "/qelsafe/textmod.lua");  // the stock second result
  std::filesystem::remove_all(dir + "/qelsafe");
  std::remove(bin.c_str());
}

TEST_F(SafetyTest, DisposeIsRefusedWhileACallIntoLuaRuns) {
  reg().Function("Test", "Dispose", [this] { env->Dispose(); });
  EXPECT_NE(ErrorOf("Test.Dispose()").find("while a call into Lua is running"), std::string::npos);
  EXPECT_FALSE(env->disposed());
  EXPECT_EQ(Eval<int>("1 + 2"), 3);
  env->Dispose();
  EXPECT_TRUE(env->disposed());
}

TEST_F(SafetyTest, ConvertersReadScriptTablesWithoutRunningTheirMetamethods) {
  lua_State* L = env->L();
  // Outside any protected call: an __index that ran here would abort the process.
  Run("raising = setmetatable({}, {__index = function() error('no') end})");
  lua_getglobal(L, "raising");
  QelGame::StackFrame frame;
  EXPECT_TRUE(luabind::Converter<QelGame::StackFrame>::Get(L, -1, frame));
  EXPECT_EQ(frame.file, "");
  std::vector<int> ints;
  EXPECT_TRUE(luabind::Converter<std::vector<int>>::Get(L, -1, ints));
  engine::Vector3 v;
  EXPECT_FALSE(luabind::Converter<engine::Vector3>::Get(L, -1, v));
  lua_pop(L, 1);
}

}  // namespace
}  // namespace lbcore
