// The launch from the first frame to Running, of a package made by qelpack with N listed
// resources (1, 10,000 and 100,000) and 1,000 Lua modules in its four launch packs (Main requires
// every module), as qel run does it in process: the package read, the start scene, frames until
// Running. Beside it, reading the bytes of the same files the launch reads (the packs, the
// package and resource lists, the string table, the key) from disk. Counters: the frames taken,
// the time spent registering the Lua exports (registration_ms) and the launch without it
// (rest_ms), the heap the launch leaves in use (heap_MB) and what of it stays once the loader
// cache's next sweep has disposed of the loaders the launch released (heap_swept_MB: the package
// list's loader keeps its bytes and text until then). The summary sets the launches of 10,000 and
// 100,000 resources beside the one of a single resource: the difference is what the resource
// lists cost, in time and in heap bytes per listed resource.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/exports/AllExports.h"
#include "app/qel/Package.h"
#include "app/qelpack/QelpackCommands.h"
#include "core/StartScene.h"
#include "core/core_reset.h"
#include "engine/Application.h"
#include "net/NetKindsExports.h"
#include "resources/LoaderCache.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

constexpr int kModules = 1000;
const char* const kPacks[] = {"s0.txt", "s1.txt", "u1.txt", "u3.txt"};

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void Qelpack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  if (qelpack::Run(args, out, err) != 0) throw std::runtime_error("qelpack " + args[0] + ": " + err.str());
}

struct Package {
  fs::path root;
  std::vector<fs::path> launchFiles;  // what the launch reads

