/*
 * Judges a relative path by its text alone, without touching the disk, and joins it to a root only
 * when it passes.
 */
#include "foundation/SafePath.h"

#include <filesystem>

#include "foundation/XPath.h"

namespace QelGame {

bool IsContainedRelativePath(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos)
    return false;
  const std::filesystem::path rel = std::filesystem::path(std::string(relative)).lexically_normal();
  // Normalising leaves any surviving ".." at the front, so testing the first part is enough:
  // "a/../../b" becomes "../b".
  return !rel.empty() && rel != "." && !rel.has_root_path() && *rel.begin() != "..";
}

std::optional<std::string> JoinUnderRoot(std::string_view root, std::string_view relative) {
  if (!IsContainedRelativePath(relative)) return std::nullopt;
  return XPath::Combine(root, relative);
}

}  // namespace QelGame
