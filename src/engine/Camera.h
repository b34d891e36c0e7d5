// Cameras of the headless engine: the component a frame's render sequence draws through. The type
// is what render work refers to (a post-process context's camera); a camera's state and its
// render sequence belong here too. Main thread.
#pragma once

#include "engine/Component.h"

namespace engine {

class Camera : public Behaviour {
 public:
  QEL_TYPE(Camera, "Engine.Camera", Behaviour)

  Camera() = default;
  Camera(const Camera& other) = default;
};

}  // namespace engine
