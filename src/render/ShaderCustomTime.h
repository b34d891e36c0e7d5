// Publishes the game time as the global float "_CustomTime" in the late phase of every frame.
// Main thread; no hotfix slots.
#pragma once

#include "engine/MonoBehaviour.h"

namespace QelGame {

class ShaderCustomTime : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ShaderCustomTime, "QelGame.ShaderCustomTime", engine::MonoBehaviour)

  void LateUpdate() override;
};

}  // namespace QelGame
