// Files inside the Android application package, read through the host's package-file reader
// (the Java class com.qelworks.kvn.utils.ResourceLoader). Paths are relative to the package's
// content root and passed exactly as given. A Java null becomes none; host exceptions
// (host::JavaException) reach the caller. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Jvm.h"

namespace QelGame {

class AndroidPlugin {
 public:
  static constexpr const char* kHelperClass = "com.qelworks.kvn.utils.ResourceLoader";

  // The host class handle, found at the first use and kept for the rest of the run.
  static host::JClass AndroidHelper();

  static bool IsAssetExists(const std::string& path);
  static std::optional<std::string> GetAssetString(const std::string& path);
  static std::optional<std::vector<std::uint8_t>> GetAssetBytes(const std::string& path);
  // A text the host reads from the file given a count of empty lines (the host's rule).
  static std::optional<std::string> readByEmptyLines(const std::string& path, std::int32_t emptyLines);

  // Tests: forgets the handle (after the host re-registers its classes).
  static void ResetForTests();
};

}  // namespace QelGame
