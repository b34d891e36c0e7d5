// The static script utilities. The class lives beside the resource system, which calls the
// renderer hiding for instances whose bundle lost a dependency; its members are split by concern
// into files named after it (PublicUtilTextures.cpp: textures, sprites and UI images). Members
// that need the rendering or model layers reach them through hooks those layers fill.
//
// Wording: a *missing* engine object is null or destroyed; a *required* argument that is missing
// makes the call fail with std::invalid_argument (an error raised into the calling script). No
// member logs. Main thread. Hotfix class: every member carries a slot.
#pragma once

#include <memory>
#include <span>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "foundation/Hotfix.h"

namespace ui {
class GObject;
class Image;
class Vexa;
}  // namespace ui

namespace QelGame {

class PublicUtil {
 public:
  // For every renderer of the object's hierarchy (the active ones, as the engine's child search
  // gives them) with at least one missing shared material: deactivates the renderer's object,
  // and destroys it too when isDel. A null object does nothing.
  static void HideInvalidMaterialRender(const engine::Ref<engine::GameObject>& go, bool isDel);

  // ---- UI units per screen pixel (read by the camera utilities; scripts may write them)
  static inline float screenWidthRatio = 1;
  static inline float screenHeightRatio = 1;
  // screenWidthRatio = UI root width / screen width, screenHeightRatio = UI root height / screen
  // height. A ratio whose screen side is 0 pixels keeps its value.
  static void UpdateScreenRatio();

  // ---- textures, sprites and UI images. Every texture returned is new, without mipmaps, and
  // the caller's; intermediate textures are destroyed before the call returns.
  using TextureRef = engine::Ref<engine::Texture2D>;
  using SpriteRef = engine::Ref<engine::Sprite>;
  using VexaPtr = std::shared_ptr<ui::Vexa>;
  using ImagePtr = std::shared_ptr<ui::Image>;

  // `ori` turned by 90 degrees clockwise, in its format: pixel (i, j) lands on (j, W - 1 - i).
  // `ori` is required and must be readable (its CPU pixels are read).
  static TextureRef Texture2DRotate(const TextureRef& ori);
  // The pixels of `source` (in pixels; its size truncated) read back through a pooled target
  // of the full size of `texture`, as RGBA32. Null for a missing texture, or a size of less than
  // one pixel or beyond the engine's texture limits. The active target is restored.
  static TextureRef Texture2Texture2d(const engine::Ref<engine::Texture>& texture, engine::Rect source);
  // A texture of `targetScope`'s size in `source`'s format holding the `cutScope` pixels of
  // `source` at targetScope's (x, y), copied on the device (no read-back, no apply). Null for a
  // missing source, a target size the engine cannot make, or a region that does not lie inside
  // the source or the new texture.
  static TextureRef CopyOrCutTexture2d(const TextureRef& source, engine::RectInt cutScope,
                                       engine::RectInt targetScope);
  // The whole of `source`: CopyOrCutTexture2d with its full rectangle twice.
  static TextureRef CaptureTexture2d(const TextureRef& source);
  // The pixels of `rt` as ARGB32; `rt` is left the active target. Null for a missing target.
  static TextureRef RenderTexture2Texture2d(const engine::Ref<engine::RenderTexture>& rt);
  // CaptureTexture2d of RenderTexture2Texture2d.
  static TextureRef CaptureRenderTexture(const engine::Ref<engine::RenderTexture>& rt);
  // The wrapper's region of its native texture (required) as a new texture, turned back upright
  // when the wrapper is stored rotated. Null for a null wrapper or an empty region.
  static TextureRef Vexa2Texture2d(const VexaPtr& nTex);
  // A sprite over the whole texture, pivot (0, 0). Null for a missing texture.
  static SpriteRef Texture2Sprite(const TextureRef& t2d);
  static SpriteRef Vexa2Sprite(const VexaPtr& nTex);
  // A sprite straight on the wrapper's native texture (required, a 2D texture): the region's
  // origin and the wrapper's width and height, pivot (0, 0). Null for a null wrapper.
  static SpriteRef Vexa2SpriteWithoutRotation(const VexaPtr& nTex);
  // The texture coordinates that `localRect` (the image's local space, y down) shows of the
  // image's texture: the image's whole rectangle maps to the wrapper's UV rectangle, a nine-slice
  // grid maps its centre cell only (parts over the fixed borders land on the cell's edge). `uv`
  // receives the four corners (min-min, min-max, max-max, max-min), turned inside the UV
  // rectangle when the wrapper is stored rotated; the unturned rectangle is returned. A zero
  // divisor (an empty image, wrapper or stretched cell) counts as the start of its range. The
  // image (with its texture wrapper) is required.
  static engine::Rect GetImageUVRect(const ImagePtr& image, engine::Rect localRect, std::span<engine::Vector2, 4> uv);
  // Places `background` at the camera's far clip distance and gives it a quad spanning -1..1
  // with the texture coordinates of the part of image1's picture (and image2's, when it has a
  // UI image) under the rectangle (0, 0, width, height) of `image`, white vertex colours, no
  // shadows, and a material of the shader "Game/FullScreen" with image1's texture as its main
  // texture (image2's as "_Tex2"). The mesh and material of an earlier call on the same object
  // are destroyed. camera, background, image and image1 are required; image1 and a given
  // image2 must show UI images.
  static void SetRendererTextureBackground(const engine::Ref<engine::Camera>& camera,
                                           const engine::Ref<engine::Transform>& background, const ImagePtr& image,
                                           int width, int height, const std::shared_ptr<ui::GObject>& image1,
                                           const std::shared_ptr<ui::GObject>& image2);

