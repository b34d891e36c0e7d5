// The bundle file format (docs/formats.md, "Bundles"): a zip archive holding "bundle.json", the
// manifest of named, typed assets, and one payload entry per asset that has bytes. The engine
// reads it (AssetBundle) and qelpack writes it (WriteBundle); both check it with the same rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BundleLimits {
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;      // a whole bundle file
  static constexpr std::size_t kMaxManifestBytes = std::size_t{16} << 20;  // bundle.json
  static constexpr std::size_t kMaxPayloadBytes = std::size_t{256} << 20;  // one payload entry
  static constexpr std::size_t kMaxAssets = 65536;
  static constexpr std::size_t kMaxNameBytes = 1024;  // names, paths, references
  static constexpr int kMaxNodeDepth = 64;            // nesting of a template's objects
  static constexpr std::size_t kMaxNodes = 65536;     // objects of all templates of a bundle
  static constexpr std::size_t kMaxMeshVertices = std::size_t{1} << 20;  // one mesh's vertices
};

// Reads a file named by a description ("file" fields), relative to the description's folder.
// False with an error text when the file cannot be read.
using BundleFileReader = std::function<bool(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)>;

// Makes a bundle file from a description: the manifest as docs/formats.md gives it, where an
// asset may name its bytes with "file" (read through readFile) or, for a TextAsset, give them as
// "text". The result is checked as a reader checks it; a texture's bytes must be a PNG or JPEG
// image. False with an error text (naming the asset) on failure. The output is deterministic.
bool WriteBundle(std::string_view description, const BundleFileReader& readFile, std::vector<std::uint8_t>& out,
                 std::string& error);

// What a bundle file holds, for tools: its name and "type name path" per asset.
struct BundleSummary {
  std::string name;
  std::vector<std::string> assets;
};

// Opens and checks a bundle file without making any asset. False with an error text.
bool InspectBundle(std::span<const std::uint8_t> bytes, BundleSummary& out, std::string& error);

}  // namespace engine
