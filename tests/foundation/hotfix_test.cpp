#include "foundation/Hotfix.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace QelGame
