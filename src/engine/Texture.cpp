/*
 * Implements textures as byte arrays in CPU memory and converts between their formats and
 * floating-point colours. Decode and Encode hold the byte layout of each format; pixel access,
 * filtering and image conversion are built on them, while raw loads and same-format copies move
 * bytes directly. Create, Reinitialize and LoadImage check the size before they allocate, which
 * keeps the offset arithmetic in range. Images are turned upside down on the way in and again on
 * the way out. Destroying a texture empties its store, and later device-side reads and copies test
 * for that empty store.
 */
#include "engine/Texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/Debug.h"
#include "engine/RenderContext.h"
#include "engine/RenderTexture.h"

namespace engine {
namespace {

// ---- half floats (IEEE 754 binary16), round to nearest even

float HalfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  std::uint32_t exp = (h >> 10) & 0x1Fu;
  std::uint32_t mant = h & 0x3FFu;
  std::uint32_t bits;
  if (exp == 0x1F) {
    // An exponent of all ones is infinity with a zero mantissa and NaN otherwise. The mantissa
    // moves up by 23 - 10 = 13 bits, so a NaN stays a NaN.
    bits = sign | 0x7F800000u | (mant << 13);
  } else if (exp != 0) {
    // The exponent bias changes from 15 to 127, hence the 112. For 0x3C00 the exponent 15 becomes
    // 127, which gives 1.0.
    bits = sign | ((exp + 112) << 23) | (mant << 13);
  } else if (mant == 0) {
    bits = sign;
  } else {  // subnormal
    // A subnormal half has no implicit leading one, but its value is a normal float. The mantissa
    // is shifted until bit 10 is set, lowering the exponent each time, and that bit is then
    // dropped. Mantissa 1 takes ten shifts, so exp ends at 103 and the result is 2^-24.
    exp = 113;
    while ((mant & 0x400u) == 0) {
      mant <<= 1;
      --exp;
    }
    bits = sign | (exp << 23) | ((mant & 0x3FFu) << 13);
  }
  return std::bit_cast<float>(bits);
}

// With the sign removed, larger magnitudes are also larger integers, so each range is picked by
// one integer comparison. NaN payloads are not kept: a NaN becomes 0x7E00 plus its sign.
std::uint16_t FloatToHalf(float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const std::uint32_t absBits = bits & 0x7FFFFFFFu;
  if (absBits >= 0x7F800000u) return sign | (absBits > 0x7F800000u ? 0x7E00 : 0x7C00);  // NaN, inf
  // 0x477FF000 is 65520, halfway between the largest half, 65504, and 65536. That tie rounds to
  // the even side, which is infinity.
  if (absBits >= 0x477FF000u) return sign | 0x7C00;                                     // overflow
  if (absBits < 0x38800000u) {                                                          // subnormal
    // Below 2^-25, half the smallest subnormal, the result is a zero that keeps its sign. Exactly
    // 2^-25 goes on as a tie and rounds to the even 0.
    if (absBits < 0x33000000u) return sign;
    // The implicit leading one is made explicit, because the shift has to carry it down into the
    // mantissa field.
    const std::uint32_t mant = (absBits & 0x7FFFFFu) | 0x800000u;
    const int shift = 126 - static_cast<int>(absBits >> 23);  // 14..24
    std::uint32_t half = mant >> shift;
    const std::uint32_t rest = mant & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    // Rounding up can reach 0x400, which is the encoding of the smallest normal half, so the carry
    // needs no special case.
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
    return sign | static_cast<std::uint16_t>(half);
  }
  // 0x38000000 is 112 << 23, the difference of the biases, so one subtraction and one shift
  // convert exponent and mantissa together: 1.0 is 0x3F800000, and 0x07800000 >> 13 is 0x3C00. A
  // round-up past the mantissa carries into the exponent, which is the next representable value.
  std::uint32_t half = ((absBits - 0x38000000u) >> 13);
  const std::uint32_t rest = absBits & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  return sign | static_cast<std::uint16_t>(half);
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); }
float FromByte(std::uint8_t b) { return b / 255.0f; }
std::uint16_t ToUnorm16(float v) { return static_cast<std::uint16_t>(std::lround(Mathf::Clamp01(v) * 65535.0f)); }

