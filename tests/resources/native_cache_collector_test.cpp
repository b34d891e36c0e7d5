// The native configuration cache and the asset collector.
#include <zlib.h>

#include "res_fixture.h"

namespace restest {
namespace {

// Checks the native configuration cache and the asset collector, both fed by binary asset loaders
// over files written for the test. A cache is initialised, given tables from finished loaders, and
// cleared; it keeps the attempt to add a table apart from the table's presence. The collector
// tests use the plain resource fixture: loads and direct calls record paths, and EndCollecting
// writes them to a file named after the local clock.
class NativeCacheTest : public ResTest {
 protected:
  BinaryAssetLoaderPtr Loaded(const std::string& path, const std::string& bytes) {
    WriteFile(Update() / path, bytes);
    auto l = LoaderCache::AutoNew<BinaryAssetLoader>("", path, 1, false, std::nullopt);
    // Two frames let the load finish, so callers receive a loader that already has its bytes.
    Frames(2);
    return l;
  }
};

TEST_F(NativeCacheTest, TablesAreAddedOnceAndFailuresStillCountAsAttempts) {
  auto cache = NativeCache::instance();
  cache->Initialize();
  ASSERT_NE(cache->handle(), nullptr);
  auto table = Loaded("cfg/t.bytes", "plain table");
  EXPECT_EQ(cache->AddConfigDataFromLoader(table, "t", false), NativeCache::ERROR_OK);
  EXPECT_EQ(cache->AddConfigDataFromLoader(table, "t", false), NativeCache::ERROR_ALREADY_ADDED);
  EXPECT_TRUE(cache->HasConfigData("t"));

  // No file exists at this path, so the loader ends without bytes; a null loader gives the same
  // error code.
  auto failed = LoaderCache::AutoNew<BinaryAssetLoader>("", "cfg/missing", 1, false, std::nullopt);
  Frames(2);
  EXPECT_EQ(cache->AddConfigDataFromLoader(failed, "m", false), NativeCache::ERROR_NO_DATA);
  EXPECT_EQ(cache->AddConfigDataFromLoader(nullptr, "n", false), NativeCache::ERROR_NO_DATA);
  // A failed attempt is remembered but leaves no data. The duplicate check goes by the data, so
  // adding "m" again with a good loader succeeds.
  EXPECT_TRUE(cache->HasAddedConfig("m"));
  EXPECT_FALSE(cache->HasConfigData("m"));
  EXPECT_EQ(cache->AddConfigDataFromLoader(table, "m", false), NativeCache::ERROR_OK);  // a retry is accepted

  // Compressed tables are inflated by the native side; a stream that is not zlib fails there.
  std::string plain = "compressed table";
  // compressBound gives the worst-case length. compress then writes the real length into n, and
  // the string is cut to it so that no padding reaches the cache.
  uLongf n = compressBound(plain.size());
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
  z.resize(n);
  EXPECT_EQ(cache->AddConfigDataFromLoader(Loaded("cfg/z.bytes", z), "z", true), NativeCache::ERROR_OK);
  EXPECT_EQ(cache->AddConfigDataFromLoader(table, "bad", true), NativeCache::ERROR_FAIL);

  cache->Clear();
  // Clear also drops the native handle, so additions fail until Initialize runs again. The failed
  // attempt on "after" does not block the later one.
  EXPECT_EQ(cache->handle(), nullptr);
  EXPECT_FALSE(cache->HasAddedConfig("t"));
  EXPECT_FALSE(cache->HasConfigData("t"));
  EXPECT_EQ(cache->AddConfigDataFromLoader(table, "after", false), NativeCache::ERROR_FAIL);  // no cache
  cache->Initialize();
  EXPECT_EQ(cache->AddConfigDataFromLoader(table, "after", false), NativeCache::ERROR_OK);
}

using CollectorTest = ResTest;

TEST_F(CollectorTest, NothingIsRecordedWhileCollectingIsOff) {
  WriteFile(Update() / "a.txt", "a");
  LoaderCache::AutoNew<BinaryAssetLoader>("", "a.txt", 1, false, std::nullopt);
  Frames(2);
  EXPECT_EQ(AssetCollector::assetInfoDict(), nullptr);
  AssetCollector::EndCollecting();
  // rfind with position 0 can match just at the start, so this asserts that no file name begins
  // with the prefix.
  for (const auto& e : fs::recursive_directory_iterator(Update()))
    EXPECT_NE(e.path().filename().string().rfind("file_list_", 0), 0u) << e.path();
}

TEST_F(CollectorTest, ResolvedPathsAreWrittenWithTheirFirstNote) {
  AssetCollector::enableCollecting = true;
  int asked = 0;
  // Each answer differs, so the written file shows which call supplied a note. Two questions are
  // expected: missing.txt resolves to nothing, and recording a.txt again keeps its first note.
  AssetCollector::SetLuaInfoProvider([&] { return "note" + std::to_string(++asked); });
  WriteFile(Update() / "a.txt", "a");
  WriteFile(Package() / "b.txt", "b");
  for (const char* p : {"a.txt", "b.txt", "missing.txt"}) LoaderCache::AutoNew<BinaryAssetLoader>("", p, 1, false, std::nullopt);
  Frames(2);
  AssetCollector::Collecting("a.txt");
  AssetCollector::SetLuaInfoProvider(nullptr);
  // With no provider the path is recorded alone, so its line has no tabs.
  AssetCollector::Collecting("c.txt");
  EXPECT_EQ(asked, 2);
  // A fixed clock makes the file name predictable: month 1 and day 5 are unpadded, giving 202615,
  // while the time parts have two digits.
  engine::Time::SetLocalClock([] { return engine::DateTime{2026, 1, 5, 9, 3, 7, 0}; });
  TakeLogLines();
  AssetCollector::EndCollecting();
  const fs::path file = Update() / "file_list_202615_09_03_07.txt";
  EXPECT_EQ(ReadFile(file), "a.txt\t\tnote1\nb.txt\t\tnote2\nc.txt\n");
  EXPECT_TRUE(Logged("EndCollecting()，文件保存在 " + file.string()));
  // Writing does not empty the collection, and the clock has not moved, so the same file is
  // rewritten with d.txt added.
  AssetCollector::Collecting("d.txt");
  AssetCollector::EndCollecting();  // everything recorded so far, again
  EXPECT_EQ(ReadFile(file), "a.txt\t\tnote1\nb.txt\t\tnote2\nc.txt\nd.txt\n");
  // A write that fails is logged with its cause (here a folder stands where the file goes).
  engine::Time::SetLocalClock([] { return engine::DateTime{2026, 1, 5, 9, 3, 8, 0}; });
  const fs::path blocked = Update() / "file_list_202615_09_03_08.txt";
  fs::create_directories(blocked);
  TakeLogLines();
  AssetCollector::EndCollecting();
  bool withCause = false;
  for (const auto& line : TakeLogLines()) {
    const std::string head = "EndCollecting() failed to write " + blocked.string() + ": ";
    const std::size_t at = line.find(head);
    // A longer line than the expected head means some cause follows it; the wording is left open
    // because it depends on the system.
    if (at != std::string::npos && line.size() > at + head.size()) withCause = true;
  }
  EXPECT_TRUE(withCause);
  // Clearing discards the records and also switches collecting off.
  AssetCollector::ClearCollection();
  EXPECT_EQ(AssetCollector::assetInfoDict(), nullptr);
  EXPECT_FALSE(AssetCollector::isCollectingMode());
}

}  // namespace
}  // namespace restest