  // ---- hotfix slots
  static inline HotfixSlot<void(const engine::Ref<engine::GameObject>&, bool)> Hotfix0_HideInvalidMaterialRender;
  static inline HotfixSlot<void()> Hotfix0_UpdateScreenRatio;
  static inline HotfixSlot<TextureRef(const TextureRef&)> Hotfix0_Texture2DRotate;
  static inline HotfixSlot<TextureRef(const engine::Ref<engine::Texture>&, engine::Rect)> Hotfix0_Texture2Texture2d;
  static inline HotfixSlot<TextureRef(const TextureRef&, engine::RectInt, engine::RectInt)> Hotfix0_CopyOrCutTexture2d;
  static inline HotfixSlot<TextureRef(const TextureRef&)> Hotfix0_CaptureTexture2d;
  static inline HotfixSlot<TextureRef(const engine::Ref<engine::RenderTexture>&)> Hotfix0_RenderTexture2Texture2d;
  static inline HotfixSlot<TextureRef(const engine::Ref<engine::RenderTexture>&)> Hotfix0_CaptureRenderTexture;
  static inline HotfixSlot<TextureRef(const VexaPtr&)> Hotfix0_Vexa2Texture2d;
  static inline HotfixSlot<SpriteRef(const TextureRef&)> Hotfix0_Texture2Sprite;
  static inline HotfixSlot<SpriteRef(const VexaPtr&)> Hotfix0_Vexa2Sprite;
  static inline HotfixSlot<SpriteRef(const VexaPtr&)> Hotfix0_Vexa2SpriteWithoutRotation;
  static inline HotfixSlot<engine::Rect(const ImagePtr&, engine::Rect, std::span<engine::Vector2, 4>)>
      Hotfix0_GetImageUVRect;
  static inline HotfixSlot<void(const engine::Ref<engine::Camera>&, const engine::Ref<engine::Transform>&,
                                const ImagePtr&, int, int, const std::shared_ptr<ui::GObject>&,
                                const std::shared_ptr<ui::GObject>&)>
      Hotfix0_SetRendererTextureBackground;
};

}  // namespace QelGame
