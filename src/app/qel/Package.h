// A content package as `qel run` takes it (docs/formats.md, "Packages"):
//   PACKAGE/StreamingAssets/  the package root: lists, resources, compiled-Lua packs
//   PACKAGE/Resources/        built-in assets, named by their path without extension (pictures
//                             are textures, other files text assets)
//   PACKAGE/luapack.pub       the public key that the compiled-Lua packs must verify under
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qel {

struct PackageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxBuiltinSize = std::size_t{16} << 20;
inline constexpr std::size_t kMaxBuiltinCount = 4096;

struct PackageInfo {
  std::string root;            // the package folder, absolute
  std::string streamingAssets;  // its package root
  std::size_t builtins = 0;    // built-in assets taken
};

// Checks the package, makes its folder the engine's streaming-assets folder, registers its
// built-in assets and sets the public key of its packs. Throws PackageError naming the file
// for a folder that is not a package, a built-in asset that is not a regular file, too large,
// too many or named twice (a.txt and a.json), and an unreadable or malformed key file.
PackageInfo LoadPackage(const std::string& dir);

}  // namespace qel
