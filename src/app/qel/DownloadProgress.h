// The download line of `qel run`: files done of files seen, bytes and rate, read from the
// download scheduler's queues once a frame. On a terminal one line is redrawn in place below
// everything else the run prints (it is taken away while a frame runs, so script output never
// lands on it) and stays once every file seen is done; on anything else a plain line is printed
// when a file finishes (and at most once a second while bytes arrive).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace QelGame {
class BaseDownloadTask;
}

namespace qel {

class DownloadProgress {
 public:
  DownloadProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // Looks at the queues; `seconds` is the wall time since the run began.
  void Update(double seconds);
  // Takes a redrawn line away, so that other output starts on a clean line; the next Update
  // draws it again.
  void Suspend();
  // Leaves a redrawn line where it is, ending it.
  void Finish();

  int filesSeen() const { return static_cast<int>(tasks_.size()); }
  int filesDone() const { return done_; }
  std::int64_t bytes() const { return bytes_; }

  // "downloads: 2/3 files, 1.5 MiB, 780.0 KiB/s"
  static std::string Line(int done, int seen, std::int64_t bytes, double bytesPerSecond);

 private:
  struct Seen {
    // Held until it is done (the scheduler drops a task in the frame it completes).
    std::shared_ptr<QelGame::BaseDownloadTask> task;
    std::int64_t bytes = 0;
    bool done = false;
  };
  void Print(double seconds, bool force);

  std::FILE* out_;
  bool terminal_;
  std::map<const void*, Seen> tasks_;
  int done_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t printedBytes_ = -1;
  int printedDone_ = -1;
  double lastPrint_ = -1;
  double firstSeen_ = -1;
  bool lineOpen_ = false;
  bool redraw_ = false;  // taken away by Suspend
};

}  // namespace qel
