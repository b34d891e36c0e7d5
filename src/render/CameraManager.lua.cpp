// Lua exports of CameraManager: `instance`, the accessors of every field the scene sets, and the
// rig operations (names as the scripts know them, `HangeCameraTo` included).
#include "luabind/engine/EngineExports.h"
#include "render/CameraManager.h"
#include "render/RenderExports.h"

namespace QelGame {

// SetSceneFields, Awake and ResetForTests are left out on purpose of this table: scripts can use
// the rig but not assign or register it. A field added to the rig needs its accessor and a line
// here before scripts can see it.
void RegisterCameraManagerExports(luabind::Registry& r) {
  using M = CameraManager;
  // Each rig reference is a property with a getter and no setter, so a script can change a camera
  // it reads but cannot put another in its place. The class has no hotfix slots, hence no Hotfix
  // lines. A reference the scene left empty is handed out as it is, so scripts have to check it
  // before use.
  r.Class<M>("QelGame.CameraManager")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", &M::instance)
      .Property("sceneCameraMoverUI", &M::sceneCameraMoverUI)
      .Property("sceneCameraShakerUI", &M::sceneCameraShakerUI)
      .Property("sceneCameraHolderUI", &M::sceneCameraHolderUI)
      .Property("depthCameraUI", &M::depthCameraUI)
      .Property("sceneCameraUI", &M::sceneCameraUI)
      .Property("sceneCameraMover", &M::sceneCameraMover)
      .Property("sceneCameraShaker", &M::sceneCameraShaker)
      .Property("sceneCameraHolder", &M::sceneCameraHolder)
      .Property("depthCamera", &M::depthCamera)
      .Property("sceneCamera", &M::sceneCamera)
      .Property("reflectionCamera", &M::reflectionCamera)
      .Property("blurCamera", &M::blurCamera)
      .Property("uiCamera", &M::uiCamera)
      .Property("shadowCameraRotationL1", &M::shadowCameraRotationL1)
      .Property("shadowCameraRotationL2", &M::shadowCameraRotationL2)
      .Property("shadowCameraL1", &M::shadowCameraL1)
      .Property("shadowCameraL2b", &M::shadowCameraL2b)
      .Property("shadowCameraL2a", &M::shadowCameraL2a)
      .Property("modelCamera", &M::modelCamera)
      .Property("modelShadowTemplate", &M::modelShadowTemplate)
      .Property("goRenderTextureTemplate", &M::goRenderTextureTemplate)
      .Method("HangCameras", &M::HangCameras)
      .Method("UnhangCameras", &M::UnhangCameras)
      .Method("HangeCameraTo", &M::HangeCameraTo)
      .Method("ZeroTransform", &M::ZeroTransform)
      .Method("SwitchToBlurCamera", &M::SwitchToBlurCamera)
      .Method("AddCommandBufferOnMain", &M::AddCommandBufferOnMain)
      .Method("RemoveCommandBufferOnMain", &M::RemoveCommandBufferOnMain)
      .Method("IsSceneCameraActiveInHierarchy", &M::IsSceneCameraActiveInHierarchy)
      .Method("SetCameraCullMask", &M::SetCameraCullMask);
  // The last argument is given explicitly here, while the camera components leave it at its
  // default.
  luabind::ExportComponentType<M>(r, "QelGame.CameraManager", false);
}

}  // namespace QelGame
