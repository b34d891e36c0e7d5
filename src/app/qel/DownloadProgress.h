// The download line of `qel run`: files done of files seen, the failed and the cancelled ones,
// bytes and rate, read from the download scheduler's queues once a frame. Every task is one
// file, counted once: a task is known by the object itself (a new task made where a finished
// one was is a new file), and one that leaves the queues without completing (a restart cancels
// it) is cancelled, not done. The rate is over the downloads of the current launch.
//
// On a terminal one line is redrawn in place below everything else the run prints (it is taken
// away while a frame runs, and before a log line reaches the same terminal, so no other output
// lands on it) and stays once every file seen has ended; on anything else a plain line is
// printed when a file ends (and at most once a second while bytes arrive).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/qel/LogOutput.h"

namespace QelGame {
class BaseDownloadTask;
}

namespace qel {

class DownloadProgress final : public OpenLine {
 public:
  using TaskPtr = std::shared_ptr<QelGame::BaseDownloadTask>;

  struct Counts {
    int seen = 0, done = 0, failed = 0, cancelled = 0;
    std::int64_t bytes = 0;
    bool operator==(const Counts&) const = default;
  };

  DownloadProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // Looks at the scheduler's queues; `seconds` is the wall time since the run began.
  void Update(double seconds);
  // The same over the given tasks (those in the queues now).
  void Update(double seconds, const std::vector<TaskPtr>& queued);
  // A launch begins: the rate counts from its first download on.
  void NewLaunch();
  // Takes a redrawn line away, so that other output starts on a clean line; the next Update
  // draws it again.
  void Suspend();
  // Leaves a redrawn line where it is, ending it.
  void Finish();
  void StepAside() override;

  const Counts& counts() const { return counts_; }

  // "downloads: 2/3 files, 1 failed, 1.5 MiB, 780.0 KiB/s" (failed and cancelled only when
  // there are any).
  static std::string Line(const Counts& counts, double bytesPerSecond);

 private:
  enum class End { None, Done, Failed, Cancelled };
  struct Record {
    TaskPtr task;  // held until it has ended (the scheduler drops a task in the frame it ends)
    std::weak_ptr<QelGame::BaseDownloadTask> identity;
    std::int64_t bytes = 0;
    End end = End::None;
  };
  void Look(Record& r);
  void Print(double seconds, bool force);
  void TakeAway();

  std::FILE* out_;
  bool terminal_;
  std::vector<Record> records_;
  std::unordered_map<const void*, std::size_t> queued_;  // tasks queued at the last look -> record
  Counts counts_;
  Counts printed_{-1, -1, -1, -1, -1};
  double lastPrint_ = -1;
  std::int64_t rateBytes_ = 0;  // bytes when the current launch began
  double rateStart_ = -1;       // when its first download was seen
  bool lineOpen_ = false;
  bool redraw_ = false;  // taken away by Suspend or StepAside
};

}  // namespace qel
