/*
 * Keeps one static snapshot of a camera's view-projection matrix and a UI rectangle, and projects
 * world points through it, so a Cache call has to come before the projections that rely on it.
 * Raycasts and lens access instead look up the current CameraManager at each call and fall back to
 * a default or do nothing when it is missing. InitVistrail and ClearVistrail connect and
 * disconnect the script callbacks on the events of the rig's brain. Nearly every public operation
 * first passes through its hotfix slot.
 */
#include "render/CameraUtil.h"

#include <span>

#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/rig/VirtualCamera.h"
#include "render/CameraManager.h"
#include "render/PostProcessManager.h"
#include "resources/PublicUtil.h"
#include "ui/GObject.h"

namespace QelGame {
namespace {

using engine::Ref;

// A reference can be non-null while its engine object is already destroyed, so both are tested.
bool Alive(const Ref<engine::Object>& o) { return o && !o->IsDestroyed(); }

// The virtual camera on the rig's scene-camera holder, or null.
Ref<rig::VirtualCamera> HolderVirtualCamera() {
  // Looked up afresh on each call and not cached, so a rebuilt rig is picked up and no link of the
  // chain is assumed to exist.
  const auto rig = CameraManager::instance();
  if (!rig) return nullptr;
  const auto holder = rig->sceneCameraHolder();
  if (!holder) return nullptr;
  const auto go = holder->gameObject();
  return go ? go->GetComponent<rig::VirtualCamera>() : nullptr;
}

// The brain on the rig's child "SceneCameraGroup", or null.
Ref<rig::CameraBrain> RigBrain() {
  const auto rig = CameraManager::instance();
  if (!rig || !rig->transform()) return nullptr;
  // The name must match the one CameraRig::Build gives the object that carries the brain.
  const auto group = rig->transform()->Find("SceneCameraGroup");
  const auto go = group ? group->gameObject() : nullptr;
  return go ? go->GetComponent<rig::CameraBrain>() : nullptr;
}

// The camera-updated and camera-cut events of the rig's brain, or null.
std::shared_ptr<rig::BrainEvent> UpdatedEvent() {
  const auto brain = RigBrain();
  return brain ? brain->cameraUpdatedEvent() : nullptr;
}
std::shared_ptr<rig::BrainEvent> CutEvent() {
  const auto brain = RigBrain();
  return brain ? brain->cameraCutEvent() : nullptr;
}

// 1 / customRTRatio while the off-screen frame buffer is on with a ratio above 0, else 1.
float FrameBufferScale() {
  const auto post = PostProcessManager::instance();
  // A ratio of 0.5 gives 2 and 0.8 gives 1.25; the test against 0 keeps the division valid.
  return post->isFBOEnabled() && post->customRTRatio > 0 ? 1 / post->customRTRatio : 1.0f;
}

}  // namespace

void CameraUtil::CacheMatrix(const Ref<engine::Camera>& camera) {
  QEL_HOTFIX(Hotfix0_CacheMatrix, camera);
  if (!Alive(camera)) return;
  // Points are multiplied on the right, so the world-to-camera step applies first and the
  // projection second; the order cannot be swapped.
  matrixWorldViewProj = camera->projectionMatrix() * camera->worldToCameraMatrix();
}

void CameraUtil::CacheRect(float x, float y, float width, float height) {
  QEL_HOTFIX(Hotfix0_CacheRect, x, y, width, height);
  uiOffsetX = x;
  uiOffsetY = y;
  uiWidth = width;
  uiHeight = height;
}

void CameraUtil::CacheFullScreen(const Ref<engine::Camera>& camera) {
  QEL_HOTFIX(Hotfix0_CacheFullScreen, camera);
  if (!Alive(camera)) return;
  const float s = FrameBufferScale();
  // At a ratio of 0.5 and a screenWidthRatio of 1, a camera 960 pixels wide gives a UI width of
  // 1920. Going through CacheRect means that a hotfix on it takes effect here too.
  CacheRect(0, 0, s * static_cast<float>(camera->pixelWidth()) * PublicUtil::screenWidthRatio,
            s * static_cast<float>(camera->pixelHeight()) * PublicUtil::screenHeightRatio);
  CacheMatrix(camera);
}

void CameraUtil::WorldToUIPoint(float inX, float inY, float inZ, float& outX, float& outY) {
  QEL_HOTFIX(Hotfix0_WorldToUIPoint, inX, inY, inZ, outX, outY);
  const engine::Vector3 v = matrixWorldViewProj.MultiplyPoint({inX, inY, inZ});
  // This is the only rejection: a point off to the side still gets coordinates, which fall outside
  // the rectangle.
  if (v.z > 1) {  // beyond the far plane or behind the camera
    outX = kOffScreen;
    outY = kOffScreen;
    return;
  }
  // For a 1920 x 1080 rectangle at offset 0, v = (0, 0) lands on (960, 540) and v = (0.5, 0.5) on
  // (1440, 270). The minus sign in y turns the upward axis into the UI's downward one.
  outX = (v.x * 0.5f + 0.5f) * uiWidth + uiOffsetX;
  outY = (0.5f - v.y * 0.5f) * uiHeight + uiOffsetY;
}

void CameraUtil::SetUIPosition3D(const std::shared_ptr<ui::GObject>& ui, float inX, float inY, float inZ) {
  QEL_HOTFIX(Hotfix0_SetUIPosition3D, ui, inX, inY, inZ);
  if (!ui) return;
  float x = 0, y = 0;
  WorldToUIPoint(inX, inY, inZ, x, y);
  // A point that cannot be shown moves the object to kOffScreen; its visibility is not changed.
  ui->SetXY(x, y);
}

int CameraUtil::RayCast(float x, float y, int mask) {
  QEL_HOTFIX(Hotfix0_RayCast, x, y, mask);
  const auto rig = CameraManager::instance();
  const auto camera = rig ? rig->sceneCamera() : nullptr;
  if (!Alive(camera)) return 0;
  const engine::Ray ray = camera->ScreenPointToRay({x, y, 0});
  // The buffer is fixed at kMaxHits entries, so no allocation is needed per cast. The hits are not
  // sorted here.
  const int n = engine::Physics::RaycastNonAlloc(ray, std::span<engine::RaycastHit>(m_hitInfos), kRayDistance, mask);
  // Index i names the same hit in both arrays. The second bound keeps the index inside them
  // whatever the count is.
  for (int i = 0; i < n && i < kMaxHits; ++i)
    m_hitGameObjects[static_cast<std::size_t>(i)] = m_hitInfos[static_cast<std::size_t>(i)].gameObject();
  return n;
}

std::vector<engine::RaycastHit> CameraUtil::hitInfos() {
  QEL_HOTFIX(Hotfix0_get_hitInfos);
  // The whole buffer is copied, so only the count returned by the latest RayCast tells which
  // entries belong to it.
  return {m_hitInfos.begin(), m_hitInfos.end()};
}

std::vector<engine::Ref<engine::GameObject>> CameraUtil::hitGameObjects() {
  QEL_HOTFIX(Hotfix0_get_hitGameObjects);
  return {m_hitGameObjects.begin(), m_hitGameObjects.end()};
}

namespace {

// The two listeners, made once: each calls its callback only while one is set.
const rig::BrainEvent::Listener& UpdateListener(CameraUtil::Callback& callback) {
  // The static captures the callback from the first call and ignores the argument later. That
  // works because each of the two functions is given the same static member every time, and it is
  // why they are not merged into one.
  static const rig::BrainEvent::Listener listener([&callback](Ref<rig::CameraBrain>) {
    if (callback) callback();
  });
  return listener;
}
const rig::BrainEvent::Listener& CutListener(CameraUtil::Callback& callback) {
  static const rig::BrainEvent::Listener listener([&callback](Ref<rig::CameraBrain>) {
    if (callback) callback();
  });
  return listener;
}

}  // namespace

void CameraUtil::InitVistrail(Callback updateCallback, Callback cutCallback) {
  QEL_HOTFIX(Hotfix0_InitVistrail, updateCallback, cutCallback);
  // This is static on CameraBrain, so it is set even when there is no rig.
  rig::CameraBrain::CaclFOVByScreenRatio = [](float fov) { return CaclFOVByScreenRatio(fov); };
  if (const auto brain = RigBrain()) brain->defaultBlend = rig::BlendDefinition{rig::BlendDefinition::Style::Cut, 0};
  if (const auto vcam = HolderVirtualCamera()) vcam->priority = 0;
  // The listener refers to this member rather than to a copy, so storing a new callback redirects
  // a listener that is already registered.
  _updateCallback = std::move(updateCallback);
  if (_updateCallback)
    if (const auto e = UpdatedEvent()) {
      e->RemoveAllListeners();
      e->AddListener(UpdateListener(_updateCallback));
    }
  _cutCallback = std::move(cutCallback);
  if (_cutCallback)
    if (const auto e = CutEvent()) {
      e->RemoveAllListeners();
      e->AddListener(CutListener(_cutCallback));
    }
}

void CameraUtil::ClearVistrail() {
  QEL_HOTFIX(Hotfix0_ClearVistrail);
  // The callbacks are emptied first, so the listeners do nothing from here on even if the rig is
  // gone and its events cannot be reached.
  _updateCallback = nullptr;
  _cutCallback = nullptr;
  if (const auto e = UpdatedEvent()) e->RemoveAllListeners();
  if (const auto e = CutEvent()) e->RemoveAllListeners();
}

bool CameraUtil::isRenderIntoTexture() {
  QEL_HOTFIX(Hotfix0_get_isRenderIntoTexture);
  return rig::CameraBrain::isRenderIntoTexture;
}

void CameraUtil::set_isRenderIntoTexture(bool value) {
  QEL_HOTFIX(Hotfix0_set_isRenderIntoTexture, value);
  rig::CameraBrain::isRenderIntoTexture = value;
}

bool CameraUtil::hasInvVPMatrix() {
  QEL_HOTFIX(Hotfix0_get_hasInvVPMatrix);
  return rig::CameraBrain::hasInvVPMatrix;
}

void CameraUtil::set_hasInvVPMatrix(bool value) {
  QEL_HOTFIX(Hotfix0_set_hasInvVPMatrix, value);
  rig::CameraBrain::hasInvVPMatrix = value;
}

void CameraUtil::SetVirtualCameraParams(float fov, float nearClipPlane, float farClipPlane, bool usePhysicalProperties,
                                        engine::Vector2 sensorSize, engine::Vector2 lensShift) {
  QEL_HOTFIX(Hotfix0_SetVirtualCameraParams, fov, nearClipPlane, farClipPlane, usePhysicalProperties, sensorSize,
             lensShift);
  const auto vcam = HolderVirtualCamera();
  if (!vcam) return;
  vcam->lens.fieldOfView = fov;
  vcam->lens.nearClipPlane = nearClipPlane;
  vcam->lens.farClipPlane = farClipPlane;
  vcam->lens.isPhysicalCamera = usePhysicalProperties;
  vcam->lens.sensorSize = sensorSize;
  vcam->lens.lensShift = lensShift;
}

float CameraUtil::virtualCameraFov() {
  QEL_HOTFIX(Hotfix0_get_virtualCameraFov);
  const auto vcam = HolderVirtualCamera();
  return vcam ? vcam->lens.fieldOfView : kDefaultVirtualCameraFov;
}

void CameraUtil::set_virtualCameraFov(float value) {
  QEL_HOTFIX(Hotfix0_set_virtualCameraFov, value);
  if (const auto vcam = HolderVirtualCamera()) vcam->lens.fieldOfView = value;
}

float CameraUtil::CaclFOVByScreenRatio(float fov) {
  QEL_HOTFIX(Hotfix0_CaclFOVByScreenRatio, fov);
  const float r = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
  float result = fov;
  // 1.2153 is 1.7778 - 0.5625, so the ramp meets the wide-screen value without a jump. With fov 60
  // and factor 1.1, a square screen gives 60 + 0.36 x 66, about 83.8, and a wide one gives 126. A
  // fov of 90 on a wide screen would give 189 and is cut to 179.
  if (r > 1.7778f)
    result = fov + s_FovFactor * fov;
  else if (r > 0.5625f)
    result = fov + (r - 0.5625f) / 1.2153f * fov * s_FovFactor;
  return result > kMaxFieldOfView ? kMaxFieldOfView : result;
}

// Resets this class's own data only: the CameraBrain statics, the listeners on the events and the
// hotfix slots keep their state.
void CameraUtil::ResetForTests() {
  matrixWorldViewProj = engine::Matrix4x4::identity();
  uiOffsetX = uiOffsetY = 0;
  uiWidth = uiHeight = 1;
  s_FovFactor = s_DefaultFovFactor;
  m_hitInfos = {};
  m_hitGameObjects = {};
  _updateCallback = nullptr;
  _cutCallback = nullptr;
}

}  // namespace QelGame
