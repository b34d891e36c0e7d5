// A map's areas: circles and rectangles given by a 2 x 3 transform from world X and Z to the
// area's unit coordinates (u, v); the container calls back for each area holding a point. Main
// thread; no hotfix slots.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/MonoBehaviour.h"

namespace QelGame {

struct MapAreaInfo {
  static constexpr float HALF_SIZE = 0.5f;

  bool isCircle = false;
  int groupId = -1;
  float m00 = 0, m02 = 0, m20 = 0, m22 = 0, m03 = 0, m23 = 0;

  // u = m00 x + m02 z + m03, v = m20 x + m22 z + m23: a circle holds u^2 + v^2 < 0.25 (edge
  // excluded), a rectangle |u| <= 0.5 and |v| <= 0.5 (edges included). The height is not used.
  bool ContainsPoint(const engine::Vector3& worldPos) const { return ContainsPoint(worldPos.x, worldPos.z); }
  bool ContainsPoint(float tmpX, float tmpZ) const;
};

class MapAreaContainer : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapAreaContainer, "QelGame.MapAreaContainer", engine::MonoBehaviour)
  using Callback = std::function<void(std::shared_ptr<MapAreaInfo>)>;

  std::vector<std::shared_ptr<MapAreaInfo>> areaList;

  // callback(area) for each area of the list, in order, that contains (worldPos.x, worldPos.z);
  // nothing without a callback. Missing entries are skipped; the callback may change the list
  // (the walk goes over the list as it was).
  void ForeachVisibleArea(const engine::Vector3& worldPos, const Callback& callback) const;
};

}  // namespace QelGame