// Sixteen-bit values are kept low byte first whatever the host's order, and going byte by byte
// lets p have any alignment.
std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// memcpy reads a float from any alignment without breaking the aliasing rules; unlike Load16, it
// uses the host's byte order.
float LoadFloat(const std::uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
void StoreFloat(std::uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Largest width x height an image may have before decoding.
bool ImageSizeAllowed(int w, int h) {
  // The sides are checked first, which keeps the product small. It counts 4 bytes per pixel
  // because LoadImage decodes to four channels: 8192 x 8192 is exactly the 256 MiB limit and
  // passes, 16384 x 16384 is refused.
  if (w < 1 || h < 1 || w > Texture::kMaxSize || h > Texture::kMaxSize) return false;
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 <= Texture::kMaxStoreBytes;
}

// Output callback for the stb writers. It appends, since a writer may deliver one image in several
// pieces; context is the vector being filled.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// Counts the levels until the longer side has been halved down to 1: 4 x 4 gives 3 (4, 2, 1), and
// 5 x 3 also gives 3 (5, 2, 1).
int MipCount(int w, int h, bool mipChain) {
  if (!mipChain) return 1;
  int n = 1;
  for (int m = std::max(w, h); m > 1; m >>= 1) ++n;
  return n;
}

// The limit depends on the format: 16384 x 16384 passes at 1 byte per pixel, where it takes 256
// MiB, but not at 4. `what` names the calling operation in the log.
bool SizeAllowed(int w, int h, TextureFormat format, const char* what) {
  const int bpp = Texture2D::BytesPerPixel(format);
  if (bpp == 0) {
    Debug::LogError(std::string(what) + ": the format " + std::string(ToString(format)) +
                    " has no CPU store in the headless engine.");
    return false;
  }
  if (w < 1 || h < 1 || w > Texture::kMaxSize || h > Texture::kMaxSize ||
      static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(bpp) >
          Texture::kMaxStoreBytes) {
    Debug::LogError(std::string(what) + ": invalid texture size " + std::to_string(w) + "x" + std::to_string(h) + ".");
    return false;
  }
  return true;
}

// Rows of an 8-bit RGB or RGBA image in the given order, from the texture's bottom-up store.
std::vector<std::uint8_t> TopDownBytes(const Texture2D& tex, int comp) {
  const int w = tex.width(), h = tex.height();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * comp);
  std::size_t i = 0;
  // Starting at the highest y puts the top row first, as image files expect. Colours pass through
  // ToByte, so values outside 0..1 in float formats are clamped.
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const Color c = tex.SampleTexel(x, y);
      out[i++] = ToByte(c.r);
      out[i++] = ToByte(c.g);
      out[i++] = ToByte(c.b);
      if (comp == 4) out[i++] = ToByte(c.a);
    }
  return out;
}

}  // namespace

// ---- Texture

Color Texture::SampleFiltered(float u, float v, bool bilinear) const {
  if (IsDestroyed() || width_ < 1 || height_ < 1) return Color::clear();
  // Texel i has its centre at (i + 0.5) / width, so subtracting 0.5 makes whole numbers fall on
  // centres. With width 4, u = 0.5 gives 1.5, an even mix of texels 1 and 2.
  const float fx = Mathf::Clamp01(u) * static_cast<float>(width_) - 0.5f;
  const float fy = Mathf::Clamp01(v) * static_cast<float>(height_) - 0.5f;
  // Rounding can step just outside the texture, for example to 4 at u = 1 with width 4.
  // SampleTexel clamps that back to 3.
  if (!bilinear)
    return SampleTexel(static_cast<int>(std::lround(fx)), static_cast<int>(std::lround(fy)));
  // floor, not a cast, because fx can be as low as -0.5: it must give x0 = -1 with tx = 0.5.
  // SampleTexel clamps -1 to 0, so both neighbours are the edge texel.
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  const Color a = Color::Lerp(SampleTexel(x0, y0), SampleTexel(x0 + 1, y0), tx);
  const Color b = Color::Lerp(SampleTexel(x0, y0 + 1), SampleTexel(x0 + 1, y0 + 1), tx);
  return Color::Lerp(a, b, ty);
}

// ---- Texture2D

