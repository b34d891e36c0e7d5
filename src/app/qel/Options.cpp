/*
 * Turns a command's arguments into options and positionals, prepares the process for a run and
 * ends the run with its log lines delivered and its preferences saved. ParseArgs only fills a
 * structure or throws; nothing outside it changes until ApplyCommonOptions, which must come before
 * the engine starts. At the end QuitEngine stops the console, quits the engine and drains the log,
 * steps a command may also call itself in that order. The state kept here between calls is the
 * descriptor holding the data folder's lock; the console's log queue links the stopping and
 * draining steps.
 */
#include "app/qel/Options.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <thread>

#include "app/qel/LogOutput.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "host/AndroidHost.h"
#include "host/HostConfig.h"
#include "host/NativeLog.h"

namespace qel {
namespace {

struct OptionSpec {
  std::string_view name;
  OptionSet bit;
};

// Each bit both selects the option for a command and marks it as seen in ParseArgs, so it must be
// unique. A new entry also needs a case in SetOption, or its value is dropped silently.
constexpr OptionSpec kOptions[] = {
    {"--frames", kOptFrames},
    {"--data", kOptData},
    {"--host-config", kOptHostConfig},
    {"--answer", kOptAnswer},
    {"--log", kOptLog},
    {"--pack-key", kOptPackKey},
};

// Splits at every comma without trimming: "yes,no" gives two answers, while "yes,,no", "yes," and
// an empty value are refused because an empty item is no known answer.
std::vector<std::string> ParseAnswers(const std::string& value) {
  std::vector<std::string> answers;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = value.find(',', begin);
    std::string item = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    bool known = false;
    for (std::string_view a : kAlertAnswers) known = known || item == a;
    if (!known)
      throw UsageError("--answer: \"" + item + "\" is not an alert answer (ok, yes, no, close or none)");
    answers.push_back(std::move(item));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return answers;
}

std::int32_t ParseFrames(const std::string& value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t n = 0;
  if (!ParseCount(value, kMax, n))
    throw UsageError("--frames: \"" + value + "\" is not a frame count (a whole number from 0 to " +
                     std::to_string(kMax) + ")");
  return static_cast<std::int32_t>(n);
}

void SetOption(CommonOptions& options, OptionSet bit, const std::string& name, const std::string& value) {
  switch (bit) {
    case kOptFrames:
      options.frames = ParseFrames(value);
      // Tells an explicit "--frames 120" from the default of 120.
      options.framesGiven = true;
      break;
    case kOptData:
      if (value.empty()) throw UsageError(name + ": the folder must not be empty");
      options.dataRoot = value;
      break;
    case kOptHostConfig:
      if (value.empty()) throw UsageError(name + ": the file must not be empty");
      options.hostConfig = value;
      break;
    case kOptAnswer:
      options.answers = ParseAnswers(value);
      options.answersGiven = true;
      break;
    case kOptLog:
      if (value.empty()) throw UsageError(name + ": the file must not be empty");
      options.logFile = value;
      break;
    case kOptPackKey:
      if (value.empty()) throw UsageError(name + ": the file must not be empty");
      options.packKey = value;
      break;
  }
}

}  // namespace

bool ParseCount(std::string_view text, std::int64_t max, std::int64_t& out) {
  // The largest int64 has 19 digits, so longer text is refused at once, even if it is only padded
  // with zeros. A 19-digit number can still overflow; from_chars reports that below.
  if (text.empty() || text.size() > 19) return false;
  // from_chars would accept a leading minus, so the digits are checked first.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n > max) return false;
  out = n;
  return true;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, unsigned allowed, bool stopAtFirstPositional) {
  ParsedArgs parsed;
  unsigned seen = 0;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positionals.push_back(arg);
      if (stopAtFirstPositional) optionsEnded = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") throw HelpRequested{};
    const OptionSpec* spec = nullptr;
    // An option that exists but is not in `allowed` leaves spec null and is reported as unknown,
    // just like a misspelt one.
    for (const OptionSpec& s : kOptions)
      if (arg == s.name && (allowed & s.bit)) spec = &s;
    if (!spec) throw UsageError("unknown option " + arg);
    if (seen & spec->bit) throw UsageError(arg + " given twice");
    if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
    seen |= spec->bit;
    // The next argument is the value whatever it looks like: "--data --log" sets the folder to
    // "--log".
    SetOption(parsed.options, spec->bit, arg, args[++i]);
  }
  return parsed;
}

