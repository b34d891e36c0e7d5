// Hotfix slots filled and cleared from Lua, with the framework's real slot type.
#include "core_fixture.h"
#include "foundation/Hotfix.h"

namespace lbcore {
namespace {

// Replaces C++ method bodies with Lua functions through static slots. A patched method starts with
// QEL_HOTFIX: a filled slot answers the call, an empty one lets the body run. The fixture exports
// every slot as a field of its Lua class, so assigning a function fills it and assigning nil
// clears it. Slots are static and outlive any one environment, so disposal has to empty them, or a
// later call would enter a dead Lua state.
struct Hot {
  static inline QelGame::HotfixSlot<int(Hot*, int)> Hotfix0_Calc;
  static inline QelGame::HotfixSlot<bool(Hot*, int, int&)> Hotfix0_TryGet;
  static inline QelGame::HotfixSlot<std::string(std::string_view)> Hotfix0_Echo;
  int base = 10;
  int Calc(int x) {
    QEL_HOTFIX(Hotfix0_Calc, this, x);
    return base + x;
  }
  bool TryGet(int key, int& out) {
    QEL_HOTFIX(Hotfix0_TryGet, this, key, out);
    out = key;
    return true;
  }
  static std::string Echo(std::string_view s) {
    QEL_HOTFIX(Hotfix0_Echo, s);
    return std::string(s);
  }
};

// An object whose constructor slot runs before any shared owner exists.
struct Built : engine::ObjectBase {
  static inline QelGame::HotfixSlot<void(Built*)> c_Hotfix0_ctor;
  int value = 7;
  Built() {
    // The member initializer has already set value to 7 when the slot runs, so whatever the patch
    // writes to it stays.
    if (c_Hotfix0_ctor.filled())
      if (auto f = c_Hotfix0_ctor.Take()) (*f)(this);
  }
};

// Methods only: its instances find methods without the accessor path.
struct Plain {
  static inline QelGame::HotfixSlot<int(Plain*, int)> Hotfix0_Calc;
  int Calc(int x) {
    QEL_HOTFIX(Hotfix0_Calc, this, x);
    return x + 1;
  }
};

class HotfixTest : public LuaTest {
 protected:
  void SetUp() override {
    // The base SetUp creates env, and reg() reads the registry from it, so it has to run before
    // the registrations.
    LuaTest::SetUp();
    reg().Class<Hot>("QelGame.Hot")
        .Ctor<>()
        .Method("Calc", &Hot::Calc)
        .Method("TryGet", &Hot::TryGet)
        .StaticMethod("Echo", &Hot::Echo)
        .Field("base", &Hot::base)
        .Hotfix("__Hotfix0_Calc", &Hot::Hotfix0_Calc)
        .Hotfix("__Hotfix0_TryGet", &Hot::Hotfix0_TryGet)
        .Hotfix("__Hotfix0_Echo", &Hot::Hotfix0_Echo);
    reg().Class<Plain>("QelGame.Plain").Ctor<>().Method("Calc", &Plain::Calc).Hotfix("__Hotfix0_Calc", &Plain::Hotfix0_Calc);
    reg().Class<Built>("QelGame.Built").Field("value", &Built::value).Hotfix("_c__Hotfix0_ctor", &Built::c_Hotfix0_ctor);
  }
  void TearDown() override {
    LuaTest::TearDown();  // disposal clears the slots
    // A slot left filled here would carry this test's patch into the next one.
    EXPECT_FALSE(Hot::Hotfix0_Calc.filled());
  }
};

TEST_F(HotfixTest, AssignmentFillsCallsAndClears) {
  Hot h;
  EXPECT_EQ(h.Calc(3), 13);
  // The patch multiplies where the body adds: with base 10, Calc(3) gives 30 instead of 13. h
  // lives on the C++ stack and was not created by Lua, yet it arrives as a self whose fields can
  // be read.
  Run("QelGame.Hot.__Hotfix0_Calc = function(self, x) return self.base * x end");
  EXPECT_TRUE(Hot::Hotfix0_Calc.filled());
  EXPECT_EQ(h.Calc(3), 30);
  EXPECT_EQ(Eval<int>("QelGame.Hot():Calc(4)"), 40);  // also through the export
  EXPECT_TRUE(Eval<bool>("type(QelGame.Hot.__Hotfix0_Calc) == 'function'"));
  EXPECT_EQ(env->heldFunctionCount(), 0u);  // slots do not block disposal

  Run("QelGame.Hot.__Hotfix0_Calc = nil");
  EXPECT_FALSE(Hot::Hotfix0_Calc.filled());
  EXPECT_EQ(h.Calc(3), 13);
  EXPECT_TRUE(Eval<bool>("QelGame.Hot.__Hotfix0_Calc == nil"));
  // An unknown slot name raises an error, so a misspelled patch cannot pass for an applied one.
  EXPECT_NE(ErrorOf("QelGame.Hot.__Hotfix0_Nope = function() end").find("no hotfix slot __Hotfix0_Nope"),
            std::string::npos);
}

TEST_F(HotfixTest, SlotsOfAMethodOnlyClassTakeEffectThroughInstances) {
  Run("p = QelGame.Plain()");
  EXPECT_EQ(Eval<int>("p:Calc(1)"), 2);
  Run("QelGame.Plain.__Hotfix0_Calc = function(self, x) return x * 100 end");
  // p existed before the patch and the second object is created after it; both use the slot,
  // giving 200 + 100.
  EXPECT_EQ(Eval<int>("p:Calc(2) + QelGame.Plain():Calc(1)"), 300);
  Run("QelGame.Plain.__Hotfix0_Calc = nil");
  EXPECT_EQ(Eval<int>("p:Calc(1)"), 2);
  EXPECT_FALSE(Plain::Hotfix0_Calc.filled());
}

TEST_F(HotfixTest, OutParametersAndStaticsGoThroughTheSlot) {
  // The first Lua result becomes the return value and the second is written to the out parameter:
  // key 2 gives true and 200, where the body would have stored 2.
  Run(R"(
    QelGame.Hot.__Hotfix0_TryGet = function(self, key) return key > 0, key * 100 end
    QelGame.Hot.__Hotfix0_Echo = function(s) return s .. '!' end
  )");
  Hot h;
  int out = 0;
  EXPECT_TRUE(h.TryGet(2, out));
  EXPECT_EQ(out, 200);
  EXPECT_EQ(Hot::Echo("hi"), "hi!");
}

TEST_F(HotfixTest, LuaErrorRaisesAndDisposeClears) {
  Run("QelGame.Hot.__Hotfix0_Calc = function(self, x) error('patched fails') end");
  Hot h;
  // A failing patch raises an exception; the call does not fall back to the C++ body, which would
  // have returned 11.
  EXPECT_THROW(h.Calc(1), luabind::LuaException);
  Run("QelGame.Hot.__Hotfix0_Calc = function(self, x) return 0 end");
  env->Dispose();
  EXPECT_FALSE(Hot::Hotfix0_Calc.filled());
  // The patch returned 0, so 10 + 1 = 11 proves that the body runs again after disposal.
  EXPECT_EQ(h.Calc(1), 11);
}

TEST_F(HotfixTest, AnObjectUnderConstructionIsUsableOnlyDuringTheSlotCall) {
  Run("QelGame.Built._c__Hotfix0_ctor = function(self) self.value = 9; kept = self end");
  {
    auto built = std::make_shared<Built>();
    EXPECT_EQ(built->value, 9);
  }  // freed: the kept userdata must not reach it
  // The global kept still holds the userdata after the C++ object is gone, so reading a field
  // through it has to be an error and not a read of freed memory.
  EXPECT_FALSE(ErrorOf("return kept.value").empty());
  Run("QelGame.Built._c__Hotfix0_ctor = nil; kept = nil; collectgarbage()");
}

}  // namespace
}  // namespace lbcore
