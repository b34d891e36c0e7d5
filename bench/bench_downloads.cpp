// Downloads through the scheduler (front door, the default engine-request kind, MD5 check, move
// into place), beside curl --parallel fetching the same files from the same server with the same
// concurrency.
//
// Server, named in the first line printed:
//   QEL_BENCH_URL=http://host:port/ and QEL_BENCH_DIR=<the folder it serves>: an external server
//     (the benchmark writes its files into that folder);
//   otherwise nginx on loopback with bench/nginx.conf when nginx is installed;
//   otherwise a server inside this program (cpp-httplib).
//
// Pinned: run under `taskset -c LIST bench_downloads` and the benchmark, its curl and md5sum
// share those CPUs, while nginx is started on the others (named in the first lines printed).
//
// Workloads, each run 3 times (Google Benchmark prints the median beside mean and spread; a
// summary of medians and ratios follows at the end):
//   small_2000, small_8000  64 KiB files, frames as fast as they come: a frame that changed
//                           nothing (no report, no transfer started or ended) waits for news of
//                           the network thread or the pool instead of spinning a core (files/s;
//                           the 8,000-file rate against the 2,000-file one shows what a longer
//                           queue costs). small_2000 also beside curl then `md5sum -c` of the same
//                           files, with the context switches and the CPU time per file of every
//                           thread of ours (main, network, pool) and of the children for curl
//   large_20                16 MiB files (MiB/s), frames as fast as they come, with the longest,
//                           the 99th-percentile and the median frame while 16 files arrive at
//                           once (frames that begin and end with all 16 transfers in flight), and
//                           the longest frame of the whole run; beside them the same frame times
//                           of as many frames of the engine with nothing to download; and the
//                           same frames in main-thread CPU time, which leaves out the waits for
//                           a core that a shared machine adds to a frame
//   paced_2000              64 KiB files at 60 frames per second, against slots x 60 / 2: a file
//                           takes two frames of its slot (the send, and the frame that sees the
//                           answer, checks it and reports)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/NetTransport.h"
#include "engine/ThreadPool.h"
#include "engine/Threading.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "foundation/XStringTools.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetKindsExports.h"
#include "net/NetworkConfig.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using QelGame::DownloadHelper;
using QelGame::DownloadManager;
using QelGame::HttpResultPtr;

constexpr int kSmallFiles = 8000;
constexpr std::size_t kSmallSize = 64 * 1024;
constexpr int kLargeFiles = 20;
constexpr std::size_t kLargeSize = 16 * 1024 * 1024;
constexpr int kFramesPerFile = 2;

std::string Body(std::size_t n, int index) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7 + index) % 251);
  const std::string tag = std::to_string(index) + ";";
  s.replace(0, tag.size(), tag);  // every file its own MD5
  return s;
}

// Files are laid out as the resource list lays them out: "GameAssets/" + the first two digits of
// the MD5 + "/" + the MD5 + extension, so they spread over up to 256 folders, for both clients.
std::string Rel(const std::string& md5) { return "GameAssets/" + md5.substr(0, 2) + "/" + md5 + ".bin"; }

// The CPUs this process may run on, as a taskset list ("3,7"), and the online CPUs it may not
// use ("" when it may use them all: the run is not pinned).
std::string CpuList(bool ours) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return "";
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (!ours && CPU_COUNT(&set) >= online) return "";
  std::string list;
  for (long cpu = 0; cpu < online; ++cpu)
    if (CPU_ISSET(cpu, &set) == ours) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  return list;
}
std::string OtherCpus() { return CpuList(false); }

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool Answers(int port, const std::string& path) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(0, 200000);
  auto r = c.Get("/" + path);
  return r && r->status == 200;
}

