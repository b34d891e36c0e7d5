/*
 * Tests the table cache behind the exported config calls, first through the C interface with its
 * handle and then through native::ConfigCache directly. The C calls share one cache per process,
 * so the fixture destroys it around each test, and a handle is good only until that destroy. The
 * direct test also reads the stored bytes back through Find, which the C tests here do not do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/Compression.h"
#include "native/ConfigCache.h"
#include "native/XXTEA.h"
#include "native/vosklib.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Destroying on both sides gives each test an empty start even if an earlier test in the process
// left a cache, and leaves nothing for later ones.
class VosklibConfiger : public ::testing::Test {
 protected:
  void SetUp() override { vosklib_destroyConfiger(); }
  void TearDown() override { vosklib_destroyConfiger(); }

  const std::vector<uint8_t> table = Bytes("return { hp = 10, name = \"slime\" }");
};

TEST_F(VosklibConfiger, OneCacheKeepsTablesByName) {
  vosklib_Configer handle = vosklib_getOrCreateConfiger();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(vosklib_getOrCreateConfiger(), handle);
  EXPECT_FALSE(vosklib_hasConfigData(handle, "monster"));
  EXPECT_EQ(vosklib_addConfigData(handle, "monster", table.data(), int32_t(table.size()), false, ""), 0);
  EXPECT_TRUE(vosklib_hasConfigData(handle, "monster"));
  EXPECT_FALSE(vosklib_hasConfigData(handle, "item"));
  // With the decompress flag set, the data must be a zlib stream, which Deflate makes here; the
  // plain case above passes the bytes as they are.
  const std::vector<uint8_t> packed = native::Deflate(table.data(), table.size());
  EXPECT_EQ(vosklib_addConfigData(handle, "item", packed.data(), int32_t(packed.size()), true, ""), 0);
  EXPECT_TRUE(vosklib_hasConfigData(handle, "item"));
}

TEST_F(VosklibConfiger, ZeroHandleHoldsNothingAndTakesNothing) {
  vosklib_Configer live = vosklib_getOrCreateConfiger();
  ASSERT_EQ(vosklib_addConfigData(live, "monster", table.data(), int32_t(table.size()), false, ""), 0);
  EXPECT_FALSE(vosklib_hasConfigData(nullptr, "monster"));
  EXPECT_EQ(vosklib_addConfigData(nullptr, "item", table.data(), int32_t(table.size()), false, ""),
            VOSKLIB_ERROR_CONFIG_FAIL);
  EXPECT_FALSE(vosklib_hasConfigData(live, "item"));
}

TEST_F(VosklibConfiger, DestroyDropsTablesAndStalesTheHandle) {
  vosklib_Configer old = vosklib_getOrCreateConfiger();
  ASSERT_EQ(vosklib_addConfigData(old, "monster", table.data(), int32_t(table.size()), false, ""), 0);
  EXPECT_TRUE(vosklib_destroyConfiger());
  EXPECT_FALSE(vosklib_destroyConfiger());
  EXPECT_FALSE(vosklib_hasConfigData(old, "monster"));
  EXPECT_EQ(vosklib_addConfigData(old, "monster", table.data(), int32_t(table.size()), false, ""),
            VOSKLIB_ERROR_CONFIG_FAIL);

  vosklib_Configer fresh = vosklib_getOrCreateConfiger();
  // The new cache must get a handle value different from the old one, or the stale handle would
  // reach the new tables.
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(vosklib_hasConfigData(fresh, "monster"));
  EXPECT_FALSE(vosklib_hasConfigData(old, "monster"));  // still stale beside the new cache
}

TEST_F(VosklibConfiger, RefusedAddsKeepNothing) {
  vosklib_Configer handle = vosklib_getOrCreateConfiger();
  const std::vector<uint8_t> packed = native::Deflate(table.data(), table.size());
  // A zlib stream ends in a 4-byte checksum, so this copy keeps its compressed data and loses just
  // the trailer; that alone must be refused.
  std::vector<uint8_t> cut(packed.begin(), packed.end() - 4);
  struct Case {
    const char* what;
    const char* name;
    const uint8_t* data;
    int32_t size;
    bool decompress;
  } cases[] = {
      {"null name", nullptr, table.data(), int32_t(table.size()), false},
      {"null data", "t", nullptr, 8, false},
      {"negative size", "t", table.data(), -1, false},
      {"not zlib", "t", table.data(), int32_t(table.size()), true},
      {"truncated zlib", "t", cut.data(), int32_t(cut.size()), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vosklib_addConfigData(handle, c.name, c.data, c.size, c.decompress, ""),
              VOSKLIB_ERROR_CONFIG_FAIL)
        << c.what;
    EXPECT_FALSE(vosklib_hasConfigData(handle, "t")) << c.what;
  }
}

TEST(ConfigCache, KeepsTheFinalBytes) {
  // 5003 bytes in all: the long run packs small, and the distinct tail shows up an output that
  // stops early.
  const std::vector<uint8_t> plain = Bytes(std::string(5000, 'c') + "end");
  const std::vector<uint8_t> packed = native::Deflate(plain.data(), plain.size());
  // Sealed after packing, so Add has to decrypt first and inflate second.
  const std::vector<uint8_t> sealed = QelGame::XXTEA::Encrypt(packed, "cfg-key");
  native::ConfigCache cache;
  ASSERT_TRUE(cache.Add("raw", plain, false, ""));
  ASSERT_TRUE(cache.Add("zipped", packed, true, ""));
  ASSERT_TRUE(cache.Add("sealed", sealed, true, "cfg-key"));
  EXPECT_FALSE(cache.Add("badkey", sealed, true, "other"));
  for (const char* name : {"raw", "zipped", "sealed"}) {
    ASSERT_NE(cache.Find(name), nullptr) << name;
    EXPECT_EQ(*cache.Find(name), plain) << name;
  }
  EXPECT_EQ(cache.Find("badkey"), nullptr);

  ASSERT_TRUE(cache.Add("raw", Bytes("v2"), false, ""));  // a second add replaces
  EXPECT_EQ(*cache.Find("raw"), Bytes("v2"));
  // raw, zipped and sealed: the refused badkey adds no entry, and the replaced raw still counts
  // once.
  EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
