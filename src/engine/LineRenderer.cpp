/*
 * Keeps a line's points in a list whose size is the position count; an index outside it is logged
 * and changes nothing.
 */
#include "engine/LineRenderer.h"

#include <string>

#include "engine/Debug.h"

namespace engine {

// The sign is tested before the cast, because -1 as a std::size_t would request an enormous list.
void LineRenderer::set_positionCount(int count) { positions_.resize(count > 0 ? static_cast<std::size_t>(count) : 0, Vector3{0, 0, 0}); }

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) {
    Debug::LogError("LineRenderer.GetPosition: index " + std::to_string(index) + " out of bounds");
    return Vector3{0, 0, 0};
  }
  return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPosition(int index, Vector3 position) {
  if (index < 0 || index >= positionCount()) {
    Debug::LogError("LineRenderer.SetPosition: index " + std::to_string(index) + " out of bounds");
    return;
  }
  positions_[static_cast<std::size_t>(index)] = position;
}

}  // namespace engine