// The files, their digests, and the server that serves them.
class Content {
 public:
  Content() {
    if (const char* url = std::getenv("QEL_BENCH_URL")) {
      const char* dir = std::getenv("QEL_BENCH_DIR");
      if (!dir) {
        std::fprintf(stderr, "QEL_BENCH_URL needs QEL_BENCH_DIR, the folder the server serves\n");
        std::exit(2);
      }
      base_ = url;
      if (base_.empty() || base_.back() != '/') base_ += '/';
      root_ = dir;
      Write();
      server_ = "external server at " + base_;
      return;
    }
    work_ = fs::temp_directory_path() / ("qel-bench-content-" + std::to_string(::getpid()));
    fs::remove_all(work_);
    root_ = work_ / "www";
    Write();
    const int port = FreePort();
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    if (StartNginx(port)) {
      server_ = "nginx on loopback (bench/nginx.conf)";
      if (!nginxCpus_.empty()) server_ += " on CPUs " + nginxCpus_;
    } else {
      StartInProcess(port);
      server_ = "the in-process server (cpp-httplib; nginx not installed)";
    }
  }
  ~Content() {
    if (nginxPid_ > 0) {
      ::kill(nginxPid_, SIGQUIT);
      int status = 0;
      ::waitpid(nginxPid_, &status, 0);
    }
    if (http_) {
      http_->stop();
      httpThread_.join();
    }
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  const std::string& base() const { return base_; }
  const std::string& server() const { return server_; }
  const std::string& md5(bool large, int i) const { return large ? largeMd5_[i] : smallMd5_[i]; }
  std::string Path(bool large, int i) const { return Rel(md5(large, i)); }
  std::string Url(bool large, int i) const { return base_ + Path(large, i); }

 private:
  void Write() {
    for (bool large : {false, true}) {
      const int n = large ? kLargeFiles : kSmallFiles;
      for (int i = 0; i < n; ++i) {
        const std::string body = Body(large ? kLargeSize : kSmallSize, i + (large ? kSmallFiles : 0));
        const std::string md5 = QelGame::XStringTools::StringToMD5(body);
        fs::create_directories((root_ / Rel(md5)).parent_path());
        std::ofstream(root_ / Rel(md5), std::ios::binary | std::ios::trunc) << body;
        (large ? largeMd5_ : smallMd5_).push_back(md5);
      }
    }
    // The writeback of what was just written is not left to slow the first workload down.
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  }

  bool StartNginx(int port) {
    const char* candidates[] = {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"};
    std::string nginx;
    for (const char* c : candidates)
      if (::access(c, X_OK) == 0) nginx = c;
    if (nginx.empty()) return false;
    const fs::path prefix = work_ / "nginx";
    fs::create_directories(prefix / "tmp");
    std::ifstream in(QEL_BENCH_NGINX_CONF);
    std::string conf{std::istreambuf_iterator<char>(in), {}};
    auto put = [&](const std::string& word, const std::string& value) {
      for (std::size_t at; (at = conf.find(word)) != std::string::npos;) conf.replace(at, word.size(), value);
    };
    put("@PREFIX@", prefix.string());
    put("@ROOT@", root_.string());
    put("@PORT@", std::to_string(port));
    const fs::path confPath = prefix / "nginx.conf";
    std::ofstream(confPath) << conf;
    std::vector<std::string> args = {nginx, "-p", prefix.string(), "-c", confPath.string()};
    // Pinned (taskset -c LIST bench_downloads): nginx runs apart, on the CPUs this process may
    // not use, so the two clients share their CPUs with no server.
    const std::string others = OtherCpus();
    if (!others.empty() && ::access("/usr/bin/taskset", X_OK) == 0) {
      args.insert(args.begin(), {"/usr/bin/taskset", "-c", others});
      nginx = "/usr/bin/taskset";
      nginxCpus_ = others;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&nginxPid_, nginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      nginxPid_ = -1;
      return false;
    }
    for (int i = 0; i < 100; ++i) {
      if (Answers(port, Path(false, 0))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(nginxPid_, SIGQUIT);
    ::waitpid(nginxPid_, nullptr, 0);
    nginxPid_ = -1;
    return false;
  }

  void StartInProcess(int port) {
    http_ = std::make_unique<httplib::Server>();
    http_->set_mount_point("/", root_.string());
    http_->set_tcp_nodelay(true);
    http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    http_->bind_to_port("127.0.0.1", port);
    httpThread_ = std::thread([this] { http_->listen_after_bind(); });
    for (int i = 0; i < 500 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  std::string base_, server_, nginxCpus_;
  fs::path work_, root_;
  std::vector<std::string> smallMd5_, largeMd5_;
  pid_t nginxPid_ = -1;
  std::unique_ptr<httplib::Server> http_;
  std::thread httpThread_;
};

Content& Files() {
  static Content content;
  return content;
}

// Medians for the summary, by name.
std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

// The main thread's CPU time in microseconds: a frame's own work, without the time the thread
// waited for a core on a shared machine.
double ThreadCpuUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void ResetNetStatics() {
  engine::Engine::ResetForTests();
  QelGame::HotfixSlotBase::ClearAll();
  QelGame::Logger::ResetForTests();
  QelGame::ConsoleWindow::ResetForTests();
  QelGame::Logger::set_logLevel(QelGame::LogLevel::Error);  // per-file info lines would be measured too
  DownloadManager::ResetStaticsForTests();
  DownloadHelper::ResetForTests();
  QelGame::NetworkConfig::ResetForTests();
}

// Ticks the scheduler in the update phase, as GameManager does.
class SchedulerTicker : public engine::MonoBehaviour {
 public:
  QEL_TYPE(SchedulerTicker, "Bench.SchedulerTicker", engine::MonoBehaviour)
  engine::Ref<DownloadManager> dm;
  void Update() override {
    if (dm) dm->Tick();
  }
};

int SchedulerConcurrency() {
  ResetNetStatics();
  auto dm = engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
  dm->Initialize();
  const int n = dm->maxTaskCount();
  dm = nullptr;
  ResetNetStatics();
  return n;
}

struct Workload {
  bool large;
  int count;
  bool paced;
  std::string name;
  std::size_t size() const { return large ? kLargeSize : kSmallSize; }
};

// Context switches (voluntary and not) of this process's threads, or of the waited-for children.
long Switches(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

// CPU time of this process's threads by name (the main thread under the program's name), in
// microseconds, from the scheduler's account of each thread.
std::map<std::string, double> ThreadCpuByName() {
  std::map<std::string, double> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm"), sched(task.path() / "schedstat");
    std::string name;
    double ns = 0;
    if (std::getline(comm, name) && (sched >> ns)) out[name] += ns / 1000;
  }
  return out;
}

// CPU time of the waited-for children, in microseconds.
double ChildrenCpuUs() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

void RecordCpu(benchmark::State& state, const Workload& w, const std::string& who, const std::string& part, double us) {
  const double perFile = us / w.count;
  state.counters[part + "_cpu_us_per_file"] = perFile;
  Samples()[w.name + "." + who + "." + part + "_cpu_us_per_file"].push_back(perFile);
}

void RecordSwitches(benchmark::State& state, const Workload& w, const std::string& who, long switches) {
  const double perFile = static_cast<double>(switches) / w.count;
  state.counters["switches_per_file"] = perFile;
  Samples()[w.name + "." + who + ".switches_per_file"].push_back(perFile);
}

void Record(benchmark::State& state, const Workload& w, const std::string& who, double seconds) {
  const double files = w.count / seconds;
  const double mib = static_cast<double>(w.size()) * w.count / (1024.0 * 1024.0) / seconds;
  state.counters["files_per_s"] = files;
  state.counters["MiB_per_s"] = mib;
  Samples()[w.name + "." + who + ".files_per_s"].push_back(files);
  Samples()[w.name + "." + who + ".MiB_per_s"].push_back(mib);
}

void BM_Scheduler(benchmark::State& state, Workload w) {
  Content& content = Files();
  for (auto _ : state) {
    const fs::path root = fs::temp_directory_path() / ("qel-bench-ours-" + std::to_string(::getpid()));
    fs::remove_all(root);
    ResetNetStatics();
    engine::Application::SetDataRoots(root.string());
    DownloadHelper::SetFileSaveRoot((root / "update").string());
    QelGame::RegisterDownloadTaskKinds();
    auto dm = engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
    dm->gameObject()->AddComponent<SchedulerTicker>()->dm = dm;
    dm->Initialize();
    DownloadManager::SetFreeDiskSize(std::int64_t{1} << 50);
    DownloadHelper::AddDownloadHost(content.base());
    const int slots = dm->maxTaskCount();
    // The pool's threads, which a running game has long started, are started before the clock.
    engine::ThreadPool::Queue([] {})->Wait(5000);
    state.counters["concurrency"] = slots;

    int done = 0, ok = 0;
    std::string firstError;
    const long switchesBefore = Switches(RUSAGE_SELF);
    const auto cpuBefore = ThreadCpuByName();
    std::vector<QelGame::BaseDownloadTaskPtr> tasks;  // requesters hold their tasks, as scripts do
    tasks.reserve(w.count);
    const auto start = Clock::now();
    for (int i = 0; i < w.count; ++i) {
      const std::string rel = content.Path(w.large, i);
      auto task = DownloadHelper::DownloadFile(3, false, "logical/" + rel, rel, rel, content.md5(w.large, i),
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
    // Unpaced, a frame advances the clock by the wall time it took, so timeouts mean what they
    // would in the game; paced, frames start 1/60 s apart.
    const auto cap = start + std::chrono::minutes(5);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    std::vector<double> frameUs;
    std::vector<double> arrivingUs;  // frames with every slot's transfer in flight
    std::vector<double> arrivingCpuUs;  // the same frames' CPU time
    auto last = start;
    int lastDone = -1, lastActive = -1;
    while (done < w.count && Clock::now() < cap) {
      // Unpaced, a frame that changed nothing (no report, no transfer started or ended) is
      // followed by a wait for news of the network thread or the pool, as a game's loop would
      // sleep to its next frame instead of spinning a core.
      const int active = engine::NetTransport::activeTransfers();
      if (!w.paced && done == lastDone && active == lastActive) engine::WaitForNotice(std::chrono::milliseconds(2));
      lastDone = done;
      lastActive = active;
      const bool allArriving = engine::NetTransport::activeTransfers() >= slots;
      const double cpuStart = w.large ? ThreadCpuUs() : 0;  // outside the wall-clock interval
      const auto frameStart = Clock::now();
      const float dt = w.paced ? 1.0f / 60 : std::chrono::duration<float>(frameStart - last).count();
      last = frameStart;
      engine::Engine::Step(dt);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - frameStart).count();
      const double cpuUs = w.large ? ThreadCpuUs() - cpuStart : 0;
      frameUs.push_back(us);
      if (allArriving && engine::NetTransport::activeTransfers() >= slots) {
        arrivingUs.push_back(us);
        arrivingCpuUs.push_back(cpuUs);
      }
      if (w.paced) std::this_thread::sleep_until(start + period * static_cast<long>(frameUs.size()));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    RecordSwitches(state, w, "ours", Switches(RUSAGE_SELF) - switchesBefore);
    {
      auto cpu = ThreadCpuByName();
      for (const auto& [name, us] : cpuBefore) cpu[name] -= us;
      double main = 0, net = 0, pool = 0;
      for (const auto& [name, us] : cpu) (name == "qel-net" ? net : name == "qel-pool" ? pool : main) += us;
      RecordCpu(state, w, "ours", "main", main);
      RecordCpu(state, w, "ours", "net", net);
      RecordCpu(state, w, "ours", "pool", pool);
    }
    state.counters["verified"] = ok;
    state.counters["frames"] = static_cast<double>(frameUs.size());
    if (ok != w.count) state.SetLabel("NOT ALL VERIFIED; first failure: " + firstError);
    Record(state, w, "ours", seconds);
    // The reference for the frame times: as many frames of the same engine with nothing to
    // download, right after (what the machine itself adds to a frame).
    std::vector<double> idleUs, idleCpuUs;
    if (w.large) {
      for (std::size_t i = 0; i < arrivingUs.size(); ++i) {
        const double cpuStart = ThreadCpuUs();
        const auto frameStart = Clock::now();
        engine::Engine::Step(std::chrono::duration<float>(frameStart - last).count());
        last = frameStart;
        idleUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - frameStart).count());
        idleCpuUs.push_back(ThreadCpuUs() - cpuStart);
      }
    }
    if (w.large && !arrivingUs.empty()) {
      // While the files arrive: the frames that begin and end with all 16 transfers in flight.
      std::sort(arrivingUs.begin(), arrivingUs.end());
      const double longest = arrivingUs.back();
      const double p99 = arrivingUs[arrivingUs.size() * 99 / 100];
      const double median = Median(arrivingUs);
      const double longestOfAll = *std::max_element(frameUs.begin(), frameUs.end());
      state.counters["arriving_frames"] = static_cast<double>(arrivingUs.size());
      state.counters["longest_frame_us"] = longest;
      state.counters["p99_frame_us"] = p99;
      state.counters["median_frame_us"] = median;
      state.counters["longest_frame_of_run_us"] = longestOfAll;
      Samples()[w.name + ".ours.longest_frame_us"].push_back(longest);
      Samples()[w.name + ".ours.p99_frame_us"].push_back(p99);
      Samples()[w.name + ".ours.median_frame_us"].push_back(median);
      Samples()[w.name + ".ours.longest_frame_of_run_us"].push_back(longestOfAll);
      std::sort(idleUs.begin(), idleUs.end());
      state.counters["idle_longest_frame_us"] = idleUs.back();
      state.counters["idle_p99_frame_us"] = idleUs[idleUs.size() * 99 / 100];
      state.counters["idle_median_frame_us"] = Median(idleUs);
      Samples()[w.name + ".idle.longest_frame_us"].push_back(idleUs.back());
      Samples()[w.name + ".idle.p99_frame_us"].push_back(idleUs[idleUs.size() * 99 / 100]);
      Samples()[w.name + ".idle.median_frame_us"].push_back(Median(idleUs));
      std::sort(arrivingCpuUs.begin(), arrivingCpuUs.end());
      std::sort(idleCpuUs.begin(), idleCpuUs.end());
      state.counters["longest_frame_cpu_us"] = arrivingCpuUs.back();
      state.counters["median_frame_cpu_us"] = Median(arrivingCpuUs);
      Samples()[w.name + ".ours.longest_frame_cpu_us"].push_back(arrivingCpuUs.back());
      Samples()[w.name + ".ours.p99_frame_cpu_us"].push_back(arrivingCpuUs[arrivingCpuUs.size() * 99 / 100]);
      Samples()[w.name + ".ours.median_frame_cpu_us"].push_back(Median(arrivingCpuUs));
      Samples()[w.name + ".idle.longest_frame_cpu_us"].push_back(idleCpuUs.back());
    }
    if (w.paced) {
      const double limit = slots * 60.0 / kFramesPerFile;
      state.counters["limit_files_per_s"] = limit;
      Samples()[w.name + ".limit.files_per_s"].push_back(limit);
    }
    tasks.clear();
    dm = nullptr;
    ResetNetStatics();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

// curl fetching the files; withMd5sum: then `md5sum -c` checking them against their MD5s, in
// the timed part (the reference for a fetch that also verifies).
void BM_Curl(benchmark::State& state, Workload w, bool withMd5sum) {
  Content& content = Files();
  const int parallel = SchedulerConcurrency();
  state.counters["concurrency"] = parallel;
  const std::string who = withMd5sum ? "curl_md5sum" : "curl";
  for (auto _ : state) {
    const fs::path root = fs::temp_directory_path() / ("qel-bench-curl-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path config = root / "urls.cfg";
    const fs::path sums = root / "sums.md5";
    {
      std::ofstream cfg(config);
      std::ofstream md5s(sums);
      cfg << "silent\nshow-error\n";
      for (int i = 0; i < w.count; ++i) {
        cfg << "url = \"" << content.Url(w.large, i) << "\"\noutput = \"" << (root / content.Path(w.large, i)).string()
            << "\"\n";
        md5s << content.md5(w.large, i) << "  " << (root / content.Path(w.large, i)).string() << "\n";
      }
    }
    std::string cmd = "curl -s -f --create-dirs --parallel --parallel-max " + std::to_string(parallel) + " -K '" +
                      config.string() + "' >/dev/null 2>&1";
    if (withMd5sum) cmd += " && md5sum -c --quiet '" + sums.string() + "' >/dev/null 2>&1";
    const long switchesBefore = Switches(RUSAGE_CHILDREN);
    const double cpuBefore = ChildrenCpuUs();
    const auto start = Clock::now();
    const int rc = std::system(cmd.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    RecordSwitches(state, w, who, Switches(RUSAGE_CHILDREN) - switchesBefore);
    RecordCpu(state, w, who, "all", ChildrenCpuUs() - cpuBefore);
    // Checked outside the timed part: curl's figure is the fetch alone.
    int ok = 0;
    for (int i = 0; i < w.count; ++i)
      if (QelGame::XStringTools::FileToMd5((root / content.Path(w.large, i)).string()) == content.md5(w.large, i)) ++ok;
    state.counters["verified"] = ok;
    if (rc != 0 || ok != w.count) state.SetLabel(who + " rc " + std::to_string(rc) + ", NOT ALL VERIFIED");
    Record(state, w, who, seconds);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

const Workload kSmall2000{false, 2000, false, "small_2000"};
const Workload kSmall8000{false, 8000, false, "small_8000"};
const Workload kLarge20{true, kLargeFiles, false, "large_20"};
const Workload kPaced2000{false, 2000, true, "paced_2000"};

void Register(const Workload& w, bool withCurl, bool withMd5sum = false) {
  auto setup = [](benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  setup(benchmark::RegisterBenchmark(("ours/" + w.name).c_str(), BM_Scheduler, w));
  if (withCurl) setup(benchmark::RegisterBenchmark(("curl/" + w.name).c_str(), BM_Curl, w, false));
  if (withMd5sum) setup(benchmark::RegisterBenchmark(("curl_md5sum/" + w.name).c_str(), BM_Curl, w, true));
}

void PrintSummary() {
  auto m = [](const std::string& key) { return Median(Samples()[key]); };
  auto line = [](const char* text, double ours, double ref, const char* unit) {
    std::printf("  %-46s %10.1f %s  beside %10.1f %s  ratio %.2f\n", text, ours, unit, ref, unit, ref > 0 ? ours / ref : 0);
  };
  std::printf("\nSummary (medians of 3 runs; server: %s)\n", Files().server().c_str());
  line("2,000 x 64 KiB, ours vs curl", m("small_2000.ours.files_per_s"), m("small_2000.curl.files_per_s"), "files/s");
  line("2,000 x 64 KiB, ours vs curl + md5sum -c", m("small_2000.ours.files_per_s"),
       m("small_2000.curl_md5sum.files_per_s"), "files/s");
  line("context switches per file, ours vs curl", m("small_2000.ours.switches_per_file"),
       m("small_2000.curl.switches_per_file"), "");
  const double ourCpu = m("small_2000.ours.main_cpu_us_per_file") + m("small_2000.ours.net_cpu_us_per_file") +
                        m("small_2000.ours.pool_cpu_us_per_file");
  line("CPU per file, ours vs curl + md5sum -c", ourCpu, m("small_2000.curl_md5sum.all_cpu_us_per_file"), "us");
  std::printf("    ours: main thread %.1f us, network thread %.1f us, pool threads %.1f us; curl alone %.1f us\n",
              m("small_2000.ours.main_cpu_us_per_file"), m("small_2000.ours.net_cpu_us_per_file"),
              m("small_2000.ours.pool_cpu_us_per_file"), m("small_2000.curl.all_cpu_us_per_file"));
  line("8,000 x 64 KiB, ours vs curl", m("small_8000.ours.files_per_s"), m("small_8000.curl.files_per_s"), "files/s");
  line("8,000 files vs 2,000 files, ours", m("small_8000.ours.files_per_s"), m("small_2000.ours.files_per_s"), "files/s");
  line("20 x 16 MiB, ours vs curl", m("large_20.ours.MiB_per_s"), m("large_20.curl.MiB_per_s"), "MiB/s");
  line("longest vs median frame, 16 large arriving", m("large_20.ours.longest_frame_us"), m("large_20.ours.median_frame_us"), "us");
  line("99th percentile vs median frame, the same", m("large_20.ours.p99_frame_us"), m("large_20.ours.median_frame_us"), "us");
  line("longest frame of the whole run vs median", m("large_20.ours.longest_frame_of_run_us"), m("large_20.ours.median_frame_us"), "us");
  line("longest frame, 16 arriving vs idle engine", m("large_20.ours.longest_frame_us"), m("large_20.idle.longest_frame_us"), "us");
  line("99th percentile frame, arriving vs idle", m("large_20.ours.p99_frame_us"), m("large_20.idle.p99_frame_us"), "us");
  line("median frame, arriving vs idle", m("large_20.ours.median_frame_us"), m("large_20.idle.median_frame_us"), "us");
  line("CPU time: longest vs median frame, 16 arriving", m("large_20.ours.longest_frame_cpu_us"), m("large_20.ours.median_frame_cpu_us"), "us");
  line("CPU time: 99th percentile vs median, the same", m("large_20.ours.p99_frame_cpu_us"), m("large_20.ours.median_frame_cpu_us"), "us");
  line("CPU time: longest frame, arriving vs idle", m("large_20.ours.longest_frame_cpu_us"), m("large_20.idle.longest_frame_cpu_us"), "us");
  line("paced at 60 fps vs slots x 60 / 2", m("paced_2000.ours.files_per_s"), m("paced_2000.limit.files_per_s"), "files/s");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Server: %s\n", Files().server().c_str());
  if (!OtherCpus().empty())
    std::printf("Pinned: this program, its curl and md5sum on CPUs %s\n", CpuList(true).c_str());
  Register(kSmall2000, true, true);
  Register(kSmall8000, true);
  Register(kLarge20, true);
  Register(kPaced2000, false);
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
