// Lua exports of DeviceUtil: the constructor and all nine operations (formats and usages as
// integers), with every hotfix slot.
#include "luabind/Registry.h"
#include "platform/DeviceUtil.h"
#include "platform/PlatformExports.h"

namespace QelGame {

// Makes DeviceUtil reachable from Lua by binding its constructor, static operations and hotfix
// slots to names in the given registry. The slots are bound by address and are static members, so
// they outlive the registration and are the same objects that the operations consult when called.
// A new operation needs two entries here, one for the method and one for its slot.
void RegisterDeviceUtilLua(luabind::Registry& r) {
  using D = DeviceUtil;
  // The names are plain strings that the compiler does not compare with the members beside them,
  // so a misspelt one still builds. Slot names carry a leading "__" that the C++ members lack,
  // except the constructor's, which starts with "_c__".
  r.Class<D>("QelGame.DeviceUtil")
      .Ctor<>()
      .StaticMethod("GetMacAddress", &D::GetMacAddress)
      .StaticMethod("Test", &D::Test)
      .StaticMethod("GetScreenScaleFactor", &D::GetScreenScaleFactor)
      .StaticMethod("GetPhoneScore", &D::GetPhoneScore)
      .StaticMethod("IsSupportedTextureFormat", &D::IsSupportedTextureFormat)
      .StaticMethod("GetSupportedGraphicsFormatInfo", &D::GetSupportedGraphicsFormatInfo)
      .StaticMethod("GetSupportedBlendingOnRenderTextureFormatInfo", &D::GetSupportedBlendingOnRenderTextureFormatInfo)
      .StaticMethod("GetSupportedRenderTextureFormatInfo", &D::GetSupportedRenderTextureFormatInfo)
      .StaticMethod("GetSupportedTextureFormatInfo", &D::GetSupportedTextureFormatInfo)
      .Hotfix("_c__Hotfix0_ctor", &D::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_GetMacAddress", &D::Hotfix0_GetMacAddress)
      .Hotfix("__Hotfix0_Test", &D::Hotfix0_Test)
      .Hotfix("__Hotfix0_GetScreenScaleFactor", &D::Hotfix0_GetScreenScaleFactor)
      .Hotfix("__Hotfix0_GetPhoneScore", &D::Hotfix0_GetPhoneScore)
      .Hotfix("__Hotfix0_IsSupportedTextureFormat", &D::Hotfix0_IsSupportedTextureFormat)
      .Hotfix("__Hotfix0_GetSupportedGraphicsFormatInfo", &D::Hotfix0_GetSupportedGraphicsFormatInfo)
      .Hotfix("__Hotfix0_GetSupportedBlendingOnRenderTextureFormatInfo",
              &D::Hotfix0_GetSupportedBlendingOnRenderTextureFormatInfo)
      .Hotfix("__Hotfix0_GetSupportedRenderTextureFormatInfo", &D::Hotfix0_GetSupportedRenderTextureFormatInfo)
      .Hotfix("__Hotfix0_GetSupportedTextureFormatInfo", &D::Hotfix0_GetSupportedTextureFormatInfo);
}

}  // namespace QelGame
