/*
 * Creates, deletes, moves and walks folders for scripts, letting failures throw. Operations on an
 * existing folder ask Exists first and do nothing when it is missing. The four traversals share
 * CanTraverse and Reported but come in two kinds: TraverseFiles and TraverseFolder recurse by hand
 * and report absolute paths, while the EX pair hands the walk to a standard iterator through
 * Enumerate and reports paths that begin with dir as given.
 */
#include "foundation/XFolderTools.h"

#include <filesystem>
#include <stdexcept>

#include "foundation/XFile.h"
#include "foundation/XPath.h"

namespace QelGame {

namespace fs = std::filesystem;

namespace {

// The result is for the callback only. Recursion uses the untouched entry path, because a
// lower-cased name may not open on a case-sensitive disk.
std::string Reported(const fs::path& p, bool isLower) {
  std::string s = p.string();
  for (char& c : s) {
    if (c == '\\') c = '/';
    else if (isLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Calling an empty std::function would throw, so it is ruled out before the walk. The manual
// traversals repeat this test at each level.
bool CanTraverse(const std::string& dir, const XFolderTools::TraverseCallback& callBack) {
  return callBack && XFolderTools::Exists(dir);
}

// A real folder (not a link to one), so traversals cannot loop.
bool IsPlainFolder(const fs::directory_entry& e) {
  // is_directory follows a link and is_symlink does not, so both are needed to tell a folder from
  // a link to one.
  std::error_code ec;
  return e.is_directory(ec) && !e.is_symlink(ec);
}

// Iterator sets the depth: directory_iterator stays in dir, while recursive_directory_iterator
// goes down, by default without entering linked folders, and yields a folder before its content.
template <class Iterator>
void Enumerate(const std::string& dir, const XFolderTools::TraverseCallback& callBack, bool isLower, bool files) {
  for (const auto& entry : Iterator(dir)) {
    std::error_code ec;
    bool isFolder = entry.is_directory(ec);
    // The exists test leaves out dangling links when files are wanted. A link to a folder is
    // reported as a folder.
    if (files ? (!isFolder && entry.exists(ec)) : isFolder) callBack(Reported(entry.path(), isLower));
  }
}

}  // namespace

bool XFolderTools::Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

void XFolderTools::CreateDirectory(const std::string& path) {
  // An empty path is not present, so it gets past this line and throws in the next.
  if (Exists(path)) return;
  fileio::RequireNonEmpty(path, "create folder");
  fs::create_directories(path);
}

void XFolderTools::DeleteDirectory(const std::string& path) {
  if (Exists(path)) fs::remove(path);
}

void XFolderTools::DeleteDirectory(const std::string& path, bool recursive) {
  if (!Exists(path)) return;
  if (recursive)
    fs::remove_all(path);
  else
    fs::remove(path);
}

void XFolderTools::MoveDirectory(const std::string& srcDir, const std::string& destDir) {
  if (Exists(srcDir)) fileio::MoveNoReplace(srcDir, destDir);
}

bool XFolderTools::CheckNullFolder(const std::string& path) {
  if (!Exists(path)) return true;
  // An iterator equal to the end iterator right after opening means the folder has no entries.
  return fs::directory_iterator(path) == fs::directory_iterator();
}

std::string XFolderTools::GetFolderName(const std::string& path) {
  return XPath::GetFileName(XPath::GetDirectoryName(path));
}

void XFolderTools::TraverseFiles(const std::string& dir, const TraverseCallback& callBack, bool isTraverse,
                                 bool isLower) {
  if (!CanTraverse(dir, callBack)) return;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::error_code ec;
    if (entry.is_directory(ec)) {
      // A link to a folder is neither entered nor reported as a file.
      if (isTraverse && IsPlainFolder(entry)) TraverseFiles(entry.path().string(), callBack, true, isLower);
    } else {
      // With working folder "/w" and dir "./x", the file a.txt is reported as "/w/x/a.txt". A
      // dangling link is reported too, unlike in TraverseFilesEX.
      callBack(Reported(fs::absolute(entry.path()).lexically_normal(), isLower));
    }
  }
}

void XFolderTools::TraverseFolder(const std::string& dir, const TraverseCallback& callBack, bool isTraverse,
                                  bool isLower) {
  if (!CanTraverse(dir, callBack)) return;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::error_code ec;
    if (!entry.is_directory(ec)) continue;
    // Descending before the callback reports "a/b" before "a". A linked folder is reported without
    // its content.
    if (isTraverse && IsPlainFolder(entry)) TraverseFolder(entry.path().string(), callBack, true, isLower);
    callBack(Reported(fs::absolute(entry.path()).lexically_normal(), isLower));
  }
}

void XFolderTools::TraverseFilesEX(const std::string& dir, const TraverseCallback& callBack, bool isTraverse,
                                   bool isLower) {
  if (!CanTraverse(dir, callBack)) return;
  if (isTraverse)
    Enumerate<fs::recursive_directory_iterator>(dir, callBack, isLower, true);
  else
    Enumerate<fs::directory_iterator>(dir, callBack, isLower, true);
}

void XFolderTools::TraverseFolderEX(const std::string& dir, const TraverseCallback& callBack, bool isTraverse,
                                    bool isLower) {
  if (!CanTraverse(dir, callBack)) return;
  // Here a folder is reported before the ones inside it, the reverse of TraverseFolder.
  if (isTraverse)
    Enumerate<fs::recursive_directory_iterator>(dir, callBack, isLower, false);
  else
    Enumerate<fs::directory_iterator>(dir, callBack, isLower, false);
}

}  // namespace QelGame
