// The bone maths shared by the native bone routines and the managed fallback.
//
// A bone matrix is 12 floats: a 3x4 matrix, row-major (rows 0 to 2; element [r][3] is the
// translation), with the implicit fourth row (0, 0, 0, 1). A bone result is 10 floats: position
// (3), scale (3), rotation quaternion (x, y, z, w).
#pragma once

#include <array>
#include <cstdint>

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
void Multiply34(const float* a, const float* b, float* out);
inline Mat34 Multiply34(const Mat34& a, const Mat34& b) {
  Mat34 out;
  Multiply34(a.data(), b.data(), out.data());
  return out;
}

// The affine inverse of m, when the determinant d of its 3x3 part has |d| >= 1e-5; false (out
// untouched) otherwise.
bool Inverse34(const Mat34& m, Mat34& out);

// The 3x3 part times v, and the whole matrix applied to the point p.
Vec3 MultiplyVector34(const Mat34& m, Vec3 v);
Vec3 MultiplyPoint34(const Mat34& m, Vec3 p);
inline Vec3 Translation34(const Mat34& m) { return {m[3], m[7], m[11]}; }

// The matrix of the unit quaternion q with its columns scaled by s and translation t.
Mat34 ComposeRotationScale(Quat q, Vec3 s, Vec3 t);

// Decomposes m into position, scale and rotation (the 10-float bone result in io).
//
// Columns c0, c1, c2 of the 3x3 part; when the squared length of any is below 1e-6 the matrix is
// degenerate: false, io untouched. Otherwise z = c2 / |c2|, x0 = c0 / |c0|, y = z x x0 normalised,
// x = y x z; scales are the column lengths, each negated when its column points against its axis;
// the rotation is the quaternion of the basis (x, y, z). Normalising y keeps the basis orthonormal,
// so a blended (sheared) matrix still gives a unit quaternion; a matrix whose c0 and c2 are
// parallel has no basis and is degenerate too.
bool Decompose34(const float* m, float* io);

// Hamilton product a b (b applied first, then a).
Quat QuatMultiply(Quat a, Quat b);

}  // namespace gpun
