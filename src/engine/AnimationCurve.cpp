/*
 * Builds a key list sorted by time with no two equal times, which lets evaluation find a segment
 * by binary search and divide by its duration.
 */
#include "engine/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  for (const Keyframe& k : keys) {
    if (!std::isfinite(k.time)) continue;
    if (!keys_.empty() && keys_.back().time == k.time)
      keys_.back() = k;
    else
      keys_.push_back(k);
  }
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (!(time > keys_.front().time)) return keys_.front().value;  // NaN too
  if (time >= keys_.back().time) return keys_.back().value;
  // The time now lies strictly between the first and last keys, so both neighbours exist. Hitting
  // a key exactly makes it `a`, with s = 0.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                     [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  const float dt = b.time - a.time;
  const float s = (time - a.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  // Tangents are slopes per unit of time, hence the factor dt. At s = 0.5 the values weigh 0.5
  // each and the tangents dt/8 and -dt/8.
  return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.outTangent + (-2 * s3 + 3 * s2) * b.value +
         (s3 - s2) * dt * b.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

}  // namespace engine
