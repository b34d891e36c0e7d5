/*
 * Joins, splits and normalises paths as plain text; only GetFullPath asks the system for
 * something, the working folder. Each method first runs QEL_HOTFIX with its own slot and then
 * works on string views, returning a new string. GetFileNameWithoutExtension builds on
 * GetFileName, so it also passes through that method's slot.
 */
#include "foundation/XPath.h"

#include <filesystem>

namespace QelGame {
namespace {
constexpr char kSeparator = '/';

std::size_t LastSeparator(std::string_view path) { return path.rfind(kSeparator); }
}  // namespace

std::string XPath::Combine(std::string_view pathA, std::string_view pathB) {
  QEL_HOTFIX(Hotfix0_Combine, pathA, pathB);
  // Both empty cases leave first, because front() and back() below need a non-empty text. "a" with
  // "b" gives "a/b", and "a/" with "b" gives the same.
  if (pathB.empty()) return std::string(pathA);
  if (pathA.empty() || pathB.front() == kSeparator) return std::string(pathB);
  std::string out(pathA);
  if (out.back() != kSeparator) out += kSeparator;
  out.append(pathB);
  return out;
}

std::string XPath::GetDirectoryName(std::string_view path) {
  QEL_HOTFIX(Hotfix0_GetDirectoryName, path);
  auto sep = LastSeparator(path);
  if (sep == std::string_view::npos) return "";
  std::string_view dir = path.substr(0, sep);
  // A root ("/" or "/file") has "/" as its folder only when it is not the root itself.
  if (dir.empty()) return path.size() > 1 ? "/" : "";
  // Repeated separators count as one.
  while (dir.size() > 1 && dir.back() == kSeparator) dir.remove_suffix(1);
  return std::string(dir);
}

std::string XPath::GetExtension(std::string_view path) {
  QEL_HOTFIX(Hotfix0_GetExtension, path);
  auto dot = path.rfind('.');
  auto sep = LastSeparator(path);
  // A dot before the last separator belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  if (dot + 1 == path.size()) return "";
  return std::string(path.substr(dot));
}

std::string XPath::GetFileName(std::string_view path) {
  QEL_HOTFIX(Hotfix0_GetFileName, path);
  auto sep = LastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string XPath::GetFileNameWithoutExtension(std::string_view path) {
  QEL_HOTFIX(Hotfix0_GetFileNameWithoutExtension, path);
  std::string name = GetFileName(path);
  auto dot = name.rfind('.');
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and "name." gives "name".
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string XPath::GetFullPath(std::string_view path) {
  QEL_HOTFIX(Hotfix0_GetFullPath, path);
  namespace fs = std::filesystem;
  // Braces are needed: with parentheses this line would declare a function.
  fs::path p{std::string(path)};
  if (p.is_relative()) p = fs::current_path() / p;
  // Normalising is purely textual, so symbolic links are not resolved and the path need not exist.
  std::string out = p.lexically_normal().generic_string();
  // A trailing separator stays only when the caller wrote one ("a/b/.." is "a", "a/b/" stays).
  bool hadTrailing = !path.empty() && path.back() == kSeparator;
  if (!hadTrailing && out.size() > 1 && out.back() == kSeparator) out.pop_back();
  return out;
}

}  // namespace QelGame