  explicit Package(int resources) {
    root = fs::temp_directory_path() / ("qel-bench-launch-" + std::to_string(::getpid()) + "-" + std::to_string(resources));
    fs::remove_all(root);
    const fs::path pkg = root / "package", assets = pkg / "StreamingAssets", src = root / "src";
    fs::create_directories(assets);
    Qelpack({"keygen", (root / "pack.key").string(), (pkg / "luapack.pub").string()});
    // Modules spread over s1, u1 and u3; Main requires them all.
    std::string main;
    for (int i = 0; i < kModules; ++i) {
      const std::string pack = i % 3 == 0 ? "s1" : i % 3 == 1 ? "u1" : "u3";
      Write(src / pack / "game" / ("m" + std::to_string(i) + ".lua"),
            "local M = {}\nfunction M.value() return " + std::to_string(i) + " end\nreturn M\n");
      main += "require 'game.m" + std::to_string(i) + "'\n";
    }
    Write(src / "s1/Main.lua", main + "ready = true\n");
    Write(src / "s0/Agent.lua", "function __G_TRACKBACK__(m) return debug.traceback(m) end\n");
    for (const char* pack : kPacks) {
      const std::string name = fs::path(pack).stem().string();
      Qelpack({"luapack", "--key-file", (root / "pack.key").string(), (src / name).string(), (assets / pack).string()});
      launchFiles.push_back(assets / pack);
    }
    // The resources in the resource list (the launch reads its first two sections).
    std::string paths;
    for (int i = 0; i < resources; ++i) {
      const std::string path = "d3/r" + std::to_string(i) + ".ab";
      Write(root / "res" / path, "resource " + std::to_string(i));
      paths += path + "\n";
      if (i == resources / 2) paths += "\n";
    }
    Write(root / "paths.txt", paths);
    Qelpack({"reslist", (root / "res").string(), (root / "paths.txt").string(), assets.string()});
    Qelpack({"pkglist", "--language", "cn", assets.string()});
    Write(pkg / "Resources/Localization/strings.txt", R"({"100004": {"cn": "loading"}})");
    launchFiles.push_back(assets / "AssetOptimize/ttttt_cn.txt");
    launchFiles.push_back(assets / "ResList/cn_astc.txt");
    launchFiles.push_back(pkg / "Resources/Localization/strings.txt");
    launchFiles.push_back(pkg / "luapack.pub");
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Package& ThePackage(int resources) {
  static std::map<int, std::unique_ptr<Package>> packages;
  auto& p = packages[resources];
  if (!p) p = std::make_unique<Package>(resources);
  return *p;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double HeapInUse() { return static_cast<double>(::mallinfo2().uordblks); }

// Medians by resource count, for the summary.
std::map<int, std::vector<double>>& LaunchMs() {
  static std::map<int, std::vector<double>> m;
  return m;
}
std::map<int, std::vector<double>>& HeapBytes() {
  static std::map<int, std::vector<double>> m;
  return m;
}
std::map<int, std::vector<double>>& SweptHeapBytes() {
  static std::map<int, std::vector<double>> m;
  return m;
}

void BM_LaunchToRunning(benchmark::State& state) {
  const int resources = static_cast<int>(state.range(0));
  Package& package = ThePackage(resources);
  int frames = 0;
  std::vector<double> registrations, rests, heaps, swept;
  for (auto _ : state) {
    state.PauseTiming();
    coretest::ResetStatics();
    Logger::set_logLevel(LogLevel::Warning);
    engine::Application::SetDataRoots((package.root / "data").string());
    fs::remove_all(package.root / "data");
    host::AndroidHost::Install({});
    double registration = 0;
    CoreHooks::registerExports = [&registration](luabind::Registry& r) {
      const auto t0 = std::chrono::steady_clock::now();
      RegisterAllExports(r);
      registration += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    RegisterDownloadTaskKinds();
    ::malloc_trim(0);
    const double heapBefore = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();

    qel::LoadPackage((package.root / "package").string());
    StartScene::Load(false);
    frames = 0;
    auto gm = GameManager::instance();
    while (gm->runState() != GameManager::EGameRunState::Running && frames < 1000) {
      engine::Engine::Step(1.0f / 60.0f);
      ++frames;
    }
    state.PauseTiming();
    const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double heap = HeapInUse() - heapBefore;
    LoaderCache::ForceGcCollect();  // the sweep the front door's tick runs within seconds
    const double heapSwept = HeapInUse() - heapBefore;
    registrations.push_back(registration);
    rests.push_back(totalMs - registration);
    heaps.push_back(heap);
    swept.push_back(heapSwept);
    LaunchMs()[resources].push_back(totalMs);
    HeapBytes()[resources].push_back(heap);
    SweptHeapBytes()[resources].push_back(heapSwept);
    CoreHooks::registerExports = nullptr;  // it refers to this iteration's count
    state.ResumeTiming();
    if (gm->runState() != GameManager::EGameRunState::Running) {
      state.SkipWithError("the launch did not reach Running");
      break;
    }
  }
  state.counters["frames"] = frames;
  state.counters["registration_ms"] = Median(registrations);
  state.counters["rest_ms"] = Median(rests);
  state.counters["heap_MB"] = Median(heaps) / (1 << 20);
  state.counters["heap_swept_MB"] = Median(swept) / (1 << 20);
  coretest::ResetStatics();
}
BENCHMARK(BM_LaunchToRunning)->Arg(1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the bytes of the files the launch reads, read from disk.
void BM_ReadLaunchFiles(benchmark::State& state) {
  Package& package = ThePackage(10000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& file : package.launchFiles) {
      std::ifstream in(file, std::ios::binary);
      std::string data{std::istreambuf_iterator<char>(in), {}};
      bytes += data.size();
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadLaunchFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintSummary() {
  const double one = Median(LaunchMs()[1]), oneHeap = Median(HeapBytes()[1]),
               oneSwept = Median(SweptHeapBytes()[1]);
  std::printf("\nSummary (medians of the iterations; heap: bytes in use after the launch less before)\n");
  for (int n : {10000, 100000}) {
    if (LaunchMs()[n].empty() || LaunchMs()[1].empty()) continue;
    const double ms = Median(LaunchMs()[n]), heap = Median(HeapBytes()[n]), swept = Median(SweptHeapBytes()[n]);
    std::printf("  %6d resources: launch %.1f ms beside %.1f ms with 1 resource: the lists %.1f ms;"
                " heap %.1f MB beside %.1f MB: %.0f bytes per listed resource; after the loader sweep"
                " %.1f MB beside %.1f MB: %.0f bytes per listed resource\n",
                n, ms, one, ms - one, heap / (1 << 20), oneHeap / (1 << 20), (heap - oneHeap) / (n - 1),
                swept / (1 << 20), oneSwept / (1 << 20), (swept - oneSwept) / (n - 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
