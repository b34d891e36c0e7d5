/*
 * Turns successive snapshots of the download queues into running counts and one progress line.
 * Update matches the queued tasks against those of the call before, appends a record for each new
 * task and settles the records of tasks that left. It then recounts from all records and passes
 * the result to Print, which decides whether anything is written. Drawing takes OutputLock(),
 * since a log line on another thread can call StepAside; the records themselves are touched
 * without it.
 */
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

// Carriage return to the first column, then the ANSI sequence that erases the whole line.
constexpr const char* kEraseLine = "\r\x1b[2K";

}  // namespace

// Byte totals are recomputed from progress at each look and can drop, so a negative rate is shown
// as zero.
std::string DownloadProgress::Line(const Counts& c, double bytesPerSecond) {
  std::string text = fmt::format("downloads: {}/{} files", c.done, c.seen);
  if (c.failed > 0) text += fmt::format(", {} failed", c.failed);
  if (c.cancelled > 0) text += fmt::format(", {} cancelled", c.cancelled);
  return text + fmt::format(", {}, {}/s", Size(static_cast<double>(c.bytes)), Size(std::max(bytesPerSecond, 0.0)));
}

void DownloadProgress::Update(double seconds) {
  std::vector<TaskPtr> queued;
  if (auto dm = QelGame::DownloadManager::instance())
    for (std::int32_t queue = 0; queue <= 8; ++queue)
      for (auto& task : dm->QueueSnapshot(queue))
        if (task) queued.push_back(std::move(task));
  Update(seconds, queued);
}

void DownloadProgress::Look(Record& r) {
  using QelGame::BaseDownloadTask;
  using State = QelGame::BaseNetworkTask::ETaskState;
  const auto& task = r.task;
  if (!task) return;
  const auto params = task->parameters();
  std::int64_t size = params && params->size > 0 ? params->size : 0;
  // The size in the parameters comes first. A total at or above kTotalSizeAfterReset is not taken
  // as a size, and the task then counts 0 bytes.
  if (size == 0 && task->TotalSize() > 0 && task->TotalSize() < BaseDownloadTask::kTotalSizeAfterReset)
    size = task->TotalSize();
  const bool completed = task->state() == State::Completed && !task->hasError();
  // A completed task counts its full size whatever its progress says; otherwise progress 0.25 of
  // 4000 bytes gives 1000.
  r.bytes = completed ? size : static_cast<std::int64_t>(std::clamp(task->progress(), 0.0f, 1.0f) * size);
  if (completed)
    r.end = End::Done;
  else if (task->state() == State::Canceled)
    r.end = End::Cancelled;
  else if (task->hasError())
    r.end = End::Failed;
  // Letting go of the task freezes the record: later looks return at once, so its end and bytes no
  // longer change.
  if (r.end != End::None) r.task = nullptr;
}

void DownloadProgress::Update(double seconds, const std::vector<TaskPtr>& queued) {
  std::unordered_map<const void*, std::size_t> now;
  for (const auto& task : queued) {
    // The same object as at the last look, or a new task (perhaps where an ended one was).
    auto it = queued_.find(task.get());
    std::size_t index;
    if (it != queued_.end() && records_[it->second].identity.lock() == task) {
      index = it->second;
    } else {
      index = records_.size();
      records_.push_back({task, task});
      if (rateStart_ < 0) rateStart_ = seconds;
    }
    now[task.get()] = index;
  }
  for (const auto& [key, index] : queued_) {
    auto it = now.find(key);
    // The same address with another index means a new task took the place of the old one, whose
    // record still has to be settled.
    if (it != now.end() && it->second == index) continue;
    // Out of the queues: what it ended as, or dropped without an end.
    Record& r = records_[index];
    Look(r);
    if (r.end == End::None) r.end = End::Cancelled;
    r.task = nullptr;
  }
  queued_ = std::move(now);
  if (records_.empty()) return;

  Counts c;
  c.seen = static_cast<int>(records_.size());
  for (Record& r : records_) {
    Look(r);
    c.done += r.end == End::Done;
    c.failed += r.end == End::Failed;
    c.cancelled += r.end == End::Cancelled;
    c.bytes += r.bytes;
  }
  counts_ = c;
  Print(seconds, false);
}

// Records and counts carry on across launches; just the baseline of the rate moves.
void DownloadProgress::NewLaunch() {
  rateBytes_ = counts_.bytes;
  rateStart_ = -1;
}

void DownloadProgress::Print(double seconds, bool force) {
  std::lock_guard lock(OutputLock());
  const Counts& c = counts_;
  const bool changed = !(c == printed_);
  if (!changed && !force && !redraw_) return;
  // printed_ starts at -1 in each field, so the first line counts as a file end and is not held
  // back by the one-second limit.
  const bool fileEnded = c.done + c.failed + c.cancelled != printed_.done + printed_.failed + printed_.cancelled;
  if (!terminal_ && !fileEnded && !force && seconds - lastPrint_ < 1.0) return;
  const double elapsed = rateStart_ < 0 ? 0 : seconds - rateStart_;
  // With 3 MiB in all, 1 MiB of it from before this launch, and 4 s elapsed, the line shows 512.0
  // KiB/s.
  const double rate = elapsed > 0 ? static_cast<double>(c.bytes - rateBytes_) / elapsed : 0;
  const std::string line = Line(c, rate);
  if (terminal_) {
    const bool allEnded = c.done + c.failed + c.cancelled == c.seen;
    if (!changed && allEnded) return;  // ended already: it stays as it was
    std::fprintf(out_, "%s%s%s", kEraseLine, line.c_str(), allEnded ? "\n" : "");
    lineOpen_ = !allEnded;
    redraw_ = false;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
  printed_ = c;
  lastPrint_ = seconds;
}

// The caller holds OutputLock(). Setting redraw_ makes the next Print draw again even when the
// counts are unchanged.
void DownloadProgress::TakeAway() {
  if (!lineOpen_) return;
  std::fputs(kEraseLine, out_);
  std::fflush(out_);
  lineOpen_ = false;
  redraw_ = true;
}

void DownloadProgress::Suspend() {
  std::lock_guard lock(OutputLock());
  TakeAway();
}

void DownloadProgress::StepAside() { TakeAway(); }

void DownloadProgress::Finish() {
  std::lock_guard lock(OutputLock());
  if (lineOpen_) {
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
  }
  redraw_ = false;
}

}  // namespace qel
