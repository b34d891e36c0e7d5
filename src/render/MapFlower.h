// Small map components: a renderer's own shadow factor (MapFlower), an effect kept in front of the
// scene camera (MapFollowCameraEffect) and an id for the scripts (MapKeepIntact). Main thread; no
// hotfix slots.
#pragma once

#include <memory>
#include <string>

#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/Transform.h"

namespace QelGame {

class MapFlower : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapFlower, "QelGame.MapFlower", engine::MonoBehaviour)

  float shadow = 1;

  // The one block all flowers share (made on first use).
  static const std::shared_ptr<engine::MaterialPropertyBlock>& s_block();

  // The renderer's block with "_Shadow" = shadow (nothing without a renderer).
  void Start() override;
};

class MapFollowCameraEffect : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapFollowCameraEffect, "QelGame.MapFollowCameraEffect", engine::MonoBehaviour)

  float distance = 0;
  engine::Ref<engine::Transform> cameraTransform;

  // The scene camera's transform while enabled (when the camera rig exists).
  void OnEnable() override;
  void OnDisable() override;
  // Local position = camera position + distance x camera forward.
  void LateUpdate() override;
};

class MapKeepIntact : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapKeepIntact, "QelGame.MapKeepIntact", engine::MonoBehaviour)
  std::string id;
};

}  // namespace QelGame
