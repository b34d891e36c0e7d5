// The command line of qel: exit codes, the options its commands share, and the steps every
// command takes around a run (apply the options, quit the engine).
//
// Shared options, each given at most once:
//   --frames N          frames to run, a whole number from 0 to 2147483647
//   --data DIR          root of the data folders (DIR/persistent, DIR/cache, DIR/Assets, ...)
//   --host-config FILE  the simulated host's answers (docs/formats.md, "Host configuration")
//   --answer LIST       qel run: the buttons that answer the launch alerts, in order (below)
//   --log FILE          qel run, qel lua: the framework's log goes to FILE, not standard error
//   --pack-key FILE     qel lua: the public key that qel.addPack's packs verify under
//   --help, -h          the command's usage on standard output
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the run went wrong (e.g. the preferences were not saved)
inline constexpr int kExitUsage = 2;    // a bad command line or option value

// A bad command line: the message names the option and the value.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --help or -h among a command's options: the dispatcher prints the usage on standard output.
struct HelpRequested {};

// Which shared options a command takes.
enum OptionSet : unsigned {
  kOptFrames = 1u << 0,
  kOptData = 1u << 1,
  kOptHostConfig = 1u << 2,
  kOptAnswer = 1u << 3,
  kOptLog = 1u << 4,
  kOptPackKey = 1u << 5,
};

// The names an alert answer may take: a button of the alert, or "none" (leave it unanswered).
inline constexpr std::string_view kAlertAnswers[] = {"ok", "yes", "no", "close", "none"};

struct CommonOptions {
  std::int32_t frames = 120;
  bool framesGiven = false;  // --frames was on the command line
  std::string dataRoot;    // empty: the engine's default folders
  std::string hostConfig;  // empty: the host's defaults
  // --answer: comma-separated alert answers, each one of kAlertAnswers.
  std::vector<std::string> answers;
  bool answersGiven = false;
  std::string logFile;  // empty: standard error
  std::string packKey;  // a public key file, or empty
};

struct ParsedArgs {
  CommonOptions options;
  std::vector<std::string> positionals;
};

// Options may stand before, between or after the positionals; "--" ends them. With
// stopAtFirstPositional, everything from the first positional on is positional (a script's own
// arguments). Throws HelpRequested for --help, UsageError for an unknown option (named), a
// missing value, an option given twice or a bad number.
ParsedArgs ParseArgs(const std::vector<std::string>& args, unsigned allowed, bool stopAtFirstPositional = false);

// A count from 0 to max in decimal digits only (no sign, space, fraction or exponent); false
// for anything else.
bool ParseCount(std::string_view text, std::int64_t max, std::int64_t& out);

// Puts the data folders and the host configuration in place before the engine starts, locks
// the data folder and opens the log file. Throws UsageError naming the option when the host
// configuration cannot be read or is not valid or the log file cannot be opened,
// DataFolderInUse when another qel uses the data folder.
void ApplyCommonOptions(const CommonOptions& options);

// Another process holds the data folder's lock (the message names the folder and the process).
struct DataFolderInUse : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The lock file, in the root of the data folders (the parent of the persistent folder).
inline constexpr const char* kDataFolderLock = "qel.lock";
// Takes the data folder's lock for the life of the process: one qel per data folder, so that two
// never share downloads and preferences. Throws DataFolderInUse when another process holds it;
// does nothing when the folder cannot be made (the run then fails where it needs the folder).
void LockDataFolder();

// Stops the log console, quits the engine (which saves the preferences) and hands the quit's own
// log lines to the device log: kExitOk, or kExitFailure when the preferences could not be saved
// (then `why`, when given, says so with the reason the engine logged).
int QuitEngine(std::string* why = nullptr);

// The two steps of QuitEngine around the engine's quit, for a command that quits on its own:
// StopConsole lets the log console's worker hand what is queued to the device log (at most
// about 500 ms), then stops it; HandRestToDeviceLog hands the lines queued since to the device
// log, in order, at their levels.
void StopConsole();
void HandRestToDeviceLog();
// The engine's quit, which saves the preferences: false when they could not be saved, after
// saying why on standard error (also when the engine's lines no longer reach it); `why`, when
// given, then says so too (qel run's last line).
bool QuitAndSave(std::string* why = nullptr);

}  // namespace qel
