// PublicUtil: textures, sprites and UI images.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Graphics.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "resources/PublicUtil.h"
#include "ui/DisplayObject.h"
#include "ui/GObject.h"
#include "ui/ShaderConfig.h"
#include "ui/Vexa.h"

namespace QelGame {

using engine::Rect;
using engine::RectInt;
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;
using engine::Vector2;

namespace {

[[noreturn]] void Missing(const char* parameter) {
  throw std::invalid_argument(std::string("Value cannot be null. (Parameter '") + parameter + "')");
}

// Whether the engine makes a texture of that size and format (Texture2D::Create would log).
bool CanMake(std::int64_t width, std::int64_t height, TextureFormat format) {
  // Checked before the multiplication, so the byte count below is only worked out for sides
  // between 1 and kMaxSize.
  if (width < 1 || height < 1 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize) return false;
  return static_cast<std::uint64_t>(width * height * Texture2D::BytesPerPixel(format)) <= Texture2D::kMaxStoreBytes;
}

// The integer part of a pixel size a script hands in; 0 for anything under one pixel, NaN
// included, and for sizes past the engine's limit.
std::int64_t WholePixels(float v) {
  // Written as a negated comparison because NaN fails every comparison and so lands here too. A
  // size of 12.9 goes on to give 12.
  if (!(v >= 1.0f)) return 0;
  return v > static_cast<float>(Texture2D::kMaxSize) ? 0 : static_cast<std::int64_t>(v);
}

// An intermediate texture that is not what the call returns is destroyed at once.
void DropIntermediate(const Ref<Texture2D>& intermediate, const Ref<Texture2D>& result) {
  if (intermediate && !(intermediate == result)) engine::DestroyImmediate(intermediate);
}

// The region's origin in pixels of the native texture: the UV rectangle's corner scaled.
Vector2 RegionOrigin(const ui::Vexa& tex, const engine::Texture& native) {
  // A corner at u 0.25 in a native texture 1024 pixels wide gives x = 256. The result is not
  // rounded.
  const Rect uv = tex.uvRect();
  return {uv.x * static_cast<float>(native.width()), uv.y * static_cast<float>(native.height())};
}

// Callers use the result without a null check, so a wrapper with no native texture has to end here
// with an exception.
engine::Ref<engine::Texture> RequireNative(const ui::Vexa& tex) {
  auto native = tex.nativeTexture();
  if (!native) throw std::invalid_argument("the texture wrapper has no native texture");
  return native;
}

// num / den as a lerp's t: clamped to [0, 1]; a zero or negative divisor, or NaN, gives 0.
float Ratio(float num, float den) {
  if (!(den > 0)) return 0;
  const float t = num / den;
  if (!(t > 0)) return 0;
  return t > 1 ? 1 : t;
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// obj must not be null; callers check that first. An object with nothing to display fails the cast
// as well and gets the same exception as one that displays something else.
std::shared_ptr<ui::Image> ImageOf(const std::shared_ptr<ui::GObject>& obj, const char* parameter) {
  auto display = obj->displayObject();
  auto image = std::dynamic_pointer_cast<ui::Image>(display);
  if (!image) throw std::invalid_argument(std::string(parameter) + " does not show a UI image");
  return image;
}

// The meshes and materials SetRendererTextureBackground made, so a later call on the same object
// destroys them and never what a script put there.
class MadeBackgroundAssets {
 public:
  // Also prunes the list: entries whose object is gone or already destroyed are dropped before the
  // search, which keeps the list from growing with each background that is replaced. A null obj is
  // never held.
  bool Holds(const engine::Object* obj) {
    std::erase_if(list_, [](const std::weak_ptr<engine::Object>& w) {
      auto o = w.lock();
      return !o || o->IsDestroyed();
    });
    return obj && std::any_of(list_.begin(), list_.end(), [obj](const auto& w) { return w.lock().get() == obj; });
  }
  void Add(const std::shared_ptr<engine::Object>& obj) { list_.push_back(obj); }

 private:
  // Weak references, so being listed here does not keep a mesh or material alive.
  std::vector<std::weak_ptr<engine::Object>> list_;
};
// One list serves all backgrounds and lives until the program ends. It has no lock, so calls must
// not overlap across threads.
MadeBackgroundAssets& BackgroundAssets() {
  static MadeBackgroundAssets made;
  return made;
}

}  // namespace

// Makes a quarter-turned copy whose width and height are swapped: the pixel at column i, row j
// moves to column j, row w - 1 - i. The source is left as it is, and the caller gets a new
// texture.
Ref<Texture2D> PublicUtil::Texture2DRotate(const Ref<Texture2D>& ori) {
  QEL_HOTFIX(Hotfix0_Texture2DRotate, ori);
  if (!ori) Missing("ori");
  // The turn works on the raw bytes in main memory, which a texture that is not readable does not
  // offer.
  if (!ori->isReadable())
    throw std::invalid_argument("Texture2DRotate: the texture '" + ori->name() + "' is not readable");
  const int w = ori->width(), h = ori->height();
  auto turned = Texture2D::Create(h, w, ori->format(), false);
  const std::span<const std::uint8_t> from = ori->GetRawTextureData();
  const std::span<std::uint8_t> to = turned->GetRawTextureData();
  const std::size_t bpp = static_cast<std::size_t>(Texture2D::BytesPerPixel(ori->format()));
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      // With w = 2 and h = 3, the pixel at i = 1, j = 2 is number 2 * 2 + 1 = 5 in the source and
      // number 0 * 3 + 2 = 2 in the result, whose rows are h pixels long.
      const std::size_t src = (static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * bpp;
      const std::size_t dst =
          (static_cast<std::size_t>(w - 1 - i) * static_cast<std::size_t>(h) + static_cast<std::size_t>(j)) * bpp;
      // Moves whole pixels as bytes without decoding them, which works because both textures share
      // one format.
      std::memcpy(to.data() + dst, from.data() + src, bpp);
    }
  // The bytes were written to the main-memory copy; Apply sends them on to the graphics side.
  turned->Apply();
  return turned;
}

// Copies a region by drawing the texture into a temporary render target and reading the pixels
// back, so the source need not be readable or even a Texture2D. Returns null for a null texture or
// a region whose size cannot be made, such as one under a pixel wide.
Ref<Texture2D> PublicUtil::Texture2Texture2d(const Ref<engine::Texture>& texture, Rect source) {
  QEL_HOTFIX(Hotfix0_Texture2Texture2d, texture, source);
  if (!texture) return nullptr;
  const std::int64_t w = WholePixels(source.width), h = WholePixels(source.height);
  if (!CanMake(w, h, TextureFormat::RGBA32)) return nullptr;
  auto result = Texture2D::Create(static_cast<int>(w), static_cast<int>(h), TextureFormat::RGBA32, false);
  // Remembered so that the caller's render target can be put back once the read is done.
  const Ref<engine::RenderTexture> previous = engine::RenderTexture::active();
  // The same size as the texture, so that source, given in the texture's pixels, needs no scaling.
  auto temporary = engine::RenderTexture::GetTemporary(texture->width(), texture->height(), 32);
  engine::Graphics::Blit(texture, temporary);
  engine::RenderTexture::set_active(temporary);
  // Reads from whichever render target is active, hence the switch just before it.
  result->ReadPixels(source, 0, 0);
  result->Apply();
  // Restored before the release, so the temporary target is no longer active when it goes back.
  engine::RenderTexture::set_active(previous);
  engine::RenderTexture::ReleaseTemporary(temporary);
  return result;
}

// Copies cutScope out of source into a new texture of targetScope's size, with targetScope's x and
// y as the position inside that new texture. A 4x4 cut with a target of (2, 2, 8, 8) gives an 8x8
// texture holding the block at (2, 2). Returns null when either rectangle does not fit.
Ref<Texture2D> PublicUtil::CopyOrCutTexture2d(const Ref<Texture2D>& source, RectInt cutScope, RectInt targetScope) {
  QEL_HOTFIX(Hotfix0_CopyOrCutTexture2d, source, cutScope, targetScope);
  if (!source) return nullptr;
  if (!CanMake(targetScope.width, targetScope.height, source->format())) return nullptr;
  // In 64 bits: a script's rectangle may sit near the integer limits.
  const std::int64_t cx = cutScope.x, cy = cutScope.y, cw = cutScope.width, ch = cutScope.height;
  const std::int64_t tx = targetScope.x, ty = targetScope.y;
  // The cut keeps its own size in the target, so cw and ch are tested against both textures; there
  // is no scaling.
  const bool inside = cw > 0 && ch > 0 && cx >= 0 && cy >= 0 && cx + cw <= source->width() &&
                      cy + ch <= source->height() && tx >= 0 && ty >= 0 && tx + cw <= targetScope.width &&
                      ty + ch <= targetScope.height;
  if (!inside) return nullptr;
  auto result = Texture2D::Create(targetScope.width, targetScope.height, source->format(), false);
  engine::Graphics::CopyTexture(source, 0, 0, cutScope.x, cutScope.y, cutScope.width, cutScope.height, result, 0, 0,
                                targetScope.x, targetScope.y);
  return result;
}

Ref<Texture2D> PublicUtil::CaptureTexture2d(const Ref<Texture2D>& source) {
  QEL_HOTFIX(Hotfix0_CaptureTexture2d, source);
  // A null source gets an empty rectangle here and is turned into a null result by
  // CopyOrCutTexture2d.
  const RectInt whole = source ? RectInt{0, 0, source->width(), source->height()} : RectInt{};
  return CopyOrCutTexture2d(source, whole, whole);
}

Ref<Texture2D> PublicUtil::RenderTexture2Texture2d(const Ref<engine::RenderTexture>& rt) {
  QEL_HOTFIX(Hotfix0_RenderTexture2Texture2d, rt);
  if (!rt) return nullptr;
  auto result = Texture2D::Create(rt->width(), rt->height(), TextureFormat::ARGB32, false);
  // ReadPixels takes its pixels from the active render target, so rt has to be active before the
  // read.
  engine::RenderTexture::set_active(rt);
  result->ReadPixels(Rect{0, 0, static_cast<float>(rt->width()), static_cast<float>(rt->height())}, 0, 0);
  result->Apply();
  return result;
}

Ref<Texture2D> PublicUtil::CaptureRenderTexture(const Ref<engine::RenderTexture>& rt) {
  QEL_HOTFIX(Hotfix0_CaptureRenderTexture, rt);
  // The texture read back is only a step on the way: it is copied and then destroyed, even when
  // the copy comes back null. A null rt passes through as null.
  const Ref<Texture2D> read = RenderTexture2Texture2d(rt);
  Ref<Texture2D> result = CaptureTexture2d(read);
  DropIntermediate(read, result);
  return result;
}

// Cuts the wrapper's region out of its native texture as a texture of its own, upright even when
// the region is stored turned. Returns null for a null wrapper or a region that cannot be made,
// and throws when there is no native texture.
Ref<Texture2D> PublicUtil::Vexa2Texture2d(const VexaPtr& nTex) {
  QEL_HOTFIX(Hotfix0_Vexa2Texture2d, nTex);
  if (!nTex) return nullptr;
  const auto native = RequireNative(*nTex);
  const Vector2 origin = RegionOrigin(*nTex, *native);
  const bool rotated = nTex->rotated();
  // A turned region lies in the native texture with its sides swapped. A rotated wrapper of 30x50
  // is cut as 50x30, and Texture2DRotate then brings it back to 30x50.
  const float w = static_cast<float>(rotated ? nTex->height() : nTex->width());
  const float h = static_cast<float>(rotated ? nTex->width() : nTex->height());
  const Ref<Texture2D> region = Texture2Texture2d(native, Rect{origin.x, origin.y, w, h});
  if (!rotated || !region) return region;
  Ref<Texture2D> upright = Texture2DRotate(region);
  DropIntermediate(region, upright);
  return upright;
}

PublicUtil::SpriteRef PublicUtil::Texture2Sprite(const Ref<Texture2D>& t2d) {
  QEL_HOTFIX(Hotfix0_Texture2Sprite, t2d);
  if (!t2d) return nullptr;
  return engine::Sprite::Create(t2d, Rect{0, 0, static_cast<float>(t2d->width()), static_cast<float>(t2d->height())},
                                Vector2{0, 0});
}

PublicUtil::SpriteRef PublicUtil::Vexa2Sprite(const VexaPtr& nTex) {
  QEL_HOTFIX(Hotfix0_Vexa2Sprite, nTex);
  // Null travels through both steps, so a null wrapper or a failed cut gives a null sprite.
  return Texture2Sprite(Vexa2Texture2d(nTex));
}

// Makes the sprite straight from a rectangle of the native texture, with no pixels copied, so it
// depends on that texture, unlike the result of Vexa2Sprite. The wrapper's rotated flag is not
// consulted.
PublicUtil::SpriteRef PublicUtil::Vexa2SpriteWithoutRotation(const VexaPtr& nTex) {
  QEL_HOTFIX(Hotfix0_Vexa2SpriteWithoutRotation, nTex);
  if (!nTex) return nullptr;
  const auto native = RequireNative(*nTex);
  auto plain = engine::RefCast<Texture2D>(native);
  if (!plain) throw std::invalid_argument("the texture wrapper's native texture '" + native->name() + "' is not a 2D texture");
  const Vector2 origin = RegionOrigin(*nTex, *native);
  return engine::Sprite::Create(
      plain, Rect{origin.x, origin.y, static_cast<float>(nTex->width()), static_cast<float>(nTex->height())},
      Vector2{0, 0});
}

// Finds which part of the texture appears under localRect, given in the image's own coordinates.
// Returns the unturned UV rectangle and fills uv with its four corners, which are turned as well
// when the wrapper is rotated.
Rect PublicUtil::GetImageUVRect(const ImagePtr& image, Rect localRect, std::span<Vector2, 4> uv) {
  QEL_HOTFIX(Hotfix0_GetImageUVRect, image, localRect, uv);
  if (!image) Missing("image");
  const auto tex = image->texture();
  if (!tex) throw std::invalid_argument("GetImageUVRect: the image has no texture");
  const float W = image->width(), H = image->height();
  // The part of localRect over the image; empty when either is empty or they do not overlap.
  Rect L;
  {
    // Clips localRect to the image, which spans 0 to W and 0 to H.
    const float xmin = std::max(localRect.xMin(), 0.0f), xmax = std::min(localRect.xMax(), W);
    const float ymin = std::max(localRect.yMin(), 0.0f), ymax = std::min(localRect.yMax(), H);
    if (localRect.width != 0 && localRect.height != 0 && W != 0 && H != 0 && xmax > xmin && ymax > ymin)
      L = Rect::MinMaxRect(xmin, ymin, xmax, ymax);
  }
  const Rect U = tex->uvRect();
  Rect r;
  // Without a grid the whole texture stretches over the image. Local y runs opposite to v, hence H
  // - y: on a 100x50 image with UVs 0 to 1, the rectangle from (0, 0) to (50, 25) gives u 0 to 0.5
  // and v 0.5 to 1.
  if (const auto& grid = image->scale9Grid(); !grid) {
    r = Rect::MinMaxRect(Lerp(U.xMin(), U.xMax(), Ratio(L.xMin(), W)), Lerp(U.yMin(), U.yMax(), Ratio(H - L.yMax(), H)),
                         Lerp(U.xMin(), U.xMax(), Ratio(L.xMax(), W)), Lerp(U.yMin(), U.yMax(), Ratio(H - L.yMin(), H)));
  } else {
    const Rect G = *grid;
    const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
    // The UV rectangle of the grid's centre cell. The grid is in texture pixels with y running
    // opposite to v, so y is flipped against th.
    const Rect C = Rect::MinMaxRect(
        Lerp(U.xMin(), U.xMax(), Ratio(G.xMin(), tw)), Lerp(U.yMin(), U.yMax(), Ratio(th - G.yMax(), th)),
        Lerp(U.xMin(), U.xMax(), Ratio(G.xMax(), tw)), Lerp(U.yMin(), U.yMax(), Ratio(th - G.yMin(), th)));
    // The centre's size on the image: the borders keep their pixel size and the centre takes the
    // rest. With a 30-pixel texture, a 10-pixel centre and W = 100, cw is 100 - 20 = 80.
    const float cw = W - (tw - G.width), ch = H - (th - G.height);
    // With G.x = 10 and cw = 80, a local x of 50 gives (50 - 10) / 80 = 0.5, the middle of the
    // centre. Ratio clamps, so a position over the left border maps to the centre's edge, and a
    // centre with no width left collapses onto C.xMin.
    r = Rect::MinMaxRect(Lerp(C.xMin(), C.xMax(), Ratio(L.x - G.x, cw)),
                         Lerp(C.yMin(), C.yMax(), Ratio(H - L.yMax() - (th - G.yMax()), ch)),
                         Lerp(C.xMin(), C.xMax(), Ratio(L.xMax() - G.x, cw)),
                         Lerp(C.yMin(), C.yMax(), Ratio(H - L.yMin() - G.y, ch)));
  }
  // SetRendererTextureBackground lists its vertices in this same corner order, so the two must
  // change together.
  uv[0] = {r.xMin(), r.yMin()};
  uv[1] = {r.xMin(), r.yMax()};
  uv[2] = {r.xMax(), r.yMax()};
  uv[3] = {r.xMax(), r.yMin()};
  if (tex->rotated()) {
    const float x0 = std::min(U.xMin(), U.xMax());
    const float y0 = std::min(U.yMin(), U.yMax()), y1 = std::max(U.yMin(), U.yMax());
    // Turns each corner a quarter about the region's low corner. For a region from (0.2, 0.1) to
    // (0.6, 0.3), the corner (0.6, 0.1) becomes (0.4, 0.5): the 0.4 by 0.2 area turns into one 0.2
    // wide and 0.4 high. r itself stays unturned.
    for (Vector2& p : uv) p = {x0 + y1 - p.y, y0 + p.x - x0};
  }
  return r;
}

// Gives background a quad that shows the part of one or two UI images lying under the width by
// height area of image. Calling it again replaces the mesh and material, and destroys the old ones
// only if an earlier call made them.
void PublicUtil::SetRendererTextureBackground(const Ref<engine::Camera>& camera,
                                              const Ref<engine::Transform>& background, const ImagePtr& image,
                                              int width, int height, const std::shared_ptr<ui::GObject>& image1,
                                              const std::shared_ptr<ui::GObject>& image2) {
  QEL_HOTFIX(Hotfix0_SetRendererTextureBackground, camera, background, image, width, height, image1, image2);
  if (!image1) Missing("image1");
  const auto i1 = ImageOf(image1, "image1");
  // The second image is optional: null, or an object with no display object, leaves a single
  // texture. One that displays something other than an image throws.
  const auto i2 = image2 && image2->displayObject() ? ImageOf(image2, "image2") : nullptr;
  if (!background) Missing("background");
  if (!camera) Missing("camera");
  const engine::Vector3 at = background->position();
  background->set_position({at.x, at.y, camera->farClipPlane()});

  if (!image) Missing("image");
  const Rect whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
  std::array<Vector2, 4> uv1{}, uv2{};
  // TransformRect moves the area from image's coordinates into i1's. This runs before any
  // component is added or replaced, so an image without a texture throws while the old mesh and
  // material are still in place.
  GetImageUVRect(i1, image->TransformRect(whole, i1), uv1);
  if (i2) GetImageUVRect(i2, image->TransformRect(whole, i2), uv2);

  MadeBackgroundAssets& made = BackgroundAssets();
  const auto go = background->gameObject();
  auto filter = go->GetComponent<engine::MeshFilter>();
  if (!filter) filter = go->AddComponent<engine::MeshFilter>();
  auto renderer = go->GetComponent<engine::MeshRenderer>();
  if (!renderer) renderer = go->AddComponent<engine::MeshRenderer>();
  if (!filter || !renderer) return;  // the engine refused them: nothing to show

  // The quad's corners are those of the unturned rectangle in its own range, (-1, -1) to
  // (1, 1), in the order of the texture coordinates; a rotated wrapper turns only those.
  auto mesh = engine::New<engine::Mesh>();
  mesh->set_vertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
  mesh->set_uv({uv1.begin(), uv1.end()});
  if (i2) mesh->set_uv2({uv2.begin(), uv2.end()});
  mesh->set_colors32(std::vector<engine::Color32>(4, engine::Color32{255, 255, 255, 255}));
  // Two triangles sharing the diagonal from corner 0 to corner 2 cover the quad.
  mesh->set_triangles({0, 1, 2, 2, 3, 0});
  // Checked while the filter still has the old mesh, since the next line replaces it. A mesh that
  // came from elsewhere is left alone.
  if (made.Holds(filter->sharedMesh().get())) engine::Destroy(filter->sharedMesh());
  filter->set_sharedMesh(mesh);
  renderer->set_shadowCastingMode(engine::ShadowCastingMode::Off);
  renderer->set_receiveShadows(false);

  auto material = engine::New<engine::Material>(ui::ShaderConfig::GetShader("Game/FullScreen"));
  // i1 is known to have a texture here, because GetImageUVRect throws without one; the same goes
  // for i2 below.
  material->set_mainTexture(i1->texture()->nativeTexture());
  if (i2) material->SetTexture("_Tex2", i2->texture()->nativeTexture());
  if (made.Holds(renderer->sharedMaterial().get())) engine::Destroy(renderer->sharedMaterial());
  renderer->set_sharedMaterial(material);
  // Recorded last, so the next call on this object recognises both as its own to destroy.
  made.Add(mesh.shared());
  made.Add(material.shared());
}

}  // namespace QelGame
