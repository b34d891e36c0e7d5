// Where the framework's log goes under qel run and qel lua: standard error, or the file that
// --log FILE names. The lines come from the host's device log on any thread (the log console's
// worker among them) and are written whole, one at a time, under OutputLock(). A line that the
// run keeps open on the terminal (the download line) steps aside before a log line is written
// to the same terminal, and is drawn again by its owner later.
#pragma once

#include <mutex>
#include <string>

namespace qel {

// A line of standard output left open (no line break yet) on a terminal.
class OpenLine {
 public:
  virtual ~OpenLine() = default;
  // Takes the line away (the cursor back at the start of an empty line); called with
  // OutputLock() held, on any thread.
  virtual void StepAside() = 0;
};

// Held while a whole line is written to the terminal or the log, and while the open line is
// drawn.
std::recursive_mutex& OutputLock();

// The device log's lines go to `path` (made or emptied) from now on. Throws UsageError naming
// --log when the file cannot be opened.
void LogToFile(const std::string& path);
// The file of LogToFile, or "" when the log goes to standard error.
const std::string& LogPath();
// Flushes and closes the file; later lines go to standard error.
void CloseLog();

// The open line that log lines written to standard error step around (null: none). Only a line
// on the same terminal as standard error needs it.
void SetOpenLine(OpenLine* line);

}  // namespace qel
