// qelpack uipackage: packages made from folders, loaded by the toolkit as the client would, and
// refused when the folder or its description is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/qelpack/QelpackCommands.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "ui/GComponent.h"
#include "ui/GObjects.h"
#include "ui/Vexa.h"
#include "ui/GWidgets.h"
#include "ui/UIPackage.h"
#include "ui/UIState.h"

namespace fs = std::filesystem;

namespace {

// The header of a PNG of w x h (all the tool reads of it).
std::string PngHeader(uint32_t w, uint32_t h) {
  // The length is passed because the literal holds zero bytes; built from the bare pointer, the
  // string would end at the first of them. The 16 bytes are the signature, the chunk length 13 and
  // the chunk type.
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores sizes big-endian, so the top byte goes first: 64 becomes 00 00 00 40.
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((v >> s) & 0xff));
  // Depth, colour type and three zero bytes bring the IHDR data to its 13 bytes. No checksum or
  // pixels follow, so this serves size checks and cannot be decoded.
  b += std::string("\x08\x06\0\0\0", 5);
  return b;
}

// The atlas size here has to match the image SetUp writes, 64 x 32. The name "Shop" becomes the
// prefix of the output files, and "src" values refer to the ids of other items.
const char* kPackage = R"({"format":"qel-uipackage","version":1,"id":"pk000001","name":"Shop",
  "items":[
    {"type":"atlas","id":"a0","name":"atlas0","file":"atlas0.png","width":64,"height":32},
    {"type":"image","id":"i1","name":"coin","atlas":"a0","rect":[0,0,16,16]},
    {"type":"sound","id":"s1","name":"buy","file":"buy.wav"},
    {"type":"component","id":"b1","name":"BuyBtn","extension":"button",
     "children":[{"type":"text","name":"title"}]},
    {"type":"component","id":"v1","name":"Main","width":300,"height":200,
     "children":[{"type":"image","name":"coin","src":"i1"},{"type":"button","name":"buy","src":"b1","title":"Buy"}]}
  ]})";

class UIPackageCommandTest : public ::testing::Test {
 protected:
  // Also called from a test body to restore the folder between cases, so it first deletes whatever
  // an earlier case left, the output included.
  void SetUp() override {
    // Process id and test name keep tests that run in parallel out of each other's folders.
    dir_ = fs::temp_directory_path() / ("qelpack_ui_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    Write("src/package.json", kPackage);
    auto atlas = engine::Texture2D::Create(64, 32);
    // One marked pixel lets the loading test prove that the image content, not just its size, came
    // through.
    atlas->SetPixel(1, 1, engine::Color::red());
    const auto png = atlas->EncodeToPNG();
    Write("src/atlas0.png", std::string(png.begin(), png.end()));
    engine::DestroyImmediate(atlas);
    Write("src/buy.wav", "RIFF");
    ui::ResetForTests();
    engine::Engine::ResetForTests();
  }
  void TearDown() override {
    ui::ResetForTests();
    engine::Engine::ResetForTests();
    fs::remove_all(dir_);
  }
  // Needs the parent folder to exist already. The temporary stream closes at the end of the
  // statement, so the bytes are on disk before a command reads them.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // Clears both streams first, so err_ holds the messages of the latest command only.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return qelpack::Run(args, out_, err_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(UIPackageCommandTest, APackageTheToolkitLoadsFromTheFilesItWrote) {
  ASSERT_EQ(Run({"uipackage", P("src"), P("out")}), qelpack::kExitOk) << err_.str();
  EXPECT_TRUE(fs::exists(dir_ / "out/Shop_gvx.bytes"));
  EXPECT_TRUE(fs::exists(dir_ / "out/Shop_atlas0.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out/Shop_buy.wav"));

  // The client's callback: "<asset path>_<file>" read from the folder.
  std::vector<std::string> asked;
  const std::string assetPath = P("out/Shop");
  auto pkg = ui::UIPackage::AddPackage(
      assetPath, ui::UIPackage::LoadResource([&](const std::string& name, const std::string& ext,
                                                 const engine::TypeInfo*, ui::DestroyMethod& dm) -> engine::ObjectPtr {
        asked.push_back(name + ext);
        dm = ui::DestroyMethod::Destroy;
        std::ifstream in(name + ext, std::ios::binary);
        if (!in) return nullptr;
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (ext == ".png") {
          // The 1 x 1 size is provisional: LoadImage replaces it with that of the decoded file,
          // hence the width of 64 expected below.
          auto tex = engine::Texture2D::Create(1, 1);
          if (!tex->LoadImage(std::vector<uint8_t>(text.begin(), text.end()))) return nullptr;
          return tex.shared();
        }
        return std::make_shared<engine::TextAsset>(name, text);
      }));
  ASSERT_TRUE(pkg);
  // Adding the package reads its description alone; the atlas is requested later, when the coin's
  // texture is needed.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], assetPath + "_gvx.bytes");
  auto main = pkg->CreateObject("Main")->asCom();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->GetChild("buy")->asButton()->title(), "Buy");
  EXPECT_EQ(main->width(), 300);
  // The atlas decoded from the file the tool copied: the coin shows its pixels.
  auto coin = main->GetChild("coin")->asImage()->texture();
  ASSERT_TRUE(coin && coin->nativeTexture());
  EXPECT_EQ(coin->nativeTexture()->width(), 64);
  EXPECT_EQ(asked.back(), assetPath + "_atlas0.png");
  auto tex = engine::RefCast<engine::Texture2D>(coin->nativeTexture());
  EXPECT_EQ(tex->GetPixel(1, 1).r, 1);
}

