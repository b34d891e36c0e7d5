/*
 * Implements the arithmetic of vectors, quaternions, matrices, colours and rectangles. Rotations
 * meet in Rot3: ToRot3 expands a unit quaternion and FromRot3 turns an orthonormal matrix back
 * into one, so TRS, eulerAngles, LookRotation and Matrix4x4::rotation share one convention.
 * Matrices multiply column vectors, with the translation in the last column. Angles are degrees
 * for callers and radians inside. Input without a direction, such as a zero axis, gets a fixed
 * result like identity in place of a division by zero.
 */
#include "engine/Math.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

// Vectors this short or shorter normalize to exactly zero. AngleAxis, LookRotation and
// FromToRotation rely on that when they compare a normalized vector's length with 0.
constexpr float kNormalizeFloor = 1e-5f;

// Rotation matrix rows of a unit quaternion (row-major r[row][col]).
struct Rot3 {
  float r[3][3];
};

// The quaternion must have unit length, or the matrix is no pure rotation. Every term is a product
// of two components, so q and -q give the same matrix. For 90 degrees about y, y = w = 0.7071, so
// yy = wy = 0.5, r[0][0] = 0 and r[0][2] = 1: forward turns to right.
Rot3 ToRot3(Quaternion q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
           {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
           {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}}};
}

// Quaternion of an orthonormal rotation matrix (Shepperd: pick the largest diagonal term).
Quaternion FromRot3(const Rot3& m) {
  const float (&r)[3][3] = m.r;
  const float trace = r[0][0] + r[1][1] + r[2][2];
  Quaternion q;
  // In each branch s is four times the component computed as 0.25 * s, and the branch is chosen so
  // that this component is not near 0, since the others are divided by s. For the identity the
  // trace is 3, s is 4 and w is 1.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2;
    q = {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
  } else if (r[1][1] > r[2][2]) {
    const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2;
    q = {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
  } else {
    const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2;
    q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
  }
  return Quaternion::Normalize(q);
}

// Rotation with the given orthonormal basis as columns.
Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
  // Each row takes one component of the three vectors, which makes the vectors the columns; the
  // result turns (0, 0, 1) to forward.
  return FromRot3({{{right.x, up.x, forward.x}, {right.y, up.y, forward.y}, {right.z, up.z, forward.z}}});
}

// Brings an angle into 0 up to but not including 360. fmod keeps the sign, so -90 stays -90 and
// becomes 270, while 450 becomes 90.
float WrapDegrees(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;  // fmod noise right below 0
  return d;
}

}  // namespace

// ---------------------------------------------------------------- Mathf

bool Mathf::Approximately(float a, float b) {
  // The tolerance grows with the values, about 0.001 near 1000. The second term keeps it from
  // shrinking to nothing around 0.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8);
}

float Mathf::Repeat(float v, float length) {
  // Written as a negation so that a NaN length also returns 0.
  if (!(length > 0)) return 0;
  // floor rounds down, so negative values wrap upwards: Repeat(-30, 360) is -30 + 360 = 330. The
  // clamp catches rounding that lands just outside the range.
  return Clamp(v - std::floor(v / length) * length, 0.0f, length);
}

// Gives the shorter way round, above -180 and up to 180. From 350 to 10 the difference -340 wraps
// to 20; from 10 to 350 it is 340, which becomes -20.
float Mathf::DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
  // Returning the target itself prevents overshoot and lets callers compare for equality on
  // arrival.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// ---------------------------------------------------------------- vectors

Vector2 Vector2::normalized() const {
  const float mag = magnitude();
  return mag > kNormalizeFloor ? *this / mag : zero();
}
float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
std::string Vector2::ToString() const { return fmt::format("({:.2f}, {:.2f})", x, y); }

