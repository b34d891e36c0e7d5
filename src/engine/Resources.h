// The application's built-in resources: assets shipped inside the application and found by
// name. The headless engine holds them in a table that the application (or a test) fills: text
// assets (any bytes) and images (PNG or JPEG bytes, decoded at each load). Loading returns a
// fresh asset object; unloading destroys it. Main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/Object.h"
#include "engine/Texture.h"

namespace engine {

class TextAsset : public Object {
 public:
  QEL_TYPE(TextAsset, "Engine.TextAsset", Object)
  TextAsset(std::string name, std::string text) : Object(std::move(name)), text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  // The same bytes, without a copy.
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
  }

 private:
  std::string text_;
};

class Resources {
 public:
  // The built-in text asset named `path`, or null when there is none (an image is not one).
  static Ref<TextAsset> LoadTextAsset(const std::string& path);
  // The built-in image named `path` as a new non-readable RGBA32 texture without mipmaps, or
  // null when there is none (a text asset is not one) or its bytes do not decode (logged).
  static Ref<Texture2D> LoadTexture(const std::string& path);
  // Releases a loaded asset (destroys it at once); null does nothing.
  static void UnloadAsset(const Ref<Object>& asset);

  static void SetBuiltinText(const std::string& path, std::string text);
  static void SetBuiltinImage(const std::string& path, std::string encoded);
  static void RemoveBuiltin(const std::string& path);
  static void ResetForTests();
};

}  // namespace engine
