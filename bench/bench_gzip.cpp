// Gzip throughput of ZipUtil::Compress_GZip / Decompress_GZip beside gzip -6 and zcat on the
// same 64 MiB of semi-compressible data, in one run. Files stay in the page cache; the
// references' figures include their process start and writing their output to a file or to
// /dev/null.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/ZipUtil.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using QelGame::Bytes;
using QelGame::ZipUtil;

namespace {

// 64 shifted left by 20 is 67,108,864 bytes. The generator, the throughput figures and the length
// check after decompression all rely on this one size.
constexpr size_t kSize = size_t{64} << 20;

// The directory is created on the first call and its path kept for the process. The process id in
// the name keeps concurrent runs apart, and main removes the directory at the end.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qel-bench-gzip-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The temporary stream closes at the end of the statement, so the bytes are handed to the system
// before a child process opens the file.
void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Text-like records: words from a small vocabulary, numbers and some noise (about 3:1 at level 6).
const Bytes& Data() {
  // Built once, on the first call, which also writes data.bin; the compression benchmark therefore
  // calls Data() before it runs gzip on that file.
  static const Bytes data = [] {
    static const char* const kWords[] = {"asset", "bundle", "texture", "shader", "model", "effect",
                                         "scene", "loader", "d3/", "ui/", ".ab", "_tex", "hero",
                                         "monster", "skill", "config"};
    Bytes d;
    d.reserve(kSize);
    // The xorshift state must not be zero, since zero would only yield zeros. The fixed seed gives
    // the same bytes in every run.
    uint64_t x = 88172645463325252ull;
    auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
    while (d.size() < kSize) {
      const char* w = kWords[next() % 16];
      d.insert(d.end(), w, w + std::char_traits<char>::length(w));
      const std::string number = std::to_string(next() % 100000);
      d.insert(d.end(), number.begin(), number.end());
      for (int i = static_cast<int>(next() % 4); i > 0; --i) d.push_back(static_cast<uint8_t>(next()));
      d.push_back(next() % 8 == 0 ? '\n' : ' ');
    }
    // The last record may run past the end, so the excess is cut to make the length exactly kSize.
    d.resize(kSize);
    WriteFile(WorkDir() / "data.bin", d);
    return d;
  }();
  return data;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Both times are sums over all iterations, so this is called after the loop. The amount is plain
// bytes in both directions: 3 iterations make about 201.3 MB, and 2 seconds of ours would give
// about 100.7 MB/s.
void SetCounters(benchmark::State& state, double oursSeconds, double refSeconds, const char* ours,
                 const char* ref) {
  const double mb = static_cast<double>(kSize) / 1e6 * static_cast<double>(state.iterations());
  state.counters[ours] = mb / oursSeconds;
  state.counters[ref] = mb / refSeconds;
  state.counters["ratio"] = refSeconds / oursSeconds;  // > 1: ours is faster
}

void BM_GzipCompress_64MiB(benchmark::State& state) {
  const Bytes& data = Data();
  const std::string dir = WorkDir().string();
  const std::string cmd = "gzip -6 -c '" + dir + "/data.bin' > '" + dir + "/ref.gz'";
  double oursSeconds = 0, refSeconds = 0;
  size_t compressed = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const Bytes gz = ZipUtil::Compress_GZip(data);
    const auto t1 = Clock::now();
    // The reference runs with the benchmark's timer paused, so the reported time leaves it out;
    // its own figure comes from the clock readings.
    state.PauseTiming();
    compressed = gz.size();
    if (!Run(cmd)) state.SkipWithError("gzip failed");
    refSeconds += Seconds(Clock::now() - t1);
    oursSeconds += Seconds(t1 - t0);
    state.ResumeTiming();
  }
  // The reference's output must read back through ours.
  if (ZipUtil::Decompress_GZip(ReadFile(WorkDir() / "ref.gz")) != data) state.SkipWithError("gzip output differs");
  SetCounters(state, oursSeconds, refSeconds, "Compress_GZip_MB/s", "gzip-6_MB/s");
  state.counters["size_ratio"] = static_cast<double>(kSize) / static_cast<double>(compressed);
}
// The fixed count also bounds how often the external gzip runs, once per iteration.
BENCHMARK(BM_GzipCompress_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GzipDecompress_64MiB(benchmark::State& state) {
  // Compressed once outside the loop; memory and ours.gz hold the same stream, so both
  // decompressors get equal work.
  const Bytes gz = ZipUtil::Compress_GZip(Data());
  WriteFile(WorkDir() / "ours.gz", gz);
  const std::string cmd = "zcat '" + WorkDir().string() + "/ours.gz' > /dev/null";
  double oursSeconds = 0, refSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const Bytes plain = ZipUtil::Decompress_GZip(gz);
    const auto t1 = Clock::now();
    state.PauseTiming();
    if (plain.size() != kSize) state.SkipWithError("wrong size");
    if (!Run(cmd)) state.SkipWithError("zcat failed");
    refSeconds += Seconds(Clock::now() - t1);
    oursSeconds += Seconds(t1 - t0);
    state.ResumeTiming();
  }
  SetCounters(state, oursSeconds, refSeconds, "Decompress_GZip_MB/s", "zcat_MB/s");
}
BENCHMARK(BM_GzipDecompress_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(WorkDir(), ec);
  return 0;
}
