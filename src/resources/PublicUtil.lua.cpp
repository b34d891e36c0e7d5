// Lua exports of PublicUtil: the renderer hiding, the texture, sprite and UI-image members
// (GetImageUVRect fills the script's table `uv` in place), and their hotfix slots.
#include "luabind/Registry.h"
#include "resources/PublicUtil.h"
#include "resources/ResourceExports.h"
#include "ui/DisplayObject.h"
#include "ui/GObject.h"
#include "ui/Vexa.h"

namespace QelGame {

// Binds the static members by address, so scripts and C++ work on the same storage and functions.
// A script that writes screenWidthRatio changes what the next GetScreenPosition call multiplies
// by, until UpdateScreenRatio computes the ratio anew.
void RegisterPublicUtilExports(luabind::Registry& r) {
  using P = PublicUtil;
  // The strings are the names scripts use and are independent of the C++ identifiers: renaming a
  // member here keeps scripts working as long as its string stays. A method's slot is registered
  // apart from the method, under the member's name with two leading underscores, so a new export
  // needs both a StaticMethod and a Hotfix entry for scripts to be able to call it and reach its
  // slot. The two ratios are plain fields and have no slot. GetImageUVRect takes a span of exactly
  // four Vector2, which sets the size of the table its caller hands over.
  r.Class<P>("QelGame.PublicUtil")
      .StaticMethod("HideInvalidMaterialRender", &P::HideInvalidMaterialRender)
      .StaticField("screenWidthRatio", &P::screenWidthRatio)
      .StaticField("screenHeightRatio", &P::screenHeightRatio)
      .StaticMethod("UpdateScreenRatio", &P::UpdateScreenRatio)
      .StaticMethod("Texture2DRotate", &P::Texture2DRotate)
      .StaticMethod("Texture2Texture2d", &P::Texture2Texture2d)
      .StaticMethod("CopyOrCutTexture2d", &P::CopyOrCutTexture2d)
      .StaticMethod("CaptureTexture2d", &P::CaptureTexture2d)
      .StaticMethod("RenderTexture2Texture2d", &P::RenderTexture2Texture2d)
      .StaticMethod("CaptureRenderTexture", &P::CaptureRenderTexture)
      .StaticMethod("Vexa2Texture2d", &P::Vexa2Texture2d)
      .StaticMethod("Texture2Sprite", &P::Texture2Sprite)
      .StaticMethod("Vexa2Sprite", &P::Vexa2Sprite)
      .StaticMethod("Vexa2SpriteWithoutRotation", &P::Vexa2SpriteWithoutRotation)
      .StaticMethod("GetImageUVRect", &P::GetImageUVRect)
      .StaticMethod("SetRendererTextureBackground", &P::SetRendererTextureBackground)
      .Hotfix("__Hotfix0_HideInvalidMaterialRender", &P::Hotfix0_HideInvalidMaterialRender)
      .Hotfix("__Hotfix0_UpdateScreenRatio", &P::Hotfix0_UpdateScreenRatio)
      .Hotfix("__Hotfix0_Texture2DRotate", &P::Hotfix0_Texture2DRotate)
      .Hotfix("__Hotfix0_Texture2Texture2d", &P::Hotfix0_Texture2Texture2d)
      .Hotfix("__Hotfix0_CopyOrCutTexture2d", &P::Hotfix0_CopyOrCutTexture2d)
      .Hotfix("__Hotfix0_CaptureTexture2d", &P::Hotfix0_CaptureTexture2d)
      .Hotfix("__Hotfix0_RenderTexture2Texture2d", &P::Hotfix0_RenderTexture2Texture2d)
      .Hotfix("__Hotfix0_CaptureRenderTexture", &P::Hotfix0_CaptureRenderTexture)
      .Hotfix("__Hotfix0_Vexa2Texture2d", &P::Hotfix0_Vexa2Texture2d)
      .Hotfix("__Hotfix0_Texture2Sprite", &P::Hotfix0_Texture2Sprite)
      .Hotfix("__Hotfix0_Vexa2Sprite", &P::Hotfix0_Vexa2Sprite)
      .Hotfix("__Hotfix0_Vexa2SpriteWithoutRotation", &P::Hotfix0_Vexa2SpriteWithoutRotation)
      .Hotfix("__Hotfix0_GetImageUVRect", &P::Hotfix0_GetImageUVRect)
      .Hotfix("__Hotfix0_SetRendererTextureBackground", &P::Hotfix0_SetRendererTextureBackground);
}

}  // namespace QelGame
