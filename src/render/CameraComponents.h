// Camera components for the scripts: the scene-camera holder following a transform, a mover of
// its own object, the frame limiter and the environment cube map. All four are hotfix classes:
// the constructors, the lifecycle callbacks, every operation and accessor carry a slot. Main
// thread.
#pragma once

#include "engine/Camera.h"
#include "engine/Cubemap.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Transform.h"
#include "foundation/Hotfix.h"

namespace QelGame {

// Makes the rig's scene-camera holder follow a target transform. Every frame (Update), with a
// target and a holder and not paused, DoUpdate: with updateWorldPos the holder's world position
// and Euler angles become the target's, otherwise its local position and Euler angles take the
// target's world values. Start clears the pause; destruction forgets holder and target without
// restoring the holder.
class CameraAttachmentNew : public engine::MonoBehaviour {
 public:
  QEL_TYPE(CameraAttachmentNew, "QelGame.CameraAttachmentNew", engine::MonoBehaviour)

  using TransformRef = engine::Ref<engine::Transform>;

  CameraAttachmentNew();
  CameraAttachmentNew(const CameraAttachmentNew& other);

  bool updateWorldPos = false;

  TransformRef cameraHolder() const;
  void set_cameraHolder(TransformRef value);
  TransformRef targetCamera() const;
  // Stores the target; a missing one also forgets the holder, a live one while no holder is set
  // runs InitVars.
  void set_targetCamera(TransformRef value);
  // With a rig: the holder becomes its scene-camera holder, whose local position and Euler
  // angles are remembered for RevertSettings. Without one the holder stays unset.
  void InitVars();
  // "__DoUpdate" for the scripts: the follow step itself, without the checks.
  void DoUpdate();
  void SetPause(bool pause);
  // The per-frame step once, with its checks.
  void ForceUpdate();
  // With a holder: its remembered local position and Euler angles back.
  void RevertSettings();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static inline HotfixSlot<void(CameraAttachmentNew*)> c_Hotfix0_ctor;
  static inline HotfixSlot<TransformRef(const CameraAttachmentNew*)> Hotfix0_get_cameraHolder;
  static inline HotfixSlot<void(CameraAttachmentNew*, TransformRef)> Hotfix0_set_cameraHolder;
  static inline HotfixSlot<TransformRef(const CameraAttachmentNew*)> Hotfix0_get_targetCamera;
  static inline HotfixSlot<void(CameraAttachmentNew*, TransformRef)> Hotfix0_set_targetCamera;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_InitVars;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_DoUpdate;
  static inline HotfixSlot<void(CameraAttachmentNew*, bool)> Hotfix0_SetPause;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_ForceUpdate;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_RevertSettings;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_Start;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_Update;
  static inline HotfixSlot<void(CameraAttachmentNew*)> Hotfix0_OnDestroy;

 private:
  void RunCtorHotfix();

  TransformRef m_cameraHolder;
  TransformRef m_targetCamera;
  engine::Vector3 m_cameraHolderPosition;
  engine::Vector3 m_cameraHolderRotation;
  bool m_isPaused = false;
};

// Moves its own object: the transform is cached when the component is created (Awake).
class SceneCameraMover : public engine::MonoBehaviour {
 public:
  QEL_TYPE(SceneCameraMover, "QelGame.SceneCameraMover", engine::MonoBehaviour)

  SceneCameraMover();
  SceneCameraMover(const SceneCameraMover& other);

  engine::Ref<engine::Transform> cachedTransform;

  // The world position of cachedTransform (nothing before Awake).
  void SetPosition(engine::Vector3 position);
  void SetPosition(float x, float y, float z);

  void Awake() override;

