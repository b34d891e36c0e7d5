// qel: the headless client. `qel help` lists the commands; the shared options are described in
// app/qel/Options.h.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/qel/Commands.h"
#include "app/qel/LuaMode.h"
#include "app/qel/Options.h"
#include "engine/Debug.h"
#include "host/NativeLog.h"

namespace {

// One row of the command table, serving both dispatch and the usage text. Rows may share a name to
// document different forms of one command; Find returns the first of them, so such rows must also
// share their run function.
struct Command {
  const char* name;  // "" for the command run when the first argument is an option or absent
  const char* arguments;
  const char* description;
  // Gets the arguments after the command name and returns the process exit status. The default
  // command has no name to strip and gets them all.
  int (*run)(const std::vector<std::string>& args);
};

// New commands go here; the usage text is made from this table.
const Command kCommands[] = {
    {"", "[--frames N] [--data DIR] [--host-config FILE]",
     "start the engine with the foundation and platform components on the simulated host,\n"
     "      run N frames (default 120) and quit",
     qel::RunHeadless},
    {"run", "PACKAGE [--data DIR] [--host-config FILE] [--frames N] [--answer LIST] [--log FILE]",
     "launch a content package on the headless engine and run it until its scripts quit,\n"
     "      N frames have passed or the launch fails (qelpack help tells how to make one);\n"
     "      a launch alert is answered with the next button of LIST (else of the host\n"
     "      configuration's \"alertAnswers\"), and with none left the run stops; the last line\n"
     "      says why the run stopped and gives the exit status",
     qel::RunPackage},
    {"lua", "[--data DIR] [--host-config FILE] [--log FILE] [--pack-key FILE] FILE [ARGS...]",
     "run a Lua file on the headless engine with every export registered and no package\n"
     "      launched; ARGS reach it as ... and arg, and qel.frames(n), qel.seconds(s) step the\n"
     "      engine; a signed pack (qelpack luapack) is added with qel.addPack(PACK [, NAME]) once\n"
     "      --pack-key names the public key it verifies under, and require finds its modules",
     QelGame::RunLuaMode},
    {"lua", "--exports",
     "print the Lua API reference (docs/lua-api.md): every class, member, hotfix slot and\n"
     "      enumeration scripts can reach, with the Lua types they take and give",
     QelGame::RunLuaMode},
};

// The default command's empty name is skipped along with its space, giving "qel [--frames N] ..."
// and not a double space.
std::string Synopsis(const Command& c) {
  std::string text = "qel";
  if (*c.name) text += std::string(" ") + c.name;
  return text + " " + c.arguments;
}

// The command part is built from kCommands, but the options and exit statuses below are fixed text
// and must be edited by hand when they change.
std::string UsageText() {
  std::string text = "usage:\n";
  for (const Command& c : kCommands) text += "  " + Synopsis(c) + "\n      " + c.description + "\n";
  text +=
      "  qel help\n      show this text\n\n"
      "options:\n"
      "  --frames N          frames to run, a whole number from 0 to 2147483647\n"
      "  --data DIR          root of the data folders (DIR/persistent, DIR/cache, DIR/Assets)\n"
      "  --host-config FILE  the simulated host's answers, a JSON object (docs/formats.md)\n"
      "  --answer LIST       qel run: comma-separated answers to the launch alerts, in order:\n"
      "                      ok, yes, no or close (that button) or none (leave it unanswered)\n"
      "  --log FILE          qel run, qel lua: the framework's log goes to FILE (made or emptied)\n"
      "                      instead of standard error\n"
      "  --pack-key FILE     qel lua: the public key file (qelpack keygen) of qel.addPack's packs\n"
      "  --help, -h          this text\n\n"
      "SIGINT or SIGTERM raises a Lua error in running Lua and ends the run (status 130, 143).\n\n"
      "exit status: 0 done, 1 the run failed (e.g. the launch failed, the preferences could\n"
      "not be saved, or another qel uses the data folder; qel run and qel lua pass on the exit\n"
      "code the scripts quit with, os.exit(n) included), 2 a bad command line\n";
  return text;
}

// The result points into the static table, so it stays valid after the name is gone. Null means no
// row matches.
const Command* Find(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 both ends of the range are argv, which gives an empty list and does not step past
  // the end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Help is recognised here only as the first argument; a command reports a later request by
  // throwing HelpRequested.
  if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    std::fputs(UsageText().c_str(), stdout);
    return qel::kExitOk;
  }
  // A lone "-" is too short to count as an option, so it is looked up as a command name and ends
  // as unknown. "--frames 10" selects the default command.
  const bool isDefault = args.empty() || (args[0].size() > 1 && args[0][0] == '-');
  const Command* command = Find(isDefault ? "" : args[0]);
  // The table has a row for the empty name, so a failed lookup implies a first argument, and
  // args[0] can be read here.
  if (!command) {
    std::fprintf(stderr, "qel: unknown command %s\nrun qel help for the commands\n", args[0].c_str());
    return qel::kExitUsage;
  }
  // For the default command the first argument is an option that its own parser still needs, so it
  // stays.
  if (!isDefault) args.erase(args.begin());

  // Both echoes are switched on before the command starts, so that a command can still change
  // them; RunPackage turns the engine's off again.
  engine::Debug::SetEchoToStderr(true);
  host::NativeLog::SetEchoToStderr(true);  // the device log of the simulated host
  // Handlers are tried in order, so the specific ones stand before std::exception. The three
  // outcomes differ in stream and status: requested help goes to standard output as success, a bad
  // command line prints the synopsis with the usage status, and other standard exceptions print
  // only their message and count as a failed run.
  try {
    return command->run(args);
  } catch (const qel::HelpRequested&) {
    std::fputs(UsageText().c_str(), stdout);
    return qel::kExitOk;
  } catch (const qel::UsageError& e) {
    // For a name with several rows this shows the synopsis of the first one, since that is the row
    // Find returned.
    std::fprintf(stderr, "qel: %s\nusage: %s\n", e.what(), Synopsis(*command).c_str());
    return qel::kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qel: %s\n", e.what());
    return qel::kExitFailure;
  }
}
