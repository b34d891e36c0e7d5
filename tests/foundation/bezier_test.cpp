/*
 * Tests the curve helpers that turn a start, control and end point into a list of path points, and
 * the component that walks an object along such a list. The helper tests check point counts, the
 * exact end point and where the control point lies. The component tests create a mover in a reset
 * engine, start it with Play or SetEndPos, and advance fixed 0.05 s frames. Since the point count
 * follows from the distance, the number of frames needed can be worked out in advance.
 */
#include "foundation/Bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace QelGame {
namespace {

using engine::Vector3;

// The count is 15 plus the whole fifties in |dx| and in |dy|. Input that isn't finite falls back
// to 15, and huge extents are capped, which bounds the size of the list.
TEST(BezierUtilsTest, PointCountFollowsTheXYExtent) {
  struct Case {
    Vector3 start, end;
    std::size_t count;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 5}, 15},          // z does not count
      {{0, 0, 0}, {49, 0, 0}, 15},         // 0.98 -> 0
      {{0, 0, 0}, {100, -100, 0}, 19},     // 2 + 15 + 2
      {{100, 0, 0}, {0, 0, 0}, 17},        // |dx|
      {{0, 0, 0}, {inf, 0, 0}, 15},        // not finite: the minimum
      {{0, 0, 0}, {0, nan, 0}, 15},
      {{0, 0, 0}, {3e38f, 3e38f, 0}, static_cast<std::size_t>(BezierUtils::kMaxPathPoints)},
  };
  for (const auto& c : cases) {
    auto path = BezierUtils::GetBeizerList(c.start, (c.start + c.end) * 0.5f, c.end);
    EXPECT_EQ(path.size(), c.count) << c.end.ToString();
  }
}

TEST(BezierUtilsTest, PathLeavesOutTheStartAndEndsExactlyAtTheEnd) {
  const Vector3 start{0, 0, 0}, control{50, 80, 0}, end{100, 0, 0};
  auto path = BezierUtils::GetBeizerList(start, control, end);
  ASSERT_EQ(path.size(), 17u);
  EXPECT_EQ(path.back().x, end.x);
  EXPECT_EQ(path.back().y, end.y);
  // The first point is already one step along the curve, so a mover doesn't spend its first step
  // standing still.
  EXPECT_NE(path.front(), start);
  // The weights at 0.5 are 0.25, 0.5 and 0.25, as for a quadratic curve with one control point: x
  // = 25 + 25 = 50 and y = 0.5 * 80 = 40.
  EXPECT_EQ(BezierUtils::CalculateCubicBezierPoint(0.5f, start, control, end), (Vector3{50, 40, 0}));
}

TEST(BezierUtilsTest, ControlPointBulgesTowardsPlusY) {
  // The control point is the midpoint moved by the given height. For (0,0) to (10,0) that is (5,
  // 0) plus 2 upwards; on a vertical line the shift runs along the line, so (0, 5) becomes (0, 7).
  struct Case {
    Vector3 start, end, control;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {5, 2, 0}},       // rightwards: counter-clockwise turn
      {{10, 0, 0}, {0, 0, 0}, {5, 2, 0}},       // leftwards: clockwise turn
      {{0, 0, 0}, {0, 10, 0}, {0, 7, 0}},       // d.x = 0: no turn, along the line
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},        // start = end: start
  };
  for (const auto& c : cases) EXPECT_EQ(BezierUtils::GetControlPoint(c.start, c.end, 2.0f), c.control);
  // Turns (x, y) by a quarter, choosing the side by the sign of x so that the new y isn't
  // negative: (3, 4) gives (-4, 3) and (-3, 4) gives (4, 3). z is passed through.
  EXPECT_EQ(BezierUtils::GetVertical(3, 4, 5), (Vector3{-4, 3, 5})) << "not normalised";
  EXPECT_EQ(BezierUtils::GetVertical(-3, 4, 5), (Vector3{4, 3, 5}));
}

