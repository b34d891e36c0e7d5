/*
 * Holds the references to the game's camera rig and offers operations on them. SetSceneFields has
 * to run before Awake, which publishes the component as the static instance and already uses the
 * depth camera. The scene and blur cameras are handled as a pair: they are hung under the same
 * parent together, and one is switched on as the other goes off. Missing cameras are skipped, so a
 * partly filled rig still works.
 */
#include "render/CameraManager.h"

#include "engine/Layers.h"
#include "render/ShaderManager.h"

namespace QelGame {

// Every field is overwritten, so an entry left empty clears the earlier reference. A new field
// needs a line here as well, or its accessor returns nothing.
void CameraManager::SetSceneFields(const SceneFields& f) {
  m_sceneCameraMoverUI = f.sceneCameraMoverUI;
  m_sceneCameraShakerUI = f.sceneCameraShakerUI;
  m_sceneCameraHolderUI = f.sceneCameraHolderUI;
  m_depthCameraUI = f.depthCameraUI;
  m_sceneCameraUI = f.sceneCameraUI;
  m_sceneCameraMover = f.sceneCameraMover;
  m_sceneCameraShaker = f.sceneCameraShaker;
  m_sceneCameraHolder = f.sceneCameraHolder;
  m_depthCamera = f.depthCamera;
  m_sceneCamera = f.sceneCamera;
  m_reflectionCamera = f.reflectionCamera;
  m_blurCamera = f.blurCamera;
  m_uiCamera = f.uiCamera;
  m_shadowCameraRotationL1 = f.shadowCameraRotationL1;
  m_shadowCameraRotationL2 = f.shadowCameraRotationL2;
  m_shadowCameraL1 = f.shadowCameraL1;
  m_shadowCameraL2b = f.shadowCameraL2b;
  m_shadowCameraL2a = f.shadowCameraL2a;
  m_modelCamera = f.modelCamera;
  m_modelShadowTemplate = f.modelShadowTemplate;
  m_goRenderTextureTemplate = f.goRenderTextureTemplate;
}

void CameraManager::Awake() {
  s_instance = engine::RefOf(this);
  if (m_depthCamera)
    m_depthCamera->set_backgroundColor(ShaderManager::IsGLDeviceType() ? engine::Color{1, 0, 0, 1}
                                                                       : engine::Color{0, 0, 0, 1});
}

void CameraManager::HangCameras(const Ref<Transform>& parent) {
  HangeCameraTo(m_sceneCamera, parent);
  HangeCameraTo(m_blurCamera, parent);
}

// Earlier parents are not remembered; both cameras go to the scene holder whatever they hung under
// before.
void CameraManager::UnhangCameras() { HangCameras(m_sceneCameraHolder); }

void CameraManager::HangeCameraTo(const Ref<Camera>& camera, const Ref<Transform>& parent) {
  if (!camera) return;
  const auto t = camera->transform();
  if (!t) return;
  // The local pose is overwritten next, so there is no world pose worth keeping. The camera ends
  // exactly on its parent, and any earlier local offset is lost.
  t->SetParent(parent, false);
  ZeroTransform(t);
}

void CameraManager::ZeroTransform(const Ref<Transform>& transfromToZero) {
  if (!transfromToZero) return;
  transfromToZero->set_localScale(engine::Vector3::one());
  transfromToZero->set_localPosition(engine::Vector3::zero());
  transfromToZero->set_localRotation(engine::Quaternion::identity());
}

void CameraManager::SwitchToBlurCamera(bool isBlurCamera) {
  // Each camera is guarded separately, so without a blur camera the scene camera is still switched
  // off. While blur is on, IsSceneCameraActiveInHierarchy returns false and FPSController gathers
  // no frame times.
  if (m_sceneCamera)
    if (auto go = m_sceneCamera->gameObject()) go->SetActive(!isBlurCamera);
  if (m_blurCamera)
    if (auto go = m_blurCamera->gameObject()) go->SetActive(isBlurCamera);
}

void CameraManager::AddCommandBufferOnMain(engine::CameraEvent cameraEvent,
                                           const std::shared_ptr<engine::CommandBuffer>& command) {
  if (m_sceneCamera) m_sceneCamera->AddCommandBuffer(cameraEvent, command);
}

void CameraManager::RemoveCommandBufferOnMain(engine::CameraEvent cameraEvent,
                                              const std::shared_ptr<engine::CommandBuffer>& command) {
  if (m_sceneCamera) m_sceneCamera->RemoveCommandBuffer(cameraEvent, command);
}

bool CameraManager::IsSceneCameraActiveInHierarchy() const {
  if (!m_sceneCamera) return false;
  const auto go = m_sceneCamera->gameObject();
  return go && go->activeInHierarchy();
}

void CameraManager::SetCameraCullMask(const Ref<Camera>& camera, std::string_view layerName, bool isOn) {
  const int l = engine::LayerMask::NameToLayer(layerName);
  // The range is checked before the shift, because shifting a 32-bit value by a negative count or
  // by more than 31 is undefined.
  if (l < 0 || l > 31 || !camera) return;
  const unsigned bit = 1u << static_cast<unsigned>(l);
  unsigned mask = static_cast<unsigned>(camera->cullingMask());
  // With mask 5, turning layer 3 on gives 13 and turning it off again gives 5; the other layers
  // keep their bits. The work is unsigned so that layer 31 does not shift into a sign bit.
  mask = isOn ? (mask | bit) : (mask & ~bit);
  camera->set_cullingMask(static_cast<int>(mask));
}

}  // namespace QelGame
