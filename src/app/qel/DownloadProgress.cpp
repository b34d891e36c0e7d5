#include "app/qel/DownloadProgress.h"

#include <fmt/format.h>

#include <algorithm>

#include "net/DownloadManager.h"

namespace qel {
namespace {

std::string Size(double bytes) {
  if (bytes < 1024) return fmt::format("{:.0f} B", bytes);
  if (bytes < 1024.0 * 1024) return fmt::format("{:.1f} KiB", bytes / 1024);
  return fmt::format("{:.1f} MiB", bytes / (1024.0 * 1024));
}

}  // namespace

std::string DownloadProgress::Line(int done, int seen, std::int64_t bytes, double bytesPerSecond) {
  return fmt::format("downloads: {}/{} files, {}, {}/s", done, seen, Size(static_cast<double>(bytes)),
                     Size(std::max(bytesPerSecond, 0.0)));
}

void DownloadProgress::Update(double seconds) {
  using QelGame::BaseDownloadTask;
  using QelGame::BaseNetworkTask;
  auto dm = QelGame::DownloadManager::instance();
  if (dm) {
    for (std::int32_t queue = 0; queue <= 8; ++queue) {
      for (const auto& task : dm->QueueSnapshot(queue)) {
        if (!task) continue;
        auto [it, added] = tasks_.try_emplace(task.get());
        if (added) it->second.task = task;
      }
    }
  }
  if (tasks_.empty()) return;
  if (firstSeen_ < 0) firstSeen_ = seconds;
  done_ = 0;
  bytes_ = 0;
  for (auto& [key, seen] : tasks_) {
    if (const auto& task = seen.task) {
      const auto params = task->parameters();
      std::int64_t size = params && params->size > 0 ? params->size : 0;
      if (size == 0 && task->TotalSize() > 0 && task->TotalSize() < BaseDownloadTask::kTotalSizeAfterReset)
        size = task->TotalSize();
      const bool completed = task->state() == BaseNetworkTask::ETaskState::Completed && !task->hasError();
      seen.bytes = completed ? size : static_cast<std::int64_t>(std::clamp(task->progress(), 0.0f, 1.0f) * size);
      seen.done = task->isDone();
      if (seen.done) seen.task = nullptr;
    }
    if (seen.done) ++done_;
    bytes_ += seen.bytes;
  }
  Print(seconds, false);
}

void DownloadProgress::Print(double seconds, bool force) {
  const bool changed = bytes_ != printedBytes_ || done_ != printedDone_;
  if (!changed && !force && !redraw_) return;
  const bool fileFinished = done_ != printedDone_;
  if (!terminal_ && !fileFinished && !force && seconds - lastPrint_ < 1.0) return;
  const double elapsed = seconds - firstSeen_;
  const double rate = elapsed > 0 ? static_cast<double>(bytes_) / elapsed : 0;
  const std::string line = Line(done_, static_cast<int>(tasks_.size()), bytes_, rate);
  if (terminal_) {
    const bool allDone = done_ == static_cast<int>(tasks_.size());
    if (!changed && allDone) return;  // ended already: it stays as it was
    std::fprintf(out_, "\r\x1b[2K%s%s", line.c_str(), allDone ? "\n" : "");
    lineOpen_ = !allDone;
    redraw_ = false;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
  printedBytes_ = bytes_;
  printedDone_ = done_;
  lastPrint_ = seconds;
}

void DownloadProgress::Suspend() {
  if (!lineOpen_) return;
  std::fputs("\r\x1b[2K", out_);
  std::fflush(out_);
  lineOpen_ = false;
  redraw_ = true;
}

void DownloadProgress::Finish() {
  if (lineOpen_) {
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
  }
  redraw_ = false;
}

}  // namespace qel
