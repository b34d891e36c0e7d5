// Waiters whose awaited loader is disposed by someone else, and clears that stop the front
// door's tasks: nothing waits for ever, no task outlives what it worked for.
#include "bundle_fixture.h"
#include "engine/Shader.h"

namespace restest {
namespace {

class WaitsAndClearsTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    PutBundle("hero", Description("hero"));
  }
  // No read is admitted: a bundle loader stays before its read, where a disposal cancels it.
  static void BlockReads() { LoadPriorityLocker::s_maxTaskCount = 0; }
  static void AllowReads() { LoadPriorityLocker::s_maxTaskCount = 20; }
  static engine::Ref<engine::Object> Unset() { return engine::Ref<engine::Object>(engine::New<engine::Object>("unset")); }
};

// A loader disposed after it finished is reset to Init: here the bundle's own completion callback
// force-destroys it, before the asset loader that waits on it looks again.
TEST_F(WaitsAndClearsTest, AnAssetLoaderWhoseBundleIsForceDestroyedEndsAsAFailure) {
  int calls = 0;
  engine::Ref<engine::Object> got = Unset();
  AssetBundleLoaderPtr bundle;
  bundle = front->LoadAssetBundleAsync("d3/hero", [&](engine::Ref<engine::Object>) {
    front->ForceDestroyLoader(bundle);
    front->ForceCollectAssets();
  }, 3, std::nullopt);
  auto asset = front->LoadAssetAsync("d3/hero", "Thing", [&](engine::Ref<engine::Object> o) {
    ++calls;
    got = o;
  }, 3, std::nullopt);
  ASSERT_TRUE(FramesUntil([&] { return bundle->isDisposed; }, 10));
  EXPECT_EQ(bundle->loadingState, BaseLoader::EState::Init);
  ASSERT_TRUE(FramesUntil([&] { return asset->isCompleted(); }, 10));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(got);
  EXPECT_EQ(asset->error.value_or(""), BaseLoader::ErrorType::LoadAbFail);
  EXPECT_EQ(engine::TaskScheduler::Count(), 0u);
  asset->Release();
}

TEST_F(WaitsAndClearsTest, ABundleWhoseDependencyIsForceDestroyedLoadsWithTheDependencyFailed) {
  PutBundle("base", Description("base"));
  LoadManifest({{"hero", {"base"}}});
  AssetBundleLoaderPtr dep;
  dep = front->LoadAssetBundleAsync("d3/base", [&](engine::Ref<engine::Object>) {
    front->ForceDestroyLoader(dep);
    front->ForceCollectAssets();
  }, 3, std::nullopt);
  auto bundle = front->LoadAssetBundleAsync("d3/hero", nullptr, 3, std::nullopt);
  ASSERT_TRUE(FramesUntil([&] { return dep->isDisposed; }, 10));
  EXPECT_EQ(dep->loadingState, BaseLoader::EState::Init);
  ASSERT_TRUE(FramesUntil([&] { return bundle->isCompleted(); }, 10));
  EXPECT_TRUE(bundle->isSuccess());
  EXPECT_TRUE(bundle->hasDependenceFail);
  EXPECT_EQ(engine::TaskScheduler::Count(), 0u);
  bundle->Release();
}

TEST_F(WaitsAndClearsTest, AClearDuringInstanceLoadsEndsThemWithNullAndLeavesNoTask) {
  BlockReads();
  std::vector<engine::Ref<engine::Object>> got;
  std::vector<InstanceAssetLoaderPtr> loaders;
  for (int i = 0; i < 3; ++i)
    loaders.push_back(front->LoadInstanceAssetAsync("d3/hero", "Thing",
                                                    [&](engine::Ref<engine::Object> o) { got.push_back(o); }, 3,
                                                    std::nullopt));
  Frames(3);
  for (int clear = 0; clear < 3; ++clear) {
    front->Clear();
    Frames(3);
  }
  ASSERT_EQ(got.size(), 3u);
  for (const auto& o : got) EXPECT_FALSE(o);
  for (const auto& l : loaders) {
    EXPECT_TRUE(l->isCompleted());
    EXPECT_FALSE(l->isSuccess());
  }
  EXPECT_EQ(engine::TaskScheduler::Count(), 0u);
  for (const auto& l : loaders) l->Release();
  AllowReads();
}

// The engine copies scene objects only: an instance request for another kind of asset ends
// without an instance, says so, and leaves no task.
TEST_F(WaitsAndClearsTest, AnInstanceRequestForAnAssetThatIsNotASceneObjectGivesNone) {
  engine::Ref<engine::Object> got = Unset();
  auto l = front->LoadInstanceAssetAsync("d3/hero", "heroMat", [&](engine::Ref<engine::Object> o) { got = o; }, 3,
                                         LoaderArgs{&engine::Material::StaticType()});
  ASSERT_TRUE(FramesUntil([&] { return l->isCompleted(); }, 20));
  EXPECT_FALSE(got);
  EXPECT_TRUE(l->m_assetLoader->asset());  // the material itself was loaded
  EXPECT_TRUE(Logged("heroMat is not a scene object: no instance is made"));
  EXPECT_EQ(engine::TaskScheduler::Count(), 0u);
  l->Release();
}

TEST_F(WaitsAndClearsTest, AClearStopsTheShaderRegistrationAndWarmUpTasks) {
  const auto shaders = Bundle(R"({"name": "shaders", "assets": [
      {"type": "Shader", "name": "Qel/Lit"}, {"type": "ShaderVariantCollection", "name": "LitA"},
      {"type": "ShaderVariantCollection", "name": "LitB"}]})");
  const auto prot = native::ProtectBuffer(shaders.data(), shaders.size(), shaderRegistry.key);
  WriteFile(Package() / "d3/shaders.ennix3d", AsText(prot));
  engine::AssetBundle::set_asyncLoadFrames(3);
  auto s = front->CreateShaderBundleLoader();
  ASSERT_TRUE(FramesUntil([&] { return s->isCompleted(); }));
  ASSERT_TRUE(s->isSuccess());
  int loaded = 0, warmed = 0, warmSteps = 0;
  ASSERT_TRUE(front->LoadAllShaderFromLoader(s, [&] { ++loaded; }, nullptr));
  front->WarmUpShaders(s, "Lit", [&] { ++warmed; }, [&](float) { ++warmSteps; });
  Frame();
  EXPECT_EQ(warmSteps, 1);
  front->Clear();
  Frames(10);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(warmed, 0);
  EXPECT_EQ(warmSteps, 1);
  EXPECT_FALSE(front->HasInitedShaders());
  EXPECT_TRUE(shaderRegistry.names.empty());

  // A registration started after the clear fills the registry again.
  auto s2 = front->CreateShaderBundleLoader();
  ASSERT_TRUE(FramesUntil([&] { return s2->isCompleted(); }));
  ASSERT_TRUE(front->LoadAllShaderFromLoader(s2, [&] { ++loaded; }, nullptr));
  ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }, 10));
  EXPECT_TRUE(front->HasInitedShaders());
  EXPECT_EQ(shaderRegistry.names.size(), 1u);
}

}  // namespace
}  // namespace restest
