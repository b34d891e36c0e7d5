// MD5 throughput of XStringTools::ToMD5 beside md5sum on the same 256 MiB, in one run.
// The file is written once and stays in the page cache, so both sides hash from memory; the
// reference's figure includes its process start, which is small against 256 MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/XStringTools.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kSize = size_t{256} << 20;

// The process id keeps runs at the same time apart. The first call creates the directory, even
// when that call is the cleanup in main.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qel-bench-md5-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The first call also writes data.bin, so it must come before ReferenceDigest reads that file. The
// temporary stream closes at the end of its statement, leaving the file complete.
const QelGame::Bytes& Data() {
  static const QelGame::Bytes data = [] {
    QelGame::Bytes d(kSize);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : d) {
      // A xorshift step; the state must start nonzero, or it would stay zero. The fixed start
      // gives the same bytes in each run.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      b = static_cast<uint8_t>(x);
    }
    std::ofstream(WorkDir() / "data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    return d;
  }();
  return data;
}

std::string ReferenceDigest(const fs::path& file) {
  const std::string cmd = "md5sum '" + file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  char buf[64] = {};
  // md5sum prints 32 hex digits before the file name, so only those are read. A failed command
  // leaves a shorter or empty string.
  const size_t n = std::fread(buf, 1, 32, p);
  ::pclose(p);
  return std::string(buf, n);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_MD5_256MiB(benchmark::State& state) {
  const QelGame::Bytes& data = Data();
  const fs::path file = WorkDir() / "data.bin";
  const std::string ours = QelGame::XStringTools::ToMD5(data);
  // Compared as text before any timing, so a wrong or missing digest ends the benchmark without
  // figures. This pass also reads the whole file once.
  if (ReferenceDigest(file) != ours) {
    state.SkipWithError("md5sum disagrees with ToMD5");
    return;
  }
  double oursSeconds = 0, refSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(QelGame::XStringTools::ToMD5(data));
    const auto t1 = Clock::now();
    // The library's own time covers ToMD5 alone; md5sum is timed by hand from t1.
    state.PauseTiming();
    if (ReferenceDigest(file).size() != 32) state.SkipWithError("md5sum failed");
    refSeconds += Seconds(Clock::now() - t1);
    oursSeconds += Seconds(t1 - t0);
    state.ResumeTiming();
  }
  // Decimal megabytes: 268.435456 per iteration, about 1342 over five.
  const double mb = static_cast<double>(kSize) / 1e6 * static_cast<double>(state.iterations());
  state.counters["ToMD5_MB/s"] = mb / oursSeconds;
  state.counters["md5sum_MB/s"] = mb / refSeconds;
  state.counters["ratio"] = refSeconds / oursSeconds;  // > 1: ours is faster
}
// The count is fixed because each iteration also starts an md5sum process that the library's clock
// doesn't see.
BENCHMARK(BM_MD5_256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With an error code, a failed cleanup neither throws nor changes the exit status.
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
