// Posing a bone node from the bone maths, shared by the native path (10-float bone results) and
// the managed fallback (a 4x4 bone matrix decomposed directly).
#pragma once

#include "engine/Math.h"

namespace engine {
class Transform;
}

namespace QelGame {

struct BonePose {
  // The scale a node takes when its bone matrix is degenerate: whatever hangs on it vanishes.
  static constexpr float kDegenerateScale = 1e-6f;

  // ok: local position io[0..2] and rotation (io[6], io[7], io[8], io[9]) as x, y, z, w set
  // together, local scale io[3..5]. Not ok: only the local scale, to kDegenerateScale.
  static void Apply(engine::Transform& node, bool ok, const float* io);

  // The decomposition of the native path applied to rows 0 to 2 of m.
  static void FromMatrix(engine::Transform& node, const engine::Matrix4x4& m);

  // Rows 0 to 2 of m as a 12-float bone matrix.
  static void Rows34(const engine::Matrix4x4& m, float* out12);
};

}  // namespace QelGame
