// The MD5 of a download, as the file kinds compute it: 32 lower-case hexadecimal digits, the
// same text XStringTools::ToMD5 gives for the same bytes.
//
// Md5Stream digests bytes as they come. GrowingFileMd5 digests a file that only grows by
// appends (a download's temporary file) while it is written: the step of the task asks for the
// bytes written so far to be hashed in the background (one pool job at a time), and the final
// check hashes what is left, so a large file's digest costs little once its last byte is in.
// The bytes hashed are read back from the file itself, so the digest is the one a read of the
// whole finished file gives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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

class GrowingFileMd5 : public std::enable_shared_from_this<GrowingFileMd5> {
 public:
  static constexpr std::uint64_t kBackgroundStep = 1u << 20;  // no job for less

  explicit GrowingFileMd5(std::string path) : path_(std::move(path)) {}

  // Main thread: the file holds at least `written` bytes; hashes them on a pool thread when no
  // job of this file runs and at least kBackgroundStep of them are new.
  void Advance(std::uint64_t written);
  // Any thread (the final check): hashes the rest of the file and gives the digest of all of it.
  // Throws std::filesystem::filesystem_error when the file cannot be read.
  std::string Finish();
  std::uint64_t hashedBytes() const { return hashed_.load(); }

 private:
  // Hashes from hashed_ up to `until` bytes (or the end of the file), holding mutex_.
  void HashUpTo(std::uint64_t until);

  const std::string path_;
  std::mutex mutex_;  // whoever hashes holds it
  Md5Stream md5_;
  std::atomic<std::uint64_t> hashed_{0};
  std::atomic<bool> jobRunning_{false};
  bool failed_ = false;  // a background read failed: Finish starts from the file's start
};

}  // namespace QelGame
