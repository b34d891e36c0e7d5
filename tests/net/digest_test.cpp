// The MD5 of a download's bytes, taken from the pieces its writer hands over (on the writer's
// thread for a small body, on pool threads past it), is the MD5 of the whole body, whatever the
// pieces and however far the writer runs ahead.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "engine/net_test_server.h"
#include "foundation/XStringTools.h"
#include "net/DownloadDigest.h"

namespace {

using QelGame::WrittenBytesMd5;

class DigestTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override {
    engine::ThreadPool::SetInline(false);
    engine::Engine::ResetForTests();
  }
};

struct Outcome {
  std::atomic<bool> ran{false};
  bool ranInFinish = false;  // the continuation had run when Finish returned, with no pool job
  std::optional<std::string> md5;
  std::string failure;
};

// The MD5 of the bytes (StringToMD5 gives "" for no text).
std::string Md5Of(const std::string& body) {
  return body.empty() ? "d41d8cd98f00b204e9800998ecf8427e" : QelGame::XStringTools::StringToMD5(body);
}

// Hands `body` over in pieces of `piece` bytes to a digest that hashes the first inlineBytes
// itself, then finishes; waits for the continuation.
std::shared_ptr<Outcome> Digest(const std::string& body, std::size_t piece, std::size_t inlineBytes) {
  auto digest = std::make_shared<WrittenBytesMd5>(inlineBytes);
  for (std::size_t at = 0; at < body.size(); at += piece)
    digest->Add(body.data() + at, std::min(piece, body.size() - at));
  auto out = std::make_shared<Outcome>();
  auto job = digest->Finish([out](std::optional<std::string> md5, const std::string& failure) {
    out->md5 = std::move(md5);
    out->failure = failure;
    out->ran = true;
  });
  out->ranInFinish = !job && out->ran.load();
  if (job) {
    EXPECT_TRUE(job->Wait(20000));
    EXPECT_TRUE(job->isCompleted());
  }
  return out;
}

// A body of at most the digest's inline bytes is hashed on the writer's thread and its
// continuation runs in Finish, with no pool job; one byte more and the rest goes to pool jobs.
TEST_F(DigestTest, TheDigestOfThePiecesIsTheDigestOfTheWholeBody) {
  constexpr std::size_t kStep = WrittenBytesMd5::kBackgroundStep;
  constexpr std::size_t kInline = WrittenBytesMd5::kInlineBytes;
  const std::size_t sizes[] = {0, 1, kStep - 1, kStep, kInline + 1, kStep * 3 + kStep / 2};
  for (std::size_t inlineBytes : {std::size_t{0}, kInline}) {
    for (bool inlinePool : {true, false}) {
      engine::ThreadPool::SetInline(inlinePool);
      for (std::size_t size : sizes) {
        for (std::size_t piece : {std::size_t{1000}, std::size_t{300000}}) {
          SCOPED_TRACE(std::to_string(size) + " in pieces of " + std::to_string(piece) + (inlinePool ? " inline" : " pool") +
                       ", " + std::to_string(inlineBytes) + " on the writer's thread");
          const std::string body = nettest::Pattern(size);
          auto out = Digest(body, piece, inlineBytes);
          ASSERT_TRUE(out->ran.load());
          EXPECT_EQ(out->md5.value_or("none"), Md5Of(body));
          EXPECT_EQ(out->failure, "");
          // Past it, a pool job that has hashed everything by the time of Finish leaves no job.
          if (size <= inlineBytes) EXPECT_TRUE(out->ranInFinish);
        }
      }
    }
  }
}

// A writer far ahead of the hashing waits for it rather than gathering without limit: pieces of
// a body much larger than the gathering limit, handed over as fast as possible, still give the
// digest of the whole (no piece lost or reordered across the waits).
TEST_F(DigestTest, AWriterFarAheadWaitsForTheHashingAndTheDigestHolds) {
  const std::size_t size = WrittenBytesMd5::kMaxGathered * 3 + 12345;
  const std::string body = nettest::Pattern(size);
  auto out = Digest(body, 1 << 20, WrittenBytesMd5::kInlineBytes);
  ASSERT_TRUE(out->ran.load());
  EXPECT_EQ(out->md5.value_or("none"), Md5Of(body));
}

}  // namespace
