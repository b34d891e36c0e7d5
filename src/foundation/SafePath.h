// Root containment of paths that come from outside (scripts, lists, servers): a relative path
// joined to a root must name something below that root. Every join of a root with such a path
// goes through JoinUnderRoot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QelGame {

// Not empty, not absolute, no NUL and no backslash, and still below the root once "." and ".."
// are resolved lexically ("a/../b" is kept, "a/../../b" and ".." are not).
bool IsContainedRelativePath(std::string_view relative);

// The root joined with the relative path, or null when the path is not contained.
std::optional<std::string> JoinUnderRoot(std::string_view root, std::string_view relative);

}  // namespace QelGame
