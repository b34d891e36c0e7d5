// The animation textures of GPU-skinned models, one per raw asset, shared by reference count:
// every model built from the same raw bytes draws from one texture, uploaded once and then
// dropped from CPU memory (the models' CPU-side bone work reads the raw bytes themselves).
//
// An entry exists in both maps or in neither: CreateAnimateTexture stores a texture with count 0,
// each model's Init adds a reference and its destruction removes one, and the last removal
// destroys the texture. Scripts read both maps (as snapshots). Main thread; no hotfix slots.
#pragma once

#include <cstdint>

#include "engine/Resources.h"
#include "engine/Texture.h"
#include "foundation/collections/Dictionary.h"

namespace QelGame {

class GPUSkinningTextureCache {
 public:
  // Raw asset -> its texture, and raw asset -> its reference count.
  static CustomGeneric::DictionaryObject2Object& dict4Textures();
  static CustomGeneric::DictionaryObject2Int& dict4ReferenceCount();

  // The raw asset's texture: the stored one, else a new RGBA half-float texture of width x height
  // (no mip chain, linear, point filtering, named after the asset, non-readable once applied)
  // stored with count 0. Null for a missing raw asset; null (error logged, nothing stored) when the
  // bytes are not exactly width x height x 8 or the size cannot be a texture. A stored texture that
  // was destroyed is made again in its place (its count kept). Throws std::runtime_error
  // "引用计数错误，内存可能泄露，需要排查！" when a count is held without a texture; nothing is stored.
  static engine::Ref<engine::Texture2D> CreateAnimateTexture(const engine::Ref<engine::TextAsset>& textureRawData,
                                                             std::int32_t textureWidth, std::int32_t textureHeight);
  // Nothing for a missing raw asset; std::out_of_range when it has no entry.
  static void AddReference(const engine::Ref<engine::TextAsset>& textureRawData);
  // Count - 1; at the last reference the texture is destroyed at once and both entries removed.
  // Nothing for a null raw asset; a destroyed one still releases its entry. std::out_of_range
  // when it has no entry.
  static void RemoveReference(const engine::Ref<engine::TextAsset>& textureRawData);

  // Empties both maps, destroying their textures (tests).
  static void ResetForTests();
};

}  // namespace QelGame
