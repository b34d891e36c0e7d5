/*
 * Keeps one process-wide map from path to raw bytes and an image flag; the setters fill it and the
 * loaders read it. Each loader treats an entry of the other kind as missing and builds a separate
 * object on every call.
 */
#include "engine/Resources.h"

#include <map>

namespace engine {
namespace {

struct Builtin {
  std::string bytes;
  bool image = false;
};

std::map<std::string, Builtin, std::less<>>& Builtins() {
  static std::map<std::string, Builtin, std::less<>> table;
  return table;
}

}  // namespace

Ref<TextAsset> Resources::LoadTextAsset(const std::string& path) {
  auto it = Builtins().find(path);
  if (it == Builtins().end() || it->second.image) return nullptr;
  return New<TextAsset>(path, it->second.bytes);
}

Ref<Texture2D> Resources::LoadTexture(const std::string& path) {
  auto it = Builtins().find(path);
  if (it == Builtins().end() || !it->second.image) return nullptr;
  auto tex = Texture2D::Create(2, 2, TextureFormat::RGBA32, false);
  const auto& bytes = it->second.bytes;
  if (!tex || !tex->LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, true)) {
    // The texture exists before its bytes are decoded, so a failed decode has to destroy it here:
    // the caller gets only null.
    DestroyImmediate(tex);
    return nullptr;
  }
  tex->set_name(path);
  return tex;
}

void Resources::UnloadAsset(const Ref<Object>& asset) { DestroyImmediate(asset); }

void Resources::SetBuiltinText(const std::string& path, std::string text) {
  // Replaces the whole entry, flag included, so LoadTexture returns null for a path that held an
  // image before.
  Builtins()[path] = Builtin{std::move(text), false};
}

void Resources::SetBuiltinImage(const std::string& path, std::string encoded) {
  Builtins()[path] = Builtin{std::move(encoded), true};
}

void Resources::RemoveBuiltin(const std::string& path) { Builtins().erase(path); }

void Resources::ResetForTests() { Builtins().clear(); }

}  // namespace engine
