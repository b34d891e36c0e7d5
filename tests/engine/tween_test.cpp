/*
 * Drives tweens by hand through StepAll and checks the values given to their setters, the
 * completion callbacks and the active count. Tweens live in one static registry and are stepped in
 * the order they were started, which several tests rely on. The fixture collects values and
 * completions from the tweens it starts, so tweens running side by side share one list. The
 * trickier cases start, kill or throw from inside a setter or callback while a step is under way.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/Debug.h"
#include "engine/Tween.h"

namespace engine {
namespace {

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override { Tween::ResetForTests(); }
  void TearDown() override { Tween::ResetForTests(); }

  std::vector<float> values;
  int completions = 0;
  // The lambdas hold a raw pointer to the fixture, so the registry must be emptied in TearDown,
  // before the fixture is destroyed.
  std::shared_ptr<Tweener> Start(float from, float to, float duration) {
    auto t = Tween::To([this](float v) { values.push_back(v); }, from, to, duration);
    t->OnComplete([this] { ++completions; });
    return t;
  }
};

TEST_F(TweenTest, LinearStepsThenEndValueThenCompletionOnce) {
  auto t = Start(0, 10, 1);
  for (int i = 0; i < 3; ++i) Tween::StepAll(0.25f);
  EXPECT_EQ(values, (std::vector<float>{2.5f, 5, 7.5f}));
  EXPECT_EQ(completions, 0);
  // Elapsed time reaches 1.25 of 1 and is clamped, so the setter gets 10 and not 12.5.
  Tween::StepAll(0.5f);  // overshoot lands exactly on the end
  EXPECT_EQ(values.back(), 10);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(t->IsComplete());
  EXPECT_FALSE(t->IsActive());
  Tween::StepAll(0.25f);
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Tween::Count(), 0u);
}

TEST_F(TweenTest, ZeroScaledDeltaHoldsAndZeroDurationEndsAtOnce) {
  Start(0, 4, 2);
  // A zero delta still calls the setter with the current value, but makes no progress and
  // completes nothing.
  Tween::StepAll(0);
  EXPECT_EQ(values, (std::vector<float>{0}));
  values.clear();
  Tween::ResetForTests();
  // With duration 0 there is no fraction to compute: the first step goes straight to the end value
  // and completes.
  Start(1, 3, 0);
  Tween::StepAll(0);
  EXPECT_EQ(values, (std::vector<float>{3}));
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
  auto quiet = Start(0, 1, 1);
  Tween::StepAll(0.5f);
  // A plain Kill leaves the last value in place, skips the callback and doesn't mark the tween
  // complete.
  quiet->Kill();
  Tween::StepAll(0.5f);
  EXPECT_EQ(values, (std::vector<float>{0.5f}));
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(quiet->IsComplete());

  auto loud = Start(0, 8, 1);
  // Kill(true) first applies the end value and then fires the callback. The second call finds the
  // tween finished and does nothing.
  loud->Kill(true);
  loud->Kill(true);
  EXPECT_EQ(values.back(), 8);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, KillAllCountsActiveTweensAndCompletesNone) {
  Start(0, 1, 1);
  Start(0, 1, 1);
  Start(0, 1, 1)->Kill();
  Start(0, 1, 0);
  Tween::StepAll(0.1f);  // the zero-duration one ends here
  EXPECT_EQ(completions, 1);
  // Of the four tweens one was killed and one has ended, so two are left to count. KillAll fires
  // no completion callbacks.
  EXPECT_EQ(Tween::KillAll(), 2);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Tween::KillAll(), 0);
}

TEST_F(TweenTest, StartAndKillFromInsideSettersAndCallbacks) {
  std::shared_ptr<Tweener> child, victim;
  std::vector<float> childValues;
  victim = Start(0, 1, 1);
  auto parent = Tween::To(
      [&](float) {
        // Creates the child once, on the parent's first step, while StepAll is still going through
        // the registry. The repeated Kill on later steps has no effect.
        if (!child) child = Tween::To([&](float v) { childValues.push_back(v); }, 0, 1, 1);
        victim->Kill();
      },
      0, 1, 2);
  parent->OnComplete([&] { Tween::KillAll(); });
  // Order: victim steps first this frame, then the parent kills it and starts the child.
  Tween::StepAll(0.5f);
  EXPECT_EQ(values.size(), 1u);
  EXPECT_TRUE(childValues.empty()) << "a tween started during a step waits for the next frame";
  Tween::StepAll(0.5f);
  EXPECT_EQ(childValues, (std::vector<float>{0.5f}));
  Tween::StepAll(1.0f);  // parent completes first; its callback kills the child before its step
  EXPECT_EQ(childValues, (std::vector<float>{0.5f}));
  EXPECT_FALSE(child->IsActive());
  EXPECT_FALSE(victim->IsActive());
  EXPECT_EQ(values.size(), 1u);
}

TEST_F(TweenTest, ThrowingSetterKillsOnlyItsTween) {
  Debug::Capture capture;
  // Started before the good tween, so the good one is stepped only if StepAll survives the
  // exception, which ends up in the log.
  auto bad = Tween::To([](float) { throw std::runtime_error("setter broke"); }, 0, 1, 1);
  auto good = Start(0, 1, 1);
  Tween::StepAll(0.5f);
  EXPECT_FALSE(bad->IsActive());
  EXPECT_TRUE(good->IsActive());
  EXPECT_EQ(values, (std::vector<float>{0.5f}));
  EXPECT_TRUE(capture.Contains(LogType::Exception, "setter broke"));
}

TEST_F(TweenTest, DelayEaseAndYoyoLoops) {
  auto t = Start(0, 10, 1);
  t->SetDelay(0.5f)->SetLoops(2, LoopType::Yoyo);
  // Total times are 0.25, 0.75, 1.75 and 2.75. Less the 0.5 delay, the last three are 0.25, 1.25
  // and 2.25: going up at 2.5, coming down at 7.5, then clamped at the start. Completion fires
  // once, after the last loop.
  Tween::StepAll(0.25f);
  EXPECT_TRUE(values.empty()) << "no change during the delay";
  Tween::StepAll(0.5f);   // 0.25 into loop 1
  Tween::StepAll(1.0f);   // 0.25 into loop 2, going back
  Tween::StepAll(1.0f);   // past the end of loop 2: back at the start
  EXPECT_EQ(values, (std::vector<float>{2.5f, 7.5f, 0}));
  EXPECT_EQ(completions, 1);

  EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 1), 1);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InOutSine, 0.5f), 0.5f);
}

}  // namespace
}  // namespace engine
