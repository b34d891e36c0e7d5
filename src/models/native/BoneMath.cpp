/*
 * Inverts an affine matrix by cofactors, the 3x3 part first and then the translation from that
 * result.
 */
#include "models/native/BoneMath.h"

#include <cmath>

namespace gpun {

bool Inverse34(const Mat34& m, Mat34& out) {
  const float a = m[0], b = m[1], c = m[2];
  const float d = m[4], e = m[5], f = m[6];
  const float g = m[8], h = m[9], i = m[10];
  const float A = e * i - f * h;
  const float B = -(d * i - f * g);
  const float C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // The negated >= also refuses a NaN determinant.
  if (!(std::fabs(det) >= 1e-5f)) return false;
  const float k = 1.0f / det;
  Mat34 r;
  r[0] = A * k;
  r[1] = -(b * i - c * h) * k;
  r[2] = (b * f - c * e) * k;
  r[4] = B * k;
  r[5] = (a * i - c * g) * k;
  r[6] = -(a * f - c * d) * k;
  r[8] = C * k;
  r[9] = -(a * h - b * g) * k;
  r[10] = (a * e - b * d) * k;
  const Vec3 t = Translation34(m);
  for (int row = 0; row < 3; ++row) {
    // Scale 2 with translation 6 inverts to 0.5 and -(0.5 x 6) = -3.
    r[row * 4 + 3] = -(r[row * 4 + 0] * t.x + r[row * 4 + 1] * t.y + r[row * 4 + 2] * t.z);
  }
  // Copied last, so out may be m itself.
  out = r;
  return true;
}

}  // namespace gpun
