// Bone sampling and decomposition (the sampling state, Start, Anim, SampleBone, CalcBone) and the
// C exports that reach them.
#include <bit>
#include <cstdint>
#include <limits>
#include <span>

#include "models/native/BoneMath.h"
#include "models/native/GPUN.h"
#include "models/native/HalfFloat.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace gpun {
namespace {

// One process-wide state: Start sets the spans, Anim the offsets and weights, and the bone calls
// read both. The spans only borrow the caller's buffers, so these must outlive the bone calls that
// read them, and Start or Anim must not run while another thread samples.
struct SamplingState {
  std::span<const float> inverseBindPoses;
  std::span<const std::uint16_t> halfData;
  std::span<const std::uint16_t> halfData2;
  std::int32_t offset1 = 0;
  std::int32_t offset2 = 0;
  float weight1 = 1;
  float weight2 = 0;
};

SamplingState g_state;

// Below 0.01 the second frame is skipped and the first is used as it is, without weight1. The
// negated test makes a NaN weight2 count as blending.
bool Blends() { return !(g_state.weight2 < 0.01f); }

// Index of the first of bone b's 12 halves at pixel offset o, when all 12 lie in data.
bool HalfRange(std::span<const std::uint16_t> data, std::int32_t offset, std::int32_t bone, std::int64_t& start) {
  // A pixel holds 4 halves and a bone takes 3 pixels: offset 10 and bone 2 give (10 + 6) * 4 = 64,
  // so data needs at least 76 halves. The 64-bit sum cannot overflow for any 32-bit offset and
  // bone.
  start = (static_cast<std::int64_t>(offset) + 3 * static_cast<std::int64_t>(bone)) * 4;
  return start >= 0 && start + kMatrixFloats <= static_cast<std::int64_t>(data.size());
}

}  // namespace

void Start(std::span<const float> inverseBindPoses, std::span<const std::uint16_t> halfData,
           std::span<const std::uint16_t> halfData2) {
  (void)GetHalfTables();  // built on the first start, not inside the first bone call
  g_state.inverseBindPoses = inverseBindPoses;
  g_state.halfData = halfData;
  g_state.halfData2 = halfData2;
}

void Anim(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2) {
  g_state.offset1 = offset1;
  g_state.offset2 = offset2;
  g_state.weight1 = weight1;
  g_state.weight2 = weight2;
}

// Makes the same range checks as SampleBone but converts nothing, so DBSimulate can reject a frame
// before it changes a particle.
bool CanSampleBone(std::int32_t boneIndex) {
  if (boneIndex < 0) return false;
  std::int64_t a = 0;
  if (!HalfRange(g_state.halfData, g_state.offset1, boneIndex, a)) return false;
  return !Blends() || HalfRange(g_state.halfData2, g_state.offset2, boneIndex, a);
}

namespace {

// Bone b of the current state into out (12 floats), the halves converted by Convert(src, dst, n);
// the ranges are checked by the caller. Inlined into one function per conversion, so the
// hardware one converts, blends and multiplies with its own instruction set.
template <class Convert>
[[gnu::always_inline]] inline void SampleChecked(std::int64_t a, std::int64_t a2, bool blend, std::int32_t boneIndex,
                                                 float* out, Convert convert) {
  float m[kMatrixFloats];
  convert(g_state.halfData.data() + a, m);
  if (blend) {
    float m2[kMatrixFloats];
    convert(g_state.halfData2.data() + a2, m2);
    const float w1 = g_state.weight1;
    const float w2 = g_state.weight2;
    // The weights are not normalised: 0.75 and 0.5 on two equal matrices scale the result by 1.25.
    for (int i = 0; i < kMatrixFloats; ++i) m[i] = w1 * m[i] + w2 * m2[i];
  }
  const std::int64_t r = kBindRecordFloats * static_cast<std::int64_t>(boneIndex);
  const std::span<const float> binds = g_state.inverseBindPoses;
  // Float 12 of a bind record is a switch: below 0.5 the sample is multiplied by the record's
  // matrix, otherwise it goes out as sampled. The size test comes first to keep that read in
  // bounds; a bone without a full record also goes out as sampled.
  if (r + kBindRecordFloats <= static_cast<std::int64_t>(binds.size()) && binds[r + 12] < 0.5f) {
    Multiply34(m, binds.data() + r, out);
  } else {
    for (int i = 0; i < kMatrixFloats; ++i) out[i] = m[i];
  }
}

void SampleTable(std::int64_t a, std::int64_t a2, bool blend, std::int32_t boneIndex, float* out) {
  const HalfTables& t = GetHalfTables();
  SampleChecked(a, a2, blend, boneIndex, out, [&t](const std::uint16_t* src, float* dst) {
    for (int i = 0; i < kMatrixFloats; ++i) {
      const std::uint32_t h = src[i];
      // Half 0xC000 has h >> 10 = 48, so 0x38000000 + 0x88000000 = 0xC0000000, which is -2.0f.
      dst[i] = std::bit_cast<float>(t.mantissa[t.offset[h >> 10] + (h & 0x3FFu)] + t.exponent[h >> 10]);
    }
  });
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
struct ConvertF16C {
  [[gnu::target("avx,f16c")]] void operator()(const std::uint16_t* src, float* dst) const {
    _mm256_storeu_ps(dst, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))));
    // The last 4 of the 12 halves are loaded as 64 bits; a full 128-bit load would read past the
    // range that HalfRange checked.
    _mm_storeu_ps(dst + 8, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8))));
  }
};

