/*
 * Checks the arithmetic used to size and index hash tables: finding a prime of at least a given
 * size, growing a size, testing for primes and a quick remainder. The tables of cases sit on the
 * edges, such as the end of the prime table, the largest allowed size and 32-bit overflow.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/collections/HashHelpers.h"
#include "foundation/collections/ThrowHelper.h"

using namespace CustomGeneric;

TEST(CollectionsHashHelpers, GetPrimeUsesTheTableThenSearches) {
  struct Case { std::int32_t min, prime; };
  // A prime p is passed over in the search when p - 1 is a multiple of 101. As 7200492 = 101 *
  // 71292, the request for 7200493 moves on to 7200511.
  const Case cases[] = {
      {0, 3},       {3, 3},       {4, 7},             {8, 11},
      {7199369, 7199369},
      {7199370, 7199371},  // one above the table: the next odd prime
      {7200493, 7200511},  // 7200493 is prime but 7200492 is a multiple of 101
      {2147483586, 2147483587},
  };
  for (const Case& c : cases) EXPECT_EQ(c.prime, HashHelpers::GetPrime(c.min)) << c.min;
}

TEST(CollectionsHashHelpers, GetPrimeRefusesNegativeRequests) {
  try {
    HashHelpers::GetPrime(-1);
    // Without this the test would pass silently when nothing is thrown.
    FAIL();
  } catch (const ArgumentException& e) {
    EXPECT_EQ("SR.Arg_HTCapacityOverflow", e.Message());
    EXPECT_EQ("", e.ParamName());
  }
}

TEST(CollectionsHashHelpers, ExpandPrimeDoublesUpToTheCap) {
  struct Case { std::int32_t oldSize, newSize; };
  // Doubling 3 gives 6, and the next prime is 7. Doubling 2147483586 wraps to -124 in 32 bits,
  // which must count as too large and not as a small size.
  const Case cases[] = {
      {3, 7},
      {5999471, 11998949},
      {1073741793, 2147483587},  // double 2147483586 is below the cap: searched
      {1073741794, 2147483587},  // double exceeds the cap
      {2147483586, 2147483587},  // double wraps negative, old size below the cap
  };
  for (const Case& c : cases) EXPECT_EQ(c.newSize, HashHelpers::ExpandPrime(c.oldSize)) << c.oldSize;
  // A table already at the cap can't grow, so this raises an error instead of returning the same
  // size.
  EXPECT_THROW(HashHelpers::ExpandPrime(2147483587), ArgumentException);
}

TEST(CollectionsHashHelpers, IsPrimeByTrialDivision) {
  struct Case { std::int32_t candidate; bool prime; };
  const Case cases[] = {{2, true}, {4, false}, {9, false}, {97, true}, {7199369, true}, {2147483587, true},
                        {2147483589, false}};
  for (const Case& c : cases) EXPECT_EQ(c.prime, HashHelpers::IsPrime(c.candidate)) << c.candidate;
}

TEST(CollectionsHashHelpers, FastModEqualsTheRemainder) {
  const std::uint32_t divisors[] = {3, 7, 17, 7199369, 2147483587};
  const std::uint32_t values[] = {0, 1, 2, 16, 12345678, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
  for (std::uint32_t d : divisors) {
    // The multiplier belongs to one divisor and must be passed with it. The values span the whole
    // unsigned range; for example 0xffffffff mod 7 is 3.
    const std::uint64_t m = HashHelpers::GetFastModMultiplier(d);
    for (std::uint32_t v : values) EXPECT_EQ(v % d, HashHelpers::FastMod(v, d, m)) << v << " mod " << d;
  }
}
