// The managed half-float conversion of the bone fallback: the three lookup tables (shared with
// the native routines, models/native/HalfFloat.h) and one conversion.
#pragma once

#include <array>
#include <cstdint>

namespace QelGame {

class GPUSKinningHalf2Float {
 public:
  // The tables, built when first used.
  static const std::array<std::uint32_t, 2048>& mantissaTable();
  static const std::array<std::uint32_t, 64>& exponentTable();
  static const std::array<std::uint32_t, 64>& offsetTable();

  // bits = mantissa[offset[value >> 10] + (value & 0x3FF)] + exponent[value >> 10], for the
  // 16-bit half in the low bits of value; higher bits are ignored (they would index past the
  // tables).
  static float Convert(std::uint32_t value);
};

}  // namespace QelGame