[[gnu::target("avx,f16c")]] void SampleHardware(std::int64_t a, std::int64_t a2, bool blend, std::int32_t boneIndex,
                                                float* out) {
  SampleChecked(a, a2, blend, boneIndex, out, ConvertF16C{});
}
#else
// Keeps SampleBone free of conditionals. In such a build HardwareHalfConversionAvailable returns
// false, so kHardware cannot become active.
void SampleHardware(std::int64_t a, std::int64_t a2, bool blend, std::int32_t boneIndex, float* out) {
  SampleTable(a, a2, blend, boneIndex, out);
}
#endif

}  // namespace

// Writes out only after every range check has passed, so on false it is left untouched. a2 stays 0
// and unread when there is no blend.
bool SampleBone(std::int32_t boneIndex, std::span<float, kMatrixFloats> out) {
  if (boneIndex < 0) return false;
  std::int64_t a = 0;
  std::int64_t a2 = 0;
  if (!HalfRange(g_state.halfData, g_state.offset1, boneIndex, a)) return false;
  const bool blend = Blends();
  if (blend && !HalfRange(g_state.halfData2, g_state.offset2, boneIndex, a2)) return false;
  if (ActiveHalfConversion() == HalfConversion::kHardware) {
    SampleHardware(a, a2, blend, boneIndex, out.data());
  } else {
    SampleTable(a, a2, blend, boneIndex, out.data());
  }
  return true;
}

bool CalcBone(std::int32_t boneIndex, std::span<float> io) {
  if (io.size() < static_cast<std::size_t>(kBoneResultFloats)) return false;
  Mat34 m;
  if (!SampleBone(boneIndex, m)) return false;
  return Decompose34(m.data(), io.data());
}

}  // namespace gpun

namespace {

// The C forms carry no length for the half data: the caller vouches for it (GPUN.h).
std::span<const std::uint16_t> UnboundedHalves(const std::uint16_t* p) {
  if (!p) return {};
  // About 2^60 halves, far beyond the largest start HalfRange can compute (about 2^35), so for a
  // non-null pointer only its test for a negative start can fail. A null pointer gives an empty
  // span, and sampling from it returns false.
  return {p, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() / 8)};
}

}  // namespace

extern "C" {

const char* GPUNVersion() { return gpun::kVersion; }

void GPUNStart(const float* pInverseBindPoses, std::int32_t nInverseBindPoses, const std::uint16_t* pHalfData,
               const std::uint16_t* pHalfData2) {
  std::span<const float> binds;
  // The count is in floats, not records. Without poses the span stays empty and bones come out
  // unmultiplied.
  if (pInverseBindPoses && nInverseBindPoses > 0) {
    binds = {pInverseBindPoses, static_cast<std::size_t>(nInverseBindPoses)};
  }
  gpun::Start(binds, UnboundedHalves(pHalfData), UnboundedHalves(pHalfData2));
}

void GPUNAnim(std::int32_t offset1, std::int32_t offset2, float weight, float weight2) {
  gpun::Anim(offset1, offset2, weight, weight2);
}

bool GPUNCalcBone(std::int32_t boneIndex, float* pIOBuffer) {
  if (!pIOBuffer) return false;
  return gpun::CalcBone(boneIndex, {pIOBuffer, static_cast<std::size_t>(gpun::kBoneResultFloats)});
}

}  // extern "C"
