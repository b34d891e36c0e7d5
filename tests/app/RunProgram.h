// Runs a program of this project as a user would: its own process, arguments, exit status and
// both output streams (through files, so a chatty program never blocks on a full pipe).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testapp {

struct ProgramResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out, err;
};

inline std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program; with a `marker`, sends `signal` to it once its standard output holds the
// marker (within 60 s) and then waits for it to end.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& marker = {}, int signal = 0) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qel-run-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  const fs::path dir = pattern, outPath = dir / "out", errPath = dir / "err";

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  ProgramResult result;
  int wstatus = 0;
  bool ended = false;
  if (rc == 0 && !marker.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(ended = ::waitpid(pid, &wstatus, WNOHANG) == pid) && ReadWhole(outPath).find(marker) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!ended) ::kill(pid, signal);
  }
  if (rc == 0 && (ended || ::waitpid(pid, &wstatus, 0) == pid) && WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return result;
}

}  // namespace testapp
