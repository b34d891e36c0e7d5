/*
 * Checks how AndroidPlugin reads package files through the installed host. The fixture builds a
 * small package in a temporary folder, installs a host rooted there and then resets AndroidPlugin,
 * which keeps its class handle between calls. A test that swaps the host must reset the plugin
 * again, or the kept handle would hide the change. Teardown undoes these steps in reverse order.
 */
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "host/AndroidHost.h"
#include "misc_fixture.h"
#include "platform/AndroidPlugin.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

class PackageFilesTest : public platformtest::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() / ("qel-pkg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_ / "GameAssets" / "ab");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after the first byte.
    std::ofstream(root_ / "GameAssets" / "ab" / "file.bin", std::ios::binary) << std::string("\x01\x00\x02", 3);
    std::ofstream(root_ / "s0.txt", std::ios::binary) << "one\ntwo\n\nthree\n";
    host::HostConfig config;
    config.packageRoot = root_.string();
    host::AndroidHost::Install(config);
    AndroidPlugin::ResetForTests();
  }
  void TearDown() override {
    AndroidPlugin::ResetForTests();
    host::AndroidHost::ResetForTests();
    fs::remove_all(root_);
    MiscTest::TearDown();
  }
  fs::path root_;
};

TEST_F(PackageFilesTest, ReadsPackageFilesThroughTheHost) {
  EXPECT_TRUE(AndroidPlugin::IsAssetExists("GameAssets/ab/file.bin"));
  EXPECT_FALSE(AndroidPlugin::IsAssetExists("GameAssets/ab/missing.bin"));
  EXPECT_EQ(AndroidPlugin::GetAssetBytes("GameAssets/ab/file.bin"), (std::vector<std::uint8_t>{1, 0, 2}));
  EXPECT_EQ(AndroidPlugin::GetAssetBytes("missing"), std::nullopt);
  EXPECT_EQ(AndroidPlugin::GetAssetString("s0.txt"), "one\ntwo\n\nthree\n");
  // With 1, the result is the text before the first empty line, without the line end that closes
  // it.
  EXPECT_EQ(AndroidPlugin::readByEmptyLines("s0.txt", 1), "one\ntwo");
}

TEST_F(PackageFilesTest, PathsLeavingThePackageAreMissing) {
  // The file really exists beside the package, so a negative answer comes from how the path is
  // treated. The backslash path likewise names a file that is found with forward slashes.
  std::ofstream(root_.parent_path() / "outside.txt") << "x";
  for (const char* path : {"../outside.txt", "/etc/hostname", "GameAssets\\ab\\file.bin"}) {
    EXPECT_FALSE(AndroidPlugin::IsAssetExists(path)) << path;
    EXPECT_EQ(AndroidPlugin::GetAssetBytes(path), std::nullopt) << path;
  }
  fs::remove(root_.parent_path() / "outside.txt");
}

TEST_F(PackageFilesTest, TheClassHandleIsFoundOnce) {
  const host::JClass first = AndroidPlugin::AndroidHelper();
  AndroidPlugin::IsAssetExists("s0.txt");
  AndroidPlugin::GetAssetBytes("s0.txt");
  EXPECT_EQ(AndroidPlugin::AndroidHelper(), first);
  EXPECT_EQ(first->name(), AndroidPlugin::kHelperClass);
}

TEST_F(PackageFilesTest, MissingHostClassRaisesToTheCaller) {
  host::AndroidHost::Uninstall();
  // Drops the kept handle, so the next call has to look the class up again.
  AndroidPlugin::ResetForTests();
  EXPECT_THROW(AndroidPlugin::IsAssetExists("s0.txt"), host::JavaException);
}

}  // namespace
