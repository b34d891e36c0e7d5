/*
 * Checks vectors, quaternions and matrices against values worked out by hand and against
 * identities such as a rotation times its inverse. Space is left-handed with x right, y up and z
 * forward, and angles are in degrees; the projection matrices differ in looking down negative z.
 * Vectors are mostly compared through ExpectNear, rotations through their own equality, which has
 * to tolerate rounding. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/Math.h"

namespace engine {
namespace {

// The tolerance is absolute and applies to each component, so it has to be widened for large
// values such as angles in degrees.
void ExpectNear(Vector3 actual, Vector3 expected, float eps = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, eps) << actual.ToString() << " vs " << expected.ToString();
  EXPECT_NEAR(actual.y, expected.y, eps) << actual.ToString() << " vs " << expected.ToString();
  EXPECT_NEAR(actual.z, expected.z, eps) << actual.ToString() << " vs " << expected.ToString();
}

TEST(MathEuler, SingleAxesFollowTheLeftHandedConvention) {
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
}

TEST(MathEuler, AppliesZThenXThenY) {
  // z turns right into up, then x turns up into forward; the other order would give up.
  ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3::right(), Vector3::forward());
  // In a product the rightmost factor acts first, so this turns about z by 10, then x by 20, then
  // y by 30, matching Euler(20, 30, 10).
  const Quaternion composed = Quaternion::AngleAxis(30, Vector3::up()) * Quaternion::AngleAxis(20, Vector3::right()) *
                              Quaternion::AngleAxis(10, Vector3::forward());
  EXPECT_TRUE(Quaternion::Euler(20, 30, 10) == composed);
}

TEST(MathEuler, EulerAnglesRoundTrip) {
  struct Case {
    Vector3 in, expected;
  };
  // Angles come back in the range from 0 to 360: -10 becomes 350 and 400 becomes 40. The triples
  // return unchanged only because x stays within 90 degrees of zero; an x of 100 would come back
  // as 80 with y and z turned by 180.
  const Case cases[] = {
      {{10, 20, 30}, {10, 20, 30}},        {{-10, -20, -30}, {350, 340, 330}},
      {{45, 400, 0}, {45, 40, 0}},         {{0, 0, 0}, {0, 0, 0}},
      {{89, 179, 181}, {89, 179, 181}},    {{271, 5, 300}, {271, 5, 300}},
  };
  for (const auto& c : cases) {
    const Quaternion q = Quaternion::Euler(c.in);
    // The wider tolerance is needed near x = 89, where a small rounding error in the sine becomes
    // a much larger one in the angle.
    ExpectNear(q.eulerAngles(), c.expected, 2e-2f);
    EXPECT_TRUE(Quaternion::Euler(q.eulerAngles()) == q) << c.in.ToString();
  }
}

TEST(MathEuler, GimbalLockStillReproducesTheRotation) {
  // With x at 90 or -90 the y and z turns share one axis, so many pairs give the same rotation.
  // The test therefore compares rotations and ranges, not the angles themselves.
  for (float x : {90.0f, -90.0f}) {
    const Quaternion q = Quaternion::Euler(x, 30, 40);
    const Vector3 e = q.eulerAngles();
    EXPECT_TRUE(Quaternion::Euler(e) == q) << e.ToString();
    for (float v : {e.x, e.y, e.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
}

TEST(MathQuaternion, InverseAndAngleAxis) {
  const Quaternion q = Quaternion::Euler(33, -71, 12);
  EXPECT_TRUE(q * Quaternion::Inverse(q) == Quaternion::identity());
  ExpectNear(Quaternion::Inverse(q) * (q * Vector3{1, 2, 3}), {1, 2, 3});

  float angle;
  Vector3 axis;
  // The axis has length 2 and comes back with length 1, so AngleAxis normalizes it. An axis of
  // zero length gives no rotation.
  Quaternion::AngleAxis(70, {0, 0, 2}).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 70, 1e-3);
  ExpectNear(axis, Vector3::forward());
  EXPECT_TRUE(Quaternion::AngleAxis(45, Vector3::zero()) == Quaternion::identity());
}

TEST(MathQuaternion, SlerpAndAngle) {
  const Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Angle(a, b), 90, 1e-3);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 0.5f) == Quaternion::Euler(0, 45, 0));
  // The step is in degrees: 30 of the 90 between a and b.
  EXPECT_TRUE(Quaternion::RotateTowards(a, b, 30) == Quaternion::Euler(0, 30, 0));
}

TEST(MathLookRotation, ForwardAndUpLandWhereAsked) {
  const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {-4, -1, 0.5f}};
  for (Vector3 dir : dirs) {
    const Quaternion q = Quaternion::LookRotation(dir, Vector3::up());
    ExpectNear(q * Vector3::forward(), dir.normalized());
    // The requested up is generally not perpendicular to the direction, so it is tilted until it
    // is, staying in the upper half.
    const Vector3 up = q * Vector3::up();
    EXPECT_NEAR(Vector3::Dot(up, dir.normalized()), 0, 1e-4);
    EXPECT_GT(up.y, 0) << "up stays on the side of the requested up";
  }
}

TEST(MathLookRotation, DegenerateInputs) {
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero()) == Quaternion::identity());
  // Forward parallel to up: still looks along forward.
  ExpectNear(Quaternion::LookRotation(Vector3::up(), Vector3::up()) * Vector3::forward(), Vector3::up());
  // Opposite vectors leave the turning axis open, so only the place where forward lands is
  // checked.
  ExpectNear(Quaternion::FromToRotation(Vector3::forward(), Vector3::back()) * Vector3::forward(), Vector3::back());
}

TEST(MathMatrix, ColumnMajorTrsLayout) {
  // Element (row, column) is stored at row + 4 * column, which puts the translation at 12 to 14.
  // The determinant is the product of the scales, 2 * 3 * 4 = 24.
  const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::identity(), {2, 3, 4});
  EXPECT_EQ(m.m[12], 1);
  EXPECT_EQ(m.m[13], 2);
  EXPECT_EQ(m.m[14], 3);
  EXPECT_EQ(m(0, 3), 1);
  EXPECT_EQ(m(1, 1), 3);
  EXPECT_TRUE(m.GetColumn(3) == (Vector4{1, 2, 3, 1}));
  EXPECT_NEAR(m.determinant(), 24, 1e-4);
}

TEST(MathMatrix, TrsTimesInverseIsIdentity) {
  const Quaternion rot = Quaternion::Euler(12, 250, -33);
  const Matrix4x4 m = Matrix4x4::TRS({5, -2, 7}, rot, {2, 0.5f, 3});
  EXPECT_TRUE((m * m.inverse()).isIdentity());
  EXPECT_TRUE((m.inverse() * m).isIdentity());

  const Vector3 p{1, 2, 3};
  // A point is scaled, then rotated, then moved; MultiplyVector leaves out the move.
  ExpectNear(m.MultiplyPoint3x4(p), rot * Vector3::Scale(p, {2, 0.5f, 3}) + Vector3{5, -2, 7});
  ExpectNear(m.MultiplyPoint(p), m.MultiplyPoint3x4(p));
  ExpectNear(m.MultiplyVector(p), rot * Vector3::Scale(p, {2, 0.5f, 3}));
  ExpectNear(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p);
  EXPECT_TRUE(m.rotation() == rot);
  ExpectNear(m.lossyScale(), {2, 0.5f, 3});
}

TEST(MathMatrix, SingularInverseIsZero) {
  // A y scale of 0 makes the determinant 0, so there is no inverse to return.
  const Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1});
  EXPECT_TRUE(flat.inverse() == Matrix4x4::zero());
}

TEST(MathMatrix, GlProjectionsLookDownNegativeZ) {
  const Matrix4x4 p = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.5f, 100);
  // The near plane maps to -1 and the far plane to 1, in the orthographic matrix as well.
  EXPECT_NEAR(p.MultiplyPoint({0, 0, -0.5f}).z, -1, 1e-4);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, -100}).z, 1, 1e-3);
  const Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 1, 11);
  ExpectNear(o.MultiplyPoint({2, 1, -1}), {1, 1, -1});
  ExpectNear(o.MultiplyPoint({-2, -1, -11}), {-1, -1, 1});
}

TEST(MathVector, NormalizeAndAngles) {
  // A vector this short becomes zero instead of being blown up to unit length.
  EXPECT_TRUE(Vector3(Vector3{1e-6f, 0, 0}.normalized()) == Vector3::zero());
  EXPECT_NEAR((Vector3{3, 4, 0}.normalized().magnitude()), 1, 1e-6);
  EXPECT_NEAR(Vector3::Angle(Vector3::up(), Vector3::right()), 90, 1e-4);
  EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::right()), 0);
  // The factor 2 is clamped to 1, so the result is the end point.
  EXPECT_TRUE(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 2) == (Vector3{2, 4, 6}));
  EXPECT_TRUE(Vector3::Cross(Vector3::right(), Vector3::up()) == Vector3::forward());
  // Takes the short way across 360: from 350 to 10 is 20, not -340.
  EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20, 1e-4);
  EXPECT_EQ(Vector3({1, 2.5f, -3}).ToString(), "(1.00, 2.50, -3.00)");
}

}  // namespace
}  // namespace engine
