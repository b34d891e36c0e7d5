// The registry filled and emptied by the resource system through its slots: the shader bundle
// loaded with the key, the game resources' global textures, the relaunch's clear; the key never
// reaches a log.
#include "engine/Material.h"
#include "render/CommandBufferEx.h"
#include "render/RenderHooks.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"
#include "resources/bundle_fixture.h"

namespace {

using namespace QelGame;
using restest::BundleTest;

class ShaderBundleTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    ShaderManager::ResetForTests();
    InstallRenderHooks();
    engine::AssetBundle::set_asyncLoadFrames(1);
  }
  void TearDown() override {
    BundleTest::TearDown();
    ShaderManager::ResetForTests();
  }
  // The shader bundle, protected with `key`.
  void PutShaders(const std::string& key) {
    const auto plain = Bundle(R"({"name": "shaders", "assets": [
        {"type": "Shader", "name": "Hidden/Qel/PostProcess/Bloom", "properties": ["_MainTex"],
         "passes": ["Down0", "Down", "Up"], "keywords": ["GO_BLOOM", "LOW_BLOOM"]},
        {"type": "Shader", "name": "Hidden/Qel/BlitCopy", "properties": ["_MainTex"]}]})");
    const auto prot = native::ProtectBuffer(plain.data(), plain.size(), key);
    WriteFile(Package() / "d3/shaders.ennix3d", AsText(prot));
  }
  // Loads the shader bundle through the front door as the launch does; false when it fails.
  bool LoadShaders() {
    auto loader = front->CreateShaderBundleLoader();
    if (!FramesUntil([&] { return loader->isCompleted(); }) || !loader->isSuccess()) return false;
    bool done = false;
    front->LoadAllShaderFromLoader(loader, [&] { done = true; }, nullptr);
    return FramesUntil([&] { return done; });
  }
  // Every line the engine log and the framework's logger wrote since the capture began.
  std::vector<std::string> AllLines(const engine::Debug::Capture& capture) {
    std::vector<std::string> all = TakeLogLines();
    for (const auto& l : capture.lines()) all.push_back(l.message + "\n" + l.stack);
    return all;
  }
};

TEST_F(ShaderBundleTest, TheBundleFillsTheRegistryAndTheRelaunchClearEmptiesItKeepingTheGlobalState) {
  PutShaders(ShaderManager::key);
  std::vector<std::uint8_t> res;
  std::string error;
  auto png = engine::Texture2D::Create(2, 2)->EncodeToPNG();
  std::string assets;
  for (const auto& s : ShaderManager::GlobalSamplers())
    assets += std::string(assets.empty() ? "" : ",") + R"({"type": "Texture2D", "name": ")" + s.property +
              R"(", "path": ")" + s.assetPath + R"(", "file": "t.png"})";
  ASSERT_TRUE(engine::WriteBundle(R"({"name": "gameresources", "assets": [)" + assets + "]}",
                                  [&](const std::string&, std::vector<std::uint8_t>& b, std::string&) {
                                    b = png;
                                    return true;
                                  },
                                  res, error))
      << error;
  WriteFile(Package() / "d3/gameresources", AsText(res));

  ASSERT_TRUE(LoadShaders());
  EXPECT_TRUE(ShaderManager::hasInited());
  EXPECT_TRUE(front->HasInitedShaders());
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled(ShaderKeywords::QEL_SHADOW_OFF));
  auto bloom = ShaderManager::Get("Hidden/Qel/PostProcess/Bloom");
  ASSERT_TRUE(bloom);
  EXPECT_EQ(bloom->passCount(), 3);
  EXPECT_EQ(bloom->GetPassName(2), "Up");
  EXPECT_EQ(bloom->keywords(), (std::vector<std::string>{"GO_BLOOM", "LOW_BLOOM"}));
  auto shared = ShaderManager::GetMaterialInstance("Hidden/Qel/BlitCopy");
  ASSERT_TRUE(shared);

  auto g = front->CreateGameResourcesBundleLoader();
  ASSERT_TRUE(FramesUntil([&] { return g->isCompleted(); }));
  front->OnLoadedGameResources(g->assetBundle());
  for (const auto& s : ShaderManager::GlobalSamplers())
    EXPECT_TRUE(engine::Shader::GetGlobalTexture(engine::Shader::PropertyToID(s.property))) << s.property;

  ShaderManager::SetGlobalColor({0.5f, 0.5f, 0.5f, 1});
  front->Clear();  // the relaunch's clear of the resource system
  EXPECT_FALSE(ShaderManager::hasInited());
  EXPECT_FALSE(ShaderManager::HasShader("Hidden/Qel/BlitCopy"));
  EXPECT_TRUE(ShaderManager::hasInitGlobal());
  EXPECT_EQ(ShaderManager::GetGlobalColor(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
  Frame();
  EXPECT_FALSE(shared);  // the registry's material went with the clear
  EXPECT_FALSE(CommandBufferEx::copyMaterial());

  // Filled again by the next launch, the samplers looked up again (the old textures died).
  ASSERT_TRUE(LoadShaders());
  EXPECT_TRUE(ShaderManager::HasShader("Hidden/Qel/BlitCopy"));
  EXPECT_TRUE(CommandBufferEx::copyMaterial());
  auto g2 = front->CreateGameResourcesBundleLoader();
  ASSERT_TRUE(FramesUntil([&] { return g2->isCompleted(); }));
  front->OnLoadedGameResources(g2->assetBundle());
  EXPECT_TRUE(engine::Shader::GetGlobalTexture(ShaderIDs::Get().CarPaintTex));
}

TEST_F(ShaderBundleTest, TheKeyReachesNoLogWhetherTheBundleOpensOrNot) {
  const std::string right = ShaderManager::key;
  EXPECT_EQ(right, "1987_11_23");
  PutShaders(right);
  for (const std::string& key : {std::string("2046_01_01"), right}) {
    SCOPED_TRACE(key);
    front->Clear();
    ShaderManager::key = key;
    engine::Debug::Capture capture;
    TakeLogLines();
    BaseLoader::enableLoaderLog = true;
    const bool loaded = LoadShaders();
    EXPECT_EQ(loaded, key == right);
    for (const auto& line : AllLines(capture)) {
      EXPECT_EQ(line.find(key), std::string::npos) << line;
      EXPECT_EQ(line.find(right), std::string::npos) << line;
    }
  }
}

}  // namespace
