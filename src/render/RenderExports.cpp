/*
 * Runs the registration functions of the rendering and scene classes one after another on the same
 * registry, so that a single call makes them all known to Lua; it keeps no state of its own.
 */
#include "render/RenderExports.h"

#include "luabind/Registry.h"

namespace QelGame {

// An export added to the header needs its call here too: a function merely declared and defined
// compiles and links, yet this entry would not register its class.
void RegisterRenderExports(luabind::Registry& r) {
  RegisterNavMeshExports(r);
  RegisterRecastGameDllExports(r);
  RegisterShaderTablesExports(r);
  RegisterShaderManagerExports(r);
  RegisterShaderCustomTimeExports(r);
  RegisterPropertySheetExports(r);
  RegisterCommandBufferExExports(r);
  RegisterPostProcessRenderContextExports(r);
  RegisterCameraTargetStoreActionExports(r);
  RegisterCameraManagerExports(r);
  RegisterCameraBrainExtensionExports(r);
  RegisterMapRootInfoExports(r);
  RegisterShadowManagerExports(r);
  RegisterBrushPaintExports(r);
  RegisterOptimizedSceneContainerExports(r);
  RegisterSceneUtilExports(r);
  RegisterPostProcessBloomExports(r);
  RegisterPostProcessStepsExports(r);
  RegisterRenderPostProcessExports(r);
  RegisterPostProcessManagerExports(r);
  RegisterEraserExports(r);
  RegisterCameraUtilExports(r);
  RegisterCameraComponentsExports(r);
  RegisterMultiLightmapManagerExports(r);
  RegisterMapAreaContainerExports(r);
  RegisterGrassSystemExports(r);
  RegisterMapAnimatorExports(r);
  RegisterMapObstacleAutoHideExports(r);
}

}  // namespace QelGame
