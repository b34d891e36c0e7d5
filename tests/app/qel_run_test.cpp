// qel run as a user runs it: packages made by qelpack, launched by the qel binary, and the
// wrong arguments and broken packages it must refuse with a clear line.
#include <gtest/gtest.h>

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
  testapp::ProgramResult Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"run", package_->dir().string(), "--data", (dir_ / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return testapp::RunProgram(QEL_BINARY, args);
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
      {"not a folder", {"run", (dir_ / "file").string()}, 1, "is not a folder"},
      {"not a package", {"run", (dir_ / "empty").string()}, 1, "has no StreamingAssets folder"},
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

}  // namespace
