// The camera rig: the scene component holding every camera and camera transform of the game's rig,
// and a few operations on it for the scripts. The start scene holds exactly one (CameraRig.h);
// code reaches it through `instance`. Its fields are set by the scene before the component wakes
// and never changed afterwards. Main thread; no hotfix slots.
#pragma once

#include <memory>
#include <string_view>

#include "engine/Camera.h"
#include "engine/CommandBuffer.h"
#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/Transform.h"

namespace QelGame {

class CameraManager : public engine::MonoBehaviour {
 public:
  QEL_TYPE(CameraManager, "QelGame.CameraManager", engine::MonoBehaviour)

  template <class T>
  using Ref = engine::Ref<T>;
  using Camera = engine::Camera;
  using Transform = engine::Transform;
  using GameObject = engine::GameObject;

  // What the scene sets (in the order of the fields below).
  struct SceneFields {
    Ref<Transform> sceneCameraMoverUI, sceneCameraShakerUI, sceneCameraHolderUI;
    Ref<Camera> depthCameraUI, sceneCameraUI;
    Ref<Transform> sceneCameraMover, sceneCameraShaker, sceneCameraHolder;
    Ref<Camera> depthCamera, sceneCamera, reflectionCamera, blurCamera, uiCamera;
    Ref<Transform> shadowCameraRotationL1, shadowCameraRotationL2;
    Ref<Camera> shadowCameraL1, shadowCameraL2b, shadowCameraL2a;
    Ref<GameObject> modelCamera, modelShadowTemplate, goRenderTextureTemplate;
  };

  // The component registered when it was created (engine-null once destroyed).
  static Ref<CameraManager> instance() { return s_instance; }

  // The scene's assignment, before the component wakes (its object inactive).
  void SetSceneFields(const SceneFields& fields);

  Ref<Transform> sceneCameraMoverUI() const { return m_sceneCameraMoverUI; }
  Ref<Transform> sceneCameraShakerUI() const { return m_sceneCameraShakerUI; }
  Ref<Transform> sceneCameraHolderUI() const { return m_sceneCameraHolderUI; }
  Ref<Camera> depthCameraUI() const { return m_depthCameraUI; }
  Ref<Camera> sceneCameraUI() const { return m_sceneCameraUI; }
  Ref<Transform> sceneCameraMover() const { return m_sceneCameraMover; }
  Ref<Transform> sceneCameraShaker() const { return m_sceneCameraShaker; }
  Ref<Transform> sceneCameraHolder() const { return m_sceneCameraHolder; }
  Ref<Camera> depthCamera() const { return m_depthCamera; }
  Ref<Camera> sceneCamera() const { return m_sceneCamera; }
  Ref<Camera> reflectionCamera() const { return m_reflectionCamera; }
  Ref<Camera> blurCamera() const { return m_blurCamera; }
  Ref<Camera> uiCamera() const { return m_uiCamera; }
  Ref<Transform> shadowCameraRotationL1() const { return m_shadowCameraRotationL1; }
  Ref<Transform> shadowCameraRotationL2() const { return m_shadowCameraRotationL2; }
  Ref<Camera> shadowCameraL1() const { return m_shadowCameraL1; }
  Ref<Camera> shadowCameraL2b() const { return m_shadowCameraL2b; }
  Ref<Camera> shadowCameraL2a() const { return m_shadowCameraL2a; }
  Ref<GameObject> modelCamera() const { return m_modelCamera; }
  Ref<GameObject> modelShadowTemplate() const { return m_modelShadowTemplate; }
  Ref<GameObject> goRenderTextureTemplate() const { return m_goRenderTextureTemplate; }

  // HangeCameraTo(sceneCamera, parent), then HangeCameraTo(blurCamera, parent).
  void HangCameras(const Ref<Transform>& parent);
  // The same with the parent sceneCameraHolder.
  void UnhangCameras();
  // A live camera's transform becomes a child of `parent` (null: a root) without keeping its world
  // position, then is zeroed; a dead camera is left alone.
  void HangeCameraTo(const Ref<Camera>& camera, const Ref<Transform>& parent);
  // Local scale one, local position zero, local rotation identity.
  void ZeroTransform(const Ref<Transform>& transfromToZero);
  // The scene camera's object is active exactly when `isBlurCamera` is false, the blur camera's
  // exactly when it is true.
  void SwitchToBlurCamera(bool isBlurCamera);
  // Attaches or detaches a command buffer at a camera event of the scene camera (nothing when the
  // scene camera is dead).
  void AddCommandBufferOnMain(engine::CameraEvent cameraEvent, const std::shared_ptr<engine::CommandBuffer>& command);
  void RemoveCommandBufferOnMain(engine::CameraEvent cameraEvent,
                                 const std::shared_ptr<engine::CommandBuffer>& command);
  // The scene camera is alive and its object active in the hierarchy.
  bool IsSceneCameraActiveInHierarchy() const;
  // Sets (isOn) or clears the bit of the named layer in a live camera's culling mask; an unknown
  // layer name does nothing.
  void SetCameraCullMask(const Ref<Camera>& camera, std::string_view layerName, bool isOn);

  // Registers the instance; the depth camera's background becomes (1, 0, 0, 1) on GL devices,
  // (0, 0, 0, 1) on others.
  void Awake() override;

  static void ResetForTests() { s_instance = nullptr; }

 private:
  static inline Ref<CameraManager> s_instance;

  Ref<Transform> m_sceneCameraMoverUI;
  Ref<Transform> m_sceneCameraShakerUI;
  Ref<Transform> m_sceneCameraHolderUI;
  Ref<Camera> m_depthCameraUI;
  Ref<Camera> m_sceneCameraUI;
  Ref<Transform> m_sceneCameraMover;
  Ref<Transform> m_sceneCameraShaker;
  Ref<Transform> m_sceneCameraHolder;
  Ref<Camera> m_depthCamera;
  Ref<Camera> m_sceneCamera;
  Ref<Camera> m_reflectionCamera;
  Ref<Camera> m_blurCamera;
  Ref<Camera> m_uiCamera;
  Ref<Transform> m_shadowCameraRotationL1;
  Ref<Transform> m_shadowCameraRotationL2;
  Ref<Camera> m_shadowCameraL1;
  Ref<Camera> m_shadowCameraL2b;
  Ref<Camera> m_shadowCameraL2a;
  Ref<GameObject> m_modelCamera;
  Ref<GameObject> m_modelShadowTemplate;
  Ref<GameObject> m_goRenderTextureTemplate;
};

}  // namespace QelGame
