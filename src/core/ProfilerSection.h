// A timing section of ProfilerWatcher that ends (and prints at its log type) when its scope
// ends, also when a failure leaves it.
#pragma once

#include <string>

#include "engine/Debug.h"
#include "foundation/ProfilerWatcher.h"

namespace QelGame {

class ProfilerSection {
 public:
  ProfilerSection(std::string name, engine::LogType printAs) : printAs_(printAs) {
    ProfilerWatcher::Begin(std::move(name));
  }
  ~ProfilerSection() { ProfilerWatcher::EndAndPrint(printAs_); }
  ProfilerSection(const ProfilerSection&) = delete;
  ProfilerSection& operator=(const ProfilerSection&) = delete;

 private:
  engine::LogType printAs_;
};

}  // namespace QelGame
