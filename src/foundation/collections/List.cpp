/*
 * Orders two object references, with the left one's CompareTo deciding when neither is null.
 */
#include "foundation/collections/List.h"

namespace CustomGeneric {

std::int32_t ObjectElementRules::Compare(const Element& x, const Element& y) {
  // Two nulls also tie here.
  if (x == y) return 0;
  if (!x) return -1;
  if (!y) return 1;
  // Only x is cast; y needs no IComparable.
  const auto* comparable = dynamic_cast<const IComparable*>(x.get());
  if (!comparable) throw InvalidOperationException("Failed to compare two elements: an element has no ordering of its own");
  return comparable->CompareTo(y.get());
}

}  // namespace CustomGeneric
