// The launch from the first frame to Running, of a package made by qelpack with 10,000 listed
// resources and 1,000 Lua modules in its four launch packs (Main requires every module), as
// qel run does it in process: the package read, the start scene, frames until Running. Beside
// it, reading the bytes of the same files the launch reads (the packs, the package and resource
// lists, the string table, the key) from disk. The frames taken are the counter "frames".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/exports/AllExports.h"
#include "app/qel/Package.h"
#include "app/qelpack/QelpackCommands.h"
#include "core/StartScene.h"
#include "core/core_reset.h"
#include "engine/Application.h"
#include "net/NetKindsExports.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

constexpr int kResources = 10000;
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

  Package() {
    root = fs::temp_directory_path() / ("qel-bench-launch-" + std::to_string(::getpid()));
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
    // 10,000 resources in the resource list (the launch reads its first two sections).
    std::string paths;
    for (int i = 0; i < kResources; ++i) {
      const std::string path = "d3/r" + std::to_string(i) + ".ab";
      Write(root / "res" / path, "resource " + std::to_string(i));
      paths += path + "\n";
      if (i == kResources / 2) paths += "\n";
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

Package& ThePackageOnce() {
  static Package package;
  return package;
}

void BM_LaunchToRunning(benchmark::State& state) {
  Package& package = ThePackageOnce();
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    coretest::ResetStatics();
    Logger::set_logLevel(LogLevel::Warning);
    engine::Application::SetDataRoots((package.root / "data").string());
    fs::remove_all(package.root / "data");
    host::AndroidHost::Install({});
    CoreHooks::registerExports = [](luabind::Registry& r) { RegisterAllExports(r); };
    RegisterDownloadTaskKinds();
    state.ResumeTiming();

    qel::LoadPackage((package.root / "package").string());
    StartScene::Load(false);
    frames = 0;
    auto gm = GameManager::instance();
    while (gm->runState() != GameManager::EGameRunState::Running && frames < 1000) {
      engine::Engine::Step(1.0f / 60.0f);
      ++frames;
    }
    if (gm->runState() != GameManager::EGameRunState::Running) {
      state.SkipWithError("the launch did not reach Running");
      break;
    }
  }
  state.counters["frames"] = frames;
  coretest::ResetStatics();
}
BENCHMARK(BM_LaunchToRunning)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the bytes of the files the launch reads, read from disk.
void BM_ReadLaunchFiles(benchmark::State& state) {
  Package& package = ThePackageOnce();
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

}  // namespace

BENCHMARK_MAIN();
