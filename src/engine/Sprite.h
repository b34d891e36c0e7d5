// Sprites: a pixel rectangle of a 2D texture with a pivot. The sprite does not own the texture;
// once the texture is destroyed the sprite's texture() reads null. Main thread.
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Texture.h"

namespace engine {

class Sprite : public Object {
 public:
  QEL_TYPE(Sprite, "Engine.Sprite", Object)

  // A sprite over `rect` (pixels, from the bottom-left) of `texture`; `pivot` is normalised to the
  // rectangle. Null (error logged) when the texture is null or the rectangle is empty or not
  // inside the texture.
  static Ref<Sprite> Create(const Ref<Texture2D>& texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                            float pixelsPerUnit = 100.0f);

  Sprite(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
      : texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {}

  Ref<Texture2D> texture() const { return texture_; }
  Rect rect() const { return rect_; }
  // Same as rect: sprites are not packed.
  Rect textureRect() const { return rect_; }
  // Normalised pivot.
  Vector2 pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }

 private:
  Ref<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_;
};

}  // namespace engine