  static inline HotfixSlot<void(SceneCameraMover*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(SceneCameraMover*, engine::Vector3)> Hotfix0_SetPosition;
  static inline HotfixSlot<void(SceneCameraMover*, float, float, float)> Hotfix1_SetPosition;
  static inline HotfixSlot<void(SceneCameraMover*)> Hotfix0_Awake;

 private:
  void RunCtorHotfix();
};

// The frame limiter. At each fixed step it notes the real time (Time::realtimeSinceStartupNow);
// from Start a routine runs Sleep at once and then at the end of every frame. Sleep, while
// enabled, with elapsed = the real time since the fixed step:
//  - while the rig's scene camera is active in the hierarchy, min(elapsed, 0.05) joins a window
//    of 21 frames whose mean moves avgCostTime by 5% towards it;
//  - in the 50 mode (isFPS50, over isFPS30) four passes of five note the time and stop; in the
//    30 mode every pass goes on; with neither Sleep stops here;
//  - the reckoning factor grows by 0.0011 after a frame longer than m_frameDuration + 0.002 and
//    shrinks by 0.0005 otherwise, never below 1;
//  - t = (m_frameDuration - elapsed x reckoning) in ms; when t > 1 the main thread sleeps ceil(t)
//    ms (Time::Sleep). A real clock that ran backwards counts as no time elapsed, so a sleep
//    never passes m_frameDuration.
class FPSController : public engine::MonoBehaviour {
 public:
  QEL_TYPE(FPSController, "QelGame.FPSController", engine::MonoBehaviour)

  FPSController();
  FPSController(const FPSController& other);

  bool isFPS30 = false;
  bool isFPS50 = false;

  // The component registered when it was created (engine-null once destroyed).
  static engine::Ref<FPSController> instance();
  float avgCostTime() const;
  // Does nothing unless a script fills its slot.
  void SetPreferredFramesPerSecond(int fps);
  // One limiter pass (the routine's step; not for the scripts).
  void Sleep();

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

  static void ResetForTests() { s_instance = nullptr; }
  float timeReckonForTests() const { return m_timeReckon; }

  static inline HotfixSlot<void(FPSController*)> c_Hotfix0_ctor;
  static inline HotfixSlot<engine::Ref<FPSController>()> Hotfix0_get_instance;
  static inline HotfixSlot<float(const FPSController*)> Hotfix0_get_avgCostTime;
  static inline HotfixSlot<void(FPSController*, int)> Hotfix0_SetPreferredFramesPerSecond;
  static inline HotfixSlot<void(FPSController*)> Hotfix0_Sleep;
  static inline HotfixSlot<void(FPSController*)> Hotfix0_Awake;
  static inline HotfixSlot<void(FPSController*)> Hotfix0_Start;
  static inline HotfixSlot<void(FPSController*)> Hotfix0_FixedUpdate;

 private:
  void RunCtorHotfix();

  static inline engine::Ref<FPSController> s_instance;

  float m_frameDuration = 0.033334f;
  float m_timeReckon = 1.05f;
  float m_startTime = 0;
  float m_lastTime = 0;
  int m_fastFrameCount = 0;
  float m_avgCostTime = 0.01f;
  float m_sumTime = 0;
  int m_sumTimeFrames = 0;
};

// Renders a small environment cube map every frame. Start makes `cubemap` (128 x 128, RGBA32,
// no mipmaps) and binds it as the global texture "_EnvCube". Every frame (Update): without a
// camera yet, the camera on its object (added when there is none) is switched off with culling
// mask 0, so it renders only its background; then it renders all six faces. On destruction
// "_EnvCube" is unbound while it is still this cube map (another binding stays), and the cube map
// is destroyed at once.
class EnvCubemap : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EnvCubemap, "QelGame.EnvCubemap", engine::MonoBehaviour)

  static constexpr int kSize = 128;

  EnvCubemap();
  EnvCubemap(const EnvCubemap& other);

  engine::Ref<engine::Cubemap> cubemap;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static inline HotfixSlot<void(EnvCubemap*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(EnvCubemap*)> Hotfix0_Start;
  static inline HotfixSlot<void(EnvCubemap*)> Hotfix0_Update;
  static inline HotfixSlot<void(EnvCubemap*)> Hotfix0_OnDestroy;

 private:
  void RunCtorHotfix();

  engine::Ref<engine::Camera> m_camera;
};

}  // namespace QelGame
