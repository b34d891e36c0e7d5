// The qel binary as a user runs it: options, exit statuses and what it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

class QelCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qel-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  static testapp::ProgramResult Qel(const std::vector<std::string>& args) { return testapp::RunProgram(QEL_BINARY, args); }

  fs::path dir_;
};

TEST_F(QelCli, HostConfigChangesWhatTheClientReports) {
  const auto config = Write("host.json", R"({"defaultLanguage": "en", "configValues": {"QEL_BRANCH": "Trunk"}})");
  const auto r = Qel({"--frames", "2", "--data", (dir_ / "data").string(), "--host-config", config});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("qel: language en, branch Trunk"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("qel: ran 2 frames"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "data/persistent/prefs.json"));
}

TEST_F(QelCli, BadCommandLinesAreRefusedWithTheirCause) {
  const auto badJson = Write("bad.json", R"({"defaultLanguage": 5})");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // expected on standard error
  };
  const Case cases[] = {
      {{"--frames", "-1"}, R"(--frames: "-1" is not a frame count)"},
      {{"--frames", "1.5"}, R"(--frames: "1.5" is not a frame count)"},
      {{"--frames", "ten"}, R"(--frames: "ten" is not a frame count)"},
      {{"--frames", "+3"}, R"(--frames: "+3" is not a frame count)"},
      {{"--frames", " 3"}, R"(--frames: " 3" is not a frame count)"},
      {{"--frames", ""}, R"(--frames: "" is not a frame count)"},
      {{"--frames", "2147483648"}, R"(--frames: "2147483648" is not a frame count)"},
      {{"--frames", "99999999999999999999999"}, R"(--frames: "99999999999999999999999" is not a frame count)"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "1", "--frames", "2"}, "--frames given twice"},
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--frames", "1", "leftover"}, "unexpected argument leftover"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"--host-config", (dir_ / "missing.json").string()}, "--host-config " + (dir_ / "missing.json").string()},
      {{"--host-config", badJson}, "--host-config " + badJson + ": host configuration: \"defaultLanguage\" must be"},
  };
  for (const Case& c : cases) {
    const auto r = Qel(c.args);
    EXPECT_EQ(r.status, 2) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find("qel: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.message;
  }
}

TEST_F(QelCli, HelpGoesToStandardOutput) {
  for (const char* flag : {"--help", "-h", "help"}) {
    const auto r = Qel({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.err, "") << flag;
    EXPECT_NE(r.out.find("qel [--frames N] [--data DIR] [--host-config FILE]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--answer LIST"), std::string::npos) << r.out;
  }
  const auto r = Qel({"--frames", "3", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage:"), std::string::npos);
}

// The data folder is a file: the preferences cannot be saved. One line says why, without a
// source path or C++ signature, and the exit status says the run failed.
TEST_F(QelCli, FailedPreferencesSaveIsOneLineAndAFailure) {
  const auto blocker = Write("blocker", "not a folder");
  const auto r = Qel({"--frames", "1", "--data", blocker});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < r.err.size(); start = end + 1) {
    end = r.err.find('\n', start);
    if (end == std::string::npos) end = r.err.size();
    const std::string line = r.err.substr(start, end - start);
    if (line.find("prefs") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].find("cannot save " + blocker + "/persistent/prefs.json: " + blocker + " is not a folder"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(r.err.find(".cpp"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("engine::"), std::string::npos) << r.err;
}

}  // namespace
