// Download throughput of the scheduler (front door, real task kinds, MD5 check) against a
// loopback server, beside curl fetching the same files with the same concurrency.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <deque>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "foundation/XStringTools.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetKindsExports.h"
#include "net/NetworkConfig.h"

namespace {

namespace fs = std::filesystem;
using QelGame::DownloadHelper;
using QelGame::DownloadManager;
using QelGame::HttpResultPtr;

constexpr int kSmallCount = 2000;
constexpr std::size_t kSmallSize = 64 * 1024;
constexpr int kLargeCount = 20;
constexpr std::size_t kLargeSize = 16 * 1024 * 1024;

std::string Pattern(std::size_t n, int salt) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7 + salt) % 251);
  return s;
}

// Fixed bytes per path: /s/<i> serves small body i, /l/<i> large body i (each body distinct,
// so every file has its own MD5).
class LoopbackServer {
 public:
  LoopbackServer() {
    for (int i = 0; i < kSmallCount; ++i) small_.push_back(Body(kSmallSize, i));
    for (int i = 0; i < kLargeCount; ++i) large_.push_back(Body(kLargeSize, i));
    server_.Get(R"(/([sl])/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const auto& bodies = req.matches[1] == "l" ? large_ : small_;
      const std::size_t i = std::stoul(req.matches[2]);
      if (i >= bodies.size()) {
        res.status = 404;
        return;
      }
      res.set_content(bodies[i], "application/octet-stream");
    });
    // Enough workers for every keep-alive connection of both clients, so none waits for a free one.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& Body(bool large, int i) const { return large ? large_[i] : small_[i]; }

