/*
 * Builds a texture from an asset's raw bytes and shares it among the callers that ask for the same
 * asset. The state is two static maps under one key, the asset object itself: one holds the
 * texture, the other its count. A caller creates first and then adds its reference, because adding
 * or removing for an asset without a count throws. Both maps are written only once the pixels are
 * loaded, so a refused asset leaves them as they were.
 */
#include "models/GPUSkinningTextureCache.h"

#include <stdexcept>
#include <string>

#include "engine/Debug.h"

namespace QelGame {
namespace {

const char* const kCountError = "引用计数错误，内存可能泄露，需要排查！";

engine::ObjectPtr KeyOf(const engine::Ref<engine::TextAsset>& raw) { return raw.shared(); }

[[noreturn]] void ThrowMissing(const engine::Ref<engine::TextAsset>& raw) {
  throw std::out_of_range("The given key '" + raw->ToString() + "' was not present in the dictionary.");
}

}  // namespace

CustomGeneric::DictionaryObject2Object& GPUSkinningTextureCache::dict4Textures() {
  static CustomGeneric::DictionaryObject2Object d;  // main thread only
  return d;
}

CustomGeneric::DictionaryObject2Int& GPUSkinningTextureCache::dict4ReferenceCount() {
  static CustomGeneric::DictionaryObject2Int d;
  return d;
}

engine::Ref<engine::Texture2D> GPUSkinningTextureCache::CreateAnimateTexture(const engine::Ref<engine::TextAsset>& raw,
                                                                            std::int32_t width, std::int32_t height) {
  if (!raw) return nullptr;
  const engine::ObjectPtr key = KeyOf(raw);
  engine::ObjectPtr stored;
  const bool hasTexture = dict4Textures().TryGetValue(key, stored);
  // The cast of a null pointer is null, so an asset seen for the first time and one whose stored
  // texture was destroyed both fall through to the creation below; hasTexture tells them apart
  // later.
  if (auto tex = std::dynamic_pointer_cast<engine::Texture2D>(stored); tex && tex->IsAlive())
    return engine::Ref<engine::Texture2D>(tex);
  // Checked before anything is made, so a failure leaves no half-registered texture.
  if (!hasTexture && dict4ReferenceCount().ContainsKey(key)) throw std::runtime_error(kCountError);
  const auto bytes = raw->bytes();
  // Eight bytes are four 16-bit channels, so 64 x 32 needs 16384 bytes. The cast comes first so
  // that the product is formed in 64 bits.
  const std::int64_t expected = static_cast<std::int64_t>(width) * height * 8;
  // The sign test is needed beside the size test: -4 x -4 would also give a positive 128 bytes.
  if (width <= 0 || height <= 0 || static_cast<std::int64_t>(bytes.size()) != expected) {
    engine::Debug::LogError("The animation texture '" + raw->name() + "' is refused: " + std::to_string(bytes.size()) +
                            " bytes for " + std::to_string(width) + " x " + std::to_string(height) +
                            " RGBA half pixels.");
    return nullptr;
  }
  auto tex = engine::Texture2D::Create(width, height, engine::TextureFormat::RGBAHalf, false, true);
  if (!tex) return nullptr;
  tex->set_name(raw->name());
  tex->set_filterMode(engine::FilterMode::Point);
  if (!tex->LoadRawTextureData(bytes)) {
    engine::DestroyImmediate(tex);
    return nullptr;
  }
  tex->Apply(false, true);
  dict4Textures().set_Item(key, tex.shared());
  // A texture made again in place of a destroyed one keeps its count, since models may still hold
  // references; resetting it to 0 would upset their later removals.
  if (!hasTexture) dict4ReferenceCount().Add(key, 0);
  return tex;
}

void GPUSkinningTextureCache::AddReference(const engine::Ref<engine::TextAsset>& raw) {
  if (!raw) return;
  const engine::ObjectPtr key = KeyOf(raw);
  std::int32_t count = 0;
  if (!dict4ReferenceCount().TryGetValue(key, count)) ThrowMissing(raw);
  dict4ReferenceCount().set_Item(key, count + 1);
}

void GPUSkinningTextureCache::RemoveReference(const engine::Ref<engine::TextAsset>& raw) {
  // Tests the pointer rather than the Ref, so an asset already destroyed still reaches its key and
  // can give up its reference.
  if (!raw.get()) return;
  const engine::ObjectPtr key = KeyOf(raw);
  std::int32_t count = 0;
  if (!dict4ReferenceCount().TryGetValue(key, count)) ThrowMissing(raw);
  if (count != 1) {
    dict4ReferenceCount().set_Item(key, count - 1);
    return;
  }
  // The local pointer keeps the texture object reachable while both entries go, so the maps no
  // longer list it when it is destroyed.
  engine::ObjectPtr stored;
  dict4Textures().TryGetValue(key, stored);
  dict4Textures().Remove(key);
  dict4ReferenceCount().Remove(key);
  if (auto tex = std::dynamic_pointer_cast<engine::Texture2D>(stored)) engine::DestroyImmediate(engine::Ref<engine::Texture2D>(tex));
}

void GPUSkinningTextureCache::ResetForTests() {
  for (const auto& pair : dict4Textures())
    if (auto tex = std::dynamic_pointer_cast<engine::Texture2D>(pair.value))
      engine::DestroyImmediate(engine::Ref<engine::Texture2D>(tex));
  dict4Textures().Clear();
  dict4ReferenceCount().Clear();
}

}  // namespace QelGame
