#include "net/DownloadDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/ThreadPool.h"

namespace QelGame {

struct Md5Stream::Ctx {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(ctx); }
};

Md5Stream::Md5Stream() : ctx_(std::make_unique<Ctx>()) { Reset(); }

Md5Stream::~Md5Stream() = default;

void Md5Stream::Reset() {
  if (!ctx_->ctx || EVP_DigestInit_ex(ctx_->ctx, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 unavailable");
}

void Md5Stream::Update(const void* bytes, std::size_t n) {
  if (n > 0 && EVP_DigestUpdate(ctx_->ctx, bytes, n) != 1) throw std::runtime_error("MD5 failed");
}

std::string Md5Stream::Final() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx_->ctx, md, &len) != 1) throw std::runtime_error("MD5 failed");
  Reset();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

void GrowingFileMd5::Advance(std::uint64_t written) {
  if (written < hashed_.load() + kBackgroundStep) return;
  if (jobRunning_.exchange(true)) return;
  engine::ThreadPool::Queue([self = shared_from_this(), written] {
    std::lock_guard lock(self->mutex_);
    try {
      self->HashUpTo(written);
    } catch (...) {
      self->failed_ = true;  // the final check reads the whole file again
    }
    self->jobRunning_.store(false);
  });
}

std::string GrowingFileMd5::Finish() {
  std::lock_guard lock(mutex_);
  if (failed_) {
    md5_.Reset();
    hashed_.store(0);
    failed_ = false;
  }
  HashUpTo(std::numeric_limits<std::uint64_t>::max());
  return md5_.Final();
}

void GrowingFileMd5::HashUpTo(std::uint64_t until) {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::filesystem::filesystem_error("Could not read the file to hash", path_,
                                            std::error_code(errno, std::generic_category()));
  std::vector<unsigned char> buf(1 << 18);
  std::uint64_t at = hashed_.load();
  while (at < until) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), until - at));
    const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      ::close(fd);
      throw std::filesystem::filesystem_error("Could not read the file to hash", path_,
                                              std::error_code(err, std::generic_category()));
    }
    if (got == 0) break;
    md5_.Update(buf.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
    hashed_.store(at);
  }
  ::close(fd);
}

}  // namespace QelGame
