// Touch input: reports become the next frame's touches, phases and deltas age frame by frame,
// a finger's second report replaces its first, the finger cap, indexes out of range.
#include <stdexcept>

#include "EngineFixture.h"
#include "engine/Input.h"

namespace enginetest {
namespace {

using engine::Input;
using engine::TouchPhase;
using engine::Vector2;

using InputTest = EngineTest;

TEST_F(InputTest, ReportsBecomeTheNextFramesTouchesAndAgeFrameByFrame) {
  Input::ReportTouch(3, {10, 20}, TouchPhase::Began);
  EXPECT_EQ(Input::touchCount(), 0);  // not before the frame
  struct Step {
    bool report;
    Vector2 at;
    TouchPhase reported;
    int count;
    TouchPhase seen;
    Vector2 delta;
  };
  const Step steps[] = {
      {false, {}, TouchPhase::Began, 1, TouchPhase::Began, {0, 0}},              // the Began reported above
      {false, {}, TouchPhase::Began, 1, TouchPhase::Stationary, {0, 0}},         // nothing new
      {true, {15, 18}, TouchPhase::Moved, 1, TouchPhase::Moved, {5, -2}},        // delta from the last position
      {true, {15, 18}, TouchPhase::Ended, 1, TouchPhase::Ended, {0, 0}},         // seen for one frame
      {false, {}, TouchPhase::Began, 0, TouchPhase::Began, {0, 0}},              // then gone
      {true, {1, 1}, TouchPhase::Moved, 1, TouchPhase::Moved, {0, 0}},           // a new finger as reported
  };
  int frame = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(frame++);
    if (s.report) Input::ReportTouch(3, s.at, s.reported);
    Frame();
    ASSERT_EQ(Input::touchCount(), s.count);
    if (!s.count) continue;
    const engine::Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 3);
    EXPECT_EQ(t.phase, s.seen);
    EXPECT_EQ(t.deltaPosition.x, s.delta.x);
    EXPECT_EQ(t.deltaPosition.y, s.delta.y);
  }
}

TEST_F(InputTest, ASecondReportReplacesTheFirstAndFingersAreCapped) {
  Input::ReportTouch(0, {1, 1}, TouchPhase::Began);
  Input::ReportTouch(0, {7, 8}, TouchPhase::Canceled);
  for (int finger = 1; finger < Input::kMaxTouches + 4; ++finger)
    Input::ReportTouch(finger, {float(finger), 0}, TouchPhase::Began);
  Frame();
  ASSERT_EQ(Input::touchCount(), Input::kMaxTouches);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::GetTouch(0).position.x, 7);
  EXPECT_EQ(Input::touches().back().fingerId, Input::kMaxTouches - 1);
  EXPECT_THROW(Input::GetTouch(Input::kMaxTouches), std::out_of_range);
  EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
  Frame();
  EXPECT_EQ(Input::touchCount(), Input::kMaxTouches - 1);  // the cancelled one is gone
  engine::Engine::ResetForTests();
  EXPECT_EQ(Input::touchCount(), 0);
}

}  // namespace
}  // namespace enginetest
