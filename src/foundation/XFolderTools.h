// Folder helpers for the scripts. No hotfix slots; failures reach the caller.
// A path is "present" when it is not empty and the folder exists.
#pragma once

#include <functional>
#include <string>

namespace QelGame {

class XFolderTools {
 public:
  using TraverseCallback = std::function<void(const std::string& path)>;

  static bool Exists(const std::string& path);
  // With missing parents, when not present (an empty path fails).
  static void CreateDirectory(const std::string& path);
  // When present; the folder must be empty.
  static void DeleteDirectory(const std::string& path);
  // When present; with its content when recursive.
  static void DeleteDirectory(const std::string& path, bool recursive);
  // When present; an existing target fails.
  static void MoveDirectory(const std::string& srcDir, const std::string& destDir);
  // True for an empty path, a missing folder, or a folder without entries.
  static bool CheckNullFolder(const std::string& path);
  // The name of the folder holding the last element ("a/b/c.txt" -> "b").
  static std::string GetFolderName(const std::string& path);

  // Traversals report full paths with "\" as "/", lower-cased (ASCII) when isLower; they do
  // nothing for a missing folder or an empty callback. Folder links are not entered.
  // Files of dir; of every level below when isTraverse.
  static void TraverseFiles(const std::string& dir, const TraverseCallback& callBack, bool isTraverse, bool isLower);
  // Folders of dir, nested ones (when isTraverse) before the folder holding them.
  static void TraverseFolder(const std::string& dir, const TraverseCallback& callBack, bool isTraverse, bool isLower);
  // Every file path under dir (all levels when isTraverse), in enumeration order.
  static void TraverseFilesEX(const std::string& dir, const TraverseCallback& callBack, bool isTraverse, bool isLower);
  // The same for folder paths.
  static void TraverseFolderEX(const std::string& dir, const TraverseCallback& callBack, bool isTraverse, bool isLower);
};

}  // namespace QelGame
