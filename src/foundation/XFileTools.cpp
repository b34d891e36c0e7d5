/*
 * Gives scripts file operations and conversions between asset paths and full paths. Most
 * operations first ask Exists and quietly return when the source is missing, then let fileio or
 * std::filesystem throw. The text writers and GetMD5 instead catch failures and report them to the
 * engine's log. The path conversions work on string lengths alone and do not touch the disk.
 */
#include "foundation/XFileTools.h"

#include <filesystem>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "foundation/XFile.h"
#include "foundation/XStringTools.h"

namespace QelGame {

namespace fs = std::filesystem;

namespace {
// Used both to cut the leading folder name off an asset path and to step back over it at the end
// of the data folder path.
constexpr std::size_t kAssetsLength = 6;  // "Assets"

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty search text would match at every position and, with an empty replacement, never
  // advance.
  if (from.empty()) return;
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}
}  // namespace

bool XFileTools::Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool XFileTools::WriteAllText(const std::string& path, std::string_view content) {
  try {
    fileio::WriteBytes(path, content, false);
    return true;
  } catch (...) {
    engine::Debug::LogWarning("error Write " + path);
    return false;
  }
}

bool XFileTools::AppendAllText(const std::string& path, std::string_view content) {
  try {
    fileio::WriteBytes(path, content, true);
    return true;
  } catch (...) {
    engine::Debug::LogWarning("error WriteAppend " + path);
    return false;
  }
}

std::string XFileTools::ReadAllText(const std::string& fullPath) {
  auto bytes = fileio::ReadBytes(fullPath);
  std::string text(bytes.begin(), bytes.end());
  // XFile::ReadAllText keeps these three bytes; this one drops them so the text starts with its
  // first real character.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

void XFileTools::Move(const std::string& srcPath, const std::string& destPath, bool isMoveMeta) {
  if (!Exists(srcPath)) return;
  fileio::MoveNoReplace(srcPath, destPath);
  if (!isMoveMeta) return;
  std::string src = srcPath + ".meta";
  std::string dst = destPath + ".meta";
  // Moving "a.txt" tries "a.txt.meta", then "a.txt.meta.meta", and stops at the first one missing.
  // The main file has moved by then, so a sidecar whose target exists throws with the earlier
  // moves done.
  while (Exists(src)) {
    fileio::MoveNoReplace(src, dst);
    src += ".meta";
    dst += ".meta";
  }
}

void XFileTools::MoveEx(const std::string& srcPath, const std::string& destPath) {
  if (!Exists(srcPath)) return;
  // MoveNoReplace refuses an existing target, so a file there is removed first. A folder at
  // destPath is not removed and makes the move throw.
  if (Exists(destPath)) fs::remove(destPath);
  fileio::MoveNoReplace(srcPath, destPath);
}

void XFileTools::Create(const std::string& path) {
  if (Exists(path)) return;
  fileio::WriteBytes(path, {}, false);
}

void XFileTools::Delete(const std::string& path) {
  if (Exists(path)) fs::remove(path);
}

void XFileTools::Copy(const std::string& srcPath, const std::string& dstPath, bool overwrite) {
  // A missing source returns before dstPath is looked at, so an empty dstPath throws only when
  // there is something to copy.
  if (!Exists(srcPath)) return;
  fileio::RequireNonEmpty(dstPath, "copy");
  fs::copy_file(srcPath, dstPath, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
}

std::optional<std::string> XFileTools::GetFileFullPath(const std::string& assetPath) {
  if (assetPath.empty()) return std::nullopt;
  if (assetPath.size() < kAssetsLength)
    throw std::out_of_range("GetFileFullPath: \"" + assetPath + "\" is shorter than \"Assets\"");
  // With data folder "/p/Assets", "Assets/a.png" loses 6 characters and becomes "/p/Assets/a.png".
  // Only the length is checked, so the caller must pass a path that begins with "Assets".
  return engine::Application::dataPath() + assetPath.substr(kAssetsLength);
}

std::optional<std::string> XFileTools::GetFileRelativePath(const std::string& fullPath) {
  if (fullPath.empty()) return std::nullopt;
  const std::string dataPath = engine::Application::dataPath();
  if (dataPath.size() < kAssetsLength || fullPath.size() < dataPath.size() - kAssetsLength)
    throw std::out_of_range("GetFileRelativePath: \"" + fullPath + "\" is shorter than the data folder path");
  // With data folder "/p/Assets" the offset is 9 - 6 = 3, so "/p/Assets/a.png" gives
  // "Assets/a.png". The start of fullPath is not compared with the data folder.
  return fullPath.substr(dataPath.size() - kAssetsLength);
}

std::string XFileTools::GetFolderPath(const std::string& filePath) {
  // Tested before lower-casing, since the lowered path may not name the same file on a
  // case-sensitive disk.
  if (filePath.empty() || !Exists(filePath)) return "";
  std::string path = filePath;
  for (char& c : path) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto slash = path.rfind('/');
  // "/A/b.txt" is now "/a/b.txt", the last segment is "/b.txt" and the result is "/a". Without a
  // slash the whole name is the segment and the result is "".
  std::string last = slash == std::string::npos ? path : path.substr(slash);
  ReplaceAll(path, last, "");
  return path;
}

std::string XFileTools::GetMD5(const std::string& fileName) {
  try {
    fileio::RequireNonEmpty(fileName, "GetMD5");
    return XStringTools::FileToMd5(fileName);
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
    return "";
  }
}

}  // namespace QelGame
