// The half-float tables and conversions, and the test writer's float-to-half rounding.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "BakedModelWriter.h"
#include "models/GPUSKinningHalf2Float.h"
#include "models/native/HalfFloat.h"

namespace {

using QelGame::GPUSKinningHalf2Float;

// Half floats are decoded by table lookup and, where the machine offers it, by a hardware path,
// and both are held to the same answers. Single table entries and values are pinned first; then
// all 65536 halves go through Convert, the batch table conversion and the active conversion. The
// last test goes the other way: the writer's FloatToHalf must undo Convert and settle ties on the
// even neighbour.
TEST(HalfFloatTest, TablesHoldTheirDefiningEntries) {
  const auto& m = GPUSKinningHalf2Float::mantissaTable();
  const auto& e = GPUSKinningHalf2Float::exponentTable();
  const auto& o = GPUSKinningHalf2Float::offsetTable();
  EXPECT_EQ(m[0], 0u);
  EXPECT_EQ(m[1], 0x33800000u);     // 2^-24
  EXPECT_EQ(m[512], 0x38000000u);   // 2^-15
  EXPECT_EQ(m[1023], 0x387FC000u);  // the largest denormal
  EXPECT_EQ(m[1024], 0x38000000u);
  EXPECT_EQ(m[2047], 0x38000000u + (1023u << 13));
  EXPECT_EQ(e[0], 0u);
  EXPECT_EQ(e[1], 1u << 23);
  EXPECT_EQ(e[30], 30u << 23);
  // Not 31 << 23: added to m[1024] = 0x38000000, this entry gives 0x7F800000, float infinity,
  // where 31 << 23 would give the finite 65536.
  EXPECT_EQ(e[31], 0x47800000u);
  EXPECT_EQ(e[32], 0x80000000u);
  EXPECT_EQ(e[33], 0x80000000u + (1u << 23));
  EXPECT_EQ(e[63], 0xC7800000u);
  // Groups 0 and 32 hold the zeros and denormals of the two signs, so they read the first 1024
  // mantissa entries; the others read the normal ones from 1024 on.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(o[i], (i == 0 || i == 32) ? 0u : 1024u) << i;
}

TEST(HalfFloatTest, ConvertsTheNamedValues) {
  struct Case {
    std::uint32_t half;
    float value;
  };
  const Case cases[] = {
      {0x3C00, 1.0f},  {0xC000, -2.0f}, {0x0001, std::ldexp(1.0f, -24)}, {0x03FF, 1023 * std::ldexp(1.0f, -24)},
      {0x0400, std::ldexp(1.0f, -14)}, {0x7BFF, 65504.0f}, {0x3555, 0.333251953125f}, {0x0000, 0.0f},
      {0x7C00, std::numeric_limits<float>::infinity()}, {0xFC00, -std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) EXPECT_EQ(GPUSKinningHalf2Float::Convert(c.half), c.value) << std::hex << c.half;
  // Compared as bits because -0.0f == 0.0f is true and would hide a lost sign.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(GPUSKinningHalf2Float::Convert(0x8000)), 0x80000000u);  // -0
  EXPECT_TRUE(std::isnan(GPUSKinningHalf2Float::Convert(0x7E00)));
  // Bits above the half are not an index past the tables.
  EXPECT_EQ(GPUSKinningHalf2Float::Convert(0xFFFF3C00u), 1.0f);
}

// Every half through both conversions: the same bits for all but NaNs, which stay NaNs.
TEST(HalfFloatTest, HardwareAndTableConversionsAgreeOnEveryHalf) {
  std::vector<std::uint16_t> all(65536);
  for (std::uint32_t i = 0; i < 65536; ++i) all[i] = static_cast<std::uint16_t>(i);
  std::vector<float> table(all.size()), active(all.size());
  gpun::ConvertHalvesTable(all.data(), table.data(), all.size());
  gpun::ConvertHalves(all.data(), active.data(), all.size());
  if (gpun::HardwareHalfConversionAvailable()) {
    EXPECT_EQ(gpun::ActiveHalfConversion(), gpun::HalfConversion::kHardware);
  } else {
    EXPECT_FALSE(gpun::SetHalfConversion(gpun::HalfConversion::kHardware));
    EXPECT_EQ(gpun::ActiveHalfConversion(), gpun::HalfConversion::kTable);
  }
  for (std::uint32_t i = 0; i < 65536; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(table[i]), std::bit_cast<std::uint32_t>(GPUSKinningHalf2Float::Convert(i)));
    // NaN payloads may differ between the two paths, as hardware can set the quiet bit, so only
    // NaN-ness is compared.
    if (std::isnan(table[i])) {
      EXPECT_TRUE(std::isnan(active[i])) << std::hex << i;
    } else {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(table[i]), std::bit_cast<std::uint32_t>(active[i])) << std::hex << i;
    }
  }
}

TEST(HalfFloatTest, WriterRoundsToNearestEven) {
  for (std::uint32_t i = 0; i < 65536; ++i) {
    const float f = GPUSKinningHalf2Float::Convert(i);
    if (!std::isnan(f)) {
      ASSERT_EQ(bakedmodel::FloatToHalf(f), i) << std::hex << i;
    }
  }
  // Halves near 1 are 2^-10 apart, so this lies midway between 0x3C00 and 0x3C01.
  EXPECT_EQ(bakedmodel::FloatToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00u);      // tie, to even
  EXPECT_EQ(bakedmodel::FloatToHalf(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02u);  // tie, to even
  EXPECT_EQ(bakedmodel::FloatToHalf(std::ldexp(1.0f, -25)), 0x0000u);             // tie, to even
  EXPECT_EQ(bakedmodel::FloatToHalf(std::ldexp(1.5f, -25)), 0x0001u);
  // Midway between 65504 (0x7BFF, odd) and 65536, so the tie goes up to infinity.
  EXPECT_EQ(bakedmodel::FloatToHalf(65520.0f), 0x7C00u);
  EXPECT_EQ(bakedmodel::FloatToHalf(65519.0f), 0x7BFFu);
}

}  // namespace
