/*
 * Decodes a table completely in a local buffer, decrypting and then inflating as asked, and
 * touches the map only once every step has worked. A failed Add therefore leaves an earlier table
 * of the same name as it was.
 */
#include "native/ConfigCache.h"

#include <optional>

#include "native/Compression.h"
#include "native/XXTEA.h"

namespace native {
namespace {

// The table's final bytes, or none when a step fails.
std::optional<std::vector<uint8_t>> DecodeTable(std::span<const uint8_t> data, bool needDecompress,
                                                std::string_view xxteaKey) {
  std::vector<uint8_t> bytes(data.begin(), data.end());
  if (!xxteaKey.empty()) {
    auto plain = QelGame::XXTEA::Decrypt(bytes, xxteaKey);
    if (!plain) return std::nullopt;
    bytes = std::move(*plain);
  }
  if (needDecompress) {
    std::vector<uint8_t> inflated;
    if (Inflate(bytes.data(), bytes.size(), ConfigCache::kMaxTableSize, inflated) != InflateStatus::kOk)
      return std::nullopt;
    bytes = std::move(inflated);
  }
  // Inflate already caps its own output; this bounds a table that came uncompressed.
  if (bytes.size() > ConfigCache::kMaxTableSize) return std::nullopt;
  return bytes;
}

}  // namespace

bool ConfigCache::Has(std::string_view name) const { return m_tables.find(name) != m_tables.end(); }

bool ConfigCache::Add(std::string_view name, std::span<const uint8_t> data, bool needDecompress,
                      std::string_view xxteaKey) {
  auto table = DecodeTable(data, needDecompress, xxteaKey);
  if (!table) return false;
  // The map's transparent comparison lets find take the string_view, so a std::string key is built
  // only when the name is new.
  auto it = m_tables.find(name);
  if (it == m_tables.end())
    m_tables.emplace(std::string(name), std::move(*table));
  else
    it->second = std::move(*table);
  return true;
}

const std::vector<uint8_t>* ConfigCache::Find(std::string_view name) const {
  auto it = m_tables.find(name);
  return it == m_tables.end() ? nullptr : &it->second;
}

}  // namespace native
