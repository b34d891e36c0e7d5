// Engine-side setup shared by harnesses whose readers log: the crash-report client that records
// every caught exception (for tests) would grow for the whole run, so it is replaced by one that
// drops them.
#pragma once

#include <memory>
#include <string>

#include "engine/CrashReport.h"

namespace fuzz {

inline void QuietEngineReports() {
  struct Dropping : engine::CrashReporter {
    void ReportException(const std::string&, const std::string&, const std::string&) override {}
    void Start(const std::string&, const std::string&, const std::string&) override {}
  };
  engine::CrashReport::Set(std::make_shared<Dropping>());
}

}  // namespace fuzz
