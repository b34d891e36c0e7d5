// qelpack bundle and qelpack manifest: files the client reads back, and refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/qelpack/QelpackCommands.h"
#include "engine/Bundle.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "native/ProtectedBuffer.h"
#include "resources/BundleDependencyManifest.h"

namespace fs = std::filesystem;

namespace {

// Each test works in its own temporary folder, named from the process id and the test name, so
// test processes running side by side do not share files.
class QelpackBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset stands on both sides of a test, because loaded bundles and other engine state
    // would otherwise outlive the test that made them.
    engine::Engine::ResetForTests();
    dir_ = fs::temp_directory_path() / ("qelpack_bundle_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "art");
  }
  void TearDown() override {
    engine::Engine::ResetForTests();
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next command reads it. The parent folder must exist already, which is why SetUp makes art.
  void Write(const std::string& n, const std::string& text) { std::ofstream(Path(n), std::ios::binary) << text; }
  // Both streams are emptied first, so a check on out_ or err_ sees the text of the latest command
  // alone.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return qelpack::Run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(QelpackBundleTest, ABundleFromADescriptionLoadsInTheClient) {
  const auto png = engine::Texture2D::Create(4, 4)->EncodeToPNG();
  Write("art/icon.png", std::string(png.begin(), png.end()));
  // The picture is named relative to the folder of hero.json. The test does not change its working
  // directory, so a lookup from there would not find art/icon.png.
  Write("hero.json", R"({"name": "hero", "assets": [
      {"type": "Texture2D", "name": "icon", "file": "art/icon.png"},
      {"type": "TextAsset", "name": "info", "text": "hello"}]})");
  ASSERT_EQ(Run({"bundle", Path("hero.json"), Path("hero.ab")}), qelpack::kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("2 assets"), std::string::npos);
  auto bundle = engine::AssetBundle::LoadFromFile(Path("hero.ab"));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<engine::Texture2D>("icon")->width(), 4);
  EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("info")->text(), "hello");
}

TEST_F(QelpackBundleTest, BadDescriptionsAndOutputsAreRefused) {
  Write("missing.json", R"({"name": "m", "assets": [{"type": "Font", "name": "f", "file": "nope.ttf"}]})");
  Write("broken.json", "{");
  fs::create_directories(dir_ / "outdir");
  EXPECT_EQ(Run({"bundle", Path("missing.json"), Path("m.ab")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("nope.ttf"), std::string::npos);
  EXPECT_EQ(Run({"bundle", Path("broken.json"), Path("b.ab")}), qelpack::kExitFailure);
  EXPECT_EQ(Run({"bundle", Path("none.json"), Path("b.ab")}), qelpack::kExitFailure);
  EXPECT_EQ(Run({"bundle", Path("missing.json"), Path("outdir")}), qelpack::kExitFailure);
  EXPECT_EQ(Run({"bundle", Path("missing.json")}), qelpack::kExitUsage);
  EXPECT_FALSE(fs::exists(Path("m.ab")));
  // Two refused runs, one with broken JSON and one with no description at all, were given b.ab as
  // output, and neither may leave it behind.
  EXPECT_FALSE(fs::exists(Path("b.ab")));
}

TEST_F(QelpackBundleTest, TheManifestIsProtectedUnderTheSharedKey) {
  // fonts/cn appears as a dependency without an entry of its own. That is accepted and adds no
  // entry, so two entries are decoded below.
  Write("deps.json", R"({"bundles": [{"name": "ui/main", "dependencies": ["ui/common", "fonts/cn"]},
      {"name": "ui/common", "dependencies": ["fonts/cn"]}]})");
  ASSERT_EQ(Run({"manifest", Path("deps.json"), Path("deps.bytes")}), qelpack::kExitOk) << err_.str();
  std::ifstream in(Path("deps.bytes"), std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::uint8_t> plain;
  // The command was given no key, so its output has to open with the key that the reading class
  // uses by default.
  ASSERT_EQ(native::UnprotectBuffer(file.data(), file.size(), QelGame::BundleDependencyManifest::DefaultKey(), plain),
            native::kProtectOk);
  const auto d = QelGame::BundleDependencyManifest::Decode(plain);
  EXPECT_TRUE(d.error.empty());
  ASSERT_EQ(d.entries.size(), 2u);
  // The description leaves out the d3/ prefix and the command adds it, to bundle names and
  // dependencies alike: ui/main becomes d3/ui/main.
  EXPECT_EQ(d.entries[0].bundle, "d3/ui/main");
  EXPECT_EQ(d.entries[0].dependencies, (std::vector<std::string>{"d3/ui/common", "d3/fonts/cn"}));
  EXPECT_EQ(QelGame::BundleDependencyManifest::DefaultKey().size(), 16u);

  Write("cycle.json", R"({"bundles": [{"name": "a", "dependencies": ["b"]}, {"name": "b", "dependencies": ["a"]}]})");
  EXPECT_EQ(Run({"manifest", Path("cycle.json"), Path("c.bytes")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("cycle"), std::string::npos);
  // This entry has dependencies but no name, so there is no bundle they could belong to.
  Write("bad.json", R"({"bundles": [{"dependencies": []}]})");
  EXPECT_EQ(Run({"manifest", Path("bad.json"), Path("c.bytes")}), qelpack::kExitFailure);
  ASSERT_EQ(Run({"manifest", "--key", "other", Path("deps.json"), Path("k.bytes")}), qelpack::kExitOk);
}

}  // namespace