TEST(BezierUtilsTest, PathThatDiffersOnlyInZIsStraight) {
  // With no extent in x or y the path has the minimum 15 points, and neither coordinate may drift
  // from 1.
  const Vector3 start{1, 1, 0}, end{1, 1, 0.2f};
  auto path = BezierUtils::GetBeizerList(start, BezierUtils::GetControlPoint(start, end, 0.5f), end);
  ASSERT_EQ(path.size(), 15u);
  for (auto& p : path) {
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
  }
}

struct FakeElement : IUIElement {
  float width() const override { return 200; }
  float height() const override { return 100; }
  // The element's centre is local (100, -50), which this maps to (1100, -50, 9). The z of 9
  // differs from the mover's 0, so the test can tell whose z is used.
  Vector3 LocalToWorld(Vector3 local) const override { return Vector3{local.x, local.y, 9} + Vector3{1000, 0, 0}; }
};

class BezierMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    go = engine::GameObject::Create("mover");
    move = BezierUtils::AddComp(go);
    // A fatal failure in SetUp keeps the test body from running with an empty reference.
    ASSERT_TRUE(move);
  }
  void TearDown() override { engine::Engine::ResetForTests(); }

  engine::Ref<engine::GameObject> go;
  engine::Ref<BezierMove> move;
};

TEST_F(BezierMoveTest, StepsOnePointPerSpeedAndCallsBackAfterTheLast) {
  go->transform()->set_position({0, 0, 0});
  int played = 0;
  FakeElement element;
  move->Play(&element, 0.1f, [&] { ++played; });
  EXPECT_EQ(move->end, (Vector3{1100, -50, 0})) << "the element's centre at the mover's own z";

  // 1100 wide, 50 high: 22 + 15 + 1 points; each step takes 0.1 s of 0.05 s frames.
  const int points = 38;
  // Two frames per point over 38 points take 76 frames. The mover is then at the end but still
  // moving, because the callback waits for one more step of two frames.
  engine::Engine::StepFrames(2 * points, 0.05f);
  EXPECT_TRUE(move->isMove);
  EXPECT_EQ(go->transform()->position(), move->end);
  EXPECT_EQ(played, 0);
  engine::Engine::StepFrames(2, 0.05f);
  EXPECT_FALSE(move->isMove);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(move->targe1.get(), go->transform().get());
}

TEST_F(BezierMoveTest, SetEndPosRestartsFromTheCurrentPositionAndKeepsTheCallback) {
  int played = 0;
  FakeElement element;
  move->Play(&element, 0.1f, [&] { ++played; });
  // Six frames at two per point put the mover three points along the path, well short of the end.
  engine::Engine::StepFrames(6, 0.05f);
  const Vector3 midway = go->transform()->position();
  // Only z changes, so the path has the minimum 15 points; with the shorter step each takes one
  // frame. The callback comes on the frame after the last point.
  move->SetEndPos(midway.x, midway.y, 0.5f, 0.05f);  // 15 points, one per frame
  engine::Engine::StepFrames(15, 0.05f);
  EXPECT_EQ(go->transform()->position(), (Vector3{midway.x, midway.y, 0.5f}));
  engine::Engine::Step(0.05f);
  EXPECT_EQ(played, 1) << "the earlier Play's callback is kept";
  move->SetEndPos(0, 0, 0, 0.05f);
  // More frames than the short way back needs, so the callback has fired again by the end.
  engine::Engine::StepFrames(40, 0.05f);
  EXPECT_EQ(played, 2) << "and fires again";
}

TEST_F(BezierMoveTest, HotfixSlotReplacesTheFrameStep) {
  int hooked = 0;
  BezierMove::Hotfix0_Update.Set([&](BezierMove*) { ++hooked; });
  move->SetEndPos(10, 0, 0, 0.01f);
  engine::Engine::StepFrames(3, 0.05f);
  // The slot is static and its lambda refers to a local, so it must be cleared before the test
  // returns or it would also replace the update in later tests.
  BezierMove::Hotfix0_Update.Clear();
  EXPECT_EQ(hooked, 3);
  EXPECT_FALSE(move->isMove) << "the body did not run";
}

}  // namespace
}  // namespace QelGame
