/*
 * Sends each device log line to the log file while one is open, and otherwise to standard error
 * after moving the open line aside. LogToFile and SetOpenLine both install the same echo function,
 * so either may come first.
 */
#include "app/qel/LogOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/qel/Options.h"
#include "host/NativeLog.h"

namespace qel {
namespace {

// Under OutputLock().
std::FILE* g_file = nullptr;
std::string g_path;
OpenLine* g_openLine = nullptr;

void Echo(std::string_view line) {
  std::lock_guard lock(OutputLock());
  if (g_file) {
    std::fwrite(line.data(), 1, line.size(), g_file);
    std::fflush(g_file);
    return;
  }
  if (g_openLine) g_openLine->StepAside();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// A function-local static exists from its first use, whatever the order of static initialisation.
std::recursive_mutex& OutputLock() {
  static std::recursive_mutex lock;
  return lock;
}

void LogToFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  // Thrown before any state changes, so a failed open leaves the previous log in use.
  if (!file) throw UsageError("--log " + path + ": " + std::strerror(errno));
  {
    std::lock_guard lock(OutputLock());
    if (g_file) std::fclose(g_file);
    g_file = file;
    g_path = path;
  }
  host::NativeLog::SetEchoFunction(&Echo);
}

const std::string& LogPath() { return g_path; }

// g_path is kept, so LogPath() still names the file afterwards.
void CloseLog() {
  std::lock_guard lock(OutputLock());
  if (!g_file) return;
  std::fclose(g_file);
  g_file = nullptr;
}

void SetOpenLine(OpenLine* line) {
  std::lock_guard lock(OutputLock());
  g_openLine = line;
  host::NativeLog::SetEchoFunction(&Echo);
}

}  // namespace qel
