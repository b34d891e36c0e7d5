// The bundle-dependency manifest reader (docs/formats.md "Bundle-dependency manifest"): what it
// keeps has no cycle and writes back to the same entries.
#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "resources/BundleDependencyManifest.h"

using QelGame::BundleDependencyManifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = BundleDependencyManifest::Decode(std::span<const std::uint8_t>(data, size));
  auto strip = [](const std::string& s) { return s.substr(3); };  // every name carries "d3/"
  std::vector<BundleDependencyManifest::Entry> plain;
  for (const auto& e : decoded.entries) {
    QEL_FUZZ_CHECK(e.bundle.rfind("d3/", 0) == 0, "a name without d3/: " + e.bundle);
    BundleDependencyManifest::Entry p{strip(e.bundle), {}};
    for (const auto& d : e.dependencies) p.dependencies.push_back(strip(d));
    plain.push_back(std::move(p));
  }
  std::vector<std::uint8_t> again;
  std::string error;
  // Names may be empty or hold NUL bytes the writer refuses; anything else must write and read back.
  if (!BundleDependencyManifest::Encode(plain, again, error)) {
    QEL_FUZZ_CHECK(error.rfind("dependency cycle:", 0) != 0, "the reader kept a cycle: " + error);
    return 0;
  }
  const auto back = BundleDependencyManifest::Decode(again);
  QEL_FUZZ_CHECK(back.error.empty() && back.droppedCycles.empty(), "the written manifest reads with errors: " + back.error);
  QEL_FUZZ_CHECK(back.entries.size() == decoded.entries.size(), "the written manifest has another entry count");
  for (std::size_t i = 0; i < back.entries.size(); ++i)
    QEL_FUZZ_CHECK(back.entries[i].bundle == decoded.entries[i].bundle &&
                       back.entries[i].dependencies == decoded.entries[i].dependencies,
                   "entry " + back.entries[i].bundle + " reads back differently");
  return 0;
}
