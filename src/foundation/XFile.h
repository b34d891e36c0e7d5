// File and folder wrappers for framework code. Hotfix classes.
//
// They never throw: a failure is reported through Logger::LogException and returned as false
// or nullopt. Text is UTF-8; nothing writes a byte-order mark.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Hotfix.h"

namespace QelGame {

class XFile {
 public:
  // Whether a file (not a folder) exists.
  static bool Exists(const std::string& path);
  // True also when the file was already missing (its folder must exist).
  static bool Delete(const std::string& path);
  // nullopt when the file does not exist (nothing logged) or cannot be read (logged).
  static std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::string& path);
  static bool WriteAllBytes(const std::string& path, std::span<const std::uint8_t> data);
  // ReadAllBytes as UTF-8 text; a byte-order mark stays as the first character.
  static std::optional<std::string> ReadAllText(const std::string& path);
  static bool WriteAllText(const std::string& path, std::string_view data);
  static bool AppendAllText(const std::string& path, std::string_view data);
  // Without overwrite an existing target fails.
  static bool CopyFile(const std::string& srcPath, const std::string& dstPath, bool overwrite);
  // Move or rename; an existing target fails.
  static bool Move(const std::string& srcPath, const std::string& dstPath);

  static inline HotfixSlot<bool(const std::string&)> Hotfix0_Exists;
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_Delete;
  static inline HotfixSlot<std::optional<std::vector<std::uint8_t>>(const std::string&)> Hotfix0_ReadAllBytes;
  static inline HotfixSlot<bool(const std::string&, std::span<const std::uint8_t>)> Hotfix0_WriteAllBytes;
  static inline HotfixSlot<std::optional<std::string>(const std::string&)> Hotfix0_ReadAllText;
  static inline HotfixSlot<bool(const std::string&, std::string_view)> Hotfix0_WriteAllText;
  static inline HotfixSlot<bool(const std::string&, std::string_view)> Hotfix0_AppendAllText;
  static inline HotfixSlot<bool(const std::string&, const std::string&, bool)> Hotfix0_CopyFile;
  static inline HotfixSlot<bool(const std::string&, const std::string&)> Hotfix0_Move;
};

// The raw operations behind the wrappers and the script helpers; they throw
// std::filesystem::filesystem_error (or std::invalid_argument for an empty path).
namespace fileio {
std::vector<std::uint8_t> ReadBytes(const std::string& path);
// Creates or replaces (append = false) or appends, creating the file when missing.
void WriteBytes(const std::string& path, std::string_view data, bool append);
// Removes a file; a missing file is fine when its folder exists. Refuses folders.
void DeleteFile(const std::string& path);
// Moves a file or folder; fails when the target exists (also across file systems, where the
// move is a copy then a delete).
void MoveNoReplace(const std::string& srcPath, const std::string& dstPath);
void RequireNonEmpty(const std::string& path, const char* what);
}  // namespace fileio

}  // namespace QelGame
