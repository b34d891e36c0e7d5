// Line renderers of the headless engine: a renderer that would draw a polyline through its
// positions, in world space or in its object's local space. Nothing is drawn; the positions and
// the space are kept. Main thread.
//
//   auto line = go->AddComponent<LineRenderer>();   // two positions, (0, 0, 0) and (0, 0, 1)
//   line->SetPosition(1, target);
#pragma once

#include <vector>

#include "engine/Renderer.h"

namespace engine {

class LineRenderer : public Renderer {
 public:
  QEL_TYPE(LineRenderer, "Engine.LineRenderer", Renderer)

  LineRenderer() = default;
  LineRenderer(const LineRenderer& other) = default;

  int positionCount() const { return static_cast<int>(positions_.size()); }
  // Keeps the first positions; new ones are (0, 0, 0). A negative count gives 0.
  void set_positionCount(int count);
  bool useWorldSpace() const { return useWorldSpace_; }
  void set_useWorldSpace(bool v) { useWorldSpace_ = v; }
  // (0, 0, 0) and an error logged for an index outside 0..count-1.
  Vector3 GetPosition(int index) const;
  // Nothing but an error logged for an index outside 0..count-1.
  void SetPosition(int index, Vector3 position);
  const std::vector<Vector3>& positions() const { return positions_; }

 private:
  std::vector<Vector3> positions_{Vector3{0, 0, 0}, Vector3{0, 0, 1}};
  bool useWorldSpace_ = true;
};

}  // namespace engine
