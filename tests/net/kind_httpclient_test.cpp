// The async-HTTP kind: the start timeout on game time, statuses that are not followed, the
// fresh temporary file per attempt, and the read-buffer pool.
#include "engine/GameObject.h"
#include "kind_fixture.h"
#include "net/DownloadManager.h"
#include "net/DownloadTaskHttpClient.h"

namespace kindtest {
namespace {

using QelGame::DownloadTaskHttpClient;

// Runs DownloadTaskHttpClient against the fixture's loopback server and checks what it reports and
// what it leaves on disk. Make builds and initialises a task, Launch hands its routine to the
// scheduler, and RunToEnd steps frames until that routine ends, after which the test reads the
// report. The last two tests start no task and call the static buffer pool and hash function
// directly.
class HttpClientKindTest : public KindTest {
 protected:
  // The shared client is disposed last, after the base class has stopped the routines that use it.
  void TearDown() override {
    KindTest::TearDown();
    DownloadTaskHttpClient::DisposeHttpClient();
  }
  // The callback keeps a reference to reports, so reports must outlive the task.
  std::shared_ptr<DownloadTaskHttpClient> Make(const std::string& path, const std::string& md5, Reports& reports,
                                               int timeout = 20) {
    auto task = std::make_shared<DownloadTaskHttpClient>();
    auto p = Params(path, Target(), md5, reports);
    p->timeout = timeout;
    task->Init(p, false);
    return task;
  }
};

TEST_F(HttpClientKindTest, NoSignOfLifeBeforeTheDeadlineIsANetworkTimeout) {
  Reports reports;
  auto task = Make("/stall-headers", "", reports, 2);
  // Game time runs fast: 0.5 s a frame reaches the 2 s deadline within a few frames.
  ASSERT_TRUE(RunToEnd(Launch(task), 0.5f));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("errorType"), "Network");
  EXPECT_EQ(reports.last().GetString("error"), "timeout");
}

TEST_F(HttpClientKindTest, RedirectIsNotFollowedAndLeavesNoTemporaryFile) {
  Reports reports;
  ASSERT_TRUE(RunToEnd(Launch(Make("/redirect", "", reports))));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("error"), "Http StatusCode 302");
  EXPECT_FALSE(fs::exists(Target() + ".downloading"));
  // No hit on /ok shows that the 302 ended the download without a second request.
  EXPECT_EQ(server->hits("/ok"), 0);
  EXPECT_EQ(server->lastHeader("/redirect", "Connection"), "keep-alive");
}

TEST_F(HttpClientKindTest, LengthlessResponseReportsTheResetSize) {
  Reports reports;
  ASSERT_TRUE(RunToEnd(Launch(Make("/chunked/5000", Md5Of(nettest::Pattern(5000)), reports))));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200);
  // A chunked response announces no total, so size is 2147483647, the largest int32, although 5000
  // bytes arrived and matched the MD5.
  EXPECT_EQ(reports.last().GetInt64("size"), 2147483647);
}

TEST_F(HttpClientKindTest, LongerStaleTemporaryFileDoesNotSpoilTheCheck) {
  fs::create_directories(fs::path(Target()).parent_path());
  // The leftover is longer than the new body on purpose: writing 1000 bytes over it without
  // truncating would leave 49000 old bytes behind and break the MD5.
  WriteFile(Target() + ".downloading", std::string(50000, 'x'));
  Reports reports;
  ASSERT_TRUE(RunToEnd(Launch(Make("/bytes/1000", Md5Of(nettest::Pattern(1000)), reports))));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200);
  EXPECT_EQ(ReadFile(Target()), nettest::Pattern(1000));
}

TEST_F(HttpClientKindTest, ReadBufferPoolKeepsAtMostTheRunningTaskLimit) {
  DownloadTaskHttpClient::CreateHttpClient();
  engine::GameObject::Create("downloads")->AddComponent<QelGame::DownloadManager>();
  auto manager = QelGame::DownloadManager::instance();
  ASSERT_TRUE(manager);
  const std::size_t limit = static_cast<std::size_t>(manager->maxTaskCount());
  ASSERT_GT(limit, 0u);
  std::vector<DownloadTaskHttpClient::Chunk> chunks;
  // All chunks are held at once, so none can be reused and limit + 3 separate buffers come back;
  // the pool keeps limit of them and drops three.
  for (std::size_t i = 0; i < limit + 3; ++i) chunks.push_back(DownloadTaskHttpClient::GetReadChunk());
  EXPECT_EQ(chunks.front()->size(), 1048576u);
  for (auto& c : chunks) DownloadTaskHttpClient::ReturnReadChunk(c);
  EXPECT_EQ(DownloadTaskHttpClient::readChunkPoolSize(), limit);
  auto again = DownloadTaskHttpClient::GetReadChunk();
  EXPECT_EQ(DownloadTaskHttpClient::readChunkPoolSize(), limit - 1);
}

TEST_F(HttpClientKindTest, ToMd5HashesFromTheCurrentPosition) {
  fs::create_directories(dir);
  const std::string path = (dir / "h.bin").string();
  WriteFile(path, "xxhello");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // Skips "xx", so only "hello" is left to hash.
  std::fseek(f, 2, SEEK_SET);
  EXPECT_EQ(DownloadTaskHttpClient::ToMD5(f), Md5Of("hello"));
  std::fclose(f);
}

}  // namespace
}  // namespace kindtest
