// The project number and the crash-report application ids by project and platform.
// Main thread only. Hotfix class.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/Application.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class AppConfig {
 public:
  static constexpr std::int32_t PROJECT_ID = 6;
  // Project number -> running platform -> application id (10 lower-case hexadecimal digits).
  // The ids are settings of the deployment; none is built in, and project 6 has none.
  static inline std::map<std::int32_t, std::map<engine::RuntimePlatform, std::string>> quirnConfig;

  // Nothing, unless a script replaces it; run when the application object is created.
  static void Init();
  // The id for PROJECT_ID on the running platform; "" when there is none.
  static std::string GetQuirnAppId();

  static inline HotfixSlot<void()> Hotfix0_Init;
  static inline HotfixSlot<std::string()> Hotfix0_GetQuirnAppId;
};

}  // namespace QelGame