TEST_F(UIPackageCommandTest, RefusesBadFoldersAndDescriptionsWithoutWritingAnything) {
  struct Case {
    const char* what;
    // Damages the valid folder in one way, after SetUp has rebuilt it.
    std::function<void()> spoil;
    std::string expect;
  };
  const Case cases[] = {
      {"no description", [&] { fs::remove(dir_ / "src/package.json"); }, "package.json"},
      {"not json", [&] { Write("src/package.json", "{"); }, "not JSON"},
      {"missing atlas", [&] { fs::remove(dir_ / "src/atlas0.png"); }, "atlas0.png"},
      {"wrong size", [&] { Write("src/atlas0.png", PngHeader(64, 64)); }, "64 x 64"},
      {"not a png", [&] { Write("src/atlas0.png", "GIF89a........................"); }, "not a PNG"},
      {"path in file", [&] {
         std::string t = kPackage;
         // The 9 characters replaced include both quotes. The new path would lead out of the
         // source folder.
         t.replace(t.find("\"buy.wav\""), 9, "\"../buy.wav\"");
         Write("src/package.json", t);
       }, "plain file name"},
      {"folder as file", [&] { fs::create_directories(dir_ / "src/buy.wav.d"); fs::remove(dir_ / "src/buy.wav");
                               // The name exists but is a directory, so a test for mere existence
                               // would accept it.
                               fs::create_directories(dir_ / "src/buy.wav"); }, "buy.wav"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.spoil();
    EXPECT_EQ(Run({"uipackage", P("src"), P("out")}), qelpack::kExitFailure) << c.what;
    EXPECT_NE(err_.str().find(c.expect), std::string::npos) << c.what << ": " << err_.str();
    // SetUp removed any earlier output, so a file found here could only come from this run.
    EXPECT_FALSE(fs::exists(dir_ / "out/Shop_gvx.bytes")) << c.what;
  }
  SetUp();
  // A regular file occupies the output path, so no folder can be made there.
  Write("outfile", "x");
  EXPECT_EQ(Run({"uipackage", P("src"), P("outfile")}), qelpack::kExitFailure);
  EXPECT_EQ(Run({"uipackage", P("src")}), qelpack::kExitUsage);
  EXPECT_EQ(Run({"uipackage", P("src"), P("out"), "--frobnicate"}), qelpack::kExitUsage);
  // The arguments are well formed and only the source folder is absent, which counts as a failure
  // rather than wrong usage.
  EXPECT_EQ(Run({"uipackage", P("nothere"), P("out")}), qelpack::kExitFailure);
}

}  // namespace
