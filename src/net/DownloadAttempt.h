// Shared pieces of the file download kinds: one attempt's right to touch the task's files, and
// the transfer report a worker hands to its task's per-frame step.
//
// Every kind downloads into "<target>.downloading" and moves it over the target at the end. A
// restart (new host, abort) starts a new attempt on the same paths while an old worker, pool
// job or transfer may still run; the old one must never truncate, write, move or delete the
// new attempt's file. So each attempt does its by-path file work (and, for worker threads, its
// writes) through WithFiles, and retiring an attempt waits for that work to end: once Retire
// has returned, the attempt touches no file again.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "foundation/Format.h"
#include "net/HttpErrors.h"

namespace QelGame {

class DownloadAttempt {
 public:
  // Runs fn() under the attempt's file lock; false (fn not run) once retired.
  template <class F>
  bool WithFiles(F&& fn) {
    std::lock_guard lock(mutex_);
    if (retired_.load()) return false;
    std::forward<F>(fn)();
    return true;
  }
  // Any thread; waits for file work in progress.
  void Retire() {
    std::lock_guard lock(mutex_);
    retired_.store(true);
  }
  bool retired() const { return retired_.load(); }

  // Mirror of the task's isDone, written by the main-thread step each frame, for workers on
  // other threads (the task's error texts are main-thread only).
  std::atomic<bool> taskDone{false};

 private:
  std::mutex mutex_;
  std::atomic<bool> retired_{false};
};

// What a download worker reports to its task's step; written by the worker (any thread), read
// by the step once a frame.
class TransferReport {
 public:
  std::atomic<std::int64_t> totalSize{std::numeric_limits<std::int64_t>::max()};
  std::atomic<std::int64_t> downloadSize{0};
  std::atomic<bool> isThreadStart{false};
  std::atomic<bool> isThreadFinish{false};
  std::atomic<bool> isThreadError{false};

  void OnProgress(std::int64_t total, std::int64_t written) {
    totalSize.store(total);
    downloadSize.store(written);
    isThreadStart.store(true);
  }
  // errorText none: the task keeps its own error (a cancel). After the step's own verdict the
  // worker's error no longer replaces it.
  void OnError(std::string type, std::optional<std::string> errorText) {
    std::lock_guard lock(mutex_);
    if (!verdict_) {
      threadErrorType_ = std::move(type);
      threadError_ = std::move(errorText);
    }
    isThreadStart.store(true);
    isThreadError.store(true);
    isThreadFinish.store(true);
  }
  void OnFinish() {
    std::lock_guard lock(mutex_);
    isThreadFinish.store(true);
  }

  std::string threadErrorType() const {
    std::lock_guard lock(mutex_);
    return threadErrorType_;
  }
  std::optional<std::string> threadError() const {
    std::lock_guard lock(mutex_);
    return threadError_;
  }
  // The step's own verdict (the start timeout): false, and nothing changes, when the worker has
  // ended meanwhile, so that its outcome stands whole (a timeout would retire the attempt under
  // an error of the worker's, which then could not delete its file); once given, it stays.
  bool SetError(std::string type, std::optional<std::string> errorText) {
    std::lock_guard lock(mutex_);
    if (isThreadFinish.load()) return false;
    verdict_ = true;
    threadErrorType_ = std::move(type);
    threadError_ = std::move(errorText);
    return true;
  }

  // downloadSize / totalSize held to 0..1 (0 while the total is unknown or not positive): a
  // resumed or length-less download would otherwise report values outside the range.
  float Progress() const {
    const std::int64_t total = totalSize.load();
    const std::int64_t done = downloadSize.load();
    if (total <= 0 || done <= 0) return 0.0f;
    if (done >= total) return 1.0f;
    return static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
  }

 private:
  mutable std::mutex mutex_;  // orders the worker's end against the step's verdict
  std::string threadErrorType_{HttpErrors::TYPE_UNKNOWN};
  std::optional<std::string> threadError_;
  bool verdict_ = false;  // the step gave its verdict
};

// The expected byte count of a download (the resource list's or the caller's; <= 0: none) is a
// check of its own, also without an MD5: the failure text when `actual` bytes (-1: unknown) are
// not what was expected, nullopt when they match or no size is expected.
inline std::optional<std::string> SizeMismatchOf(std::int64_t actual, std::int64_t expected) {
  if (expected <= 0 || actual == expected) return std::nullopt;
  return Format("Size Not Match: Expected {0}, but current is {1}", expected, actual);
}

// The same check of the file at path.
inline std::optional<std::string> SizeMismatch(const std::string& path, std::int64_t expected) {
  if (expected <= 0) return std::nullopt;
  std::error_code ec;
  const auto actual = std::filesystem::file_size(path, ec);
  return SizeMismatchOf(ec ? -1 : static_cast<std::int64_t>(actual), expected);
}

}  // namespace QelGame
