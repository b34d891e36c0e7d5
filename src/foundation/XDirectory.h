// Folder wrappers for framework code. Hotfix class; never throws (failures are reported
// through Logger::LogException and returned as false).
#pragma once

#include <string>

#include "foundation/Hotfix.h"

namespace QelGame {

class XDirectory {
 public:
  static bool Exists(const std::string& path);
  // The folder must be empty.
  static bool Delete(const std::string& path);
  // With any missing parents; true also when it existed.
  static bool CreateDirectory(const std::string& path);
  // CreateDirectory(XPath::GetDirectoryName(filePath)).
  static bool CreateParentDirectoryOfPath(const std::string& filePath);

  static inline HotfixSlot<bool(const std::string&)> Hotfix0_Exists;
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_Delete;
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_CreateDirectory;
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_CreateParentDirectoryOfPath;
};

}  // namespace QelGame