void ApplyCommonOptions(const CommonOptions& options) {
  if (!options.dataRoot.empty()) engine::Application::SetDataRoots(options.dataRoot);
  if (!options.hostConfig.empty()) {
    try {
      host::AndroidHost::SetConfig(host::HostConfig::LoadFile(options.hostConfig));
    } catch (const std::exception& e) {
      throw UsageError("--host-config " + options.hostConfig + ": " + e.what());
    }
  }
  // The lock's path derives from the persistent data path, so the data root must already be set.
  LockDataFolder();  // first: a qel refused for another's folder must not empty its log
  if (!options.logFile.empty()) LogToFile(options.logFile);
}

void LockDataFolder() {
  namespace fs = std::filesystem;
  static int held = -1;  // open for the rest of the process; closed by an exec (a relaunch locks again)
  if (held >= 0) return;
  const fs::path folder = fs::path(engine::Application::persistentDataPath()).parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string path = (folder / kDataFolderLock).string();
  // There is no O_TRUNC: until the lock is won, the file may hold another process's number, which
  // the refusal below reports.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;  // no folder to lock: the run fails where it needs the folder
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    long pid = 0;
    // Reading stops at the newline or after nine digits, so pid cannot overflow. An empty or
    // unreadable file leaves it 0, and the message then names no process.
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && pid < 100000000; ++i) pid = pid * 10 + (text[i] - '0');
    throw DataFolderInUse("the data folder " + folder.string() + " is in use by another qel" +
                          (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                          "; one qel at a time may use a data folder");
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied first, so that "99" written over "12345" does not read as "99\n45". A failure here is
  // ignored: the flock keeps others out, and the number only serves their message.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  held = fd;
}

// Lets the console worker hand what is queued to the device log, then stops it (destroying its
// component joins the thread), so that no later line is taken by a worker whose sink is gone.
void StopConsole() {
  using QelGame::ConsoleWindow;
  // The wait is bounded so that a stalled worker cannot hang the exit; lines left over stay queued
  // for HandRestToDeviceLog.
  for (int i = 0; i < 50 && ConsoleWindow::logQueue().size() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const auto& console : engine::FindObjectsOfType<ConsoleWindow>(true)) engine::DestroyImmediate(console);
}

// The lines of the quit itself (the managers' destruction) come after the console and the
// platform facade have gone: they go to the host's device log here, in order.
void HandRestToDeviceLog() {
  std::deque<QelGame::ConsoleLogQueue::LogData> rest;
  QelGame::ConsoleWindow::logQueue().TakeAll(rest);
  for (const auto& line : rest) {
    const bool error = line.type == engine::LogType::Error || line.type == engine::LogType::Exception ||
                       line.type == engine::LogType::Assert;
    host::NativeLog::Write(error ? host::NativeLogLevel::Error
                                 : line.type == engine::LogType::Warning ? host::NativeLogLevel::Warning
                                                                         : host::NativeLogLevel::Debug,
                           line.msg.c_str());
  }
}

bool QuitAndSave(std::string* why) {
  const bool saved = engine::Engine::Quit();
  if (!saved) {
    const std::string error = engine::PlayerPrefs::lastSaveError();
    // Without the echo the engine's warning has no way out once the log console is gone.
    if (!engine::Debug::echoToStderr()) std::fprintf(stderr, "qel: %s\n", error.c_str());
    if (why) {
      // The mark is cut so that "PlayerPrefs: disk full" becomes "the preferences could not be
      // saved: disk full".
      constexpr std::string_view kMark = "PlayerPrefs: ";
      const std::string reason = error.rfind(kMark, 0) == 0 ? error.substr(kMark.size()) : error;
      *why = "the preferences could not be saved" + (reason.empty() ? "" : ": " + reason);
    }
  }
  return saved;
}

// The queue is drained last, so that lines logged while the engine quits and the logger closes are
// handed on too.
int QuitEngine(std::string* why) {
  StopConsole();
  const bool saved = QuitAndSave(why);
  QelGame::Logger::Close();
  HandRestToDeviceLog();
  return saved ? kExitOk : kExitFailure;
}

}  // namespace qel
