// qel run as a user runs it: packages made by qelpack, launched by the qel binary, and the
// wrong arguments and broken packages it must refuse with a clear line.
#include <gtest/gtest.h>

#include <csignal>

#include "RunProgram.h"
#include "core/core_fixture.h"

namespace {

using coretest::TestPackage;
using coretest::WriteText;
namespace fs = std::filesystem;

class QelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qel-run-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  TestPackage& Package(const std::string& main) {
    package_ = std::make_unique<TestPackage>(dir_ / "pkg");
    package_->LaunchPacks("", main);
    return *package_;
  }
  testapp::ProgramResult Run(std::vector<std::string> extra = {}, const std::string& marker = {}, int signal = 0) {
    std::vector<std::string> args{"run", package_->dir().string(), "--data", (dir_ / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return testapp::RunProgram(QEL_BINARY, args, marker, signal);
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // The last line of the output.
  static std::string Last(const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  }

  fs::path dir_;
  std::unique_ptr<TestPackage> package_;
};

TEST_F(QelRun, ThePackageRunsUntilItsScriptsQuitWithTheirExitCode) {
  Package("print('main says hello')\n"
          "local n = 0\n"
          "QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function()\n"
          "  n = n + 1\n"
          "  if n == 3 then Engine.Application.Quit(3) end\n"
          "end, nil)");
  const auto r = Run();
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "main says hello")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: run state Launch at frame 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: run state Running at frame")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: loading: cn-100007")) << r.out;
  EXPECT_TRUE(Has(r.out, "(the scripts quit)")) << r.out;
  EXPECT_TRUE(Has(r.err, "DoLaunch_LaunchLua")) << r.err;
  EXPECT_TRUE(Has(r.err, "OnApplicationQuit()")) << r.err;
}

TEST_F(QelRun, FramesLimitExitCodesAndFailedLaunches) {
  Package("");
  auto r = Run({"--frames", "15"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "qel: stopped after 15 frames (the frame limit)")) << r.out;
  // Stopped while the launch's files still load: the quit frees what their tasks hold.
  r = Run({"--frames", "2"});
  EXPECT_EQ(r.status, 0) << r.err;

  // An exit code the process cannot carry is a failure.
  package_->Pack("s1.txt", {{"Main", "Engine.Application.Quit(256)"}});
  r = Run();
  EXPECT_EQ(r.status, 1) << r.out;

  // A missing pack: the alerts are printed and the run ends with status 1.
  fs::remove(package_->assets() / "s1.txt");
  r = Run();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "launch-resources alert: [100003] cn-100003")) << r.out;
  EXPECT_TRUE(Has(r.out, "(the launch failed)")) << r.out;

  // No language: the launch never begins.
  package_->Pack("s1.txt", {{"Main", ""}});
  WriteText(dir_ / "host.json", R"({"defaultLanguage": ""})");
  r = Run({"--host-config", (dir_ / "host.json").string()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.err, "Default language is null")) << r.err;
}

