/*
 * Converts half floats to floats by table lookup or with the F16C instructions, and holds the
 * process-wide switch between the two. The tables are built on first use, while the switch starts
 * out from a processor check and can be changed later. ConvertHalves follows the switch itself;
 * the bone sampler asks ActiveHalfConversion and runs its own inlined copy of either path. Builds
 * without the F16C path forward the hardware entry point to the tables, so callers need no
 * conditionals.
 */
#include "models/native/HalfFloat.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define GPUN_HAVE_F16C_PATH 1
#else
#define GPUN_HAVE_F16C_PATH 0
#endif

namespace gpun {
namespace {

HalfTables BuildTables() {
  HalfTables t{};
  t.mantissa[0] = 0;
  for (std::uint32_t i = 1; i < 1024; ++i) {  // denormals, normalised
    std::uint32_t m = i << 13;
    std::uint32_t e = 0;
    // Shifts the leading bit up to the implicit-one place, lowering the exponent by one per shift;
    // e wraps below zero and the sum below wraps it back. For i = 1 that is 10 shifts, so the
    // exponent goes from 113 to 103, which is 2^-24.
    while ((m & 0x00800000u) == 0) {
      m <<= 1;
      e -= 0x00800000u;
    }
    t.mantissa[i] = (m & ~0x00800000u) + (e + 0x38800000u);
  }
  // 0x38000000 is 112 in the exponent field, the difference between the float bias 127 and the
  // half bias 15.
  for (std::uint32_t i = 1024; i < 2048; ++i) t.mantissa[i] = 0x38000000u + ((i - 1024) << 13);

  t.exponent[0] = 0;
  for (std::uint32_t i = 1; i < 31; ++i) t.exponent[i] = i << 23;
  // Not 31 << 23, which would make a finite 65536: 0x47800000 + 0x38000000 = 0x7F800000, infinity.
  // Entry 63 does the same with the sign set.
  t.exponent[31] = 0x47800000u;
  t.exponent[32] = 0x80000000u;
  for (std::uint32_t i = 33; i < 63; ++i) t.exponent[i] = 0x80000000u + ((i - 32) << 23);
  t.exponent[63] = 0xC7800000u;

  for (std::uint32_t i = 0; i < 64; ++i) t.offset[i] = 1024;
  // Exponent 0 of either sign means zero or a denormal and uses the first 1024 mantissas.
  t.offset[0] = 0;
  t.offset[32] = 0;
  return t;
}

std::atomic<bool> g_useHardware{HardwareHalfConversionAvailable()};

}  // namespace

const HalfTables& GetHalfTables() {
  static const HalfTables tables = BuildTables();
  return tables;
}

float HalfToFloatTable(std::uint32_t value) {
  const HalfTables& t = GetHalfTables();
  const std::uint32_t h = value & 0xFFFFu;
  return std::bit_cast<float>(t.mantissa[t.offset[h >> 10] + (h & 0x3FFu)] + t.exponent[h >> 10]);
}

void ConvertHalvesTable(const std::uint16_t* src, float* dst, std::size_t n) {
  const HalfTables& t = GetHalfTables();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t h = src[i];
    dst[i] = std::bit_cast<float>(t.mantissa[t.offset[h >> 10] + (h & 0x3FFu)] + t.exponent[h >> 10]);
  }
}

#if GPUN_HAVE_F16C_PATH

// CPUID leaf 1: F16C (ECX bit 29) and AVX (bit 28), with the system saving the YMM state
// (OSXSAVE, bit 27, and XCR0 bits 1 and 2).
bool HardwareHalfConversionAvailable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned need = (1u << 27) | (1u << 28) | (1u << 29);
  // Must come before xgetbv, which faults when OSXSAVE is off.
  if ((ecx & need) != need) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  return (xcr0Low & 6u) == 6u;
}

__attribute__((target("avx,f16c"))) void ConvertHalvesHardware(const std::uint16_t* src, float* dst,
                                                                std::size_t n) {
  std::size_t i = 0;
  // Each load stays within n: 15 halves go as 8, then 4, then 3 single ones.
  for (; i + 8 <= n; i += 8) {
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(h));
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i h = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_ps(dst + i, _mm_cvtph_ps(h));
  }
  for (; i < n; ++i) dst[i] = _cvtsh_ss(src[i]);
}

#else

bool HardwareHalfConversionAvailable() { return false; }

void ConvertHalvesHardware(const std::uint16_t* src, float* dst, std::size_t n) {
  ConvertHalvesTable(src, dst, n);
}

#endif

HalfConversion ActiveHalfConversion() {
  // Relaxed order is enough, because no other data is published through this flag.
  return g_useHardware.load(std::memory_order_relaxed) ? HalfConversion::kHardware : HalfConversion::kTable;
}

bool SetHalfConversion(HalfConversion conversion) {
  if (conversion == HalfConversion::kHardware && !HardwareHalfConversionAvailable()) return false;
  g_useHardware.store(conversion == HalfConversion::kHardware, std::memory_order_relaxed);
  return true;
}

void ConvertHalves(const std::uint16_t* src, float* dst, std::size_t n) {
  if (g_useHardware.load(std::memory_order_relaxed)) {
    ConvertHalvesHardware(src, dst, n);
  } else {
    ConvertHalvesTable(src, dst, n);
  }
}

}  // namespace gpun
