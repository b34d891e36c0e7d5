// Curves: keys of (time, value) with in and out tangents, evaluated as cubic Hermite segments
// between neighbouring keys and held at the first and last key's value outside them. An empty
// curve evaluates to 0. Value type; main thread or not.
#pragma once

#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // The keys sorted by time (a later key of an equal time replaces the earlier one).
  explicit AnimationCurve(std::vector<Keyframe> keys);

  float Evaluate(float time) const;
  const std::vector<Keyframe>& keys() const { return keys_; }
  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
