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
// source path or C++ signature, and the exit status says the run failed; under qel run and qel
// lua too (there the line was lost, since the engine's lines leave through the log console,
// which is gone by the quit).
TEST_F(QelCli, FailedPreferencesSaveIsOneLineAndAFailure) {
  const auto blocker = Write("blocker", "not a folder");
  const auto script = Write("s.lua", "print('ran')\n");
  const std::vector<std::string> commands[] = {
      {"--frames", "1", "--data", blocker},
      {"lua", "--data", blocker, script},
      {"run", QEL_DEMO_DIR "/package", "--frames", "5", "--data", blocker},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const auto r = Qel(args);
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
    // (qel run's log also carries the resource book's own failure to make the folder, with its
    // stack: only the plain command's whole output is free of them.)
    const std::string& checked = args[0] == "--frames" ? r.err : lines[0];
    EXPECT_EQ(checked.find(".cpp"), std::string::npos) << checked;
    EXPECT_EQ(checked.find("engine::"), std::string::npos) << checked;
  }
}

// Each command started while a qel lua runs on the same data folder is refused at once with the
// folder and the process named, and touches nothing of it; on another folder, or once the first
// has quit, it runs. Before, the second ran and broke the first one's downloads and preferences.
TEST_F(QelCli, ASecondQelOnADataFolderInUseIsRefused) {
  const std::string data = (dir_ / "data").string(), other = (dir_ / "other").string();
  const auto quiet = Write("quiet.lua", "print('ran')\n");
  const std::vector<std::string> commands[] = {
      {"--frames", "1"},
      {"lua", quiet},
      {"run", QEL_DEMO_DIR "/package", "--frames", "5"},
  };
  auto quoted = [](const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += " '" + a + "'";
    return text;
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    // The first qel sets a preference, runs the second on its folder and on another, and saves.
    std::vector<std::string> second = args;
    second.insert(args[0] == "lua" ? second.begin() + 1 : second.end(), {"--data", data});
    std::vector<std::string> elsewhere = args;
    elsewhere.insert(args[0] == "lua" ? elsewhere.begin() + 1 : elsewhere.end(), {"--data", other});
    const auto first = Write("first.lua",
                             "QelGame.XPlayerPrefs.SetString('owner', 'first')\n"
                             "local _, _, code = os.execute([[" QEL_BINARY + quoted(second) + " > '" +
                                 (dir_ / "out2").string() + "' 2> '" + (dir_ / "err2").string() + "']])\n"
                             "local _, _, codeElsewhere = os.execute([[" QEL_BINARY + quoted(elsewhere) +
                                 " > /dev/null 2>&1]])\n"
                             "print(code, codeElsewhere)\n");
    fs::remove_all(data);
    const auto r = Qel({"lua", "--data", data, first});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t0\n") << r.err;
    const std::string err2 = testapp::ReadWhole(dir_ / "err2");
    EXPECT_NE(err2.find("qel: the data folder " + data + " is in use by another qel (process "), std::string::npos)
        << err2;
    EXPECT_EQ(testapp::ReadWhole(dir_ / "out2"), "");
    EXPECT_NE(testapp::ReadWhole(dir_ / "data/persistent/prefs.json").find("first"), std::string::npos);
    // The first has quit: the same command runs.
    EXPECT_EQ(Qel(second).status, 0);
  }
}

}  // namespace
