/*
 * Forwards the lookup tables and the conversion to the native half-float code, so both paths use
 * the same tables and give the same bits; nothing is stored here.
 */
#include "models/GPUSKinningHalf2Float.h"

#include "models/native/HalfFloat.h"

namespace QelGame {

const std::array<std::uint32_t, 2048>& GPUSKinningHalf2Float::mantissaTable() { return gpun::GetHalfTables().mantissa; }
const std::array<std::uint32_t, 64>& GPUSKinningHalf2Float::exponentTable() { return gpun::GetHalfTables().exponent; }
const std::array<std::uint32_t, 64>& GPUSKinningHalf2Float::offsetTable() { return gpun::GetHalfTables().offset; }

float GPUSKinningHalf2Float::Convert(std::uint32_t value) { return gpun::HalfToFloatTable(value); }

}  // namespace QelGame
