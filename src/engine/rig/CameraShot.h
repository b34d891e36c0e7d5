// The camera-rig package's timeline clip: while it plays, its virtual camera is live.
#pragma once

#include "engine/rig/VirtualCamera.h"
#include "engine/timeline/Timeline.h"

namespace rig {

class CameraShot : public timeline::PlayableAsset {
 public:
  QEL_TYPE(CameraShot, "Rig.CameraShot", timeline::PlayableAsset)
  timeline::ExposedReference virtualCamera;
};

}  // namespace rig
