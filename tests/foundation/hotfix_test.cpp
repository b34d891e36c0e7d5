#include "foundation/Hotfix.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

namespace QelGame {
namespace {

struct Patched {
  static inline HotfixSlot<int(Patched*, int)> Hotfix0_Calc;
  static inline HotfixSlot<std::string(std::string_view)> Hotfix0_Echo;
  int base = 10;
  int Calc(int x) {
    QEL_HOTFIX(Hotfix0_Calc, this, x);
    return base + x;
  }
  static std::string Echo(std::string_view s) {
    QEL_HOTFIX(Hotfix0_Echo, s);
    return std::string(s);
  }
};

struct NoDefault {
  explicit NoDefault(int value) : v(value) {}
  int v;
};

// Every shape of result a slot's function gives back through the check.
struct Shapes {
  static inline HotfixSlot<void(Shapes*)> Hotfix0_Touch;
  static inline HotfixSlot<int&(Shapes*)> Hotfix0_Cell;
  static inline HotfixSlot<NoDefault(int)> Hotfix0_Make;
  static inline HotfixSlot<std::string()> Hotfix0_Name;
  int touched = 0;
  int cell = 1;
  int other = 2;
  void Touch() {
    QEL_HOTFIX(Hotfix0_Touch, this);
    ++touched;
  }
  int& Cell() {
    QEL_HOTFIX(Hotfix0_Cell, this);
    return cell;
  }
  static NoDefault Make(int v) {
    QEL_HOTFIX(Hotfix0_Make, v);
    return NoDefault(v);
  }
  static std::string Name() {
    QEL_HOTFIX(Hotfix0_Name);
    return "body";
  }
};

// Slots are plain static data: no initialiser or destructor runs for them in any includer.
static_assert(std::is_trivially_destructible_v<HotfixSlot<int(Patched*, int)>>);

class HotfixSlotTest : public ::testing::Test {
 protected:
  void TearDown() override { HotfixSlotBase::ClearAll(); }
};

TEST_F(HotfixSlotTest, FillCallRefillFromInsideAndClear) {
  Patched p;
  EXPECT_FALSE(Patched::Hotfix0_Calc.filled());
  EXPECT_EQ(Patched::Hotfix0_Calc.Take(), nullptr);
  EXPECT_EQ(p.Calc(1), 11);

  Patched::Hotfix0_Calc.Set([](Patched* self, int x) {
    // Replacing the slot from inside its own call keeps the running function alive.
    Patched::Hotfix0_Calc.Set([](Patched*, int x) { return -x; });
    return self->base * x;
  });
  EXPECT_TRUE(Patched::Hotfix0_Calc.filled());
  EXPECT_EQ(p.Calc(3), 30);
  EXPECT_EQ(p.Calc(3), -3);

  Patched::Hotfix0_Calc.Set(nullptr);  // an empty function empties the slot
  EXPECT_FALSE(Patched::Hotfix0_Calc.filled());
  EXPECT_EQ(p.Calc(3), 13);
  Patched::Hotfix0_Calc.Set([](Patched*, int) { return 0; });
  Patched::Hotfix0_Calc.Clear();
  EXPECT_FALSE(Patched::Hotfix0_Calc.filled());
  EXPECT_EQ(p.Calc(3), 13);
}

TEST_F(HotfixSlotTest, OtherThreadsRunTheBody) {
  Patched::Hotfix0_Echo.Set([](std::string_view s) { return std::string(s) + "!"; });
  EXPECT_EQ(Patched::Echo("main"), "main!");
  std::string off;
  bool took = true;
  std::thread([&] {
    took = Patched::Hotfix0_Echo.Take() != nullptr;
    off = Patched::Echo("worker");
  }).join();
  EXPECT_FALSE(took);
  EXPECT_EQ(off, "worker");
}

// A function whose destruction fills another slot (a Lua function's release can run Lua).
struct FillsOnRelease {
  HotfixSlot<std::string(std::string_view)>* other;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  int operator()(Patched*, int) const { return 0; }
  ~FillsOnRelease() {
    if (alive.use_count() == 1) other->Set([](std::string_view) { return std::string("late"); });
  }
};

TEST_F(HotfixSlotTest, ClearAllEmptiesSlotsFilledWhileClearing) {
  static HotfixSlot<std::string(std::string_view)> neverFilledBefore;
  Patched::Hotfix0_Calc.Set(FillsOnRelease{&neverFilledBefore});
  ASSERT_FALSE(neverFilledBefore.filled());
  HotfixSlotBase::ClearAll();
  EXPECT_FALSE(Patched::Hotfix0_Calc.filled());
  EXPECT_FALSE(neverFilledBefore.filled());
  Patched p;
  EXPECT_EQ(p.Calc(1), 11);
}

TEST_F(HotfixSlotTest, EveryResultShapeComesBackAndErrorsSkipTheBody) {
  Shapes s;
  s.Touch();
  EXPECT_EQ(s.touched, 1);
  EXPECT_EQ(&s.Cell(), &s.cell);
  EXPECT_EQ(Shapes::Make(4).v, 4);
  EXPECT_EQ(Shapes::Name(), "body");

  int calls = 0;
  Shapes::Hotfix0_Touch.Set([&calls](Shapes*) { ++calls; });
  Shapes::Hotfix0_Cell.Set([](Shapes* self) -> int& { return self->other; });
  Shapes::Hotfix0_Make.Set([](int v) { return NoDefault(v * 10); });
  Shapes::Hotfix0_Name.Set([] { return std::string("patched"); });
  s.Touch();
  EXPECT_EQ(s.touched, 1);  // the body did not run
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(&s.Cell(), &s.other);
  EXPECT_EQ(Shapes::Make(4).v, 40);
  EXPECT_EQ(Shapes::Name(), "patched");

  // An error of the slot's function reaches the caller; the body does not run either.
  Shapes::Hotfix0_Touch.Set([](Shapes*) { throw std::runtime_error("from the slot"); });
  EXPECT_THROW(s.Touch(), std::runtime_error);
  EXPECT_EQ(s.touched, 1);
}

}  // namespace
}  // namespace QelGame
