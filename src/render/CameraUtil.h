// Camera services for the scripts: world points projected onto the UI through a cached
// view-projection matrix, raycasts from the screen, the field of view widened by the screen's
// shape, the lens of the scene camera holder's virtual camera, and the hooks between the camera
// rig's brain and the scripts.
//
// WorldToUIPoint: v = matrixWorldViewProj applied to the point (divided by w). Beyond the far
// plane or behind the camera (v.z > 1) both outputs are kOffScreen; otherwise
// x = (v.x / 2 + 1/2) uiWidth + uiOffsetX and y = (1/2 - v.y / 2) uiHeight + uiOffsetY (UI y
// grows downwards).
//
// CaclFOVByScreenRatio(fov), r = screen width / height: r <= 0.5625 gives fov; up to 1.7778 the
// fov grows linearly, by (r - 0.5625) / 1.2153 x fov x s_FovFactor; wider screens give
// fov + s_FovFactor x fov. The result is kept below 180 degrees (at most kMaxFieldOfView): a
// wide lens on a wide screen would otherwise reach or pass it.
//
// Static class; a hotfix class (every operation and accessor carries a slot). Main thread.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/Delegate.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Physics.h"
#include "engine/rig/CameraBrain.h"
#include "foundation/Hotfix.h"

namespace ui {
class GObject;
}

namespace QelGame {

class CameraUtil {
 public:
  using Callback = engine::Delegate<void()>;
  using HitInfos = std::array<engine::RaycastHit, 20>;
  using HitGameObjects = std::array<engine::Ref<engine::GameObject>, 20>;

  static constexpr int kMaxHits = 20;
  static constexpr float kOffScreen = 9999999;
  static constexpr float kRayDistance = 100000;
  static constexpr float s_DefaultFovFactor = 1.1f;
  static constexpr float kDefaultVirtualCameraFov = 60;
  static constexpr float kMaxFieldOfView = 179;

  // ---- the cached projection (stays until the next Cache call)
  static inline engine::Matrix4x4 matrixWorldViewProj = engine::Matrix4x4::identity();
  static inline float uiOffsetX = 0;
  static inline float uiOffsetY = 0;
  static inline float uiWidth = 1;
  static inline float uiHeight = 1;
  static inline float s_FovFactor = s_DefaultFovFactor;

  // matrixWorldViewProj = the camera's projection (as the camera holds it) x its world-to-camera
  // matrix. A missing camera changes nothing.
  static void CacheMatrix(const engine::Ref<engine::Camera>& camera);
  static void CacheRect(float x, float y, float width, float height);
  // CacheRect(0, 0, s x pixel width x screenWidthRatio, s x pixel height x screenHeightRatio),
  // s = 1 / customRTRatio while the off-screen frame buffer is on with a ratio above 0 (else 1),
  // then CacheMatrix. A missing camera changes nothing.
  static void CacheFullScreen(const engine::Ref<engine::Camera>& camera);
  static void WorldToUIPoint(float inX, float inY, float inZ, float& outX, float& outY);
  // WorldToUIPoint, then the UI object's position; a null object does nothing.
  static void SetUIPosition3D(const std::shared_ptr<ui::GObject>& ui, float inX, float inY, float inZ);

  // The scene camera's ray through the screen point, against the colliders of the mask within
  // kRayDistance: the hits into hitInfos and their objects into hitGameObjects (entries past the
  // count keep their values). Returns the count; 0 without a rig or a live scene camera.
  static int RayCast(float x, float y, int mask);
  // Copies of the two buffers (all 20 entries).
  static std::vector<engine::RaycastHit> hitInfos();
  static std::vector<engine::Ref<engine::GameObject>> hitGameObjects();

  // ---- the camera rig's hooks
  // The brain's field-of-view mapping becomes CaclFOVByScreenRatio; the brain of the rig's child
  // "SceneCameraGroup" cuts (no blend); the holder's virtual camera gets priority 0. Each
  // callback is stored; a given update (cut) callback replaces every listener of the
  // camera-updated (camera-cut) event with the one listener, made once, that calls the stored
  // callback. A nil callback leaves the event's listeners as they are, and the listener then
  // calls nothing. Without a rig only the callbacks are stored.
  static void InitVistrail(Callback updateCallback, Callback cutCallback);
  // Drops both callbacks and every listener of both events; the field-of-view mapping stays.
  static void ClearVistrail();
  static bool isRenderIntoTexture();
  static void set_isRenderIntoTexture(bool value);
  static bool hasInvVPMatrix();
  static void set_hasInvVPMatrix(bool value);
  // On the holder's virtual camera: the lens's field of view, clip planes, physical flag,
  // sensor size and lens shift; nothing without one.
  static void SetVirtualCameraParams(float fov, float nearClipPlane, float farClipPlane, bool usePhysicalProperties,
                                     engine::Vector2 sensorSize, engine::Vector2 lensShift);
  // The holder's virtual camera's field of view (kDefaultVirtualCameraFov without one).
  static float virtualCameraFov();
  static void set_virtualCameraFov(float value);
  static float CaclFOVByScreenRatio(float fov);

  static void ResetForTests();

  static inline HotfixSlot<void(const engine::Ref<engine::Camera>&)> Hotfix0_CacheMatrix;
  static inline HotfixSlot<void(float, float, float, float)> Hotfix0_CacheRect;
  static inline HotfixSlot<void(const engine::Ref<engine::Camera>&)> Hotfix0_CacheFullScreen;
  static inline HotfixSlot<void(float, float, float, float&, float&)> Hotfix0_WorldToUIPoint;
  static inline HotfixSlot<void(const std::shared_ptr<ui::GObject>&, float, float, float)> Hotfix0_SetUIPosition3D;
  static inline HotfixSlot<int(float, float, int)> Hotfix0_RayCast;
  static inline HotfixSlot<std::vector<engine::RaycastHit>()> Hotfix0_get_hitInfos;
  static inline HotfixSlot<std::vector<engine::Ref<engine::GameObject>>()> Hotfix0_get_hitGameObjects;
  static inline HotfixSlot<void(Callback, Callback)> Hotfix0_InitVistrail;
  static inline HotfixSlot<void()> Hotfix0_ClearVistrail;
  static inline HotfixSlot<bool()> Hotfix0_get_isRenderIntoTexture;
  static inline HotfixSlot<void(bool)> Hotfix0_set_isRenderIntoTexture;
  static inline HotfixSlot<bool()> Hotfix0_get_hasInvVPMatrix;
  static inline HotfixSlot<void(bool)> Hotfix0_set_hasInvVPMatrix;
  static inline HotfixSlot<void(float, float, float, bool, engine::Vector2, engine::Vector2)>
      Hotfix0_SetVirtualCameraParams;
  static inline HotfixSlot<float()> Hotfix0_get_virtualCameraFov;
  static inline HotfixSlot<void(float)> Hotfix0_set_virtualCameraFov;
  static inline HotfixSlot<float(float)> Hotfix0_CaclFOVByScreenRatio;

 private:
  static inline HitInfos m_hitInfos{};
  static inline HitGameObjects m_hitGameObjects{};
  static inline Callback _updateCallback;
  static inline Callback _cutCallback;
};

}  // namespace QelGame
