/*
 * Turns bone matrices into node poses: FromMatrix flattens the matrix, decomposes it and passes
 * the floats to Apply with the success flag, which decides whether they are read.
 */
#include "models/BonePose.h"

#include "engine/Transform.h"
#include "models/native/BoneMath.h"

namespace QelGame {

void BonePose::Apply(engine::Transform& node, bool ok, const float* io) {
  if (!ok) {
    node.set_localScale({kDegenerateScale, kDegenerateScale, kDegenerateScale});
    return;
  }
  node.set_localPosition({io[0], io[1], io[2]});
  // Rotation starts at index 6 because the scale occupies 3 to 5.
  node.set_localRotation({io[6], io[7], io[8], io[9]});
  node.set_localScale({io[3], io[4], io[5]});
}

void BonePose::Rows34(const engine::Matrix4x4& m, float* out12) {
  for (int r = 0; r < 3; ++r) {
    // Row by row: m(1, 2) lands in out12[6].
    for (int c = 0; c < 4; ++c) out12[r * 4 + c] = m(r, c);
  }
}

void BonePose::FromMatrix(engine::Transform& node, const engine::Matrix4x4& m) {
  float rows[gpun::kMatrixFloats];
  Rows34(m, rows);
  float io[gpun::kBoneResultFloats];
  const bool ok = gpun::Decompose34(rows, io);
  Apply(node, ok, io);
}

}  // namespace QelGame
