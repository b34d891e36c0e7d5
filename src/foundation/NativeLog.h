// The native-log sink: where the log console worker hands its lines (the device log).
//
// The platform facade installs its implementation at start-up; until then, and after removal,
// lines are dropped by the worker. Install and read are safe from any thread: the worker takes
// a counted reference for each drain, so a sink removed meanwhile lives until that drain ends.
#pragma once

#include <memory>
#include <string>

namespace QelGame {

class INativeLogSink {
 public:
  virtual ~INativeLogSink() = default;
  // type: the engine log type as an int (values outside 0..4 are passed on unchanged).
  virtual void LogToNative(const std::string& msg, int type) = 0;
};

class NativeLog {
 public:
  // nullptr removes the sink.
  static void SetSink(std::shared_ptr<INativeLogSink> sink);
  static std::shared_ptr<INativeLogSink> Sink();
};

}  // namespace QelGame
