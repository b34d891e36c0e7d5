// Half-float (IEEE 754 binary16) to float conversion for the baked animation textures.
//
// The table form is the classic three-table conversion: for a half h,
//   bits(float) = mantissa[offset[h >> 10] + (h & 0x3FF)] + exponent[h >> 10].
// It is exact for every finite value and the infinities; a NaN stays a NaN (its payload shifted
// into the float's mantissa, not quieted). The tables are built once, on first use, and are
// shared by the native bone routines and the managed fallback.
//
// ConvertHalves picks, once per process, a hardware conversion (F16C on x86-64, checked at run
// time, so the default build does not require it) or the tables. Both give the same bits for
// every half that is not a NaN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gpun {

struct HalfTables {
  std::array<std::uint32_t, 2048> mantissa;
  std::array<std::uint32_t, 64> exponent;
  std::array<std::uint32_t, 64> offset;
};

// Built on the first call (thread-safe), then constant.
const HalfTables& GetHalfTables();

// One half through the tables. Only the low 16 bits of `value` are read.
float HalfToFloatTable(std::uint32_t value);

enum class HalfConversion {
  kTable,     // the lookup tables
  kHardware,  // the processor's conversion instructions (F16C)
};

// True when this processor converts halves in hardware.
bool HardwareHalfConversionAvailable();

// The conversion ConvertHalves uses: kHardware when available, else kTable.
HalfConversion ActiveHalfConversion();

// Chooses the conversion (benchmarks and tests compare the two). False, and nothing changes,
// when kHardware is asked for on a processor without it.
bool SetHalfConversion(HalfConversion conversion);

// dst[i] = the float of src[i] for i < n, with the active conversion.
void ConvertHalves(const std::uint16_t* src, float* dst, std::size_t n);

// The same with each conversion explicitly; ConvertHalvesHardware requires
// HardwareHalfConversionAvailable().
void ConvertHalvesTable(const std::uint16_t* src, float* dst, std::size_t n);
void ConvertHalvesHardware(const std::uint16_t* src, float* dst, std::size_t n);

}  // namespace gpun
