/*
 * Validates a content package folder and hands its contents to the engine, in two phases.
 * LoadPackage first collects everything locally: the public key, the file list from ListBuiltins,
 * and each file's bytes from ReadWhole, marked as picture or text by IsImageFile. Only then does
 * it call the process-wide setters for the key, the streaming-assets path and the built-in assets.
 * A PackageError raised by the checks therefore leaves those settings as they were.
 */
#include "app/qel/Package.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "native/PackSettings.h"
#include "native/Signing.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Inserting an empty buffer marks text as failed, not in, and the check below looks at in alone.
  // An empty file thus comes back as an empty string.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) throw PackageError("cannot read " + path.string());
  return text.str();
}

// Every regular file under Resources/, by asset name ("Localization/strings.txt" ->
// "Localization/strings"). Links are not followed: a package names only its own files.
std::map<std::string, fs::path> ListBuiltins(const fs::path& dir) {
  std::map<std::string, fs::path> found;
  std::error_code ec;
  // A package without the folder simply has no built-ins. The status is taken of the path itself,
  // so a link to a folder is refused by the next check.
  if (!fs::exists(fs::symlink_status(dir, ec))) return found;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) throw PackageError(dir.string() + " is not a folder");
  // A failing constructor or increment sets ec and ends the loop; the throw after it then keeps a
  // partial list from passing as complete.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) throw PackageError(it->path().string() + " is not a regular file");
    fs::path rel = it->path().lexically_relative(dir);
    // Only the last extension goes: "UI/icon.big.png" becomes "UI/icon.big".
    const std::string name = rel.replace_extension().generic_string();
    if (found.size() >= kMaxBuiltinCount)
      throw PackageError(dir.string() + " holds more than " + std::to_string(kMaxBuiltinCount) + " files");
    if (!found.emplace(name, it->path()).second)
      throw PackageError(it->path().string() + ": a second file for the built-in asset " + name);
  }
  if (ec) throw PackageError("cannot list " + dir.string() + ": " + ec.message());
  return found;
}

// Pictures become built-in textures; every other file is a text asset.
bool IsImageFile(const fs::path& path) {
  std::string ext = path.extension().string();
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

PackageInfo LoadPackage(const std::string& dir) {
  std::error_code ec;
  const fs::path root = fs::absolute(dir, ec);
  if (ec || !fs::is_directory(root, ec)) throw PackageError(dir + " is not a folder");
  const fs::path assets = root / "StreamingAssets";
  if (!fs::is_directory(assets, ec))
    throw PackageError(dir + " is not a package: it has no StreamingAssets folder (qelpack help tells how to make one)");

  std::string keyError;
  const auto key = native::ReadKeyFile((root / "luapack.pub").string(), native::KeyHalf::kPublic, keyError);
  if (!key) throw PackageError(keyError);

  const auto builtins = ListBuiltins(root / "Resources");
  struct Asset {
    std::string bytes;
    bool image = false;
  };
  std::map<std::string, Asset> builtinAssets;
  for (const auto& [name, path] : builtins) {
    // The size is checked before reading, so an oversized file is never pulled into memory.
    // Exactly 16777216 bytes still passes.
    const auto size = fs::file_size(path, ec);
    if (ec) throw PackageError("cannot read " + path.string() + ": " + ec.message());
    if (size > kMaxBuiltinSize)
      throw PackageError(path.string() + " is larger than " + std::to_string(kMaxBuiltinSize) + " bytes");
    builtinAssets[name] = Asset{ReadWhole(path), IsImageFile(path)};
  }

  native::PackSettings::SetPublicKey(*key);
  engine::Application::SetStreamingAssetsPath(assets.lexically_normal().generic_string());
  // Moving the bytes out leaves the map entries in place, so size() below still gives the asset
  // count.
  for (auto& [name, asset] : builtinAssets) {
    if (asset.image)
      engine::Resources::SetBuiltinImage(name, std::move(asset.bytes));
    else
      engine::Resources::SetBuiltinText(name, std::move(asset.bytes));
  }
  PackageInfo info;
  info.root = root.lexically_normal().generic_string();
  info.streamingAssets = assets.lexically_normal().generic_string();
  info.builtins = builtinAssets.size();
  return info;
}

}  // namespace qel
