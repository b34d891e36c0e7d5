// Configuration tables of the native library (native::ConfigCache) through the entry point that
// takes them (vosklib_addConfigData), encrypted and compressed or not.
//
// Input: a byte choosing "inflate first" and the XXTEA key, then the bytes. Checks: the entry
// point answers 0 or -100 only and keeps the table exactly when the cache does; a failed add
// leaves an earlier table of that name untouched; a kept table, encoded again the same way,
// is kept with the same bytes.
#include <string_view>

#include "FuzzSupport.h"
#include "native/Compression.h"
#include "native/ConfigCache.h"
#include "native/XXTEA.h"
#include "native/vosklib.h"

namespace {
constexpr std::string_view kKeys[] = {"", "qel", "0123456789abcdef"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t choice = in.Byte();
  const bool needDecompress = (choice & 1) != 0;
  const std::string_view key = kKeys[(choice >> 1) % std::size(kKeys)];
  const auto bytes = in.Rest();
  const std::string keyText(key);

  vosklib_Configer configer = vosklib_getOrCreateConfiger();
  const std::uint8_t before[] = {'o', 'l', 'd'};
  QEL_FUZZ_CHECK(vosklib_addConfigData(configer, "table", before, 3, false, "") == VOSKLIB_OK, "plain add refused");
  const int code = vosklib_addConfigData(configer, "table", bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                         needDecompress, keyText.c_str());
  QEL_FUZZ_CHECK(code == VOSKLIB_OK || code == VOSKLIB_ERROR_CONFIG_FAIL, "undocumented code " + std::to_string(code));
  QEL_FUZZ_CHECK(vosklib_hasConfigData(configer, "table"), "table lost");
  vosklib_destroyConfiger();

  native::ConfigCache cache;
  QEL_FUZZ_CHECK(cache.Add("table", before, false, ""), "plain add refused");
  const bool kept = cache.Add("table", bytes, needDecompress, key);
  QEL_FUZZ_CHECK(kept == (code == VOSKLIB_OK), "the cache and the entry point disagree");
  const std::vector<std::uint8_t> table = *cache.Find("table");
  if (!kept) {
    QEL_FUZZ_CHECK(table == std::vector<std::uint8_t>(before, before + 3), "a failed add changed the table");
    return 0;
  }
  QEL_FUZZ_CHECK(table.size() <= native::ConfigCache::kMaxTableSize, "table over the size limit");

  std::vector<std::uint8_t> encoded = table;
  if (needDecompress) encoded = native::Deflate(encoded.data(), encoded.size());
  if (!key.empty()) encoded = QelGame::XXTEA::Encrypt(encoded, key);
  QEL_FUZZ_CHECK(cache.Add("again", encoded, needDecompress, key), "round trip refused");
  QEL_FUZZ_CHECK(*cache.Find("again") == table, "round trip changed the table");
  return 0;
}
