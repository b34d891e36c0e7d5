// The bone maths four at a time: one value per lane, with the same IEEE operations in the same
// order as the scalar forms of BoneMath.h, so every lane gives the scalar result bit for bit.
// Branches become masks: both sides are computed and each lane keeps its own.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "models/native/BoneMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gpun::lanes {

using F4 = float __attribute__((vector_size(16)));
using M4 = std::int32_t __attribute__((vector_size(16)));  // per lane: all ones (true) or zero

inline F4 Splat(float v) { return F4{v, v, v, v}; }

inline F4 Sqrt(F4 a) {
#if defined(__SSE2__)
  return _mm_sqrt_ps(a);
#else
  return F4{std::sqrt(a[0]), std::sqrt(a[1]), std::sqrt(a[2]), std::sqrt(a[3])};
#endif
}

inline F4 Abs(F4 a) { return std::bit_cast<F4>(std::bit_cast<M4>(a) & M4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}); }

// Per lane: m ? a : b.
inline F4 Select(M4 m, F4 a, F4 b) {
  return std::bit_cast<F4>((m & std::bit_cast<M4>(a)) | (~m & std::bit_cast<M4>(b)));
}

struct Vec3x4 {
  F4 x, y, z;
};

struct Quatx4 {
  F4 x, y, z, w;
};

// A 3x4 matrix per lane: m[i] holds element i of every lane's matrix.
struct Mat34x4 {
  F4 m[kMatrixFloats];
};