Vector3 Vector3::normalized() const {
  const float mag = magnitude();
  return mag > kNormalizeFloor ? *this / mag : zero();
}
float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
Vector3 Vector3::Min(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3 Vector3::Max(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

float Vector3::Angle(Vector3 from, Vector3 to) {
  const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine slightly past 1, where acos would return NaN.
  return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

// Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2, 0,
// 0) gives 6 / 4 = 1.5, so (3, 0, 0). A near-zero normal gives zero, and ProjectOnPlane then
// returns v unchanged.
Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
  const float sqr = onNormal.sqrMagnitude();
  if (sqr < Mathf::Epsilon) return zero();
  return onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
  const Vector3 to = target - current;
  const float dist = to.magnitude();
  // The test for 0 matters when maxDistanceDelta is negative, since the division below would
  // otherwise be by zero.
  if (dist <= maxDistanceDelta || dist == 0) return target;
  return current + to / dist * maxDistanceDelta;
}

// Compares squares so that the root is taken only when the vector is too long. (3, 4, 0) limited
// to 2 becomes (1.2, 1.6, 0).
Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
  const float sqr = v.sqrMagnitude();
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * maxLength;
}

std::string Vector3::ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", x, y, z); }

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
std::string Vector4::ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f}, {:.2f})", x, y, z, w); }

// ---------------------------------------------------------------- Quaternion

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0) return identity();
  // A unit quaternion holds the sine and cosine of half the angle: 90 degrees about y gives (0,
  // 0.7071, 0, 0.7071).
  const float half = degrees * Mathf::Deg2Rad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// The rightmost factor acts first, so a vector turns about z, then x, then y. eulerAngles takes
// the same order apart, so the two must change together.
Quaternion Quaternion::Euler(float x, float y, float z) {
  return AngleAxis(y, Vector3::up()) * AngleAxis(x, Vector3::right()) * AngleAxis(z, Vector3::forward());
}

Vector3 Quaternion::eulerAngles() const {
  // R = Ry * Rx * Rz gives R12 = -sin x, R02 / R22 = tan y, R10 / R11 = tan z.
  const Rot3 m = ToRot3(normalized());
  const float sinX = Mathf::Clamp(-m.r[1][2], -1.0f, 1.0f);
  float x = std::asin(sinX), y, z;
  // As x nears 90 degrees, both arguments of each atan2 shrink towards 0 and the angles become
  // noise. The limit is reached about 0.26 degrees from the pole.
  if (std::fabs(sinX) < 0.99999f) {
    y = std::atan2(m.r[0][2], m.r[2][2]);
    z = std::atan2(m.r[1][0], m.r[1][1]);
  } else {
    // Gimbal lock: only y + z (or y - z) is defined; put it all in y.
    y = std::atan2(-m.r[2][0], m.r[0][0]);
    // The angles (90, 30, 10) read back as (90, 20, 0), which is the same rotation.
    z = 0;
  }
  return {WrapDegrees(x * Mathf::Rad2Deg), WrapDegrees(y * Mathf::Rad2Deg), WrapDegrees(z * Mathf::Rad2Deg)};
}

