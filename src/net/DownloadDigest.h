// The MD5 of a download, as the file kinds compute it: 32 lower-case hexadecimal digits, the
// same text XStringTools::ToMD5 gives for the same bytes.
//
// Md5Stream digests bytes as they come. WrittenBytesMd5 digests a file's bytes as its writer
// hands them over (a download's body on the transport's network thread). The first inlineBytes
// (a constructor argument, 0 or more) are hashed on the writer's thread as they come, with no
// copy; past them the writer only copies each piece into a gathering buffer, one pool job at a
// time hashes what was gathered, in order, and the job that hashes the last piece runs the
// caller's continuation with the digest. A body of at most inlineBytes costs no pool job: Finish
// runs the continuation on the writer's thread. Nothing is read back from the file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class PoolJob;
}

namespace QelGame {

class Md5Stream {
 public:
  Md5Stream();  // throws std::runtime_error when the digest is unavailable
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  void Update(const void* bytes, std::size_t n);
  // The digest of everything given so far; the stream starts again afterwards.
  std::string Final();
  // Starts again, as new.
  void Reset();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

class WrittenBytesMd5 : public std::enable_shared_from_this<WrittenBytesMd5> {
 public:
  // No job for less gathered (kBackgroundStep); the writer waits once kMaxGathered waits for the
  // hashing. kInlineBytes is the writer's share where cores are scarce: there a hand-off of a
  // small body to a pool thread costs more (a copy, a wake-up, a hand-off back) than hashing it
  // where it is.
  static constexpr std::size_t kBackgroundStep = std::size_t{256} << 10;
  static constexpr std::size_t kInlineBytes = kBackgroundStep;
  static constexpr std::size_t kMaxGathered = std::size_t{8} << 20;

  explicit WrittenBytesMd5(std::size_t inlineBytes) : inlineLimit_(inlineBytes) {}

  // The digest, or the failure text of the digest itself (std::nullopt digest).
  using Then = std::function<void(std::optional<std::string> md5, const std::string& failure)>;

  // Writer thread: the next bytes of the file.
  void Add(const void* bytes, std::size_t n);
  // Writer thread, once, after the last Add: `then` runs once every byte is hashed. When every
  // byte was hashed on the writer's thread, `then` runs here, before Finish returns, and the
  // answer is null. Otherwise `then` runs on a pool thread, and the answer is the pool job that
  // runs it (it may already be running, hashing earlier pieces); when that job ends without
  // running `then` (cancelled), `then` never runs.
  std::shared_ptr<engine::PoolJob> Finish(Then then);
  std::uint64_t hashedBytes() const { return hashed_.load(); }

 private:
  void Drain();  // the pool job
  // The digest of what was hashed, or the failure; any thread that alone hashes.
  void RunThen(Then& then);

  std::mutex mutex_;
  std::condition_variable taken_;  // a job took the gathered bytes (for a waiting writer)
  std::vector<unsigned char> gathered_;
  std::shared_ptr<engine::PoolJob> job_;  // the job queued last
  bool jobRunning_ = false;
  bool writerWaits_ = false;
  bool finished_ = false;
  const std::size_t inlineLimit_;
  bool gathering_ = false;  // past inlineLimit_: the rest goes to pool jobs
  Then then_;
  std::size_t inlineBytes_ = 0;  // hashed on the writer's thread
  Md5Stream md5_;  // the writer's thread until gathering_, then only the running job
  std::optional<std::string> failure_;  // the digest failed; the rest is not hashed
  std::atomic<std::uint64_t> hashed_{0};
};

}  // namespace QelGame