int Texture2D::BytesPerPixel(TextureFormat format) {
  switch (format) {
    case TextureFormat::Alpha8:
    case TextureFormat::R8:
      return 1;
    case TextureFormat::ARGB4444:
    case TextureFormat::RGB565:
    case TextureFormat::R16:
    case TextureFormat::RG16:
    case TextureFormat::RHalf:
      return 2;
    case TextureFormat::RGB24:
      return 3;
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::BGRA32:
    case TextureFormat::RGHalf:
    case TextureFormat::RFloat:
      return 4;
    case TextureFormat::RGBAHalf:
    case TextureFormat::RGFloat:
      return 8;
    case TextureFormat::RGBAFloat:
      return 16;
    default:
      // Zero means that the format has no CPU store; HasCpuStore and SizeAllowed both rely on it.
      return 0;
  }
}

bool Texture2D::HasCpuStore(TextureFormat format) { return BytesPerPixel(format) != 0; }

Ref<Texture2D> Texture2D::whiteTexture() {
  static Ref<Texture2D> white;  // main thread only
  if (!white) {
    white = Create(4, 4, TextureFormat::RGBA32, false, false);
    white->set_name("White");
    white->set_hideFlags(HideFlags::HideAndDontSave);
    const Color pixels[16] = {Color::white(), Color::white(), Color::white(), Color::white(),
                              Color::white(), Color::white(), Color::white(), Color::white(),
                              Color::white(), Color::white(), Color::white(), Color::white(),
                              Color::white(), Color::white(), Color::white(), Color::white()};
    white->SetPixels(pixels);
    // Counts as one upload and leaves the texture readable. The object is shared, so a write to
    // its pixels is seen by all its holders.
    white->Apply(false);
  }
  return white;
}

Ref<Texture2D> Texture2D::Create(int width, int height, TextureFormat format, bool mipChain, bool linear) {
  if (!SizeAllowed(width, height, format, "Texture2D")) return nullptr;
  return New<Texture2D>(width, height, format, mipChain, linear);
}

// The initialiser of data_ uses bpp_, so bpp_ must stay declared before data_ in the class. The
// vector zeroes its bytes, and nothing is validated here.
Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : Texture("", width, height),
      format_(format),
      bpp_(BytesPerPixel(format)),
      mipCount_(MipCount(width, height, mipChain)),
      linear_(linear),
      data_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bpp_)) {}

// Gate for the CPU-side operations. A destroyed texture fails silently, a live but non-readable
// one logs an error naming the operation.
bool Texture2D::CheckReadable(const char* operation) const {
  if (IsDestroyed()) return false;
  if (readable_) return true;
  Debug::LogError(std::string(operation) + ": texture '" + name() +
                  "' is not readable; its pixels can only be read or written when it is.");
  return false;
}

