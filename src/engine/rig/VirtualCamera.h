// Virtual cameras of the camera-rig package stand-in: a pose (its object's) and a lens, with a
// priority. The live virtual camera (enabled on an active object) of the highest priority is the
// one brains follow; among equal priorities the one made live last wins. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/MonoBehaviour.h"
#include "engine/rig/Lens.h"

namespace rig {

class VirtualCamera : public engine::MonoBehaviour {
 public:
  QEL_TYPE(VirtualCamera, "Rig.VirtualCamera", engine::MonoBehaviour)

  VirtualCamera() = default;
  VirtualCamera(const VirtualCamera& other) : MonoBehaviour(other), priority(other.priority), lens(other.lens) {}

  int priority = 10;
  LensSettings lens;

  // The state the camera asks for: its object's world position and rotation, and its lens.
  CameraState State() const;
  bool isLive() const { return isActiveAndEnabled(); }

  // The live virtual camera brains follow, or null.
  static engine::Ref<VirtualCamera> Best();
  static void ResetForTests();

  void OnEnable() override;

 private:
  std::uint64_t liveOrder_ = 0;
  bool listed_ = false;
};

}  // namespace rig
