// Loading 1,000 small assets from 100 bundles that share dependencies, through the loading
// front door (resolve, dependency bundles, admission, bundle reads, asset loads, release and
// sweep), beside reading the same bundle files' bytes from disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/BundleFormat.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "host/AndroidHost.h"
#include "native/ProtectedBuffer.h"
#include "platform/AndroidPlugin.h"
#include "resources/BundleDependencyManifest.h"
#include "resources/LoaderCache.h"
#include "resources/LoaderPriority.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLoader.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

// One pass asks for 100 x 10 = 1,000 assets. The two shared bundles of a bundle are b % 10 and (b
// + 3) % 10, which can't be equal while kShared doesn't divide 3.
constexpr int kBundles = 100;
constexpr int kShared = 10;
constexpr int kAssetsPerBundle = 10;

struct Content {
  fs::path root;
  std::vector<fs::path> files;
  engine::Ref<ResourceLoader> front;

  Content() {
    // The process id keeps two runs at the same time out of each other's files. The remove_all
    // after it clears what an ended process with the same id may have left.
    root = fs::temp_directory_path() / ("qel-bench-assets-" + std::to_string(::getpid()));
    fs::remove_all(root);
    engine::Engine::ResetForTests();
    engine::Application::SetDataRoots(root.string());
    const fs::path package = root / "Assets" / "StreamingAssets";
    fs::create_directories(package / "d3");
    host::AndroidHost::Install({});
    AndroidPlugin::ResetForTests();
    // Every bundle goes through here, so `files` lists exactly the bundles the front door can load
    // (10 shared, then 100 others) and BM_ReadBundleFiles reads the same bytes.
    auto write = [&](const std::string& name, const std::string& desc) {
      std::vector<std::uint8_t> bytes;
      std::string error;
      engine::WriteBundle(desc, nullptr, bytes, error);
      const fs::path p = package / "d3" / name;
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
      files.push_back(p);
    };
    std::vector<BundleDependencyManifest::Entry> deps;
    for (int s = 0; s < kShared; ++s)
      write("shared" + std::to_string(s), R"({"name": "shared)" + std::to_string(s) +
                                               R"(", "assets": [{"type": "TextAsset", "name": "s", "text": "shared"}]})");
    for (int b = 0; b < kBundles; ++b) {
      std::string assets;
      for (int a = 0; a < kAssetsPerBundle; ++a)
        assets += std::string(a ? "," : "") + R"({"type": "TextAsset", "name": "a)" + std::to_string(a) +
                  R"(", "text": "asset text of a small size"})";
      write("b" + std::to_string(b), R"({"name": "b)" + std::to_string(b) + R"(", "assets": [)" + assets + "]}");
      // For example b = 98 depends on shared8 and shared1, since 101 % 10 = 1.
      deps.push_back({"b" + std::to_string(b), {"shared" + std::to_string(b % kShared), "shared" + std::to_string((b + 3) % kShared)}});
    }
    std::vector<std::uint8_t> plain;
    std::string error;
    BundleDependencyManifest::Encode(deps, plain, error);
    const auto prot = native::ProtectBuffer(plain.data(), plain.size(), AssetBundleLoader::DepKey());
    std::ofstream(package / "deps.bytes", std::ios::binary)
        .write(reinterpret_cast<const char*>(prot.data()), static_cast<long>(prot.size()));
    front = engine::GameObject::Create("Managers")->AddComponent<ResourceLoader>();
    // The manifest is loaded through the loader itself, and the engine has to be stepped by hand
    // for the request to complete. PreloadDependenciesFromLoader takes the data from `raw`, so
    // `raw` is destroyed only after it.
    auto raw = front->LoadBinaryAssetAutoNewAsync("deps.bytes", nullptr, 1, std::nullopt);
    while (!raw->isCompleted()) engine::Engine::Step(0.016f);
    AssetBundleLoader::PreloadDependenciesFromLoader(raw);
    front->DestroyLoader(raw);
  }
  // The loader is cleared and its reference dropped while the engine still exists. The files go
  // last, when nothing is left to read them.
  ~Content() {
    front->Clear();
    front = nullptr;
    engine::Engine::ResetForTests();
    host::AndroidHost::ResetForTests();
    fs::remove_all(root);
  }
};

Content& TheContent() {
  // Built on the first call and shared by both benchmarks. They call this before their timed
  // loops, so writing the bundles isn't measured.
  static Content c;
  return c;
}

void BM_FrontDoorAssets(benchmark::State& state) {
  Content& c = TheContent();
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::vector<AssetLoaderPtr> loaders;
    loaders.reserve(kBundles * kAssetsPerBundle);
    // All 1,000 requests are made before the first engine step, so they are pending together and
    // compete for admission, instead of running one after another.
    for (int b = 0; b < kBundles; ++b)
      for (int a = 0; a < kAssetsPerBundle; ++a)
        loaders.push_back(c.front->LoadAssetAsync("d3/b" + std::to_string(b), "a" + std::to_string(a), nullptr, 3,
                                                  LoaderArgs{&engine::TextAsset::StaticType()}));
    auto pending = [&] {
      // Stops at the first loader still pending, so most polls don't walk the whole list.
      for (const auto& l : loaders)
        if (!l->isCompleted()) return true;
      return false;
    };
    while (pending()) {
      engine::Engine::Step(0.016f);
      ++frames;
    }
    for (const auto& l : loaders)
      if (!l->isSuccess()) state.SkipWithError("an asset did not load");
    for (const auto& l : loaders) c.front->DestroyLoader(l);
    // Each sweep can free only what nothing holds any more, so one is needed per level of
    // dependency. With fewer, the next iteration would find bundles still loaded and measure less
    // than a full load.
    for (int i = 0; i < 3; ++i) c.front->ForceCollectAssets();  // asset, bundle, then shared loaders
  }
  state.counters["assets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBundles * kAssetsPerBundle,
                                                  benchmark::Counter::kIsRate);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

// The rate counts 1,000 assets per pass although 110 files are read, so that it compares directly
// with the front door's. `buf` lives outside the loop and keeps its capacity from file to file.
void BM_ReadBundleFiles(benchmark::State& state) {
  Content& c = TheContent();
  std::vector<char> buf;
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& p : c.files) {
      std::ifstream in(p, std::ios::binary);
      buf.assign(std::istreambuf_iterator<char>(in), {});
      total += buf.size();
    }
    benchmark::DoNotOptimize(total);
  }
  // As many files as one front-door pass reads: the 100 bundles and the 10 shared ones.
  state.counters["assets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBundles * kAssetsPerBundle,
                                                  benchmark::Counter::kIsRate);
}

}  // namespace

// Wall time is used because CPU time of the main thread would miss waits for the disk and work
// done on other threads. The per-second counters follow the same clock.
BENCHMARK(BM_FrontDoorAssets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBundleFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
