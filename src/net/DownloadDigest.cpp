#include "net/DownloadDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/ThreadPool.h"

namespace QelGame {

struct Md5Stream::Ctx {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(ctx); }
};

Md5Stream::Md5Stream() : ctx_(std::make_unique<Ctx>()) { Reset(); }

Md5Stream::~Md5Stream() = default;

namespace {
// Fetched once: a fetch by name at every start costs more than hashing a small file's first
// block.
const EVP_MD* Md5() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}
}  // namespace

void Md5Stream::Reset() {
  if (!ctx_->ctx || !Md5() || EVP_DigestInit_ex2(ctx_->ctx, Md5(), nullptr) != 1)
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

void WrittenBytesMd5::Add(const void* bytes, std::size_t n) {
  if (n == 0) return;
  std::unique_lock lock(mutex_);
  if (failure_) return;
  if (!gathering_ && inlineBytes_ + n <= inlineLimit_) {
    inlineBytes_ += n;
    try {
      md5_.Update(bytes, n);
      hashed_.fetch_add(n);
    } catch (const std::exception& e) {
      failure_ = e.what();  // nothing more is hashed; the continuation hears it
    }
    return;
  }
  gathering_ = true;
  // The writer outruns the hashing: it waits for the running job to take what is gathered.
  if (jobRunning_ && gathered_.size() + n > kMaxGathered) {
    writerWaits_ = true;
    taken_.wait(lock, [&] { return !jobRunning_ || gathered_.size() + n <= kMaxGathered; });
    writerWaits_ = false;
  }
  if (gathered_.capacity() == 0) gathered_.reserve(std::max(n, std::size_t{64} << 10));
  const auto* p = static_cast<const unsigned char*>(bytes);
  gathered_.insert(gathered_.end(), p, p + n);
  if (!jobRunning_ && gathered_.size() >= kBackgroundStep) {
    jobRunning_ = true;
    job_ = engine::ThreadPool::Make([self = shared_from_this()] { self->Drain(); });
    auto job = job_;
    lock.unlock();
    job->Start();  // an inline pool runs it here
  }
}

std::shared_ptr<engine::PoolJob> WrittenBytesMd5::Finish(Then then) {
  std::unique_lock lock(mutex_);
  finished_ = true;
  if (jobRunning_) {  // the running job hashes the rest and runs `then`
    then_ = std::move(then);
    return job_;
  }
  if (gathered_.empty()) {  // every byte is hashed: no job
    lock.unlock();
    RunThen(then);
    return nullptr;
  }
  then_ = std::move(then);
  jobRunning_ = true;
  job_ = engine::ThreadPool::Make([self = shared_from_this()] { self->Drain(); });
  auto job = job_;
  lock.unlock();
  job->Start();
  return job;
}

void WrittenBytesMd5::Drain() {
  std::vector<unsigned char> piece;
  for (;;) {
    Then then;
    {
      std::lock_guard lock(mutex_);
      piece.clear();
      piece.swap(gathered_);  // the writer gathers on into the emptied buffer
      if (piece.empty() || failure_) {
        jobRunning_ = false;
        if (finished_ && then_) then = std::exchange(then_, nullptr);
      }
      if (writerWaits_) taken_.notify_all();
      if (!jobRunning_ && !then) return;  // more comes: a later Add or Finish queues a job
    }
    if (then) {
      RunThen(then);
      return;
    }
    try {
      md5_.Update(piece.data(), piece.size());
      hashed_.fetch_add(piece.size());
    } catch (const std::exception& e) {
      std::lock_guard lock(mutex_);
      failure_ = e.what();  // nothing more is hashed; the continuation hears it
    }
  }
}

void WrittenBytesMd5::RunThen(Then& then) {
  std::optional<std::string> md5;
  std::string failure;
  if (failure_) {
    failure = *failure_;
  } else {
    try {
      md5 = md5_.Final();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  then(std::move(md5), failure);
}

}  // namespace QelGame