 private:
  static std::string Body(std::size_t n, int index) {
    std::string s = Pattern(n, index % 251);
    const std::string tag = std::to_string(index) + ";";
    s.replace(0, tag.size(), tag);
    return s;
  }
  std::vector<std::string> small_, large_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

LoopbackServer& Server() {
  static LoopbackServer server;
  return server;
}

struct Workload {
  bool large;
  int count() const { return large ? kLargeCount : kSmallCount; }
  std::size_t size() const { return large ? kLargeSize : kSmallSize; }
  std::string Path(int i) const { return std::string(large ? "/l/" : "/s/") + std::to_string(i); }
};

fs::path FreshTempDir(const std::string& tag) {
  fs::path dir = fs::temp_directory_path() / ("qel-nbench-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void ResetNetStatics() {
  engine::Engine::ResetForTests();
  QelGame::HotfixSlotBase::ClearAll();
  QelGame::Logger::ResetForTests();
  QelGame::ConsoleWindow::ResetForTests();
  // Per-file info lines would be measured too; QEL_BENCH_LOG=1 prints them to stderr for diagnosis.
  QelGame::Logger::set_logLevel(std::getenv("QEL_BENCH_LOG") ? QelGame::LogLevel::Info : QelGame::LogLevel::Error);
  DownloadManager::ResetStaticsForTests();
  DownloadHelper::ResetForTests();
  QelGame::NetworkConfig::ResetForTests();
}

void SetCounters(benchmark::State& state, const Workload& w, double seconds) {
  const double mib = static_cast<double>(w.size()) * w.count() / (1024.0 * 1024.0);
  state.counters["files_per_s"] = benchmark::Counter(w.count() / seconds);
  state.counters["MiB_per_s"] = benchmark::Counter(mib / seconds);
}

int SchedulerConcurrency() {
  ResetNetStatics();
  auto dm = engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
  dm->Initialize();
  const int n = dm->maxTaskCount();
  dm = nullptr;
  ResetNetStatics();
  return n;
}

void BM_Scheduler(benchmark::State& state, Workload w) {
  LoopbackServer& server = Server();
  std::vector<std::string> md5s;
  for (int i = 0; i < w.count(); ++i) md5s.push_back(QelGame::XStringTools::StringToMD5(server.Body(w.large, i)));
  for (auto _ : state) {
    const fs::path root = FreshTempDir("ours");
    ResetNetStatics();
    engine::Application::SetDataRoots(root.string());
    DownloadHelper::SetFileSaveRoot((root / "update").string());
    QelGame::RegisterDownloadTaskKinds();
    auto dm = engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
    dm->Initialize();
    DownloadManager::SetFreeDiskSize(std::int64_t{1} << 50);
    DownloadHelper::AddDownloadHost(server.Url("/"));
    state.counters["concurrency"] = dm->maxTaskCount();

    int done = 0, ok = 0;
    std::string firstError;
    std::vector<QelGame::BaseDownloadTaskPtr> tasks;  // callers hold their tasks, as scripts do
    tasks.reserve(w.count());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < w.count(); ++i) {
      const std::string rel = w.Path(i).substr(1);
      auto task = DownloadHelper::DownloadFile(3, false, rel + ".png", rel, rel + ".bin", md5s[i],
                                               static_cast<std::int32_t>(w.size()), 60, [&](const HttpResultPtr& r) {
                                                 ++done;
                                                 if (r->GetInt32("status") == 200)
                                                   ++ok;
                                                 else if (firstError.empty())
                                                   firstError = r->GetString("errorType").value_or("") + ": " +
                                                                r->GetString("error").value_or("");
                                               });
      if (!task) ++done;
      tasks.push_back(std::move(task));
    }
    const auto cap = start + std::chrono::minutes(5);
    // Frames as fast as they come, each advancing the clock by the wall time it took, so the
    // scheduler's timeouts mean what they would in the game.
    auto last = start;
    while (done < w.count() && std::chrono::steady_clock::now() < cap) {
      const auto now = std::chrono::steady_clock::now();
      dm->Tick();
      engine::Engine::Step(std::chrono::duration<float>(now - last).count());
      last = now;
      if (std::getenv("QEL_BENCH_LOG")) {
        std::deque<QelGame::ConsoleLogQueue::LogData> queued;
        QelGame::ConsoleWindow::logQueue().TakeAll(queued);
        for (auto& d : queued) std::fprintf(stderr, "%s\n", d.msg.c_str());
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Figures are kept even when some files failed, with the count and first failure beside them.
    state.counters["verified"] = ok;
    if (ok != w.count()) state.SetLabel("NOT ALL VERIFIED; first failure: " + firstError);
    if (std::getenv("QEL_BENCH_LOG")) {
      std::deque<QelGame::ConsoleLogQueue::LogData> queued;
      QelGame::ConsoleWindow::logQueue().TakeAll(queued);
      for (std::size_t i = 0; i < queued.size() && i < 400; ++i) std::fprintf(stderr, "%s\n", queued[i].msg.c_str());
    }
    SetCounters(state, w, seconds);
    dm = nullptr;
    ResetNetStatics();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

void BM_Curl(benchmark::State& state, Workload w) {
  LoopbackServer& server = Server();
  const int parallel = SchedulerConcurrency();
  state.counters["concurrency"] = parallel;
  for (auto _ : state) {
    const fs::path root = FreshTempDir("curl");
    const fs::path config = root / "urls.cfg";
    {
      std::ofstream cfg(config);
      cfg << "silent\nshow-error\n";
      for (int i = 0; i < w.count(); ++i)
        cfg << "url = \"" << server.Url(w.Path(i)) << "\"\noutput = \"" << (root / ("f" + std::to_string(i))).string()
            << "\"\n";
    }
    const std::string cmd = "curl -s -f --parallel --parallel-max " + std::to_string(parallel) + " -K '" +
                            config.string() + "' >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Checked outside the timed part: curl's figure is the fetch alone.
    int ok = 0;
    for (int i = 0; i < w.count(); ++i) {
      std::ifstream in(root / ("f" + std::to_string(i)), std::ios::binary);
      const std::string got{std::istreambuf_iterator<char>(in), {}};
      if (QelGame::XStringTools::StringToMD5(got) == QelGame::XStringTools::StringToMD5(server.Body(w.large, i))) ++ok;
    }
    state.counters["verified"] = ok;
    if (rc != 0 || ok != w.count()) state.SetLabel("curl rc " + std::to_string(rc) + ", NOT ALL VERIFIED");
    SetCounters(state, w, seconds);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

BENCHMARK_CAPTURE(BM_Scheduler, small_2000x64KiB, Workload{false})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Curl, small_2000x64KiB, Workload{false})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scheduler, large_20x16MiB, Workload{true})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Curl, large_20x16MiB, Workload{true})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
