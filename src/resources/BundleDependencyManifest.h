// The bundle-dependency manifest (docs/formats.md): the bundles of the content and, for each,
// the bundles it depends on. This is the plain form; the file is it protected under the
// manifest key. One implementation for the client (AssetBundleLoader) and qelpack.
//
// Decoding checks every count and length against the bytes left before it allocates, keeps
// the entries read before a failure, and drops each dependency that would close a cycle (a
// bundle waiting for itself through its dependencies would never finish), reporting it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace QelGame {

struct BundleDependencyManifest {
  // The prefix the client puts before every bundle name of the manifest.
  static constexpr const char* kPathPrefix = "d3/";
  static constexpr std::size_t kMaxNameBytes = 1024;

  struct Entry {
    std::string bundle;
    std::vector<std::string> dependencies;
  };

  // The manifest key: the build setting QEL_DEPENDENCY_MANIFEST_KEY (16 characters).
  static const std::string& DefaultKey();

  // Names (without the prefix) in order of first appearance, then one record per entry. False
  // with an error for an empty or too long name, a bundle given twice or a cycle.
  static bool Encode(const std::vector<Entry>& entries, std::vector<std::uint8_t>& out, std::string& error);

  struct Decoded {
    // Names with the prefix put in front, in record order.
    std::vector<Entry> entries;
    // Why reading stopped early ("" when the whole manifest was read).
    std::string error;
    // One line per dependency dropped because it closed a cycle.
    std::vector<std::string> droppedCycles;
  };
  static Decoded Decode(std::span<const std::uint8_t> plain);
};

}  // namespace QelGame