// Builds a basis from two cross products, so upwards need not be perpendicular to forward, only
// not parallel to it. When it is parallel there is no right vector, and the shortest turn from (0,
// 0, 1) is used.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
  const Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = Vector3::Cross(upwards, f);
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
  r.Normalize();
  // f and r are perpendicular unit vectors, so their cross product needs no normalizing.
  return FromBasis(r, Vector3::Cross(f, r), f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  const Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0 || b.sqrMagnitude() == 0) return identity();
  const float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-6f) return identity();
  // For opposite vectors the cross product vanishes and 1 + d is about 0, so the formula below
  // would have nothing to normalize. Any perpendicular axis serves for a half turn; up replaces
  // right when a lies along x.
  if (d <= -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  const Vector3 c = Vector3::Cross(a, b);
  // The cross product has length sin(angle) and w is 1 + cos(angle), which is the half-angle
  // quaternion times a common factor that Normalize removes. At 90 degrees both are 1, giving
  // 0.7071 each.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

// Dividing the conjugate by the squared length makes this correct for quaternions that are not
// unit length too.
Quaternion Quaternion::Inverse(Quaternion q) {
  const float n = Dot(q, q);
  if (n < Mathf::Epsilon) return identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
  const float mag = std::sqrt(Dot(q, q));
  if (mag < Mathf::Epsilon) return identity();
  return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, so the sign is dropped and the angle stays within 0 to 180.
  const float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  // Angles below about 0.16 degrees count as 0, which makes RotateTowards finish on its target.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  float d = Dot(a, b);
  if (d < 0) {  // shortest path
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) approaches 0 and the weights below lose precision; a
  // normalized linear blend is practically the same there.
  if (d > 0.9995f) return Lerp(a, b, t);
  const float theta = std::acos(d);
  // Halfway with theta at 60 degrees, both weights are 0.5 / 0.866 = 0.577.
  const float sa = std::sin((1 - t) * theta) / std::sin(theta);
  const float sb = std::sin(t * theta) / std::sin(theta);
  return Normalize({a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb});
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  const float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
  return Normalize({a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t, a.z + (b.z * sign - a.z) * t,
                    a.w + (b.w * sign - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  const float angle = Angle(from, to);
  if (angle == 0) return to;
  // The angle cannot be 0 here. Rotations 90 degrees apart with a limit of 30 give t = 1/3, and a
  // negative limit is clamped to 0 by Slerp, so nothing turns.
  return Slerp(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
  Quaternion q = normalized();
  // Choosing the sign with w >= 0 keeps the angle within 0 to 180.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  degrees = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  // s is the sine of half the angle. Without a rotation the axis is undefined, so right stands in
  // and the caller still gets a unit vector.
  axis = s < 1e-6f ? Vector3::right() : Vector3{q.x / s, q.y / s, q.z / s};
}

std::string Quaternion::ToString() const { return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", x, y, z, w); }

// Rotates by two cross products without building a matrix. The formula holds for a unit quaternion
// only.
Vector3 operator*(Quaternion q, Vector3 v) {
  const Vector3 u{q.x, q.y, q.z};
  const Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

// ---------------------------------------------------------------- Matrix4x4

Matrix4x4 Matrix4x4::identity() {
  // Relies on a new matrix being all zeros, as do Perspective and Ortho.
  Matrix4x4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) { return TRS(t, Quaternion::identity(), Vector3::one()); }
Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }
Matrix4x4 Matrix4x4::Scale(Vector3 s) { return TRS(Vector3::zero(), Quaternion::identity(), s); }

// Scaling the rotation's columns applies scale first, then rotation, then translation. With scale
// 2, 90 degrees about y and position (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 0, -2)
// and finally (5, 0, -2).
Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion rot, Vector3 scale) {
  const Rot3 r = ToRot3(rot.normalized());
  Matrix4x4 out;
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) out(row, col) = r.r[row][col] * s[col];
  out(0, 3) = pos.x;
  out(1, 3) = pos.y;
  out(2, 3) = pos.z;
  out(3, 3) = 1;
  return out;
}

// The view looks along negative z, and w becomes -z for the later division. With zNear 1 and zFar
// 3 the depth row is -2 and -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1. The two
// distances must differ and aspect must not be 0.
Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float zNear, float zFar) {
  const float f = 1.0f / std::tan(fovY * Mathf::Deg2Rad * 0.5f);
  Matrix4x4 r;
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  r(2, 2) = (zFar + zNear) / (zNear - zFar);
  r(2, 3) = 2.0f * zFar * zNear / (zNear - zFar);
  r(3, 2) = -1.0f;
  return r;
}

// Maps the box to -1..1 on each axis, looking along negative z, with w left at 1. For left 0 and
// right 10, x is scaled by 0.2 and shifted by -1, so 10 lands on 1. Opposite bounds must differ.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrix4x4 r;
  r(0, 0) = 2.0f / (right - left);
  r(1, 1) = 2.0f / (top - bottom);
  r(2, 2) = -2.0f / (zFar - zNear);
  r(0, 3) = -(right + left) / (right - left);
  r(1, 3) = -(top + bottom) / (top - bottom);
  r(2, 3) = -(zFar + zNear) / (zFar - zNear);
  r(3, 3) = 1.0f;
  return r;
}

// Places an object at from with its z axis towards to, so it maps local to world; a view matrix
// would need the inverse.
Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

Vector4 Matrix4x4::GetColumn(int i) const {
  if (i < 0 || i > 3) return {};
  // A column is four consecutive floats, so the translation sits in m[12] to m[14].
  return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]};
}

