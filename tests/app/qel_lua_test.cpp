// `qel lua FILE [ARGS...]` run as a program: arguments, the qel table, exit statuses and what a
// failing script prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "RunProgram.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

// The folder carries the process id, so test processes running side by side do not share it. Tests
// within one process reuse the name in turn, which is why SetUp clears it first.
class QelLua : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qel_lua_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path, for callers that do not run in the test's folder.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    testfiles::WriteFile(p, text);
    return p.string();
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs qel with the arguments (already shell-quoted where needed), in the test's folder.
  Result Qel(const std::string& args) {
    const std::string cmd = "cd '" + dir_.string() + "' && '" QEL_BINARY "' " + args + " > out.txt 2> err.txt";
    Result r;
    const int raw = std::system(cmd.c_str());
    // No process can exit with -1, so it marks a command that did not end by a normal exit and
    // matches no expected status.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(dir_ / "out.txt");
    r.err = Slurp(dir_ / "err.txt");
    return r;
  }
  // The script is passed by its relative name, so error messages begin with s.lua and a line
  // number, without the temporary path.
  Result Script(const std::string& text, const std::string& args = "") {
    Write("s.lua", text);
    return Qel("lua s.lua " + args);
  }

  fs::path dir_;
};

TEST_F(QelLua, ArgumentsReachTheChunkAndTheArgTable) {
  const Result r = Script(
      "local a, b = ...\n"
      "print(select('#', ...), a, b, arg[0], arg[1], arg[2], arg[-1], arg[-2], #arg)\n",
      "x 'y z'");
  EXPECT_EQ(r.status, 0) << r.err;
  // Words before the script count down from arg[0]: s.lua is 0, lua is -1, qel is -2. The quoted
  // 'y z' stays one argument, and #arg counts from 1 up, giving 2.
  EXPECT_EQ(r.out, "2\tx\ty z\ts.lua\tx\ty z\tlua\tqel\t2\n");
}