Color Texture2D::Decode(std::size_t o) const {
  // `o` is a byte offset from Offset, not a pixel index. Channels that a format lacks read as 0
  // and a missing alpha as 1, except that Alpha8 gives white with the stored alpha.
  const std::uint8_t* p = data_.data() + o;
  switch (format_) {
    case TextureFormat::Alpha8:
      return {1, 1, 1, FromByte(p[0])};
    case TextureFormat::R8:
      return {FromByte(p[0]), 0, 0, 1};
    case TextureFormat::ARGB4444: {
      const std::uint16_t v = Load16(p);
      // Alpha sits in the top four bits, then red, green and blue: 0xF800 is alpha 15/15 and red
      // 8/15.
      return {((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f, ((v >> 12) & 15) / 15.0f};
    }
    case TextureFormat::RGB565: {
      const std::uint16_t v = Load16(p);
      // Green has six bits, so it is scaled by 63 and the other two by 31. 0xF800 is pure red.
      return {((v >> 11) & 31) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 1};
    }
    case TextureFormat::R16:
      return {Load16(p) / 65535.0f, 0, 0, 1};
    case TextureFormat::RG16:
      return {FromByte(p[0]), FromByte(p[1]), 0, 1};
    case TextureFormat::RHalf:
      return {HalfToFloat(Load16(p)), 0, 0, 1};
    case TextureFormat::RGB24:
      return {FromByte(p[0]), FromByte(p[1]), FromByte(p[2]), 1};
    case TextureFormat::RGBA32:
      return {FromByte(p[0]), FromByte(p[1]), FromByte(p[2]), FromByte(p[3])};
    case TextureFormat::ARGB32:
      return {FromByte(p[1]), FromByte(p[2]), FromByte(p[3]), FromByte(p[0])};
    case TextureFormat::BGRA32:
      return {FromByte(p[2]), FromByte(p[1]), FromByte(p[0]), FromByte(p[3])};
    case TextureFormat::RGHalf:
      return {HalfToFloat(Load16(p)), HalfToFloat(Load16(p + 2)), 0, 1};
    case TextureFormat::RFloat:
      return {LoadFloat(p), 0, 0, 1};
    case TextureFormat::RGBAHalf:
      return {HalfToFloat(Load16(p)), HalfToFloat(Load16(p + 2)), HalfToFloat(Load16(p + 4)),
              HalfToFloat(Load16(p + 6))};
    case TextureFormat::RGFloat:
      return {LoadFloat(p), LoadFloat(p + 4), 0, 1};
    case TextureFormat::RGBAFloat:
      return {LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8), LoadFloat(p + 12)};
    default:
      return Color::clear();
  }
}

// Inverse of Decode, and the two must agree on every layout. Channels the format lacks are
// dropped; integer formats clamp to 0..1, while half and float formats keep values outside that
// range.
void Texture2D::Encode(std::size_t o, Color c) {
  std::uint8_t* p = data_.data() + o;
  auto nib = [](float v) { return static_cast<std::uint16_t>(std::lround(Mathf::Clamp01(v) * 15.0f)); };
  switch (format_) {
    case TextureFormat::Alpha8:
      p[0] = ToByte(c.a);
      break;
    case TextureFormat::R8:
      p[0] = ToByte(c.r);
      break;
    case TextureFormat::ARGB4444:
      Store16(p, static_cast<std::uint16_t>((nib(c.a) << 12) | (nib(c.r) << 8) | (nib(c.g) << 4) | nib(c.b)));
      break;
    case TextureFormat::RGB565: {
      const auto r = static_cast<std::uint16_t>(std::lround(Mathf::Clamp01(c.r) * 31.0f));
      const auto g = static_cast<std::uint16_t>(std::lround(Mathf::Clamp01(c.g) * 63.0f));
      const auto b = static_cast<std::uint16_t>(std::lround(Mathf::Clamp01(c.b) * 31.0f));
      Store16(p, static_cast<std::uint16_t>((r << 11) | (g << 5) | b));
      break;
    }
    case TextureFormat::R16:
      Store16(p, ToUnorm16(c.r));
      break;
    case TextureFormat::RG16:
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      break;
    case TextureFormat::RHalf:
      Store16(p, FloatToHalf(c.r));
      break;
    case TextureFormat::RGB24:
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.b);
      break;
    case TextureFormat::RGBA32:
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.b);
      p[3] = ToByte(c.a);
      break;
    case TextureFormat::ARGB32:
      p[0] = ToByte(c.a);
      p[1] = ToByte(c.r);
      p[2] = ToByte(c.g);
      p[3] = ToByte(c.b);
      break;
    case TextureFormat::BGRA32:
      p[0] = ToByte(c.b);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.r);
      p[3] = ToByte(c.a);
      break;
    case TextureFormat::RGHalf:
      Store16(p, FloatToHalf(c.r));
      Store16(p + 2, FloatToHalf(c.g));
      break;
    case TextureFormat::RFloat:
      StoreFloat(p, c.r);
      break;
    case TextureFormat::RGBAHalf:
      Store16(p, FloatToHalf(c.r));
      Store16(p + 2, FloatToHalf(c.g));
      Store16(p + 4, FloatToHalf(c.b));
      Store16(p + 6, FloatToHalf(c.a));
      break;
    case TextureFormat::RGFloat:
      StoreFloat(p, c.r);
      StoreFloat(p + 4, c.g);
      break;
    case TextureFormat::RGBAFloat:
      StoreFloat(p, c.r);
      StoreFloat(p + 4, c.g);
      StoreFloat(p + 8, c.b);
      StoreFloat(p + 12, c.a);
      break;
    default:
      break;
  }
}

Color Texture2D::SampleTexel(int x, int y) const {
  if (IsDestroyed() || data_.empty()) return Color::clear();
  // Clamping to width_ - 1 needs a size of at least 1, which the size checks ensure. Readability
  // is deliberately not tested, since device-side sampling comes through here.
  return Decode(Offset(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1)));
}

Color Texture2D::GetPixel(int x, int y) const {
  if (!CheckReadable("GetPixel")) return Color::clear();
  return SampleTexel(x, y);
}

void Texture2D::SetPixel(int x, int y, Color color) {
  if (!CheckReadable("SetPixel")) return;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Encode(Offset(x, y), color);
}

