#include "foundation/collections/HashHelpers.h"

#include <limits>

#include "foundation/collections/ThrowHelper.h"

namespace CustomGeneric {

namespace {

// Sizes whose predecessor is a multiple of this make a poor modulus for common hash patterns.
constexpr std::int64_t kHashPrime = 101;

}  // namespace

bool HashHelpers::IsPrime(std::int32_t candidate) {
  if ((candidate & 1) == 0) return candidate == 2;
  const std::int64_t value = candidate;
  for (std::int64_t divisor = 3; divisor * divisor <= value; divisor += 2) {
    if (value % divisor == 0) return false;
  }
  return true;
}

std::int32_t HashHelpers::GetPrime(std::int32_t min) {
  if (min < 0) ThrowHelper::ThrowArgumentException(ExceptionResource::Arg_HTCapacityOverflow);
  for (std::int32_t prime : s_primes) {
    if (prime >= min) return prime;
  }
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  for (std::int64_t candidate = min | 1; candidate < kLimit; candidate += 2) {
    if (IsPrime(static_cast<std::int32_t>(candidate)) && (candidate - 1) % kHashPrime != 0)
      return static_cast<std::int32_t>(candidate);
  }
  return min;
}

std::int32_t HashHelpers::ExpandPrime(std::int32_t oldSize) {
  // Doubling wraps in 32 bits on purpose: a negative double makes GetPrime report the overflow.
  const std::uint32_t doubled = 2u * static_cast<std::uint32_t>(oldSize);
  if (doubled > static_cast<std::uint32_t>(MaxPrimeArrayLength) && oldSize < MaxPrimeArrayLength)
    return MaxPrimeArrayLength;
  return GetPrime(static_cast<std::int32_t>(doubled));
}

}  // namespace CustomGeneric