void Matrix4x4::SetColumn(int i, Vector4 v) {
  if (i < 0 || i > 3) return;
  for (int row = 0; row < 4; ++row) (*this)(row, i) = v[row];
}

Vector4 Matrix4x4::GetRow(int i) const {
  if (i < 0 || i > 3) return {};
  return {(*this)(i, 0), (*this)(i, 1), (*this)(i, 2), (*this)(i, 3)};
}

void Matrix4x4::SetRow(int i, Vector4 v) {
  if (i < 0 || i > 3) return;
  for (int col = 0; col < 4; ++col) (*this)(i, col) = v[col];
}

// Divides by w, as projection matrices need; when w is 0 there is no finite point and the
// undivided values are returned.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  const Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
  if (r.w == 0) return r.xyz();
  return r.xyz() / r.w;
}

// Skips the bottom row and the division, so it matches MultiplyPoint only when that row is (0, 0,
// 0, 1), as TRS makes it.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation, since a direction has no position.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion; works on either storage order since inverse commutes with transpose.
  const float* a = m;
  float inv[16];
  // inv collects the cofactors already transposed; they become the inverse once divided by the
  // determinant.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4x4 out;
  // A singular matrix, or one whose determinant overflows, gives the all-zero matrix, so callers
  // can tell it from a real inverse.
  if (det == 0 || !std::isfinite(det)) return out;
  const float invDet = 1.0f / det;
  for (int i = 0; i < 16; ++i) out.m[i] = inv[i] * invDet;
  return out;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

// Negative when the matrix mirrors: Scale((-1, 1, 1)) gives -1.
float Matrix4x4::determinant() const {
  // Laplace expansion along the first storage row, with the cofactors inverse() uses.
  const float* a = m;
  const float c0 = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
                   a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  const float c4 = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
                   a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  const float c8 = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
                   a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  const float c12 = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
                    a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  return a[0] * c0 + a[1] * c4 + a[2] * c8 + a[3] * c12;
}

bool Matrix4x4::isIdentity() const { return *this == identity(); }

// Reads the scale as column lengths, which loses signs: a scale of -2 comes back as 2.
Vector3 Matrix4x4::lossyScale() const {
  return {GetColumn(0).xyz().magnitude(), GetColumn(1).xyz().magnitude(), GetColumn(2).xyz().magnitude()};
}

// Normalizing the columns removes the scale, and an axis scaled to 0 makes the result identity.
// The columns must be perpendicular for FromBasis to give the right rotation.
Quaternion Matrix4x4::rotation() const {
  const Vector3 r = GetColumn(0).xyz().normalized();
  const Vector3 u = GetColumn(1).xyz().normalized();
  const Vector3 f = GetColumn(2).xyz().normalized();
  if (r.sqrMagnitude() == 0 || u.sqrMagnitude() == 0 || f.sqrMagnitude() == 0) return Quaternion::identity();
  return FromBasis(r, u, f);
}

std::string Matrix4x4::ToString() const {
  std::string s;
  for (int row = 0; row < 4; ++row)
    s += fmt::format("{:.5f}\t{:.5f}\t{:.5f}\t{:.5f}\n", (*this)(row, 0), (*this)(row, 1), (*this)(row, 2),
                     (*this)(row, 3));
  return s;
}

// The product applies b first and then a when it multiplies a vector.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
      r(row, col) = sum;
    }
  return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  Vector4 r;
  for (int row = 0; row < 4; ++row) r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
  return r;
}

// Compares each element with a fixed tolerance of 1e-5, so isIdentity accepts small rounding
// errors.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.m[i] - b.m[i]) > 1e-5f) return false;
  return true;
}

// ---------------------------------------------------------------- Color, Rect

Color Color::Lerp(Color a, Color b, float t) {
  // Clamped so that t outside 0..1 returns an end colour and channels are not extrapolated.
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::string Color::ToString() const { return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", r, g, b, a); }

std::string Rect::ToString() const {
  return fmt::format("(x:{:.2f}, y:{:.2f}, width:{:.2f}, height:{:.2f})", x, y, width, height);
}

std::string RectInt::ToString() const { return fmt::format("(x:{}, y:{}, width:{}, height:{})", x, y, width, height); }

}  // namespace engine
