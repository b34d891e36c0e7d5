// Logger lines per second with file logging on, beside plain fwrite+fflush of the same entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>

#include "engine/Application.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

fs::path BenchRoot() {
  static const fs::path root = fs::temp_directory_path() / ("qel-bench-log-" + std::to_string(::getpid()));
  return root;
}

// The native-log queue has no worker here; empty it now and then so the bound never drops.
void DrainQueue() {
  std::deque<ConsoleLogQueue::LogData> out;
  ConsoleWindow::logQueue().TakeAll(out);
}

void BM_LoggerToFile(benchmark::State& state) {
  fs::create_directories(BenchRoot());
  engine::Application::SetPersistentDataPath(BenchRoot().string());
  Logger::ResetForTests();
  Logger::set_logLevel(LogLevel::Info);
  Logger::set_isLogFile(true);
  std::int64_t i = 0;
  for (auto _ : state) {
    Logger::LogFormat("download finished: {0} bytes in {1} ms", i, i % 977);
    if (++i % 4096 == 0) DrainQueue();
  }
  state.SetItemsProcessed(state.iterations());
  Logger::ResetForTests();
  DrainQueue();
}
BENCHMARK(BM_LoggerToFile);

// Reference: the same entry text, one fwrite and one fflush each, to a file kept open.
void BM_PlainFwriteFlush(benchmark::State& state) {
  fs::create_directories(BenchRoot());
  std::FILE* f = std::fopen((BenchRoot() / "plain.txt").c_str(), "ab");
  std::int64_t i = 0;
  for (auto _ : state) {
    std::string entry = "[12:00:00] download finished: " + std::to_string(i) + " bytes in " +
                        std::to_string(i % 977) + " ms\n";
    std::fwrite(entry.data(), 1, entry.size(), f);
    std::fflush(f);
    ++i;
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFwriteFlush);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(BenchRoot());
  return 0;
}