TEST_F(QelLua, EveryBuiltSubsystemIsRegisteredAndTheSceneRuns) {
  const Result r = Script(
      "assert(Engine.Vector3 and QelGame.Logger and QelGame.SDKManager and QelGame.DownloadManager)\n"
      "assert(QelGame.SDKManager.instance and QelGame.HttpClient.instance)\n"
      "assert(QelGame.DownloadHelper, 'net exports')\n"
      "print(Engine.Time.frameCount)\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The count is still 0 because frames pass only when the script asks for them.
  EXPECT_EQ(r.out, "0\n");
}

TEST_F(QelLua, FramesAndSecondsAdvanceTheEngine) {
  const Result r = Script(
      "print(qel.frames(3), Engine.Time.frameCount)\n"
      "local n = qel.seconds(1)\n"
      "print(n, Engine.Time.frameCount, Engine.Time.time >= 1.05)\n"
      "local fired = 0\n"
      "QelGame.Timer = nil\n"
      "local t = Engine.Tween.To(function(v) end, 0, 1, 0.05)\n"
      "t:OnComplete(function() fired = fired + 1 end)\n"
      "qel.frames(10)\n"
      "print(fired)\n"
      "print(pcall(qel.frames, -1))\n"
      "print(pcall(qel.frames, 1, 0/0))\n"
      "print(pcall(qel.frames, 2^31 - 1))\n"
      "Engine.Time.timeScale = 0\n"
      "print(pcall(qel.seconds, 1))\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // One second takes 60 frames, so the count goes from 3 to 63 and the time to 63/60 = 1.05. The
  // 0.05 s tween needs about 3 of the next 10 frames and must complete once. The refused calls are
  // a negative count, a NaN step (0/0), 2147483647 frames, and seconds of a game time that stands
  // still.
  EXPECT_EQ(r.out,
            "3\t3\n60\t63\ttrue\n1\n"
            "false\tqel.frames: the frame count must not be negative\n"
            "false\tqel.frames: dt must be a finite number >= 0\n"
            "false\tqel.frames: more than 10000000 frames\n"
            "false\tqel.seconds: game time does not advance while the time scale is 0\n");
}

TEST_F(QelLua, SteppingFromInsideAFrameIsRefused) {
  // A tween of zero length completes within the single frame, so its callback runs while the
  // engine is stepping. The pcall keeps the error in an outer local, to be printed once the frame
  // is over.
  const Result r = Script(
      "local err\n"
      "local t = Engine.Tween.To(function(v) end, 0, 1, 0)\n"
      "t:OnComplete(function() local ok, e = pcall(qel.frames, 1) err = e end)\n"
      "qel.frames(1)\n"
      "print(err)\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "qel.frames cannot step the engine from inside a frame\n");
}

TEST_F(QelLua, ExitStatusFollowsTheScript) {
  struct Case {
    const char* script;
    int status;
    const char* errHas;
  } cases[] = {
      {"print('fine')", 0, ""},
      {"os.exit(7)", 7, ""},
      {"os.exit(true)", 0, ""},
      {"os.exit(false)", 1, ""},
      {"local function f() error('boom') end\nf()", 1, "s.lua:1: boom\nstack traceback:"},
      {"error({})", 1, "error object is a table value"},
      {"this is not lua", 1, "syntax error"},
      {"#!/usr/bin/env qel\nprint(debug.getinfo(1, 'l').currentline)", 0, ""},
  };
  for (const Case& c : cases) {
    const Result r = Script(c.script);
    EXPECT_EQ(r.status, c.status) << c.script << "\n" << r.err;
    // An empty errHas is found in any text, so those cases check the status alone.
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.script << "\n" << r.err;
    // The newline put in front lets a message on the very first line match as well.
    if (*c.errHas) {
      EXPECT_NE(("\n" + r.err).find("\nqel: "), std::string::npos) << r.err;  // a line of its own
    }
  }
  // One traceback per error.
  const Result r = Script("local function f() error('boom') end\nf()");
  // The first and last match are the same when there is one traceback; that there is one at all is
  // checked for this script in the table above.
  EXPECT_EQ(r.err.find("stack traceback:"), r.err.rfind("stack traceback:"));
}

// The Lua heap's limit comes from QEL_LUA_MEMORY_LIMIT: a script growing a table past it gets
// "not enough memory" from pcall and goes on; a bad value keeps the default.
TEST_F(QelLua, TheLuaHeapLimitComesFromTheEnvironment) {
  // The table is local to the function under pcall, so it becomes garbage when the error unwinds.
  // Building {1, 2} afterwards shows that the heap can be used again.
  const std::string grow =
      "local ok, e = pcall(function() local t = {} for i = 1, math.huge do t[i] = i end end)\n"
      "print(ok, e, #{1, 2})\n";
  ::setenv("QEL_LUA_MEMORY_LIMIT", "48M", 1);
  // The child inherits this process's environment, so the variable is set before each run and
  // removed afterwards, to keep it from later tests.
  const Result r = Script(grow);
  ::setenv("QEL_LUA_MEMORY_LIMIT", "48 parsecs", 1);
  const Result bad = Script("print(collectgarbage('count') > 0)");
  ::unsetenv("QEL_LUA_MEMORY_LIMIT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "false\tnot enough memory\t2\n");
  EXPECT_EQ(bad.status, 0) << bad.err;
}

// The framework's and the engine's lines reach standard error once, through the log console and
// the host's device log, before the error that ends the script; os.exit hands them on too.
TEST_F(QelLua, LoggedLinesReachStandardErrorBeforeTheScriptEnds) {
  Result r = Script(
      "QelGame.Logger.LogWarning('a warning')\n"
      "QelGame.Logger.LogError('an error line')\n"
      "Engine.Debug.Log('an engine line')\n"
      "qel.frames(1)\n"
      "QelGame.Logger.LogWarning('the last line')\n"
      "error('boom')\n");
  EXPECT_EQ(r.status, 1);
  for (const char* line : {"a warning", "an error line", "an engine line", "the last line"}) {
    // A line counts as logged once when searching from the front and from the back finds the same
    // place.
    const auto at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(at, r.err.rfind(line)) << "once: " << line << "\n" << r.err;
    EXPECT_LT(at, r.err.find("qel: s.lua:6: boom")) << line << "\n" << r.err;
  }
  r = Script("QelGame.Logger.LogWarning('before exit')\nos.exit(3)\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("before exit"), std::string::npos) << r.err;
}

TEST_F(QelLua, BadCommandLinesAndFiles) {
  Result r = Qel("lua");
  // Status 2 stands for a wrong command line, 1 for a script that cannot be read, loaded or run.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing FILE"), std::string::npos);
  EXPECT_NE(r.err.find("usage: qel lua"), std::string::npos);
  r = Qel("lua --frames 3 s.lua");  // not an option of this command
  EXPECT_EQ(r.status, 2);
  r = Qel("lua missing.lua");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read missing.lua"), std::string::npos);
  // A compiled chunk is refused: only text is loaded from scripts.
  Write("b.lua", std::string("\x1bLua\x54\x00", 6) + "garbage");
  // The file's header holds a zero byte, so its string was built with an explicit length of 6; a
  // plain C string would have ended there.
  r = Qel("lua b.lua");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("binary chunk"), std::string::npos) << r.err;
  // On Linux a folder can be opened for reading and fails only when read, so it is a case apart
  // from a missing file.
  r = Qel("lua .");
  EXPECT_EQ(r.status, 1);
  r = Qel("lua /dev/zero");  // a file that never ends is refused at a bound, not read into memory
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read /dev/zero: larger than 128 MiB"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The client's scheduler makes the real download kinds, and scripts reach the kinds' classes.
TEST_F(QelLua, DownloadsGetTasksOfTheRealKinds) {
  // Only the class of the new task is checked; no frame is run and nothing has to answer at the
  // host.
  const Result r = Script(R"(
    local H = QelGame.DownloadHelper
    H.AddDownloadHost("http://127.0.0.1:9/")
    local t = H.DownloadFile(3, false, "ui/a.png", "ab/a.bin", "ab/a.bin", "", 0, 1, nil)
    print(t ~= nil and tostring(t) or "no task")
    print(QelGame.DownloadTask ~= nil, QelGame.DownloadTaskHttpClient ~= nil)
  )");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "QelGame.DownloadTaskEnnixWebRequest\ntrue\ttrue\n");
}

// os.exit's status from anywhere in the script (an exit code the process cannot carry is 1),
// and SIGINT or SIGTERM ending an endless loop with 130 or 143.
TEST_F(QelLua, OsExitAndInterrupts) {
  // Cut to eight bits, 300 would become 44 and -1 would become 255; both must give 1 instead. The
  // coroutine case exits from a Lua thread other than the main one.
  const std::pair<const char*, int> exits[] = {
      {"os.exit(300)", 1},
      {"os.exit(-1)", 1},
      {"coroutine.wrap(function() os.exit(4) end)()", 4},
      {"qel.frames(2)\nos.exit(6, true)", 6},
  };
  for (const auto& [script, status] : exits) EXPECT_EQ(Script(script).status, status) << script;

  // The printed word is the marker given to RunProgram with the signal. The inner loop runs under
  // a pcall inside another endless loop, so an error raised just once would be caught and the
  // looping would go on.
  const std::string file = Write("loop.lua", "print('looping')\nwhile true do pcall(function() while true do end end) end\n");
  // The statuses follow the shell's rule of 128 plus the signal number: 128 + 2 and 128 + 15.
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    const auto r = testapp::RunProgram(QEL_BINARY, {"lua", file}, "looping", signal);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_NE(r.err.find("qel: " + file + ":2: interrupted"), std::string::npos) << r.err;
  }
}

TEST_F(QelLua, TheLogGoesToTheFileOfLog) {
  Write("s.lua", "QelGame.Logger.LogWarning('to the file')\nprint('out')\n");
  const Result r = Qel("lua --log run.log s.lua");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "out\n");
  // Standard error must be empty: the log is moved to the file, not copied there.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(Slurp(dir_ / "run.log").find("[native W] to the file"), std::string::npos);
}

// A script adds a signed pack with qel.addPack once --pack-key names the key it verifies under.
TEST_F(QelLua, ScriptsAddSignedPacks) {
  const std::string qelpack = QELPACK_BINARY;
  Write("src/greet.lua", "return {text = 'hello from the pack'}");
  // Two key pairs are made, but only k signs the pack; o is a well-formed key that must fail to
  // verify it.
  ASSERT_EQ(std::system((qelpack + " keygen '" + (dir_ / "k.key").string() + "' '" + (dir_ / "k.pub").string() +
                         "' > /dev/null && " + qelpack + " keygen '" + (dir_ / "o.key").string() + "' '" +
                         (dir_ / "o.pub").string() + "' > /dev/null && " + qelpack + " luapack --key-file '" +
                         (dir_ / "k.key").string() + "' '" + (dir_ / "src").string() + "' '" +
                         (dir_ / "s5.txt").string() + "' > /dev/null")
                            .c_str()),
            0);
  Write("s.lua", "print(qel.addPack('s5.txt'))\nprint(require('greet').text)\n");
  Result r = Qel("lua --pack-key k.pub s.lua");
  EXPECT_EQ(r.status, 0) << r.err;
  // The 1 is what addPack returned; the second line shows that require now finds the module inside
  // the pack.
  EXPECT_EQ(r.out, "1\nhello from the pack\n");
  r = Qel("lua --pack-key o.pub s.lua");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("qel.addPack: s5.txt (as s5.txt) was refused: pack signature does not verify (-32)"),
            std::string::npos)
      << r.err;
  // Without a key the same pack is refused with another code, -31 instead of -32, and the message
  // names the option that was left out.
  r = Qel("lua s.lua");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("(-31); no --pack-key FILE was given"), std::string::npos) << r.err;
  Write("t.lua", "qel.addPack('s5.txt', 'u1.txt')\n");  // signed for another name
  // The key is the right one here, so the refusal comes from the name alone: the pack was made as
  // s5.txt and is added as u1.txt.
  r = Qel("lua --pack-key k.pub t.lua");
  EXPECT_NE(r.err.find("pack was made to be added under another name (-37)"), std::string::npos) << r.err;
  // The private half of the pair is refused as a wrong command line, with status 2, where a pack
  // that does not verify ends the script with 1.
  r = Qel("lua --pack-key k.key s.lua");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--pack-key k.key: "), std::string::npos) << r.err;
}

// docs/lua-api.md is what `qel lua --exports` prints.
TEST_F(QelLua, TheLuaApiReferenceIsUpToDate) {
  const auto r = testapp::RunProgram(QEL_BINARY, {"lua", "--exports"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Samples from several sections are looked for first, so a broken export can be told from a
  // reference that is merely old.
  for (const char* part : {"### QelGame.GameManager\n", "- `QelGame.LoadingView.OnEventD(integer, number)`\n",
                           "(hotfix slot)", "## Enumerations", "- `qel.frames(integer) -> integer`\n"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  // Comparing inside EXPECT_TRUE keeps both whole texts out of the failure message, leaving the
  // hint on how to regenerate the file.
  EXPECT_TRUE(r.out == testapp::ReadWhole(QEL_SOURCE_DIR "/docs/lua-api.md"))
      << "docs/lua-api.md is out of date: regenerate it with `scripts/run lua --exports > docs/lua-api.md`";
}

}  // namespace