// The launch alerts answered as a user would, from the command line or the host configuration,
// and what each answer leads to.
TEST_F(QelRun, AlertsAreAnsweredFromTheCommandLineOrTheHostConfiguration) {
  Package("error('main is broken')");
  // Relaunch in process twice, then the quit alert asks the host to quit.
  auto r = Run({"--answer", "ok,ok,ok"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "qel: alert \"cn-100008\": [100009] cn-100009 [ok \"cn-100010\"]")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: run state Relaunch at frame")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: alert \"cn-100011\": [100012] cn-100012 [ok \"cn-100013\"]")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: the host was asked to quit")) << r.out;
  EXPECT_TRUE(Has(r.out, "(the launch failed)")) << r.out;

  // The host configuration's answers: one relaunch, then the second alert is left unanswered.
  WriteText(dir_ / "host.json", R"({"alertAnswers": ["ok"]})");
  r = Run({"--host-config", (dir_ / "host.json").string()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: answering the alert with ok")) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: the alert is left unanswered")) << r.out;
  // The command line wins; a button the alert does not show ends the run.
  r = Run({"--host-config", (dir_ / "host.json").string(), "--answer", "yes"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "the alert has no button yes to answer with")) << r.out;
  WriteText(dir_ / "bad.json", R"({"alertAnswers": ["later"]})");
  r = Run({"--host-config", (dir_ / "bad.json").string()});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.err, "alertAnswers: \"later\" is not an alert answer")) << r.err;
  WriteText(dir_ / "bad.json", R"({"alertAnswers": "ok"})");
  r = Run({"--host-config", (dir_ / "bad.json").string()});
  EXPECT_EQ(r.status, 2) << r.out;

  // A missing pack: the launch-resources alert's ok relaunches the whole application (qel
  // starts again), whose launch fails the same way and is left unanswered.
  package_->Pack("s1.txt", {{"Main", ""}});
  fs::remove(package_->assets() / "u3.txt");
  r = Run({"--answer", "ok"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "qel: the host was asked to relaunch the application")) << r.out;
  EXPECT_TRUE(Has(r.out, "(the application relaunches)")) << r.out;
  const auto second = r.out.find("qel: running", r.out.find("(the application relaunches)"));
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_TRUE(Has(r.out.substr(second), "qel: alert \"cn-100017\": [100003] cn-100003")) << r.out;
  EXPECT_TRUE(Has(r.out.substr(second), "qel: the alert is left unanswered")) << r.out;

  // A package without the loading screen's assets: the launch runs, its alerts cannot show.
  fs::remove_all(package_->dir() / "Resources/ui");
  r = Run({"--answer", "ok"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: the launch failed and no alert is shown")) << r.out;
  EXPECT_TRUE(Has(r.err, "LoadingView: the built-in asset ui/gavix/Loading_gvx is missing")) << r.err;
}

TEST_F(QelRun, WrongArgumentsAndBrokenPackages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  Package("");
  const std::string pkg = package_->dir().string();
  const std::string data = (dir_ / "data").string();  // its own: the default one is shared by every run
  fs::create_directories(dir_ / "empty");
  WriteText(dir_ / "file", "x");
  const Case usage[] = {
      {"no package", {"run"}, 2, "the package folder is missing"},
      {"two packages", {"run", pkg, pkg}, 2, "unexpected argument"},
      {"bad frames", {"run", pkg, "--frames", "-1"}, 2, "--frames"},
      {"unknown option", {"run", pkg, "--fast"}, 2, "unknown option --fast"},
      {"bad answer", {"run", pkg, "--answer", "ok,maybe"}, 2, "\"maybe\" is not an alert answer"},
      {"empty answer", {"run", pkg, "--answer", ""}, 2, "\"\" is not an alert answer"},
      {"answer twice", {"run", pkg, "--answer", "ok", "--answer", "ok"}, 2, "--answer given twice"},
      {"not a folder", {"run", (dir_ / "file").string(), "--data", data}, 1, "is not a folder"},
      {"not a package", {"run", (dir_ / "empty").string(), "--data", data}, 1, "has no StreamingAssets folder"},
  };
  for (const Case& c : usage) {
    SCOPED_TRACE(c.name);
    const auto r = testapp::RunProgram(QEL_BINARY, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  // Broken package contents, one at a time.
  const fs::path pub = package_->dir() / "luapack.pub";
  fs::copy_file(pub, dir_ / "pub.saved");
  fs::copy_file(package_->privateKey(), pub, fs::copy_options::overwrite_existing);
  auto r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "private")) << r.err;
  fs::copy_file(dir_ / "pub.saved", pub, fs::copy_options::overwrite_existing);

  fs::create_symlink("/etc/hostname", package_->dir() / "Resources/Localization/link.txt");
  r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "is not a regular file")) << r.err;
  fs::remove(package_->dir() / "Resources/Localization/link.txt");

  WriteText(package_->dir() / "Resources/Localization/strings.json", "{}");
  r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "a second file for the built-in asset Localization/strings")) << r.err;
}

