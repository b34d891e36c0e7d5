/*
 * Builds the camera hierarchy in code, top down, since making a child takes its parent's
 * transform. Each node comes from Child, gets its camera through AddCamera from a CameraSetup, and
 * has its reference gathered in one CameraManager::SceneFields value. The root stays inactive for
 * the whole build and is activated as the last step, after the manager component has received
 * those fields.
 */
#include "render/CameraRig.h"

#include "engine/Layers.h"
#include "engine/Renderer.h"
#include "engine/rig/CameraBrain.h"

namespace QelGame {
namespace {

using engine::Camera;
using engine::CameraClearFlags;
using engine::GameObject;
using engine::Ref;
using engine::Transform;

Ref<GameObject> Child(const char* name, const Ref<Transform>& parent) {
  auto go = GameObject::Create(name);
  // With false the child keeps its local transform rather than its world one, so it starts at the
  // parent's own position and rotation.
  go->transform()->SetParent(parent, false);
  return go;
}

// Build fills this by position, so the field order is part of the contract: {-10, scene,
// SolidColor, false, true} reads as depth, mask, clear, enabled, orthographic. Trailing fields
// left out keep their defaults, so {0, scene} is an enabled perspective camera with a solid clear.
struct CameraSetup {
  float depth = 0;
  int mask = -1;
  CameraClearFlags clear = CameraClearFlags::SolidColor;
  bool enabled = true;
  bool orthographic = false;
};

Ref<Camera> AddCamera(const Ref<GameObject>& go, const CameraSetup& s) {
  auto cam = go->AddComponent<Camera>();
  cam->set_depth(s.depth);
  cam->set_cullingMask(s.mask);
  cam->set_clearFlags(s.clear);
  cam->set_backgroundColor(engine::Color::black());
  cam->set_orthographic(s.orthographic);
  cam->set_enabled(s.enabled);
  return cam;
}

}  // namespace

Ref<CameraManager> CameraRig::Build() {
  const int uiLayer = engine::LayerMask::NameToLayer("UI");
  // A negative index means there is no such layer, and shifting by it would be undefined. The mask
  // is then 0, so the UI camera draws nothing and the scene mask covers all layers. With index 5,
  // ui is 32 and scene is every bit but that one.
  const int ui = uiLayer >= 0 ? 1 << uiLayer : 0;
  const int scene = ~ui;
  const int reflected = ~(ui | (1 << 4));

  auto root = GameObject::Create("CameraManager");
  root->SetActive(false);  // the manager wakes once its fields are set
  const auto r = root->transform();
  CameraManager::SceneFields f;

  auto group = Child("SceneCameraGroup", r);
  auto brain = group->AddComponent<rig::CameraBrain>();
  f.sceneCameraMover = Child("SceneCameraMover", group->transform())->transform();
  f.sceneCameraShaker = Child("SceneCameraShaker", f.sceneCameraMover)->transform();
  auto holder = Child("SceneCameraHolder", f.sceneCameraShaker);
  holder->AddComponent<rig::VirtualCamera>();
  f.sceneCameraHolder = holder->transform();
  auto sceneCamera = Child("SceneCamera", f.sceneCameraHolder);
  sceneCamera->set_tag("MainCamera");
  f.sceneCamera = AddCamera(sceneCamera, {0, scene});
  f.depthCamera = AddCamera(Child("DepthCamera", sceneCamera->transform()), {-1, scene, CameraClearFlags::SolidColor, false});
  auto blur = Child("BlurCamera", f.sceneCameraHolder);
  f.blurCamera = AddCamera(blur, {0, scene});
  // The camera component itself stays enabled, so activating the object is enough to make it
  // render.
  blur->SetActive(false);
  brain->cameras = {f.sceneCamera, f.depthCamera, f.blurCamera};

  // The shadow branches hang from the mover, above the shaker, so an offset on the shaker's
  // transform does not reach them.
  auto rootL1 = Child("ShadowCameraRotationL1", f.sceneCameraMover);
  f.shadowCameraRotationL1 = rootL1->transform();
  f.shadowCameraL1 = AddCamera(Child("ShadowCameraL1", f.shadowCameraRotationL1), {-10, scene, CameraClearFlags::SolidColor, false, true});
  f.shadowCameraRotationL2 = Child("ShadowCameraRotationL2", f.sceneCameraMover)->transform();
  f.shadowCameraL2a = AddCamera(Child("ShadowCameraL2a", f.shadowCameraRotationL2), {-12, scene, CameraClearFlags::SolidColor, false, true});
  f.shadowCameraL2b = AddCamera(Child("ShadowCameraL2b", f.shadowCameraRotationL2), {-11, scene, CameraClearFlags::SolidColor, false, true});

  auto groupUI = Child("SceneCameraGroupUI", r);
  f.sceneCameraMoverUI = Child("SceneCameraMoverUI", groupUI->transform())->transform();
  f.sceneCameraShakerUI = Child("SceneCameraShakerUI", f.sceneCameraMoverUI)->transform();
  f.sceneCameraHolderUI = Child("SceneCameraHolderUI", f.sceneCameraShakerUI)->transform();
  auto sceneCameraUI = Child("SceneCameraUI", f.sceneCameraHolderUI);
  f.sceneCameraUI = AddCamera(sceneCameraUI, {1, scene, CameraClearFlags::SolidColor, false});
  f.depthCameraUI = AddCamera(Child("DepthCameraUI", sceneCameraUI->transform()), {0, scene, CameraClearFlags::SolidColor, false});

  // Has the highest depth in the rig and clears depth only, so the UI is drawn over the colour
  // already there.
  f.uiCamera = AddCamera(Child("UICamera", r), {10, ui, CameraClearFlags::Depth, true, true});
  f.reflectionCamera = AddCamera(Child("ReflectionCamera", r), {0, reflected, CameraClearFlags::SolidColor, false});
  f.modelCamera = Child("ModelCamera", r);
  // The manager gets the object here, not the camera, so the returned reference is dropped.
  AddCamera(f.modelCamera, {2, scene, CameraClearFlags::SolidColor, false});
  f.modelShadowTemplate = Child("ModelShadowTemplate", r);
  f.modelShadowTemplate->AddComponent<engine::MeshRenderer>();
  f.modelShadowTemplate->SetActive(false);
  f.goRenderTextureTemplate = Child("GoRenderTextureTemplate", r);
  AddCamera(f.goRenderTextureTemplate, {0, scene, CameraClearFlags::SolidColor, false});
  f.goRenderTextureTemplate->SetActive(false);

  auto manager = root->AddComponent<CameraManager>();
  manager->SetSceneFields(f);
  root->SetActive(true);
  return manager;
}

}  // namespace QelGame
