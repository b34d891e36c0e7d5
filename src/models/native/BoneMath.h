// The bone maths shared by the native bone routines and the managed fallback.
//
// A bone matrix is 12 floats: a 3x4 matrix, row-major (rows 0 to 2; element [r][3] is the
// translation), with the implicit fourth row (0, 0, 0, 1). A bone result is 10 floats: position
// (3), scale (3), rotation quaternion (x, y, z, w).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gpun {

inline constexpr int kMatrixFloats = 12;
inline constexpr int kBoneResultFloats = 10;

using Mat34 = std::array<float, kMatrixFloats>;

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

inline constexpr Mat34 kIdentity34 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// The affine product a x b: [r][c] = sum over k < 3 of a[r][k] b[k][c], plus a[r][3] for c = 3.
inline void Multiply34(const float* a, const float* b, float* out);
inline Mat34 Multiply34(const Mat34& a, const Mat34& b) {
  Mat34 out;
  Multiply34(a.data(), b.data(), out.data());
  return out;
}

// The affine inverse of m, when the determinant d of its 3x3 part has |d| >= 1e-5; false (out
// untouched) otherwise.
bool Inverse34(const Mat34& m, Mat34& out);

// The 3x3 part times v, and the whole matrix applied to the point p.
inline Vec3 MultiplyVector34(const Mat34& m, Vec3 v);
inline Vec3 MultiplyPoint34(const Mat34& m, Vec3 p);
inline Vec3 Translation34(const Mat34& m) { return {m[3], m[7], m[11]}; }

// The matrix of the unit quaternion q with its columns scaled by s and translation t.
inline Mat34 ComposeRotationScale(Quat q, Vec3 s, Vec3 t);

// Decomposes m into position, scale and rotation (the 10-float bone result in io).
//
// Columns c0, c1, c2 of the 3x3 part; when the squared length of any is below 1e-6 the matrix is
// degenerate: false, io untouched. Otherwise z = c2 / |c2|, x0 = c0 / |c0|, y = z x x0 normalised,
// x = y x z; scales are the column lengths, each negated when its column points against its axis;
// the rotation is the quaternion of the basis (x, y, z). Normalising y keeps the basis orthonormal,
// so a blended (sheared) matrix still gives a unit quaternion; a matrix whose c0 and c2 are
// parallel has no basis and is degenerate too.
inline bool Decompose34(const float* m, float* io);

// ---- inline definitions (called per particle and bone)

#if defined(__SSE2__)
// Row r of the product is a[r][0] b0 + a[r][1] b1 + a[r][2] b2 (the rows of b), summed in the
// scalar order; the translation is added to lane 3 only (-0 leaves the other lanes bit for bit).
inline void Multiply34(const float* a, const float* b, float* out) {
  const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4), b2 = _mm_loadu_ps(b + 8);
  __m128 r[3];
  for (int row = 0; row < 3; ++row) {
    const float* ar = a + row * 4;
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ar[0]), b0), _mm_mul_ps(_mm_set1_ps(ar[1]), b1)),
                                _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
    r[row] = _mm_add_ps(s, _mm_set_ps(ar[3], -0.0f, -0.0f, -0.0f));
  }
  for (int row = 0; row < 3; ++row) _mm_storeu_ps(out + row * 4, r[row]);
}
#else
inline void Multiply34(const float* a, const float* b, float* out) {
  float r[12];
  for (int row = 0; row < 3; ++row) {
    const float a0 = a[row * 4 + 0];
    const float a1 = a[row * 4 + 1];
    const float a2 = a[row * 4 + 2];
    for (int c = 0; c < 4; ++c) r[row * 4 + c] = a0 * b[c] + a1 * b[4 + c] + a2 * b[8 + c];
    r[row * 4 + 3] += a[row * 4 + 3];
  }
  for (int i = 0; i < 12; ++i) out[i] = r[i];
}
#endif

