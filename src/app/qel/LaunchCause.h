// The cause of a failed launch, as one line for `qel run`'s standard output: read from the
// error lines the framework logs while the launch runs (any thread, through the log console's
// queue). An exception that ended a launch step is preferred to a plain error line, and the
// first of each kind counts; the alerts' own lines ("OnLaunchError", ...) are not causes.
#pragma once

#include <string>

#include "engine/Debug.h"

namespace qel {

class LaunchCause {
 public:
  // Starts hearing the log (until Stop) and forgets what was heard: a launch begins.
  static void Begin();
  static void Stop();
  // The cause heard since Begin, readable, or "" when no error line was logged.
  static std::string Text();
  // One logged line as a cause: its first line, without the "[ERROR] " mark or the type of a
  // Lua error; a pack refusal and a launch file that did not load are said in words.
  static std::string Describe(const std::string& message);
};

}  // namespace qel
