// Prime sizes for the hash maps and the multiply-and-shift bucket index.
#pragma once

#include <array>
#include <cstdint>

namespace CustomGeneric {

class HashHelpers {
 public:
  // The largest prime below the array length limit of the lists (2147483591).
  static constexpr std::int32_t MaxPrimeArrayLength = 2147483587;

  // Sizes tried first; each step is roughly 1.2 times the previous one.
  static constexpr std::array<std::int32_t, 72> s_primes = {
      3,       7,       11,      17,      23,      29,      37,      47,      59,      71,      89,
      107,     131,     163,     197,     239,     293,     353,     431,     521,     631,     761,
      919,     1103,    1327,    1597,    1931,    2333,    2801,    3371,    4049,    4861,    5839,
      7013,    8419,    10103,   12143,   14591,   17519,   21023,   25229,   30293,   36353,   43627,
      52361,   62851,   75431,   90523,   108631,  130363,  156437,  187751,  225307,  270371,  324449,
      389357,  467237,  560689,  672827,  807403,  968897,  1162687, 1395263, 1674319, 2009191, 2411033,
      2893249, 3471899, 4166287, 4999559, 5999471, 7199369};

  static bool IsPrime(std::int32_t candidate);
  // The smallest table prime >= min; above the table a computed prime. min < 0 raises the
  // argument error "SR.Arg_HTCapacityOverflow".
  static std::int32_t GetPrime(std::int32_t min);
  // About twice oldSize, capped at MaxPrimeArrayLength.
  static std::int32_t ExpandPrime(std::int32_t oldSize);

  static constexpr std::uint64_t GetFastModMultiplier(std::uint32_t divisor) {
    return UINT64_MAX / divisor + 1;
  }
  // value % divisor for every divisor below 2^31, without a division.
  static constexpr std::uint32_t FastMod(std::uint32_t value, std::uint32_t divisor, std::uint64_t multiplier) {
    const std::uint64_t high = (multiplier * value) >> 32;
    return static_cast<std::uint32_t>(((high + 1) * divisor) >> 32);
  }
};

}  // namespace CustomGeneric
