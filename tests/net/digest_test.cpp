// The MD5 of a growing download file, taken while it is written, is the MD5 of the whole file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "engine/net_test_server.h"
#include "foundation/XStringTools.h"
#include "net/DownloadDigest.h"

namespace {

using QelGame::GrowingFileMd5;

class DigestTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
  nettest::TempDir dir;
};

TEST_F(DigestTest, HashingWhileAppendingGivesTheDigestOfTheWholeFile) {
  constexpr std::size_t kStep = GrowingFileMd5::kBackgroundStep;
  const std::size_t sizes[] = {0, 1, kStep - 1, kStep, kStep * 3 + kStep / 2};
  for (bool inlinePool : {true, false}) {
    engine::ThreadPool::SetInline(inlinePool);
    for (std::size_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + (inlinePool ? " inline" : " pool"));
      const std::string path = dir.File("grow-" + std::to_string(size));
      const std::string body = nettest::Pattern(size);
      auto digest = std::make_shared<GrowingFileMd5>(path);
      std::ofstream out(path, std::ios::binary);
      for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(300000, size - at);
        out.write(body.data() + at, static_cast<std::streamsize>(n));
        out.flush();
        at += n;
        digest->Advance(at);
      }
      out.close();
      if (inlinePool && size >= kStep) {
        EXPECT_GE(digest->hashedBytes(), kStep);  // hashed on the way
      }
      EXPECT_EQ(digest->Finish(), QelGame::XStringTools::FileToMd5(path));
    }
  }
}

TEST_F(DigestTest, MissingFileFailsTheFinish) {
  GrowingFileMd5 digest(dir.File("none"));
  EXPECT_THROW(digest.Finish(), std::filesystem::filesystem_error);
}

}  // namespace