std::vector<Color> Texture2D::GetPixels() const {
  if (!CheckReadable("GetPixels")) return {};
  std::vector<Color> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  // Offset grows by bpp_ per texel and row by row, so a plain index visits the pixels in store
  // order, from the bottom row up.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Decode(i * static_cast<std::size_t>(bpp_));
  return out;
}

void Texture2D::SetPixels(std::span<const Color> colors) {
  if (!CheckReadable("SetPixels")) return;
  // The count is tested before the first write, so a refused call leaves the pixels as they were.
  if (colors.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
    Debug::LogError("SetPixels: the array has " + std::to_string(colors.size()) + " colours, the texture " +
                    std::to_string(width_) + "x" + std::to_string(height_) + " needs one per pixel.");
    return;
  }
  for (std::size_t i = 0; i < colors.size(); ++i) Encode(i * static_cast<std::size_t>(bpp_), colors[i]);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (!CheckReadable("GetPixelBilinear")) return Color::clear();
  // Passing true makes this bilinear even when the filter mode is Point, unlike Sample.
  return SampleFiltered(u, v, true);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
  if (!CheckReadable("Apply")) return;
  // There is no device copy to update, so an upload is just counted. Once readability has been
  // given up, a further Apply fails the check above and is not counted.
  ++applyCount_;
  if (makeNoLongerReadable) readable_ = false;
}

std::span<std::uint8_t> Texture2D::GetRawTextureData() {
  if (!CheckReadable("GetRawTextureData")) return {};
  // The span points into data_ itself. It must not be used after Reinitialize, LoadImage or
  // destruction, which can reallocate or free the store.
  return data_;
}

bool Texture2D::LoadRawTextureData(std::span<const std::uint8_t> bytes) {
  if (!CheckReadable("LoadRawTextureData")) return false;
  if (bytes.size() != data_.size()) {
    Debug::LogError("LoadRawTextureData: not enough data provided (" + std::to_string(bytes.size()) + " bytes, " +
                    std::to_string(data_.size()) + " expected).");
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), data_.begin());
  return true;
}

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
  // The checks come before the first field is changed, so a refused call leaves the texture
  // intact. The linear flag, readability and apply count carry over.
  if (IsDestroyed() || !SizeAllowed(width, height, format, "Reinitialize")) return false;
  width_ = width;
  height_ = height;
  format_ = format;
  bpp_ = BytesPerPixel(format);
  mipCount_ = MipCount(width, height, mipChain);
  data_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bpp_), 0);
  return true;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> data, bool markNonReadable) {
  if (IsDestroyed()) return false;
  // stb takes the length as an int, so a larger buffer has to be refused before the cast below.
  if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX)) {
    Debug::LogError("LoadImage: no image data.");
    return false;
  }
  const int len = static_cast<int>(data.size());
  int w = 0, h = 0, comp = 0;
  // Reads just the image's header, so the size can be checked before memory for the pixels is
  // allocated.
  if (!stbi_info_from_memory(data.data(), len, &w, &h, &comp)) {
    Debug::LogError(std::string("LoadImage: the data is not a PNG or JPEG image (") + stbi_failure_reason() + ").");
    return false;
  }
  if (!ImageSizeAllowed(w, h)) {
    Debug::LogError("LoadImage: the image is too large (" + std::to_string(w) + "x" + std::to_string(h) + ").");
    return false;
  }
  // The last argument asks for four channels whatever the file has; comp still receives the file's
  // own count. The buffer belongs to stb and is released by stbi_image_free below.
  stbi_uc* pixels = stbi_load_from_memory(data.data(), len, &w, &h, &comp, 4);
  if (!pixels) {
    Debug::LogError(std::string("LoadImage: the image cannot be decoded (") + stbi_failure_reason() + ").");
    return false;
  }
  // From here on the load cannot be refused, so the texture's fields may change. Both formats that
  // can be chosen take 4 bytes per pixel, which is why bpp_ is a constant.
  const TextureFormat format =
      format_ == TextureFormat::ARGB32 || format_ == TextureFormat::RGBA32 ? format_ : TextureFormat::RGBA32;
  width_ = w;
  height_ = h;
  format_ = format;
  bpp_ = 4;
  // The mip chain is kept if the texture had more than one level before; its length follows the
  // new size.
  mipCount_ = MipCount(w, h, mipCount_ > 1);
  data_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  // stb gives rows top-down; the store keeps them bottom-up.
  for (int row = 0; row < h; ++row) {
    const stbi_uc* src = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 4;
    // In an image 3 rows high, file row 0 goes to y = 2 and row 2 to y = 0.
    const int y = h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const stbi_uc* p = src + static_cast<std::size_t>(x) * 4;
      // Going through Encode puts the channels in the right order for ARGB32 as well as RGBA32.
      Encode(Offset(x, y), {FromByte(p[0]), FromByte(p[1]), FromByte(p[2]), FromByte(p[3])});
    }
  }
  stbi_image_free(pixels);
  // Readability is set, not checked: a non-readable texture can be loaded too and becomes readable
  // unless markNonReadable is given.
  readable_ = !markNonReadable;
  ++applyCount_;
  return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
  if (!CheckReadable("EncodeToPNG")) return {};
  const std::vector<std::uint8_t> rgba = TopDownBytes(*this, 4);
  std::vector<std::uint8_t> out;
  // The stride is width_ * 4 because the rows are packed without padding. If the writer fails, any
  // partial output is dropped and an empty vector is returned.
  if (!stbi_write_png_to_func(&AppendBytes, &out, width_, height_, 4, rgba.data(), width_ * 4)) return {};
  return out;
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
  if (!CheckReadable("EncodeToJPG")) return {};
  // Three channels, so alpha is left out rather than blended into the colours.
  const std::vector<std::uint8_t> rgb = TopDownBytes(*this, 3);
  std::vector<std::uint8_t> out;
  if (!stbi_write_jpg_to_func(&AppendBytes, &out, width_, height_, 3, rgb.data(), std::clamp(quality, 1, 100)))
    return {};
  return out;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
  if (!CheckReadable("ReadPixels")) return;
  const Ref<RenderTexture> target = RenderTexture::active();
  if (!target) return;
  detail::RenderContext::Get().CheckRead(target.get(), "ReadPixels");
  // The casts drop the fraction towards zero, and a negative width or height makes the loops below
  // run zero times.
  const int sx = static_cast<int>(source.x), sy = static_cast<int>(source.y);
  const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  for (int y = 0; y < h; ++y) {
    const int from = sy + y, to = destY + y;
    if (from < 0 || from >= target->height() || to < 0 || to >= height_) continue;
    for (int x = 0; x < w; ++x) {
      const int fx = sx + x, tx = destX + x;
      // Clipping is done per texel, because SampleTexel would otherwise clamp and repeat the
      // target's edge. Reading 4 texels from x = 6 of a target 8 wide copies two and leaves the
      // other two destination texels unchanged.
      if (fx < 0 || fx >= target->width() || tx < 0 || tx >= width_) continue;
      Encode(Offset(tx, to), target->SampleTexel(fx, from));
    }
  }
}

