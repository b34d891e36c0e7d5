// Registered as qel_fuzz_target(dependency_manifest SOURCES dependency_manifest.cpp LIBS qel_resources); seeds in
// corpus/dependency_manifest/ (qelpack manifest, unprotected).
// The bundle-dependency manifest reader (docs/formats.md "Bundle-dependency manifest"): what it
// keeps has no cycle and writes back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "resources/BundleDependencyManifest.h"

using QelGame::BundleDependencyManifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = BundleDependencyManifest::Decode(std::span<const std::uint8_t>(data, size));
  auto strip = [](const std::string& s) { return s.substr(3); };  // every name carries "d3/"
  std::vector<BundleDependencyManifest::Entry> plain;
  for (const auto& e : decoded.entries) {
    if (e.bundle.rfind("d3/", 0) != 0) std::abort();
    BundleDependencyManifest::Entry p{strip(e.bundle), {}};
    for (const auto& d : e.dependencies) p.dependencies.push_back(strip(d));
    plain.push_back(std::move(p));
  }
  std::vector<std::uint8_t> again;
  std::string error;
  // Names may be empty or hold NUL bytes the writer refuses; anything else must write and read back.
  if (!BundleDependencyManifest::Encode(plain, again, error)) {
    if (error.find("cycle") != std::string::npos) std::abort();  // the reader left a cycle
    return 0;
  }
  const auto back = BundleDependencyManifest::Decode(again);
  if (!back.error.empty() || !back.droppedCycles.empty() || back.entries.size() != decoded.entries.size()) std::abort();
  for (std::size_t i = 0; i < back.entries.size(); ++i)
    if (back.entries[i].bundle != decoded.entries[i].bundle ||
        back.entries[i].dependencies != decoded.entries[i].dependencies)
      std::abort();
  return 0;
}
