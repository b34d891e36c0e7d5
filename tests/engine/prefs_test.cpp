/*
 * Exercises a preference store end to end: typed values in memory, the JSON file they are saved
 * to, and loads that meet damaged files or leftovers of killed saves. The tests share the static
 * state of PlayerPrefs and Application, so the fixture resets both around a test and points them
 * at a fresh temporary folder. Values enter through the setters or as raw text through WriteFile;
 * Reload then drops the map, and the next read loads the file.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qel-prefs-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and root_ can
    // be taken from it once the call has returned.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    Application::ResetForTests();
    Application::SetPersistentDataPath(root_.string() + "/persistent");
    PlayerPrefs::ResetForTests();
  }
  void TearDown() override {
    PlayerPrefs::ResetForTests();
    Application::ResetForTests();
    fs::remove_all(root_);
  }
  // Drops the in-memory map so the next read comes from the file.
  static void Reload() { PlayerPrefs::ResetForTests(); }
  std::string FileText() const {
    std::ifstream in(PlayerPrefs::FilePath());
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Creates the folder first, because a test may call this before any Save. The unnamed stream
  // dies at the end of its statement, which closes the file before the next read.
  void WriteFile(const std::string& text) const {
    fs::create_directories(fs::path(PlayerPrefs::FilePath()).parent_path());
    std::ofstream(PlayerPrefs::FilePath(), std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(PlayerPrefsTest, TypedValuesAndDefaults) {
  EXPECT_FALSE(PlayerPrefs::HasKey("language"));
  EXPECT_EQ(PlayerPrefs::GetString("language", "en"), "en");
  PlayerPrefs::SetInt("isLogFile", 1);
  PlayerPrefs::SetFloat("volume", 0.25f);
  PlayerPrefs::SetString("language", "中文");
  EXPECT_EQ(PlayerPrefs::GetInt("isLogFile"), 1);
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("language"), "中文");
  // Another type than the stored one reads as the default.
  EXPECT_EQ(PlayerPrefs::GetInt("volume", -7), -7);
  EXPECT_EQ(PlayerPrefs::GetString("isLogFile", "d"), "d");
  EXPECT_EQ(PlayerPrefs::GetFloat("language", 2.5f), 2.5f);
  // Setting another type replaces the key.
  PlayerPrefs::SetString("isLogFile", "yes");
  // The integer 1 stored earlier under this key is gone. A store with one map per type would still
  // return it.
  EXPECT_EQ(PlayerPrefs::GetInt("isLogFile", 9), 9);

  PlayerPrefs::DeleteKey("volume");
  EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("language"));
}

TEST_F(PlayerPrefsTest, SaveAndReloadKeepEveryValueExactly) {
  // The explicit length of 6 matters: built from the literal alone, the string would stop at the
  // NUL and hold two bytes.
  const std::string bytes("\xff\xfe\x00raw", 6);  // not UTF-8, with a NUL
  PlayerPrefs::SetInt("min", std::numeric_limits<std::int32_t>::min());
  PlayerPrefs::SetInt("max", std::numeric_limits<std::int32_t>::max());
  // Written as 0.333333 this would read back as a different float, so the file must keep enough
  // digits for the exact comparison below.
  PlayerPrefs::SetFloat("third", 1.0f / 3.0f);
  PlayerPrefs::SetFloat("nan", std::nanf(""));
  PlayerPrefs::SetFloat("-inf", -std::numeric_limits<float>::infinity());
  PlayerPrefs::SetString("bytes", bytes);
  PlayerPrefs::SetString(bytes, "key of bytes");
  PlayerPrefs::SetString("ToDeleteUnuseFiles", "");
  ASSERT_TRUE(PlayerPrefs::Save());

  Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(PlayerPrefs::GetFloat("third"), 1.0f / 3.0f);
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
  EXPECT_EQ(PlayerPrefs::GetFloat("-inf"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(PlayerPrefs::GetString("bytes"), bytes);
  EXPECT_EQ(PlayerPrefs::GetString(bytes), "key of bytes");
  EXPECT_TRUE(PlayerPrefs::HasKey("ToDeleteUnuseFiles"));
}

TEST_F(PlayerPrefsTest, SaveLeavesOnlyTheFinalFile) {
  PlayerPrefs::SetInt("a", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetInt("a", 2);
  ASSERT_TRUE(PlayerPrefs::Save());
  const fs::path folder = fs::path(PlayerPrefs::FilePath()).parent_path();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"prefs.json"}));
  Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 2);
}

// A save killed midway leaves its temporary file (six kills once left 241 MB): the next load
// removes those of processes that are gone and this process's own, and keeps a live process's
// (a save in progress) and every other name.
TEST_F(PlayerPrefsTest, TemporaryFilesOfKilledSavesAreRemovedAtTheNextLoad) {
  // Yields a pid whose process has ended. waitpid reaps the child, which would otherwise keep its
  // pid as a zombie, and _exit keeps the child from running the parent's exit handlers.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const pid_t live = ::getppid();
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  // A name counts as a leftover when exactly two numbers follow the prefix, the pid and one more.
  // One number, three numbers, a pid that is not a number or another base name keeps the file,
  // even where the pid is gone.
  const Case cases[] = {
      {"prefs.json.tmp-" + std::to_string(gone) + "-0", true},
      {"prefs.json.tmp-" + std::to_string(gone) + "-17", true},
      {"prefs.json.tmp-" + self + "-3", true},
      {"prefs.json.tmp-" + std::to_string(live) + "-0", false},
      {"prefs.json.tmp-" + std::to_string(gone), false},
      {"prefs.json.tmp-" + std::to_string(gone) + "-1-2", false},
      {"prefs.json.tmp-x-1", false},
      {"other.json.tmp-" + std::to_string(gone) + "-0", false},
      {"prefs.json", false},
  };
  WriteFile(R"({"format":"qel-prefs","version":1,"entries":[{"key":"a","type":"int","value":4}]})");
  const fs::path folder = fs::path(PlayerPrefs::FilePath()).parent_path();
  // prefs.json is in the table to show that it survives, but it already holds real JSON, which
  // this filler would overwrite.
  for (const auto& c : cases)
    if (c.name != "prefs.json") std::ofstream(folder / c.name) << std::string(1000, 'x');
  Reload();
  // This read triggers the load, and with it the clean-up, so it must come before the existence
  // checks.
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 4);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
}

TEST_F(PlayerPrefsTest, DamagedFilesStartEmpty) {
  const std::string damaged[] = {"{\"format\":\"qel-prefs\",\"entr", "[1,2,3]", "\x00\x01garbage", "{}",
                                 // fields of the wrong JSON types
                                 R"({"format": 5})", R"({"format": null, "entries": []})",
                                 R"({"format": ["qel-prefs"], "entries": []})",
                                 R"({"format": "qel-prefs", "entries": {"key": "a"}})"};
  for (const auto& text : damaged) {
    WriteFile(text);
    Reload();
    // Opened before HasKey, because that first read after Reload loads the file and logs the
    // warning.
    Debug::Capture capture;
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetInt("a", 5), 5);
    EXPECT_TRUE(capture.Contains(LogType::Warning, "damaged")) << text;
  }
  // A damaged entry is skipped, the rest is kept.
  WriteFile(R"({"format":"qel-prefs","version":1,"entries":[
      {"key":"big","type":"int","value":99999999999},
      {"key":"odd","type":"color","value":1},
      {"key":"ok","type":"int","value":3}]})");
  Reload();
  // 99999999999 is above the int32 maximum of 2147483647, and color is not a type the store knows,
  // so both entries are dropped without losing the one after them.
  EXPECT_FALSE(PlayerPrefs::HasKey("big"));
  EXPECT_FALSE(PlayerPrefs::HasKey("odd"));
  EXPECT_EQ(PlayerPrefs::GetInt("ok"), 3);
}

TEST_F(PlayerPrefsTest, UnwritableFolderReportsFailure) {
  // The persistent folder is a plain file: nothing can be created inside it.
  std::ofstream(root_ / "blocker") << "x";
  Application::SetPersistentDataPath((root_ / "blocker").string());
  Reload();
  PlayerPrefs::SetInt("a", 1);
  Debug::Capture capture;
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1) << "the map survives a failed save";
  // The warning names the file and the real cause, not a temporary file.
  const std::string blocker = (root_ / "blocker").string();
  EXPECT_TRUE(capture.Contains(LogType::Warning, "PlayerPrefs: cannot save " + blocker + "/prefs.json: " + blocker +
                                                     " is not a folder"));
  EXPECT_FALSE(capture.Contains(".tmp-"));

  // A folder deeper below the file says the same.
  Application::SetPersistentDataPath(blocker + "/persistent");
  Reload();
  // The first save's warning also contains the text checked below, so without the clear that check
  // would pass even if the second save logged nothing.
  capture.Clear();
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_TRUE(capture.Contains(LogType::Warning, blocker + " is not a folder"));
}

}  // namespace
}  // namespace engine
