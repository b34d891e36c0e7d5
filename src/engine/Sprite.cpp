/*
 * Checks a requested rectangle against its texture before building a sprite, which takes the
 * texture's name.
 */
#include "engine/Sprite.h"

#include "engine/Debug.h"

namespace engine {

Ref<Sprite> Sprite::Create(const Ref<Texture2D>& texture, Rect rect, Vector2 pivot, float pixelsPerUnit) {
  if (!texture) {
    Debug::LogError("Sprite.Create: the texture is null.");
    return nullptr;
  }
  // Edges may touch: on a texture 64 wide, x 32 with width 32 passes. A NaN fails the comparisons.
  const bool inside = rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 &&
                      rect.xMax() <= static_cast<float>(texture->width()) &&
                      rect.yMax() <= static_cast<float>(texture->height());
  if (!inside) {
    Debug::LogError("Sprite.Create: the rectangle " + rect.ToString() + " is not inside the texture '" +
                    texture->name() + "'.");
    return nullptr;
  }
  // The negated test sends NaN, as well as zero and negatives, to 100.
  if (!(pixelsPerUnit > 0)) pixelsPerUnit = 100.0f;
  auto sprite = New<Sprite>(texture, rect, pivot, pixelsPerUnit);
  sprite->set_name(texture->name());
  return sprite;
}

}  // namespace engine
