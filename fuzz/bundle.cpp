// The bundle reader (engine::AssetBundle, docs/formats.md "Bundles"): a file that InspectBundle
// accepts loads, and every asset it names can be asked for; nothing else may happen than a
// refusal with an error.
#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "engine/Bundle.h"
#include "engine/BundleFormat.h"
#include "engine/Debug.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    engine::Debug::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  const std::span<const std::uint8_t> bytes(data, size);
  engine::BundleSummary summary;
  std::string error;
  const bool inspected = engine::InspectBundle(bytes, summary, error);
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  QEL_FUZZ_CHECK(inspected == static_cast<bool>(bundle), "InspectBundle and LoadFromMemory disagree: " + error);
  if (!bundle) return 0;
  for (const auto& name : bundle->GetAllAssetNames()) bundle->LoadAsset(name);
  bundle->LoadAllAssets();
  bundle->Unload(true);
  return 0;
}
