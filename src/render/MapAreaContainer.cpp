/*
 * Tests points against map areas in each area's own unit coordinates and reports the areas that
 * hold them.
 */
#include "render/MapAreaContainer.h"

namespace QelGame {

bool MapAreaInfo::ContainsPoint(float tmpX, float tmpZ) const {
  const float u = m00 * tmpX + m02 * tmpZ + m03;
  const float v = m20 * tmpX + m22 * tmpZ + m23;
  // With u = v = 0.4 the sum is 0.32, outside the circle's 0.25, yet the rectangle holds the
  // point.
  if (isCircle) return u * u + v * v < HALF_SIZE * HALF_SIZE;
  return u >= -HALF_SIZE && u <= HALF_SIZE && v >= -HALF_SIZE && v <= HALF_SIZE;
}

void MapAreaContainer::ForeachVisibleArea(const engine::Vector3& worldPos, const Callback& callback) const {
  if (!callback || areaList.empty()) return;
  const std::vector<std::shared_ptr<MapAreaInfo>> areas = areaList;  // a callback may change the list
  for (const auto& area : areas)
    if (area && area->ContainsPoint(worldPos.x, worldPos.z)) callback(area);
}

}  // namespace QelGame
