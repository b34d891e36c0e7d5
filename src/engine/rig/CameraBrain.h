// The camera-rig package stand-in's brain: in the late phase of every frame it follows the best
// live virtual camera (VirtualCamera::Best) and pushes its state onto real cameras.
//
// One update (LateUpdate):
//  1. When the best virtual camera changed: with the default blend a cut (style Cut or no time),
//     or with no camera before, the camera-cut event fires; otherwise a blend starts from the last
//     state pushed. With no live virtual camera nothing happens.
//  2. The state: the camera's pose and lens, or during a blend the blend of the start state and
//     the camera's (position lerped, rotation slerped, numeric lens values lerped) by the blend's
//     weight over scaled time.
//  3. The push: `pushState` when it is set (the framework's extension, below), else the package's
//     own: ApplyPose, the whole lens onto a camera on the brain's object, then the camera-updated
//     event.
// ApplyPose puts the brain's own object at the state's position and rotation, except while the
// camera followed lies inside that object's subtree: the hierarchy already carries it there (the
// rig's own view camera on the scene-camera holder), and moving an ancestor to its pose would
// chase it.
//
// Members the framework adds to the package (their behaviour is installed through `pushState`,
// see src/render/CameraBrainExtension.h): `cameras`, `cameraLastSettings` and the statics
// `CaclFOVByScreenRatio`, `isRenderIntoTexture`, `hasInvVPMatrix` and `InvVPMatrix`. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/Delegate.h"
#include "engine/MonoBehaviour.h"
#include "engine/rig/Lens.h"
#include "engine/rig/VirtualCamera.h"

namespace rig {

class CameraBrain;

// An event of the brain, with the brain as argument. A throwing listener stops the call (the
// exception reaches the brain's update, which the engine logs).
class BrainEvent {
 public:
  using Listener = engine::Delegate<void(engine::Ref<CameraBrain>)>;
  void AddListener(Listener listener) { event_.Add(std::move(listener)); }
  void RemoveListener(const Listener& listener) { event_.Remove(listener); }
  void RemoveAllListeners() { event_.Clear(); }
  int listenerCount() const { return static_cast<int>(event_.size()); }
  void Invoke(const engine::Ref<CameraBrain>& brain) const { event_.Invoke(brain); }

 private:
  engine::Event<engine::Ref<CameraBrain>> event_;
};

class CameraBrain : public engine::MonoBehaviour {
 public:
  QEL_TYPE(CameraBrain, "Rig.CameraBrain", engine::MonoBehaviour)

  CameraBrain();
  // Copies the blend and the framework's fields; events start without listeners.
  CameraBrain(const CameraBrain& other);

  BlendDefinition defaultBlend;
  // Held by shared pointer so scripts can keep them.
  const std::shared_ptr<BrainEvent>& cameraUpdatedEvent() const { return cameraUpdated_; }
  const std::shared_ptr<BrainEvent>& cameraCutEvent() const { return cameraCut_; }

  // The virtual camera followed (null before the first update with one).
  engine::Ref<VirtualCamera> activeVirtualCamera() const { return active_; }
  bool isBlending() const { return blending_; }
  // The state of the last update.
  const CameraState& currentState() const { return state_; }

  // Puts the brain's object at the state's pose (see the header comment).
  void ApplyPose(const CameraState& state);

  // ---- the framework's extension members
  // Cameras that receive the lens when it changes; one empty slot by default.
  std::vector<engine::Ref<engine::Camera>> cameras{engine::Ref<engine::Camera>()};
  // The lens last pushed to `cameras`; field of view, orthographic size and clip planes -1 at
  // first, so the first state is pushed.
  LensSettings cameraLastSettings = InitialLastSettings();
  static LensSettings InitialLastSettings();
  static inline std::function<float(float)> CaclFOVByScreenRatio;
  static inline bool isRenderIntoTexture = false;
  static inline bool hasInvVPMatrix = true;
  // The property id of "_InvVPMatrix".
  static int InvVPMatrix();
  // Pushes a state in place of the package's own push; the framework installs it.
  static inline std::function<void(CameraBrain&, const CameraState&)> pushState;

  void LateUpdate() override;

  static void ResetForTests();

 private:
  void DefaultPush(const CameraState& state);

  std::shared_ptr<BrainEvent> cameraUpdated_;
  std::shared_ptr<BrainEvent> cameraCut_;
  engine::Ref<VirtualCamera> active_;
  CameraState state_;
  bool hasState_ = false;
  bool blending_ = false;
  BlendDefinition blend_;
  CameraState blendFrom_;
  float blendElapsed_ = 0;
};

}  // namespace rig
