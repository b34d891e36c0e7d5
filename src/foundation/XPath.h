// Path functions with the platform's rules ("/" separator; "\" is an ordinary character on
// Linux and Android). No failure handling of their own. Hotfix class.
//
// Combine is not a containment check: a rooted second path replaces the first.
#pragma once

#include <string>
#include <string_view>

#include "foundation/Hotfix.h"

namespace QelGame {

class XPath {
 public:
  // pathB alone when rooted; else pathA, "/" unless pathA already ends with one, then pathB.
  static std::string Combine(std::string_view pathA, std::string_view pathB);
  // The part before the last separator ("" when there is none, or for a root).
  static std::string GetDirectoryName(std::string_view path);
  // The extension with its dot, or "" (also for a name that ends with ".").
  static std::string GetExtension(std::string_view path);
  // The part after the last separator.
  static std::string GetFileName(std::string_view path);
  // The file name without its last extension.
  static std::string GetFileNameWithoutExtension(std::string_view path);
  // Absolute, lexically normalised path (relative paths from the working folder).
  static std::string GetFullPath(std::string_view path);

  static inline HotfixSlot<std::string(std::string_view, std::string_view)> Hotfix0_Combine;
  static inline HotfixSlot<std::string(std::string_view)> Hotfix0_GetDirectoryName;
  static inline HotfixSlot<std::string(std::string_view)> Hotfix0_GetExtension;
  static inline HotfixSlot<std::string(std::string_view)> Hotfix0_GetFileName;
  static inline HotfixSlot<std::string(std::string_view)> Hotfix0_GetFileNameWithoutExtension;
  static inline HotfixSlot<std::string(std::string_view)> Hotfix0_GetFullPath;
};

}  // namespace QelGame
