// The configuration-table cache of the native runtime library: named byte tables handed over by
// the framework (already-loaded raw files), inflated first when asked. Reached from the framework
// through the vosklib_ configuration entry points. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native {

class ConfigCache {
 public:
  // Largest table kept, after inflating; a bigger one is refused rather than held.
  static constexpr size_t kMaxTableSize = size_t{64} << 20;

  bool Has(std::string_view name) const;

  // Keeps the bytes as table `name`, replacing one of that name. A non-empty xxteaKey means the
  // bytes are XXTEA-encrypted (byte form) under it, decrypted before inflating. False, and the
  // cache unchanged, when decryption or inflation fails or the table is over kMaxTableSize.
  bool Add(std::string_view name, std::span<const uint8_t> data, bool needDecompress,
           std::string_view xxteaKey);

  // The table's bytes, or null; valid until the table is replaced or the cache destroyed.
  const std::vector<uint8_t>* Find(std::string_view name) const;

  size_t size() const { return m_tables.size(); }

 private:
  std::map<std::string, std::vector<uint8_t>, std::less<>> m_tables;
};

}  // namespace native