inline Vec3x4 Select(M4 k, Vec3x4 a, Vec3x4 b) { return {Select(k, a.x, b.x), Select(k, a.y, b.y), Select(k, a.z, b.z)}; }
inline Vec3x4 Add(Vec3x4 a, Vec3x4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3x4 Sub(Vec3x4 a, Vec3x4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3x4 Scaled(Vec3x4 a, F4 s) { return {a.x * s, a.y * s, a.z * s}; }
inline F4 Dot(Vec3x4 a, Vec3x4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline F4 Length(Vec3x4 a) { return Sqrt(Dot(a, a)); }
inline Vec3x4 Cross(Vec3x4 a, Vec3x4 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3x4 MultiplyVector(const Mat34x4& a, Vec3x4 v) {
  const F4* m = a.m;
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
          m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

inline Vec3x4 Translation(const Mat34x4& a) { return {a.m[3], a.m[7], a.m[11]}; }

// Hamilton product a b per lane (b applied first, then a).
inline Quatx4 Multiply(Quatx4 a, Quatx4 b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// ComposeRotationScale per lane.
inline Mat34x4 ComposeRotationScale(Quatx4 q, Vec3x4 s, Vec3x4 t) {
  const F4 one = Splat(1), two = Splat(2);
  const F4 xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const F4 xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const F4 wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{(one - two * (yy + zz)) * s.x, two * (xy - wz) * s.y, two * (xz + wy) * s.z, t.x,
           two * (xy + wz) * s.x, (one - two * (xx + zz)) * s.y, two * (yz - wx) * s.z, t.y,
           two * (xz - wy) * s.x, two * (yz + wx) * s.y, (one - two * (xx + yy)) * s.z, t.z}};
}

// Decompose34 per lane: the scale and rotation of each lane's matrix (the position is its
// translation). Lanes whose matrix is degenerate are false in the result and hold no meaning.
inline M4 Decompose(const Mat34x4& a, Vec3x4& scale, Quatx4& rotation) {
  const F4* m = a.m;
  const Vec3x4 c0{m[0], m[4], m[8]};
  const Vec3x4 c1{m[1], m[5], m[9]};
  const Vec3x4 c2{m[2], m[6], m[10]};
  const F4 l0 = Dot(c0, c0), l1 = Dot(c1, c1), l2 = Dot(c2, c2);
  const F4 least = Splat(1e-6f);
  M4 ok = (l0 >= least) & (l1 >= least) & (l2 >= least);
  const F4 n0 = Sqrt(l0), n1 = Sqrt(l1), n2 = Sqrt(l2);
  const F4 one = Splat(1);
  const Vec3x4 z = Scaled(c2, one / n2);
  const Vec3x4 x0 = Scaled(c0, one / n0);
  Vec3x4 y = Cross(z, x0);
  const F4 ly = Dot(y, y);
  ok &= ly >= Splat(1e-12f);
  y = Scaled(y, one / Sqrt(ly));
  const Vec3x4 x = Cross(y, z);

  const F4 zero = Splat(0);
  scale = {Select(Dot(c0, x) < zero, -n0, n0), Select(Dot(c1, y) < zero, -n1, n1), Select(Dot(c2, z) < zero, -n2, n2)};

  // The quaternion of the basis (x, y, z): each lane's case chooses the square root's argument
  // and where the six sums and differences go.
  const F4 t = x.x + y.y + z.z;
  const M4 byTrace = t > zero;
  const M4 byX = ~byTrace & (x.x > y.y) & (x.x > z.z);
  const M4 byY = ~byTrace & ~byX & (y.y > z.z);
  const F4 argument = Select(byTrace, t + one,
                             Select(byX, one + x.x - y.y - z.z, Select(byY, one + y.y - x.x - z.z, one + z.z - x.x - y.y)));
  const F4 s = Splat(2) * Sqrt(argument), k = one / s, quarter = s * Splat(0.25f);
  const F4 yzMinusZy = (y.z - z.y) * k, zxMinusXz = (z.x - x.z) * k, xyMinusYx = (x.y - y.x) * k;
  const F4 yxPlusXy = (y.x + x.y) * k, zxPlusXz = (z.x + x.z) * k, zyPlusYz = (z.y + y.z) * k;
  rotation.x = Select(byTrace, yzMinusZy, Select(byX, quarter, Select(byY, yxPlusXy, zxPlusXz)));
  rotation.y = Select(byTrace, zxMinusXz, Select(byX, yxPlusXy, Select(byY, quarter, zyPlusYz)));
  rotation.z = Select(byTrace, xyMinusYx, Select(byX, zxPlusXz, Select(byY, zyPlusYz, quarter)));
  rotation.w = Select(byTrace, quarter, Select(byX, yzMinusZy, Select(byY, zxMinusXz, xyMinusYx)));
  return ok;
}

// Rows r of four 3x4 matrices (src[j] is lane j's) into the lanes, and back.
inline void Load(const float* const src[4], Mat34x4& out) {
#if defined(__SSE2__)
  for (int row = 0; row < 3; ++row) {
    __m128 r0 = _mm_loadu_ps(src[0] + row * 4), r1 = _mm_loadu_ps(src[1] + row * 4);
    __m128 r2 = _mm_loadu_ps(src[2] + row * 4), r3 = _mm_loadu_ps(src[3] + row * 4);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out.m[row * 4 + 0] = r0, out.m[row * 4 + 1] = r1, out.m[row * 4 + 2] = r2, out.m[row * 4 + 3] = r3;
  }
#else
  for (int i = 0; i < kMatrixFloats; ++i) out.m[i] = F4{src[0][i], src[1][i], src[2][i], src[3][i]};
#endif
}

// Lane j's matrix into dst[j], for the lanes where write is true.
inline void Store(const Mat34x4& in, M4 write, float* const dst[4]) {
#if defined(__SSE2__)
  for (int row = 0; row < 3; ++row) {
    __m128 r0 = in.m[row * 4 + 0], r1 = in.m[row * 4 + 1], r2 = in.m[row * 4 + 2], r3 = in.m[row * 4 + 3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (int j = 0; j < 4; ++j) {
      if (write[j]) _mm_storeu_ps(dst[j] + row * 4, rows[j]);
    }
  }
#else
  for (int j = 0; j < 4; ++j) {
    if (!write[j]) continue;
    for (int i = 0; i < kMatrixFloats; ++i) dst[j][i] = in.m[i][j];
  }
#endif
}

}  // namespace gpun::lanes
