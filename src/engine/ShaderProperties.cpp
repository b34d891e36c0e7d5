/*
 * Implements the texture slots, found by a linear search on id, and the operations that span all
 * six value lists.
 */
#include "engine/ShaderProperties.h"

#include "engine/Texture.h"

namespace engine {

// The reference points into a vector, so adding another id may move the slot; finish with it
// before then.
PropertyValues::TextureSlot& PropertyValues::TextureAt(int id) {
  for (auto& slot : textures_)
    if (slot.id == id) return slot;
  TextureSlot& slot = textures_.emplace_back();
  slot.id = id;
  return slot;
}

const PropertyValues::TextureSlot* PropertyValues::FindTexture(int id) const {
  for (const auto& slot : textures_)
    if (slot.id == id) return &slot;
  return nullptr;
}

Ref<Texture> PropertyValues::GetTexture(int id) const {
  const TextureSlot* slot = FindTexture(id);
  // A bound Ref that tests false is returned as plain null, while FindTexture still exposes its
  // slot.
  return slot && slot->texture ? slot->texture : nullptr;
}

bool PropertyValues::Has(int id) const {
  return Contains(floats_, id) || Contains(vectors_, id) || Contains(matrices_, id) || FindTexture(id) ||
         Contains(floatArrays_, id) || Contains(vectorArrays_, id);
}

bool PropertyValues::empty() const {
  return floats_.empty() && vectors_.empty() && matrices_.empty() && textures_.empty() && floatArrays_.empty() &&
         vectorArrays_.empty();
}

void PropertyValues::Clear() {
  floats_.clear();
  vectors_.clear();
  matrices_.clear();
  textures_.clear();
  floatArrays_.clear();
  vectorArrays_.clear();
}

}  // namespace engine
