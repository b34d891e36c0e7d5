// Internal to the engine library: an opened, checked bundle archive (BundleFormat.h). The manifest
// has passed every check of docs/formats.md, so readers of asset descriptions may rely on the
// fields' presence and types as the checks guarantee them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct zip;

namespace engine::detail {

enum class AssetKind : int {
  TextAsset,
  Texture2D,
  Sprite,
  Shader,
  ShaderVariantCollection,
  Material,
  Font,
  AudioClip,
  AudioMixer,
  GameObject,
  Mesh,
  DataAsset,
};

// The kind of a manifest type name; false for an unknown one.
bool AssetKindFromName(std::string_view name, AssetKind& out);
const char* AssetKindName(AssetKind kind);

class BundleArchive {
 public:
  // Opens the archive held in `bytes` (shared, not copied) and checks its manifest. Null with an
  // error text when anything is wrong.
  static std::unique_ptr<BundleArchive> Open(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                             std::string& error);
  ~BundleArchive();
  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;

  const std::string& name() const { return name_; }
  // The checked "assets" array of the manifest.
  const nlohmann::json& assets() const { return manifest_.at("assets"); }
  AssetKind kind(std::size_t index) const { return kinds_[index]; }
  // The bytes of a payload entry named by a checked "data" field.
  bool ReadPayload(const std::string& entry, std::vector<std::uint8_t>& out, std::string& error) const;

 private:
  BundleArchive() = default;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  zip* archive_ = nullptr;
  nlohmann::json manifest_;
  std::string name_;
  std::vector<AssetKind> kinds_;
};

}  // namespace engine::detail
