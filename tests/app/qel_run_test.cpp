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
