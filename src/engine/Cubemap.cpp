/*
 * Creates cube-map textures that hold no pixels, only a render target per face. Create checks the
 * format first, because the byte limit needs the bytes per pixel, and constructs the object only
 * when the size fits too. Face targets are made on request and destroyed together with the cube
 * map.
 */
#include "engine/Cubemap.h"

#include <string>

#include "engine/Debug.h"

namespace engine {
namespace {

constexpr const char* kFaceNames[Cubemap::kFaceCount] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

// An enum value can be cast from any int, and faces index arrays, so callers check here first.
bool FaceInRange(CubemapFace face) { return static_cast<int>(face) >= 0 && static_cast<int>(face) < Cubemap::kFaceCount; }

}  // namespace

Ref<Cubemap> Cubemap::Create(int width, TextureFormat format, bool mipChain) {
  const int bpp = Texture2D::BytesPerPixel(format);
  if (bpp == 0) {
    Debug::LogError("Cubemap: the format " + std::string(engine::ToString(format)) + " has no CPU store in the headless engine.");
    return nullptr;
  }
  // The range test comes first, so a negative width never reaches the unsigned casts. A width of
  // 256 at 4 bytes per pixel needs 256 * 256 * 4 * 6 = 1572864 bytes; mip levels are not counted.
  if (width < 1 || width > kMaxSize ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) * kFaceCount >
          kMaxStoreBytes) {
    Debug::LogError("Cubemap: invalid face size " + std::to_string(width) + ".");
    return nullptr;
  }
  return New<Cubemap>(width, format, mipChain);
}

Cubemap::Cubemap(int width, TextureFormat format, bool mipChain)
    : Texture("", width, width), format_(format), mipCount_(1) {
  // Level 0 is already counted; each halving down to 1 adds one. Width 256 gives 9 levels, width 5
  // gives 3 (5, 2, 1).
  if (mipChain)
    for (int m = width; m > 1; m >>= 1) ++mipCount_;
}

int Cubemap::renderCount(CubemapFace face) const {
  return FaceInRange(face) ? renders_[static_cast<std::size_t>(face)] : 0;
}

Vector3 Cubemap::FaceForward(CubemapFace face) {
  switch (face) {
    case CubemapFace::PositiveX: return {1, 0, 0};
    case CubemapFace::NegativeX: return {-1, 0, 0};
    case CubemapFace::PositiveY: return {0, 1, 0};
    case CubemapFace::NegativeY: return {0, -1, 0};
    case CubemapFace::PositiveZ: return {0, 0, 1};
    case CubemapFace::NegativeZ: return {0, 0, -1};
  }
  return {0, 0, 1};
}

Vector3 Cubemap::FaceUp(CubemapFace face) {
  switch (face) {
    case CubemapFace::PositiveY: return {0, 0, 1};
    case CubemapFace::NegativeY: return {0, 0, -1};
    // The Y faces need their own up vector, as one along Y would be parallel to their view.
    default: return {0, -1, 0};
  }
}

Color Cubemap::SampleTexel(int, int) const { return Color::clear(); }

Ref<RenderTexture> Cubemap::FaceTarget(CubemapFace face) {
  if (IsDestroyed() || !FaceInRange(face)) return nullptr;
  auto& target = faces_[static_cast<std::size_t>(face)];
  // A target destroyed on its own is replaced here. If creation fails the slot stays null, and the
  // next call tries again.
  if (!target || target->IsDestroyed()) {
    target = RenderTexture::Create(width_, width_, 16, RenderTextureFormat::ARGB32);
    if (target) target->set_name((name().empty() ? std::string("Cubemap") : name()) + " " + kFaceNames[static_cast<int>(face)]);
  }
  return target;
}

void Cubemap::OnObjectDestroy() {
  for (auto& f : faces_)
    if (f) DestroyImmediate(f);
  faces_ = {};
}

}  // namespace engine