// Beside the alert, one line on standard output names what made the launch fail.
TEST_F(QelRun, TheCauseOfAFailedLaunchIsOnStandardOutput) {
  Package("local t = nil\nprint(t.field)");
  auto r = Run({"--answer", "none"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: the launch failed: Main.lua:2: attempt to index a nil value (local 't')\nqel: relaunch alert"))
      << r.out;

  // A pack that does not verify under the package's key.
  package_->Pack("s1.txt", {{"Main", ""}});
  coretest::Qelpack({"keygen", (dir_ / "other.key").string(), (dir_ / "other.pub").string()});
  package_->MakePack(package_->assets() / "u1.txt", {{"other", "return 1"}}, dir_ / "other.key");
  r = Run({"--answer", "none"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: the launch failed: the pack u1.txt was refused: pack signature does not verify (-32)"))
      << r.out << r.err;

  // A launch pack that is missing.
  fs::remove(package_->assets() / "u1.txt");
  r = Run({"--answer", "none"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "qel: the launch failed: the launch file u1.txt did not load: NotFound\nqel: relaunch alert"))
      << r.out;
  // Said once per launch, though two alerts follow.
  const std::string cause = "qel: the launch failed:";
  EXPECT_EQ(r.out.find(cause), r.out.rfind(cause)) << r.out;
}

// --log FILE takes the framework's log off standard error; its error lines name the call site
// by its path in the repository and its function's plain name.
TEST_F(QelRun, TheLogGoesToItsFileWithoutBuildPathsOrCompilerNames) {
  Package("error('main is broken')");
  const fs::path log = dir_ / "run.log";
  const auto r = Run({"--answer", "none", "--log", log.string()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(Has(r.err, "[native")) << r.err;
  const std::string text = testapp::ReadWhole(log);
  EXPECT_TRUE(Has(text, "[native W] DoLaunch_LaunchLua")) << text;
  EXPECT_TRUE(Has(text, "main is broken")) << text;
  EXPECT_TRUE(Has(text, "\nsrc/core/GameManager.cpp:")) << text;
  EXPECT_TRUE(Has(text, "\nQelGame::GameManager::LaunchSequence\n")) << text;
  for (const char* part : {"../", "_ZN", ".Frame*", "std::__cxx11", QEL_SOURCE_DIR})
    EXPECT_FALSE(Has(text, part)) << part << "\n" << text;
  const auto bad = testapp::RunProgram(QEL_BINARY, {"run", package_->dir().string(), "--data", (dir_ / "data").string(),
                                                     "--log", (dir_ / "no/such/dir/x").string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Has(bad.err, "--log " + (dir_ / "no/such/dir/x").string() + ": No such file or directory")) << bad.err;
}

// os.exit ends the run with its status, and the last line says why the run ended with the
// status it has.
TEST_F(QelRun, OsExitAndTheLastLineAgreeWithTheExitStatus) {
  Package("local n = 0\n"
          "QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function()\n"
          "  n = n + 1\n"
          "  if n == 3 then os.exit(5) end\n"
          "end, nil)");
  auto r = Run();
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_TRUE(Has(Last(r.out), "(the scripts called os.exit); exit status 5")) << r.out;
  EXPECT_FALSE(Has(r.err, "destroyed while a call into it was running")) << r.err;

  package_->Pack("s1.txt", {{"Main", "os.exit(false)"}});  // during the launch
  r = Run();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(Last(r.out), "exit status 1")) << r.out;

  // A data folder that cannot be written: the preferences are not saved.
  package_->Pack("s1.txt", {{"Main", "Engine.Application.Quit(0)"}});
  WriteText(dir_ / "blocker", "not a folder");
  r = testapp::RunProgram(QEL_BINARY, {"run", package_->dir().string(), "--data", (dir_ / "blocker").string()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(Last(r.out), "(the scripts quit); exit status 1: the preferences could not be saved: cannot save "))
      << r.out;
  r = Run();
  EXPECT_EQ(Last(r.out), "qel: stopped after " + Last(r.out).substr(19, Last(r.out).find(' ', 19) - 19) +
                             " frames (the scripts quit); exit status 0")
      << r.out;
}

// SIGINT and SIGTERM reach a script that loops for ever, in a coroutine, under a pcall that
// would swallow a single error.
TEST_F(QelRun, InterruptsStopEndlessLoops) {
  Package("local n = 0\n"
          "QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function()\n"
          "  n = n + 1\n"
          "  if n < 3 then return end\n"
          "  print('looping')\n"
          "  local co = coroutine.wrap(function()\n"
          "    while true do pcall(function() while true do end end) end\n"
          "  end)\n"
          "  while true do pcall(co) end\n"
          "end, nil)");
  for (const auto& [signal, status, why] : {std::tuple{SIGINT, 130, "interrupted"}, std::tuple{SIGTERM, 143, "terminated"}}) {
    const auto r = Run({}, "looping", signal);
    EXPECT_EQ(r.status, status) << r.out << r.err;
    EXPECT_TRUE(Has(Last(r.out), std::string("(") + why + "); exit status " + std::to_string(status))) << r.out;
    EXPECT_TRUE(Has(r.err, "interrupted")) << r.err;
    EXPECT_TRUE(Has(r.err, "OnApplicationQuit()")) << r.err;  // the quit ran
  }
}

// A game that quits through the platform facade has quit, with the scripts' status; an alert
// that the scripts show themselves is left to them.
TEST_F(QelRun, TheGameQuitsThroughTheFacadeAndItsOwnAlertsAreNotAnswered) {
  Package("local n = 0\n"
          "local alert = QelGame.LoadingView.GetSubView('LoadingAlertView', 10)\n"
          "alert:SetVisible(true)\n"
          "QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function()\n"
          "  n = n + 1\n"
          "  if n == 5 then QelGame.SDKManager.instance:QuitGame(false) end\n"
          "end, nil)");
  const auto r = Run({"--answer", "none"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "qel: the host was asked to quit")) << r.out;
  EXPECT_TRUE(Has(Last(r.out), "(the game quit); exit status 0")) << r.out;
  EXPECT_FALSE(Has(r.out, "qel: alert")) << r.out;
}

}  // namespace
