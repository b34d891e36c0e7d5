/*
 * Keeps one process-wide crash reporter behind a mutex, starting with a recorder that stores its
 * calls in memory. Callers get a shared pointer and use the reporter outside the installation
 * lock, so a replaced reporter lives until its last user lets go. The recorder guards its two
 * lists with a mutex of its own, and its readers return copies.
 */
#include "engine/CrashReport.h"

namespace engine {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<CrashReporter> reporter = std::make_shared<RecordingCrashReporter>();
};
// Built on first use, so static initializers in other source files can call in whatever their
// order.
Installed& I() {
  static Installed installed;
  return installed;
}

}  // namespace

void RecordingCrashReporter::ReportException(const std::string& type, const std::string& message,
                                             const std::string& stack) {
  std::lock_guard lock(mutex_);
  reports_.push_back({type, message, stack});
}

void RecordingCrashReporter::Start(const std::string& version, const std::string& channel, const std::string& appId) {
  std::lock_guard lock(mutex_);
  starts_.push_back({version, channel, appId});
}

std::vector<RecordingCrashReporter::Report> RecordingCrashReporter::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<RecordingCrashReporter::StartCall> RecordingCrashReporter::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

bool RecordingCrashReporter::started() const {
  std::lock_guard lock(mutex_);
  return !starts_.empty();
}

void RecordingCrashReporter::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
  starts_.clear();
}

std::shared_ptr<CrashReporter> CrashReport::Get() {
  std::lock_guard lock(I().mutex);
  return I().reporter;
}

void CrashReport::Set(std::shared_ptr<CrashReporter> reporter) {
  // Substituting here keeps the installed pointer non-null, which Get relies on.
  if (!reporter) reporter = std::make_shared<RecordingCrashReporter>();
  std::lock_guard lock(I().mutex);
  I().reporter.swap(reporter);  // the old one is released after the lock
}

std::shared_ptr<RecordingCrashReporter> CrashReport::Recorder() {
  return std::dynamic_pointer_cast<RecordingCrashReporter>(Get());
}

void CrashReport::ResetForTests() { Set(nullptr); }

}  // namespace engine
