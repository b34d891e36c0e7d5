// What Lua reaches of rendering and scene: one registration function per exported class (each in
// its <Class>.lua.cpp beside the class) and the entry that runs them all.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every export of src/render. Expects the engine and core exports first.
void RegisterRenderExports(luabind::Registry& r);

// NavMesh, ENavFlag, ENavArea and ResourceLoader.LoadNavMeshAsync.
void RegisterNavMeshExports(luabind::Registry& r);
void RegisterRecastGameDllExports(luabind::Registry& r);
void RegisterShaderManagerExports(luabind::Registry& r);
void RegisterShaderTablesExports(luabind::Registry& r);
void RegisterShaderCustomTimeExports(luabind::Registry& r);
void RegisterPropertySheetExports(luabind::Registry& r);
void RegisterCommandBufferExExports(luabind::Registry& r);
void RegisterPostProcessRenderContextExports(luabind::Registry& r);
void RegisterCameraTargetStoreActionExports(luabind::Registry& r);
void RegisterCameraManagerExports(luabind::Registry& r);
// The framework's members of the rig's brain (on Rig.CameraBrain).
void RegisterCameraBrainExtensionExports(luabind::Registry& r);
void RegisterMapRootInfoExports(luabind::Registry& r);
void RegisterShadowManagerExports(luabind::Registry& r);
void RegisterBrushPaintExports(luabind::Registry& r);
void RegisterOptimizedSceneContainerExports(luabind::Registry& r);
void RegisterSceneUtilExports(luabind::Registry& r);
void RegisterPostProcessBloomExports(luabind::Registry& r);
void RegisterPostProcessStepsExports(luabind::Registry& r);
void RegisterRenderPostProcessExports(luabind::Registry& r);
void RegisterPostProcessManagerExports(luabind::Registry& r);
void RegisterEraserExports(luabind::Registry& r);
void RegisterCameraUtilExports(luabind::Registry& r);
void RegisterCameraComponentsExports(luabind::Registry& r);
// MultiLightmapManager, LightmapTexturesContainer and its Data.
void RegisterMultiLightmapManagerExports(luabind::Registry& r);
// MapGroupNames, MapSubGroupsFinder, MapAreaInfo, MapAreaContainer, RuntimeBatch.
void RegisterMapAreaContainerExports(luabind::Registry& r);
// GrassGroup, GrassDrawer, GrassSystem, RuntimeGrassDisplayLit.
void RegisterGrassSystemExports(luabind::Registry& r);
// MapAnimator, MapAnimatorOptimized, MapFlower, MapFollowCameraEffect, MapKeepIntact.
void RegisterMapAnimatorExports(luabind::Registry& r);
// MapObstacleAutoHide (customUI hidden) and its manager.
void RegisterMapObstacleAutoHideExports(luabind::Registry& r);

}  // namespace QelGame
