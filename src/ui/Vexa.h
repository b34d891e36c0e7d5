// Texture wrappers: the toolkit's texture object. A root wrapper stands for a whole engine
// texture (or nothing); a sub-texture stands for a region of its root's texture, such as an
// atlas sprite, and never owns the texture.
//
// The public reference count belongs to whoever shares the wrapper (the UI texture pool); the
// wrapper itself never reads it. Dispose releases a root's texture as its destroy method says
// (none: kept; destroy: destroyed; unload: unloaded as a built-in resource). The shared empty
// wrapper's Dispose does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "ui/UITypes.h"

namespace ui {

// The engine texture kind wrappers stand over (any texture: 2D, render texture).
using NativeTexture = engine::Texture;
const engine::TypeInfo& NativeTextureType();

class Vexa : public engine::ObjectBase {
 public:
  QEL_TYPE(Vexa, "Gavix.Vexa", engine::ObjectBase)

  // The one wrapper over nothing, shared by everyone.
  static std::shared_ptr<Vexa> Empty();

  // A root wrapper over nothing.
  Vexa();
  // A root wrapper over a whole texture (its size read from it; 0 x 0 over a dead texture).
  explicit Vexa(engine::Ref<NativeTexture> texture);
  // A sub-texture over `region` of the root's texture, in pixels with the origin top-left;
  // `rotated`: the region is stored turned by 90 degrees, so the wrapper's width and height
  // are the region's height and width.
  Vexa(std::shared_ptr<Vexa> root, engine::Rect region, bool rotated);
  // A sub-texture over a sprite's region of the root's texture (sprite rectangles count from the
  // bottom-left corner, wrapper regions from the top-left).
  Vexa(std::shared_ptr<Vexa> root, const engine::Ref<engine::Sprite>& sprite);

  // The engine texture behind the wrapper (a sub-texture's root's); null over nothing.
  engine::Ref<NativeTexture> nativeTexture() const;
  // The root wrapper (this one for roots).
  std::shared_ptr<Vexa> root() const;
  bool isRoot() const { return !root_; }
  // The region inside the native texture, normalised, y up.
  engine::Rect uvRect() const { return uvRect_; }
  // The region in pixels of the root's texture, origin top-left.
  engine::Rect region() const { return region_; }
  bool rotated() const { return rotated_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Shared by whoever holds the wrapper; 32-bit signed, never read by the wrapper.
  std::int32_t refCount = 0;

  DestroyMethod destroyMethod() const { return destroyMethod_; }
  void set_destroyMethod(DestroyMethod m) { destroyMethod_ = m; }

  // Releases the texture of a root as the destroy method says and forgets it; a sub-texture
  // forgets its root. Nothing for the empty wrapper or a second time.
  void Dispose();
  bool disposed() const { return disposed_; }

  std::string ToString() const override;

 private:
  engine::Ref<NativeTexture> texture_;
  std::shared_ptr<Vexa> root_;
  engine::Rect uvRect_{0, 0, 1, 1};
  engine::Rect region_;
  bool rotated_ = false;
  int width_ = 0;
  int height_ = 0;
  DestroyMethod destroyMethod_ = DestroyMethod::Destroy;
  bool disposed_ = false;
  bool isEmptySingleton_ = false;
};

// Releases an engine object handed in by a resource callback as `method` says.
void ReleaseResource(const engine::Ref<engine::Object>& obj, DestroyMethod method);

}  // namespace ui
