// Real-time shadows in two levels of shadow maps, published with the light matrices as global
// shader state. Level 1: one map rendered every frame by the rig's orthographic L1 camera near the
// view; its state drives the keyword that switches shadows off. Level 2: the scene map, rendered
// by the L2a and L2b cameras into one shared map blurred in two separable passes, re-rendered only
// when its light-space position moved by the close-fit distance, when forced, or on a dirty tick.
// The scripts drive everything; the core's clear hook drops the manager. Main thread; no hotfix
// slots.
//
// Set-up (CheckInit, the first time a level is switched on): the rig's three light cameras, the
// blur and backup materials, store actions on L1 (discards depth) and L2b (runs the blur),
// camera sizes, replacement shaders (tag "RenderType"), the buffers "ShadowBackupA" (on L2b before
// opaque geometry) and "ShadowBlurB", and a LateUpdateHelper on the L1 camera's parent that ticks
// the manager. A rig without the L1 camera's parent logs an error and shadows stay off.
//
// A tick (Update): paused, the three cameras are switched off. Otherwise, on a dirty tick, the
// rotation roots follow the map's light (after a map was loaded), the cameras follow the levels,
// maps are taken or given back, and the keywords set; then every tick places the roots ahead of
// the view and publishes the positions and matrices of the levels that are on (ForceFitScene
// decides whether L2 renders).
#pragma once

#include <memory>

#include "engine/Camera.h"
#include "engine/CommandBuffer.h"
#include "engine/GraphicsFormats.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "foundation/SmallComponents.h"
#include "render/CameraTargetStoreAction.h"
#include "render/MapRootInfo.h"

namespace QelGame {

class ShadowManager : public std::enable_shared_from_this<ShadowManager> {
 public:
  static inline engine::RenderTextureFormat RT_FORMAT_L1 = engine::RenderTextureFormat::RHalf;
  static inline engine::RenderTextureFormat RT_FORMAT_L2 = engine::RenderTextureFormat::ARGBHalf;
  static inline int DEPTH_BUFFER_SIZE_L1 = 16;
  static inline int DEPTH_BUFFER_SIZE_L2 = 16;
  static inline float CAMERA_OFFSET_RATE = 0.45f;  // for the scripts; not read here
  static inline float CAMERA_L1_MAX_ANGLE = 35;
  static inline bool CUSTOM_CAMERA_L1_ROTATION = false;
  static inline bool CUSTOM_CAMERA_L2_ROTATION = false;
  static inline bool enableRuntime = false;

  // The singleton, made on first read.
  static std::shared_ptr<ShadowManager> instance();
  static bool supportL1();
  static bool supportL2();

  bool isL1Enabled() const { return m_enabledL1; }
  // L1 and L2 (L2 alone reads false).
  bool isL2Enabled() const { return m_enabledL1 && m_enabledL2; }

  void EnableCascadeLevel1(bool enabled);
  void EnableCascadeLevel2(bool enabled);
  // Resolutions outside 1..the largest texture size are refused (logged).
  void SetShadowMapResolution(int resolution);
  void SetShadowMapResolutionL1(int resolution);
  void SetShadowMapResolutionL2(int resolution);
  void SetCloseFitDistance(float closeFitDistance) { m_closeFitDistance = closeFitDistance; }
  void EnableRealtimeL2(bool enabled) { m_enabledRealtimeL2 = enabled; }
  void SetCameraSizeL1(float size);
  void SetCameraSizeL2(float size);
  void SetCameraOffsetL1(float offsetL1) { m_cameraOffsetL1 = offsetL1; }
  void SetCameraOffsetL2(float offsetL2) { m_cameraOffsetL2 = offsetL2; }
  void Pause();
  void Resume();
  void SetDirty() { m_dirty = true; }
  // After a map loaded: its shadow settings (when alive), the optimised flag and the L2
  // replacement shaders.
  void OnSceneLoaded(const engine::Ref<MapRootInfo>& mapRootInfo, bool optimizedMap);
  // instance()->Update(), from the tick component.
  static void Tick();
  void Update();
  // Once set up: the tick component destroyed, both levels off, one tick (also while paused: the
  // maps go back to the pool), the buffers and materials dropped. Then the singleton is dropped.
  void Clear();
  void CheckInitEx() {}
  void OnPreClear() {}
  void OnPostClear() {}

