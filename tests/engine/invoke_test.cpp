/*
 * Checks in which frame the scheduled calls of a MonoBehaviour run. Tests schedule through Invoke
 * or InvokeRepeating, step frames, and compare what the callbacks pushed into a shared list,
 * mostly frame numbers. Calls wait for a frame's phase and follow scaled time, and the returned
 * ids serve to query or cancel them.
 */
#include "EngineFixture.h"
#include "engine/Debug.h"
#include "engine/Time.h"

using namespace engine;

namespace {

class Invoking : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    host = GameObject::Create("host")->AddComponent<MonoBehaviour>();
  }
  Ref<MonoBehaviour> host;
  std::vector<int> frames;  // frame of each call
  // The callback keeps a pointer to the fixture and reads the frame number when it runs, not when
  // it is scheduled.
  std::function<void()> Record() {
    return [this] { frames.push_back(Time::frameCount()); };
  }
};

}  // namespace

TEST_F(Invoking, RepeatingCallsFollowDelayAndPeriodOnScaledTime) {
  struct Case {
    float delay, period, dt;
    std::vector<int> expected;  // frames with a call, over 6 frames
  };
  // In the second case calls are due at 0.25, 0.45 and 0.65. Frames of 0.1 reach the first two at
  // frames 3 and 5; the third lies past frame 6.
  const Case cases[] = {
      {0.0f, 0.2f, 0.1f, {1, 2, 4, 6}},  // delay 0: due at once, then on the period grid
      {0.25f, 0.2f, 0.1f, {3, 5}},
      {0.0f, 0.01f, 0.1f, {1, 2, 3, 4, 5, 6}},  // period shorter than a frame: once a frame
  };
  for (const auto& c : cases) {
    // Restarts the frame count for each case, so a new host is needed as well.
    Engine::ResetForTests();
    host = GameObject::Create("host")->AddComponent<MonoBehaviour>();
    frames.clear();
    host->InvokeRepeating(Record(), c.delay, c.period);
    EXPECT_TRUE(frames.empty());  // never inside the scheduling call
    Frames(6, c.dt);
    EXPECT_EQ(frames, c.expected) << "delay " << c.delay << " period " << c.period;
  }
}

TEST_F(Invoking, NonPositivePeriodIsRefused) {
  Debug::Capture capture;
  EXPECT_EQ(host->InvokeRepeating(Record(), 0, 0), -1);
  EXPECT_EQ(host->InvokeRepeating(Record(), 0, -1), -1);
  EXPECT_EQ(capture.Count(LogType::Error), 2u);
  Frames(2);
  EXPECT_TRUE(frames.empty());
}

TEST_F(Invoking, SilentWhileTimeScaleIsZero) {
  host->InvokeRepeating(Record(), 0, 0.1f);
  host->Invoke(Record(), 0);
  Time::set_timeScale(0);
  Frames(3);
  EXPECT_TRUE(frames.empty());
  Time::set_timeScale(1);
  Frame();
  // Both calls were held through three frozen frames, even with delay 0, and run once each in the
  // fourth.
  EXPECT_EQ(frames, (std::vector<int>{4, 4}));
}

TEST_F(Invoking, InvokeFiresOnceEvenWhileInactive) {
  int id = host->Invoke(Record(), 0.15f);
  EXPECT_TRUE(host->IsInvoking(id));
  host->gameObject()->SetActive(false);
  Frames(4);
  EXPECT_EQ(frames, (std::vector<int>{2}));
  EXPECT_FALSE(host->IsInvoking());
}

TEST_F(Invoking, CancelByIdAllAndWithTheBehaviour) {
  int a = host->InvokeRepeating(Record(), 0, 0.1f);
  int b = host->InvokeRepeating([&] { frames.push_back(-1); }, 0, 0.1f);
  auto other = GameObject::Create("o")->AddComponent<MonoBehaviour>();
  other->InvokeRepeating([&] { frames.push_back(100); }, 0, 0.1f);
  other->CancelInvoke(a);  // another behaviour's id does nothing
  host->CancelInvoke(b);
  Frame();
  // No -1, as b was cancelled; the 1 shows that a survived the other behaviour's cancel.
  EXPECT_EQ(frames, (std::vector<int>{1, 100}));
  host->CancelInvoke();
  DestroyImmediate(other->gameObject());
  frames.clear();
  Frame();
  EXPECT_TRUE(frames.empty());
}

TEST_F(Invoking, CallScheduledFromACallWaitsForTheNextPhase) {
  host->Invoke(
      [&] {
        frames.push_back(Time::frameCount());
        host->Invoke(Record(), 0);
        // Without this the call made just above would also run in frame 2 and the list would end
        // with two 2s.
        host->CancelInvoke();  // also cancels the one just made
        host->Invoke(Record(), 0);
      },
      0);
  Frame();
  EXPECT_EQ(frames, (std::vector<int>{1}));
  Frame();
  EXPECT_EQ(frames, (std::vector<int>{1, 2}));
}
