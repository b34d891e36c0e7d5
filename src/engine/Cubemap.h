// Cube-map textures: six square faces, rendered into by cameras (Camera::RenderToCubemap).
//
// As render textures, a cube map keeps no pixels: the device model tracks which faces have been
// rendered. Each face is rendered through a render target of the cube's size that the cube map
// owns (made on the face's first render, destroyed with the cube map). Main thread.
#pragma once

#include <array>

#include "engine/GraphicsFormats.h"
#include "engine/RenderTexture.h"
#include "engine/Texture.h"

namespace engine {

// The engine's face codes.
enum class CubemapFace : int { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 };

class Cubemap : public Texture {
 public:
  QEL_TYPE(Cubemap, "Engine.Cubemap", Texture)

  static constexpr int kFaceCount = 6;
  static constexpr int kAllFaces = 63;

  // A cube map of `width` x `width` faces; null (error logged) for a size outside
  // 1..kMaxSize, six faces over kMaxStoreBytes, or a format without a CPU store.
  static Ref<Cubemap> Create(int width, TextureFormat format, bool mipChain);
  // Use Create; the arguments must already be valid.
  Cubemap(int width, TextureFormat format, bool mipChain);

  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mipCount_; }
  // Renders into the face so far (0 for a face out of range).
  int renderCount(CubemapFace face) const;
  // The direction a face looks along and its up vector (the GL cube-map layout).
  static Vector3 FaceForward(CubemapFace face);
  static Vector3 FaceUp(CubemapFace face);

  // Nothing is stored: clear.
  Color SampleTexel(int x, int y) const override;

 protected:
  void OnObjectDestroy() override;

 private:
  friend struct CameraOps;
  // The face's render target (made on first use); null when the cube map is destroyed.
  Ref<RenderTexture> FaceTarget(CubemapFace face);

  TextureFormat format_;
  int mipCount_;
  std::array<Ref<RenderTexture>, kFaceCount> faces_;
  std::array<int, kFaceCount> renders_{};
};

}  // namespace engine