  // The L2 re-render rule with texel snapping (see the .cpp).
  void ForceFitScene(engine::Camera& camera, int resolution, float distance, bool realtime);

  // State for tests and tools.
  bool inited() const { return m_inited; }
  bool paused() const { return m_paused; }
  bool dirty() const { return m_dirty; }
  int shadowMapResolutionL1() const { return m_shadowMapResolutionL1; }
  int shadowMapResolutionL2() const { return m_shadowMapResolutionL2; }
  const engine::Ref<engine::RenderTexture>& shadowMapL1() const { return m_shadowMapL1; }
  const engine::Ref<engine::RenderTexture>& shadowMapL2() const { return m_shadowMapL2; }
  const engine::Ref<engine::RenderTexture>& blurTemp() const { return m_blurTemp; }
  const std::shared_ptr<engine::CommandBuffer>& bufferL2BackupA() const { return m_bufferL2BackupA; }
  const std::shared_ptr<engine::CommandBuffer>& bufferL2BlurB() const { return m_bufferL2BlurB; }
  engine::Vector3 lastCameraL2WolrdPos() const { return m_lastCameraL2WolrdPos; }

  static void ResetForTests() { s_instance = nullptr; }

 private:
  void CheckInit();
  void InitCameras();
  void ChooseL2Shaders();
  void ToggleCameras();
  void UpdateRenderTextures();
  void UpdateCameras();
  void CustomStoreActionL2B();
  void SetCamerasOff();

  static inline std::shared_ptr<ShadowManager> s_instance;

  bool m_inited = false;
  bool m_enabledL1 = false;
  bool m_enabledL2 = false;
  bool m_supportL2 = false;
  bool m_supportAndEnabledL2 = false;
  bool m_supportModelShadow = true;
  bool m_paused = false;
  bool m_dirty = false;
  bool m_mapChanged = false;
  bool m_resolutionChangedL1 = false;
  bool m_resolutionChangedL2 = false;
  bool m_optimizedMap = false;
  engine::Vector3 m_lastCameraL2WolrdPos{0, 0, 0};
  engine::Ref<engine::Camera> m_cameraL1;
  engine::Ref<CameraTargetStoreAction> m_cameraTargetStoreActionL1;
  engine::Ref<engine::Camera> m_cameraL2a;
  engine::Ref<engine::Camera> m_cameraL2b;
  engine::Ref<CameraTargetStoreAction> m_cameraTargetStoreActionL2b;
  float m_cameraSizeL1 = 9;
  float m_cameraSizeL2 = 16;
  float m_shadowDirection = 0;
  float m_shadowAngle = 90;
  int m_shadowMapResolutionL1 = 512;
  int m_shadowMapResolutionL2 = 512;
  float m_closeFitDistance = 0.3f;
  bool m_enabledRealtimeL2 = false;
  float m_cameraOffsetL1 = 0;
  float m_cameraOffsetL2 = 0;
  engine::Ref<engine::RenderTexture> m_shadowMapL1, m_shadowMapL2, m_blurTemp;
  engine::Ref<engine::Material> m_materialBlur, m_materialBackup;
  std::shared_ptr<engine::CommandBuffer> m_bufferL2BackupA, m_bufferL2BlurB;
  engine::Ref<LateUpdateHelper> m_lateUpdateHelper;
  engine::Matrix4x4 m_lightViewProjecionMatrixL2 = engine::Matrix4x4::zero();
};

}  // namespace QelGame
