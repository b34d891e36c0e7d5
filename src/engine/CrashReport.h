// The crash-report client seen by the system: report caught exceptions, start the client.
//
// Any thread, also before Start. The installed default records every call, for tests and for the
// headless client (which has no crash service).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  virtual void ReportException(const std::string& type, const std::string& message, const std::string& stack) = 0;
  virtual void Start(const std::string& version, const std::string& channel, const std::string& appId) = 0;
};

class RecordingCrashReporter : public CrashReporter {
 public:
  struct Report {
    std::string type, message, stack;
  };
  struct StartCall {
    std::string version, channel, appId;
  };

  void ReportException(const std::string& type, const std::string& message, const std::string& stack) override;
  void Start(const std::string& version, const std::string& channel, const std::string& appId) override;

  std::vector<Report> reports() const;
  std::vector<StartCall> starts() const;
  bool started() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  std::vector<StartCall> starts_;
};

class CrashReport {
 public:
  // Never null.
  static std::shared_ptr<CrashReporter> Get();
  // nullptr installs a fresh recorder.
  static void Set(std::shared_ptr<CrashReporter> reporter);
  // The installed reporter when it is a recorder, else null.
  static std::shared_ptr<RecordingCrashReporter> Recorder();
  // Installs a fresh recorder.
  static void ResetForTests();
};

}  // namespace engine