void Texture2D::CopyRegionFrom(const Texture& source, int srcX, int srcY, int width, int height, int dstX,
                               int dstY) {
  if (IsDestroyed() || data_.empty()) return;
  const auto* same = dynamic_cast<const Texture2D*>(&source);
  // Bytes can be copied directly only when both layouts match and the source still has a store.
  // Otherwise each texel goes through a colour, and a destroyed source gives clear.
  if (same && (same->format_ != format_ || same->data_.empty())) same = nullptr;
  for (int y = 0; y < height; ++y) {
    if (same) {
      const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp_);
      // Copied row by row, since the textures may differ in width and their rows then lie at
      // different distances. Nothing is clipped here: the caller must have checked that the region
      // fits both.
      std::memcpy(data_.data() + Offset(dstX, dstY + y), same->data_.data() + same->Offset(srcX, srcY + y), row);
      continue;
    }
    for (int x = 0; x < width; ++x) Encode(Offset(dstX + x, dstY + y), source.SampleTexel(srcX + x, srcY + y));
  }
}

void Texture2D::OnObjectDestroy() {
  // Clearing alone would keep the capacity, so shrink_to_fit asks for the memory back. Width and
  // height stay as they were.
  data_.clear();
  data_.shrink_to_fit();
}

Ref<Texture2D> DecodeTexture(std::string name, std::span<const std::uint8_t> data, bool markNonReadable) {
  // The 2 x 2 size is temporary, as LoadImage replaces it. Starting as RGBA32 without a mip chain
  // settles the format and the single level of the result.
  auto tex = New<Texture2D>(2, 2, TextureFormat::RGBA32, false, false);
  if (!tex->LoadImage(data, markNonReadable)) return nullptr;
  tex->set_name(std::move(name));
  return tex;
}

}  // namespace engine
