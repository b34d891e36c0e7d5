/*
 * Wraps textures at two levels and works out their geometry. A root takes its pixel size from the
 * texture it holds; a sub-texture holds a root instead and derives its texture coordinates from
 * that root's size once, at construction. Sprite rectangles are flipped to top-down regions and
 * then take the same path. Dispose sends a root's texture through ReleaseResource, while a
 * sub-texture only lets go of its root.
 */
#include "ui/Vexa.h"

#include <algorithm>

#include "engine/Resources.h"

namespace ui {

const engine::TypeInfo& NativeTextureType() { return NativeTexture::StaticType(); }

void ReleaseResource(const engine::Ref<engine::Object>& obj, DestroyMethod method) {
  if (!obj) return;
  switch (method) {
    case DestroyMethod::Destroy:
      engine::DestroyImmediate(obj);
      break;
    case DestroyMethod::Unload:
      engine::Resources::UnloadAsset(obj);
      break;
    case DestroyMethod::None:
      break;
  }
}

std::shared_ptr<Vexa> Vexa::Empty() {
  // Made once and never freed: it is shared by objects that may outlive any owner.
  static std::shared_ptr<Vexa>* empty = [] {
    auto* p = new std::shared_ptr<Vexa>(std::make_shared<Vexa>());
    (*p)->isEmptySingleton_ = true;
    (*p)->width_ = (*p)->height_ = 2;
    (*p)->region_ = {0, 0, 2, 2};
    return p;
  }();
  return *empty;
}

Vexa::Vexa() = default;

Vexa::Vexa(engine::Ref<NativeTexture> texture) : texture_(std::move(texture)) {
  if (texture_) {
    width_ = std::max(texture_->width(), 0);
    height_ = std::max(texture_->height(), 0);
  }
  region_ = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
}

namespace {
// A pixel size from a float that may be anything a script passes: 0 for NaN and negatives.
int Pixels(float v) {
  // Every comparison with NaN is false, so the negated test catches NaN too.
  if (!(v > 0)) return 0;
  // Converting a float beyond int's range is undefined, so large values and infinity stop at 2^24;
  // fractions are cut, 10.9 giving 10.
  return v >= 16777216.0f ? 16777216 : static_cast<int>(v);
}
}  // namespace

// A sub-texture passed as root is replaced by its own root, so `region` is measured in the whole
// texture, not within the wrapper passed.
Vexa::Vexa(std::shared_ptr<Vexa> root, engine::Rect region, bool rotated)
    : root_(root && root->root_ ? root->root_ : std::move(root)), region_(region), rotated_(rotated) {
  width_ = Pixels(rotated ? region.height : region.width);
  height_ = Pixels(rotated ? region.width : region.height);
  const float tw = root_ ? static_cast<float>(root_->width_) : 0;
  const float th = root_ ? static_cast<float>(root_->height_) : 0;
  // Region {10, 20, 30, 40} in a 100 x 200 root gives {0.1, 0.7, 0.3, 0.2}. A missing or
  // zero-sized root would divide by zero.
  if (tw > 0 && th > 0) {
    // The root's texture coordinates have y up; regions are given top-down.
    uvRect_ = {region.x / tw, 1 - (region.y + region.height) / th, region.width / tw, region.height / th};
  } else {
    uvRect_ = {0, 0, 0, 0};
  }
}

namespace {
engine::Rect SpriteRegion(const engine::Ref<engine::Sprite>& sprite) {
  if (!sprite) return {};
  const engine::Rect r = sprite->textureRect();
  auto tex = sprite->texture();
  // With a texture 200 high, a sprite at y 20 and 40 high gets the top-down y 200 - 60 = 140.
  // Without a texture, y becomes 0.
  const float th = tex ? static_cast<float>(tex->height()) : r.yMax();
  return {r.x, th - r.yMax(), r.width, r.height};
}
}  // namespace

Vexa::Vexa(std::shared_ptr<Vexa> root, const engine::Ref<engine::Sprite>& sprite)
    : Vexa(std::move(root), SpriteRegion(sprite), false) {}

engine::Ref<NativeTexture> Vexa::nativeTexture() const { return root_ ? root_->texture_ : texture_; }

std::shared_ptr<Vexa> Vexa::root() const {
  if (root_) return root_;
  // shared_from_this needs a shared_ptr that already owns this wrapper.
  return std::const_pointer_cast<Vexa>(std::static_pointer_cast<const Vexa>(shared_from_this()));
}

void Vexa::Dispose() {
  if (isEmptySingleton_ || disposed_) return;
  // Set before the release, so a nested Dispose returns at once.
  disposed_ = true;
  if (root_) {
    root_.reset();
    return;
  }
  ReleaseResource(texture_, destroyMethod_);
  texture_ = nullptr;
}

std::string Vexa::ToString() const { return "refCount=" + std::to_string(refCount); }

}  // namespace ui
