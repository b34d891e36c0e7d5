// Writers of the baked data that GPU-skinned models read, for tests: half-float animation
// textures, inverse bind pose records, and dynamic-bone chains. Header-only and free of any test
// framework, so tools may take it over.
//
// Formats (all little-endian):
// - Animation texture: RGBA half-float pixels. A frame of a model with B bones is 3 x B pixels;
//   bone b's 3 pixels are rows 0 to 2 of its 3x4 row-major matrix (12 halves). A frame at pixel
//   offset o puts bone b at halves (o + 3b) x 4; o is what the bone routines' Anim takes.
// - Inverse bind poses: 13 floats per bone, the 3x4 matrix then a flag (applied when below 0.5).
// - Dynamic-bone chain: int32 tag (100), int32 particle count n, then per particle 20 words:
//   boneIndex, parentIndex (int32), damping, elasticity, stiffness, endOffset x y z, then the
//   12 floats of the 3x4 bind matrix.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bakedmodel {

using Mat34 = std::array<float, 12>;

inline constexpr Mat34 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

inline Mat34 Translation(float x, float y, float z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }

// Rotation about z by a multiple of 90 degrees (exact in halves), then translation.
inline Mat34 QuarterTurnsZ(int quarters, float tx = 0, float ty = 0, float tz = 0) {
  static constexpr float kCos[4] = {1, 0, -1, 0};
  static constexpr float kSin[4] = {0, 1, 0, -1};
  const int q = ((quarters % 4) + 4) % 4;
  return {kCos[q], -kSin[q], 0, tx, kSin[q], kCos[q], 0, ty, 0, 0, 1, tz};
}

// Float to half, rounding to nearest even (overflow gives infinity, NaN a quiet NaN).
inline std::uint16_t FloatToHalf(float value) {
  const std::uint32_t x = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
  const std::uint32_t a = x & 0x7FFFFFFFu;
  if (a > 0x7F800000u) return sign | 0x7E00u;
  if (a >= 0x477FF000u) return sign | 0x7C00u;
  if (a < 0x38800000u) {  // a half denormal (or zero)
    if (a <= 0x33000000u) return sign;
    const std::uint32_t mant = (a & 0x7FFFFFu) | 0x800000u;
    const std::uint32_t shift = 126u - (a >> 23);
    std::uint32_t h = mant >> shift;
    const std::uint32_t rem = mant & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    if (rem > half || (rem == half && (h & 1u))) ++h;
    return static_cast<std::uint16_t>(sign | h);
  }
  std::uint32_t h = (a - 0x38000000u) >> 13;
  const std::uint32_t rem = a & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (h & 1u))) ++h;
  return static_cast<std::uint16_t>(sign | h);
}

// The bytes of a vector of 4-byte or 2-byte values, little-endian.
template <class T>
std::vector<std::uint8_t> BytesOf(const std::vector<T>& values) {
  static_assert(std::endian::native == std::endian::little);
  std::vector<std::uint8_t> out(values.size() * sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// An animation texture being written frame by frame.
class AnimationTextureWriter {
 public:
  explicit AnimationTextureWriter(int boneCount) : boneCount_(boneCount) {}

  int boneCount() const { return boneCount_; }
  int pixelsPerFrame() const { return 3 * boneCount_; }

  // Appends a frame (one matrix per bone, converted to halves); returns its pixel offset.
  std::int32_t AddFrame(const std::vector<Mat34>& bones) {
    if (static_cast<int>(bones.size()) != boneCount_) throw std::invalid_argument("AddFrame: one matrix per bone");
    const auto offset = static_cast<std::int32_t>(halves_.size() / 4);
    for (const Mat34& m : bones) {
      for (float v : m) halves_.push_back(FloatToHalf(v));
    }
    return offset;
  }

  // The texture's halves so far; padTo (in pixels) appends zero pixels up to a texture's size.
  std::vector<std::uint16_t> Halves(std::size_t padToPixels = 0) const {
    std::vector<std::uint16_t> out = halves_;
    if (out.size() < padToPixels * 4) out.resize(padToPixels * 4, 0);
    return out;
  }
  std::vector<std::uint8_t> Bytes(std::size_t padToPixels = 0) const { return BytesOf(Halves(padToPixels)); }

 private:
  int boneCount_;
  std::vector<std::uint16_t> halves_;
};

struct BindRecord {
  Mat34 matrix = kIdentity;
  float flag = 0;  // applied when below 0.5
};

inline std::vector<float> BindPoseFloats(const std::vector<BindRecord>& records) {
  std::vector<float> out;
  for (const BindRecord& r : records) {
    out.insert(out.end(), r.matrix.begin(), r.matrix.end());
    out.push_back(r.flag);
  }
  return out;
}

struct ChainParticle {
  std::int32_t boneIndex = -1;
  std::int32_t parentIndex = -1;
  float damping = 0;
  float elasticity = 0;
  float stiffness = 0;
  std::array<float, 3> endOffset{};
  Mat34 bindMatrix = kIdentity;
};

// The chain's words; count, when given, is written in word 1 in place of the real count (to
// make damaged data).
inline std::vector<std::int32_t> ChainWords(const std::vector<ChainParticle>& particles, std::int32_t tag = 100,
                                            std::optional<std::int32_t> count = std::nullopt) {
  std::vector<std::int32_t> w;
  w.push_back(tag);
  w.push_back(count ? *count : static_cast<std::int32_t>(particles.size()));
  auto real = [&](float f) { w.push_back(std::bit_cast<std::int32_t>(f)); };
  for (const ChainParticle& p : particles) {
    w.push_back(p.boneIndex);
    w.push_back(p.parentIndex);
    real(p.damping);
    real(p.elasticity);
    real(p.stiffness);
    for (float v : p.endOffset) real(v);
    for (float v : p.bindMatrix) real(v);
  }
  return w;
}

inline std::vector<std::uint8_t> ChainBytes(const std::vector<ChainParticle>& particles, std::int32_t tag = 100) {
  return BytesOf(ChainWords(particles, tag));
}

}  // namespace bakedmodel
