/*
 * Checks how the host's resource loader class reads packaged files, using a real temporary folder.
 * Set-up writes sample files, points packageRoot at them and looks up the class; small helpers
 * then call its static methods by descriptor. One file lies beside the root, so that the path
 * tests have something real to reach. Tear-down resets the host and deletes the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "host/AndroidHost.h"
#include "TestFiles.h"

namespace host {
namespace {
namespace fs = std::filesystem;

class PackageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart; leftovers under the same
    // name are removed next.
    base_ = fs::temp_directory_path() / ("qel-host-pkg-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    root_ = base_ / "package";
    // The explicit length is needed because the first byte is zero, where a plain C string would
    // end.
    Write("GameAssets/ab/one.bytes", std::string("\x00\x01\x02", 3));
    // Mixes CRLF and LF endings, an empty line and a line holding a single space, for the
    // blank-line tests.
    Write("AssetOptimize/ttttt.txt", "launch1\r\nlaunch2\n\nrest1\n \nrest2\n");
    Write("outside.txt", "secret", base_);
    AndroidHost::Install();
    AndroidHost::UpdateConfig([&](HostConfig& c) { c.packageRoot = root_.string(); });
    cls_ = Jvm::FindClass(kResourceLoaderClass);
  }
  void TearDown() override {
    AndroidHost::ResetForTests();
    fs::remove_all(base_);
  }

  // An empty under means root_, since a default argument cannot name a non-static member.
  void Write(const std::string& rel, const std::string& data, const fs::path& under = {}) {
    testfiles::WriteFile((under.empty() ? root_ : under) / rel, data);
  }
  // Takes a JValue rather than a string so that a test can pass null.
  bool Exists(const JValue& path) {
    return Jvm::CallStaticMethod(cls_, "isAssetExists", "(Ljava/lang/String;)Z", path).asBoolean();
  }
  std::shared_ptr<const JBytes> Bytes(const std::string& path) {
    return Jvm::CallStaticMethod(cls_, "getAssetBytes", "(Ljava/lang/String;)[B", path).asBytes();
  }
  std::optional<std::string> ByEmptyLines(const std::string& path, int n) {
    return Jvm::CallStaticMethod(cls_, "readByEmptyLines", "(Ljava/lang/String;I)Ljava/lang/String;", path, n)
        .asString();
  }

  fs::path base_, root_;
  JClass cls_;
};

TEST_F(PackageFilesTest, ReadsFilesRelativeToThePackageRoot) {
  EXPECT_TRUE(Exists("GameAssets/ab/one.bytes"));
  EXPECT_TRUE(Exists("./GameAssets/ab/one.bytes"));
  EXPECT_FALSE(Exists("GameAssets/ab/two.bytes"));
  EXPECT_FALSE(Exists("GameAssets/ab"));  // folders are not files
  EXPECT_EQ(*Bytes("GameAssets/ab/one.bytes"), (JBytes{0, 1, 2}));
  EXPECT_EQ(Bytes("GameAssets/ab/two.bytes"), nullptr);
  // The text comes back unchanged, CRLF included, unlike the result of readByEmptyLines.
  EXPECT_EQ(Jvm::CallStaticMethod(cls_, "getAssetString", "(Ljava/lang/String;)Ljava/lang/String;",
                                  "AssetOptimize/ttttt.txt")
                .asString(),
            "launch1\r\nlaunch2\n\nrest1\n \nrest2\n");
}

TEST_F(PackageFilesTest, RefusesPathsThatCouldLeaveTheRoot) {
  // The link's path looks harmless as text; only resolving it shows that it leads out of the root.
  fs::create_symlink(base_ / "outside.txt", root_ / "link.txt");
  for (const char* bad : {"", "/etc/hostname", "../outside.txt", "GameAssets/../../outside.txt",
                          "GameAssets/..", "GameAssets\\ab\\one.bytes", "link.txt"}) {
    EXPECT_FALSE(Exists(bad)) << bad;
    EXPECT_EQ(Bytes(bad), nullptr) << bad;
  }
  EXPECT_FALSE(Exists(JValue::Null()));
  // ".." only as a whole component: a name that merely contains dots is fine.
  Write("a..b/c.txt", "ok");
  EXPECT_TRUE(Exists("a..b/c.txt"));
}

TEST_F(PackageFilesTest, ReadByEmptyLinesStopsAtTheNthBlankLine) {
  // The empty line after launch2 is the first blank one, so reading stops there. CRLF has become
  // LF, and no line break is left at the end.
  EXPECT_EQ(ByEmptyLines("AssetOptimize/ttttt.txt", 1), "launch1\nlaunch2");
  // The line with a single space counts as the second blank one. The first stays in the result as
  // an empty line.
  EXPECT_EQ(ByEmptyLines("AssetOptimize/ttttt.txt", 2), "launch1\nlaunch2\n\nrest1");
  // Zero means no limit, and 9 exceeds the two blank lines present, so both give the whole text
  // without its final line break.
  EXPECT_EQ(ByEmptyLines("AssetOptimize/ttttt.txt", 0), "launch1\nlaunch2\n\nrest1\n \nrest2");
  EXPECT_EQ(ByEmptyLines("AssetOptimize/ttttt.txt", 9), "launch1\nlaunch2\n\nrest1\n \nrest2");
  EXPECT_EQ(ByEmptyLines("AssetOptimize/missing.txt", 1), std::nullopt);
}

TEST_F(PackageFilesTest, DefaultRootIsTheStreamingAssetsFolder) {
  engine::Application::SetStreamingAssetsPath(root_.string());
  // With packageRoot empty, the host falls back to the streaming assets path set above.
  AndroidHost::UpdateConfig([](HostConfig& c) { c.packageRoot.clear(); });
  EXPECT_TRUE(Exists("GameAssets/ab/one.bytes"));
  // That path is held by engine::Application rather than the host config, so it is reset here.
  engine::Application::ResetForTests();
}

}  // namespace
}  // namespace host
