// Lua exports of CameraUtil: the cached projection's fields, the projection and raycast
// operations (WorldToUIPoint's outputs as two results), the rig hooks, the lens helpers and the
// hotfix slots.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/engine/PhysicsConvert.lua.h"
#include "render/CameraUtil.h"
#include "render/RenderExports.h"
#include "ui/GObject.h"

namespace QelGame {

// Binds the class for scripts under the names given as strings, so changing a string breaks the
// scripts that use it, while renaming a C++ member only needs the pointer beside it updated. A new
// operation that carries a slot needs two entries, one for the method and one for its slot.
// ResetForTests is not exported.
void RegisterCameraUtilExports(luabind::Registry& r) {
  using C = CameraUtil;
  // The static fields are bound by address, so a script's write changes the very values
  // WorldToUIPoint and CaclFOVByScreenRatio read, with no hotfix slot in between. The default
  // factor is passed by value as a constant. hitInfos and hitGameObjects have no setter, and each
  // read calls the getter, which builds a new 20-entry copy; a script looping over hits does
  // better to read them once and stop at RayCast's count. Properties with a getter and a setter
  // have a separate slot for each, with get_ or set_ in its name.
  r.Class<C>("QelGame.CameraUtil")
      .StaticField("matrixWorldViewProj", &C::matrixWorldViewProj)
      .StaticField("uiOffsetX", &C::uiOffsetX)
      .StaticField("uiOffsetY", &C::uiOffsetY)
      .StaticField("uiWidth", &C::uiWidth)
      .StaticField("uiHeight", &C::uiHeight)
      .StaticField("s_FovFactor", &C::s_FovFactor)
      .Constant("s_DefaultFovFactor", C::s_DefaultFovFactor)
      .StaticMethod("CacheMatrix", &C::CacheMatrix)
      .StaticMethod("CacheRect", &C::CacheRect)
      .StaticMethod("CacheFullScreen", &C::CacheFullScreen)
      .StaticMethod("WorldToUIPoint", &C::WorldToUIPoint)
      .StaticMethod("SetUIPosition3D", &C::SetUIPosition3D)
      .StaticMethod("RayCast", &C::RayCast)
      .StaticProperty("hitInfos", &C::hitInfos)
      .StaticProperty("hitGameObjects", &C::hitGameObjects)
      .StaticMethod("InitVistrail", &C::InitVistrail)
      .StaticMethod("ClearVistrail", &C::ClearVistrail)
      .StaticProperty("isRenderIntoTexture", &C::isRenderIntoTexture, &C::set_isRenderIntoTexture)
      .StaticProperty("hasInvVPMatrix", &C::hasInvVPMatrix, &C::set_hasInvVPMatrix)
      .StaticMethod("SetVirtualCameraParams", &C::SetVirtualCameraParams)
      .StaticProperty("virtualCameraFov", &C::virtualCameraFov, &C::set_virtualCameraFov)
      .StaticMethod("CaclFOVByScreenRatio", &C::CaclFOVByScreenRatio)
      .Hotfix("__Hotfix0_CacheMatrix", &C::Hotfix0_CacheMatrix)
      .Hotfix("__Hotfix0_CacheRect", &C::Hotfix0_CacheRect)
      .Hotfix("__Hotfix0_CacheFullScreen", &C::Hotfix0_CacheFullScreen)
      .Hotfix("__Hotfix0_WorldToUIPoint", &C::Hotfix0_WorldToUIPoint)
      .Hotfix("__Hotfix0_SetUIPosition3D", &C::Hotfix0_SetUIPosition3D)
      .Hotfix("__Hotfix0_RayCast", &C::Hotfix0_RayCast)
      .Hotfix("__Hotfix0_get_hitInfos", &C::Hotfix0_get_hitInfos)
      .Hotfix("__Hotfix0_get_hitGameObjects", &C::Hotfix0_get_hitGameObjects)
      .Hotfix("__Hotfix0_InitVistrail", &C::Hotfix0_InitVistrail)
      .Hotfix("__Hotfix0_ClearVistrail", &C::Hotfix0_ClearVistrail)
      .Hotfix("__Hotfix0_get_isRenderIntoTexture", &C::Hotfix0_get_isRenderIntoTexture)
      .Hotfix("__Hotfix0_set_isRenderIntoTexture", &C::Hotfix0_set_isRenderIntoTexture)
      .Hotfix("__Hotfix0_get_hasInvVPMatrix", &C::Hotfix0_get_hasInvVPMatrix)
      .Hotfix("__Hotfix0_set_hasInvVPMatrix", &C::Hotfix0_set_hasInvVPMatrix)
      .Hotfix("__Hotfix0_SetVirtualCameraParams", &C::Hotfix0_SetVirtualCameraParams)
      .Hotfix("__Hotfix0_get_virtualCameraFov", &C::Hotfix0_get_virtualCameraFov)
      .Hotfix("__Hotfix0_set_virtualCameraFov", &C::Hotfix0_set_virtualCameraFov)
      .Hotfix("__Hotfix0_CaclFOVByScreenRatio", &C::Hotfix0_CaclFOVByScreenRatio);
}

}  // namespace QelGame