inline Vec3 MultiplyVector34(const Mat34& m, Vec3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
          m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

inline Vec3 MultiplyPoint34(const Mat34& m, Vec3 p) {
  const Vec3 v = MultiplyVector34(m, p);
  return {v.x + m[3], v.y + m[7], v.z + m[11]};
}

inline Mat34 ComposeRotationScale(Quat q, Vec3 s, Vec3 t) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {(1 - 2 * (yy + zz)) * s.x, 2 * (xy - wz) * s.y,       2 * (xz + wy) * s.z,       t.x,
          2 * (xy + wz) * s.x,       (1 - 2 * (xx + zz)) * s.y, 2 * (yz - wx) * s.z,       t.y,
          2 * (xz - wy) * s.x,       2 * (yz + wx) * s.y,       (1 - 2 * (xx + yy)) * s.z, t.z};
}

namespace detail {
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 Scaled(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// sqrt of three values at once where the processor can (the same IEEE results as one by one).
inline void Sqrt3(float a, float b, float c, float& ra, float& rb, float& rc) {
#if defined(__SSE2__)
  const __m128 r = _mm_sqrt_ps(_mm_set_ps(1.0f, c, b, a));
  ra = _mm_cvtss_f32(r);
  rb = _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
  rc = _mm_cvtss_f32(_mm_shuffle_ps(r, r, 2));
#else
  ra = std::sqrt(a), rb = std::sqrt(b), rc = std::sqrt(c);
#endif
}

}  // namespace detail

inline bool Decompose34(const float* m, float* io) {
  using detail::Cross, detail::Dot, detail::Scaled, detail::Sqrt3;
  const Vec3 c0{m[0], m[4], m[8]};
  const Vec3 c1{m[1], m[5], m[9]};
  const Vec3 c2{m[2], m[6], m[10]};
  const float l0 = Dot(c0, c0), l1 = Dot(c1, c1), l2 = Dot(c2, c2);
  if (!(l0 >= 1e-6f) || !(l1 >= 1e-6f) || !(l2 >= 1e-6f)) return false;
  float n0, n1, n2;
  Sqrt3(l0, l1, l2, n0, n1, n2);
  const Vec3 z = Scaled(c2, 1.0f / n2);
  const Vec3 x0 = Scaled(c0, 1.0f / n0);
  Vec3 y = Cross(z, x0);
  const float ly = Dot(y, y);
  if (!(ly >= 1e-12f)) return false;
  y = Scaled(y, 1.0f / std::sqrt(ly));
  const Vec3 x = Cross(y, z);

  const float sx = Dot(c0, x) < 0 ? -n0 : n0;
  const float sy = Dot(c1, y) < 0 ? -n1 : n1;
  const float sz = Dot(c2, z) < 0 ? -n2 : n2;

  // The quaternion of the basis (x, y, z); k = 1 / s.
  Quat q;
  const float t = x.x + y.y + z.z;
  if (t > 0) {
    const float s = 2 * std::sqrt(t + 1), k = 1 / s;
    q = {(y.z - z.y) * k, (z.x - x.z) * k, (x.y - y.x) * k, s * 0.25f};
  } else if (x.x > y.y && x.x > z.z) {
    const float s = 2 * std::sqrt(1 + x.x - y.y - z.z), k = 1 / s;
    q = {s * 0.25f, (y.x + x.y) * k, (z.x + x.z) * k, (y.z - z.y) * k};
  } else if (y.y > z.z) {
    const float s = 2 * std::sqrt(1 + y.y - x.x - z.z), k = 1 / s;
    q = {(y.x + x.y) * k, s * 0.25f, (z.y + y.z) * k, (z.x - x.z) * k};
  } else {
    const float s = 2 * std::sqrt(1 + z.z - x.x - y.y), k = 1 / s;
    q = {(z.x + x.z) * k, (z.y + y.z) * k, s * 0.25f, (x.y - y.x) * k};
  }
  io[0] = m[3];
  io[1] = m[7];
  io[2] = m[11];
  io[3] = sx;
  io[4] = sy;
  io[5] = sz;
  io[6] = q.x;
  io[7] = q.y;
  io[8] = q.z;
  io[9] = q.w;
  return true;
}

}  // namespace gpun
