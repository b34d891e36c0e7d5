// File helpers for the scripts. No hotfix slots.
//
// They first test their input (an empty path or a missing source makes them do nothing) and
// otherwise let failures reach the caller, except the two text writers, which warn in the
// engine's log and return false. A path is "present" when it is not empty and the file exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QelGame {

class XFileTools {
 public:
  static bool Exists(const std::string& path);
  // Create or replace (UTF-8, no byte-order mark). Failure: warning "error Write <path>".
  static bool WriteAllText(const std::string& path, std::string_view content);
  // Append, creating when missing. Failure: warning "error WriteAppend <path>".
  static bool AppendAllText(const std::string& path, std::string_view content);
  // Whole file as text; a leading UTF-8 byte-order mark is removed.
  static std::string ReadAllText(const std::string& fullPath);
  // Moves srcPath when present (an existing target fails); with isMoveMeta also the
  // ".meta", ".meta.meta", ... sidecars while they exist.
  static void Move(const std::string& srcPath, const std::string& destPath, bool isMoveMeta);
  // Moves srcPath when present, replacing destPath.
  static void MoveEx(const std::string& srcPath, const std::string& destPath);
  // An empty file when none exists (an empty path fails).
  static void Create(const std::string& path);
  static void Delete(const std::string& path);
  static void Copy(const std::string& srcPath, const std::string& dstPath, bool overwrite);
  // Data folder path + assetPath without its leading "Assets"; nullopt for "".
  // Raises std::out_of_range for a path shorter than "Assets".
  static std::optional<std::string> GetFileFullPath(const std::string& assetPath);
  // fullPath from where "Assets" starts under the data folder; nullopt for "".
  // Raises std::out_of_range for a path shorter than that offset.
  static std::optional<std::string> GetFileRelativePath(const std::string& fullPath);
  // "" unless the file exists; else the path lower-cased (ASCII) with "\" as "/", with every
  // occurrence of its last segment ("/" to the end) removed.
  static std::string GetFolderPath(const std::string& filePath);
  // MD5 of the file as 32 lower-case hex digits, opened for reading and writing; "" on any
  // failure, which is written to the engine's log.
  static std::string GetMD5(const std::string& fileName);
};

}  // namespace QelGame
