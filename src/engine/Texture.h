// Textures of the headless engine. Nothing is drawn: a texture is a CPU store of its pixels in
// its format's byte layout (mip 0 only; the other levels are only counted).
//
// - Pixel coordinates start at the bottom-left corner, rows run upwards (images are flipped on
//   decode and encode, as the engine does).
// - CPU reads and writes (pixels, raw data, encoding) need a readable texture; on another one they
//   log an error and do nothing. GPU-side operations (blits, sampling by the device) always work.
// - Formats with a CPU store: Alpha8, ARGB4444, RGB24, RGBA32, ARGB32, RGB565, R16, R8, RG16,
//   BGRA32, RHalf, RGHalf, RGBAHalf, RFloat, RGFloat, RGBAFloat. Compressed formats are refused.
// - Sizes are 1..kMaxSize per side and at most kMaxStoreBytes of store.
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/GraphicsFormats.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

enum class FilterMode : int { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode : int { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };

// Any texture: size, sampling state.
class Texture : public Object {
 public:
  QEL_TYPE(Texture, "Engine.Texture", Object)

  static constexpr int kMaxSize = 16384;
  static constexpr std::size_t kMaxStoreBytes = std::size_t{256} << 20;

  int width() const { return width_; }
  int height() const { return height_; }
  FilterMode filterMode() const { return filterMode_; }
  void set_filterMode(FilterMode m) { filterMode_ = m; }
  TextureWrapMode wrapMode() const { return wrapMode_; }
  void set_wrapMode(TextureWrapMode m) { wrapMode_ = m; }
  virtual bool isReadable() const { return false; }

  // The colour at a texel (x, y clamped into the texture); what the device samples. Works on
  // non-readable textures too. Clear for a destroyed texture.
  virtual Color SampleTexel(int x, int y) const = 0;
  // Sample at normalised (u, v), clamped to the edges: bilinear, or nearest for Point filtering.
  Color Sample(float u, float v) const { return SampleFiltered(u, v, filterMode_ != FilterMode::Point); }
  Color SampleFiltered(float u, float v, bool bilinear) const;

 protected:
  Texture() = default;
  Texture(std::string name, int width, int height) : Object(std::move(name)), width_(width), height_(height) {}
  int width_ = 0;
  int height_ = 0;
  FilterMode filterMode_ = FilterMode::Bilinear;
  TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
};

class Texture2D : public Texture {
 public:
  QEL_TYPE(Texture2D, "Engine.Texture2D", Texture)

  // Whether the format has a CPU store, and its bytes per pixel (0 when not).
  static bool HasCpuStore(TextureFormat format);
  static int BytesPerPixel(TextureFormat format);

  // A texture cleared to zero; null (error logged) for a size outside 1..kMaxSize, a store over
  // kMaxStoreBytes or a format without a CPU store.
  static Ref<Texture2D> Create(int width, int height, TextureFormat format = TextureFormat::RGBA32,
                               bool mipChain = true, bool linear = false);
  // The engine's built-in white texture (4 x 4, RGBA32, hidden and never saved): the same object
  // until it is destroyed, then a new one.
  static Ref<Texture2D> whiteTexture();
  // Use Create; the arguments must already be valid.
  Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear);

  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mipCount_; }
  bool linear() const { return linear_; }
  bool isReadable() const override { return readable_; }
  // Apply calls so far (the device's uploads).
  int applyCount() const { return applyCount_; }
  std::size_t storeBytes() const { return data_.size(); }

  // ---- CPU pixels (readable textures)
  // Out-of-range coordinates are clamped for reads and ignored for writes.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);
  // All pixels, row by row from the bottom.
  std::vector<Color> GetPixels() const;
  // Needs exactly width x height colours (error logged otherwise).
  void SetPixels(std::span<const Color> colors);
  // Bilinear sample at normalised (u, v), clamped to the edges.
  Color GetPixelBilinear(float u, float v) const;
  // Uploads the pixels; with makeNoLongerReadable the texture stops being readable.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  // Mip 0 in the format's layout, to be written in place. Empty when not readable.
  std::span<std::uint8_t> GetRawTextureData();
  // Replaces mip 0; false (error logged) when the byte count is not width x height x pixel size.
  bool LoadRawTextureData(std::span<const std::uint8_t> bytes);
  // New size (and format), pixels cleared. False (error logged) for a size Create refuses.
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);

  // ---- image conversion
  // Decodes PNG or JPEG bytes: the texture takes the image's size; the format stays RGBA32 or
  // ARGB32 when it is one of those and becomes RGBA32 otherwise. False (the texture unchanged,
  // error logged) for bytes that are not a decodable image, or an image over the size limits.
  bool LoadImage(std::span<const std::uint8_t> data, bool markNonReadable = false);
  // Encoded image, or empty (error logged) when the texture is not readable.
  std::vector<std::uint8_t> EncodeToPNG() const;
  // quality 1..100 (clamped).
  std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

  // Copies the rectangle `source` of the active render target (RenderTexture::active; nothing
  // without one) into this texture with its lower-left corner at (destX, destY). The rectangle is
  // truncated to whole pixels and clipped to both textures.
  void ReadPixels(Rect source, int destX, int destY);

  Color SampleTexel(int x, int y) const override;

  // The device's side of a region copy (Graphics::CopyTexture, already checked to fit both
  // textures): the texels of `source` at (srcX, srcY, width, height) land at (dstX, dstY), byte for
  // byte from a texture of the same format. Readable or not: this is the device's copy.
  void CopyRegionFrom(const Texture& source, int srcX, int srcY, int width, int height, int dstX, int dstY);

 protected:
  void OnObjectDestroy() override;

 private:
  bool CheckReadable(const char* operation) const;
  Color Decode(std::size_t offset) const;
  void Encode(std::size_t offset, Color c);
  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
           static_cast<std::size_t>(bpp_);
  }

  TextureFormat format_;
  int bpp_;
  int mipCount_;
  bool linear_;
  bool readable_ = true;
  int applyCount_ = 0;
  std::vector<std::uint8_t> data_;
};

// Decodes PNG or JPEG bytes into a new texture (the engine's "texture from bytes"): null (error
// logged) for bytes that do not decode. The texture is readable unless markNonReadable.
Ref<Texture2D> DecodeTexture(std::string name, std::span<const std::uint8_t> data, bool markNonReadable);

}  // namespace engine
