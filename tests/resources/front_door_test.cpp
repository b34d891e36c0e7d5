// The loading front door: instance requests, the persistent shader, game-resources and font
// bundles across a clear, auto-release, local textures and the image tool, navmesh loads.
#include "bundle_fixture.h"
#include "foundation/XFile.h"
#include "engine/Font.h"
#include "engine/Shader.h"
#include "engine/Texture.h"
#include "ui/Fonts.h"

namespace restest {
namespace {

// Exercises the C++ side of the front door against bundles and images that the tests write to disk
// themselves. Requests return loaders or start callbacks, and frames are stepped until they
// finish; the checks then cover what is shared between requests, what is made anew, and what
// survives a release or a clear. Shader, game-resources and font bundles need a second step after
// loading, in which the finished loader or its bundle is handed back to the front door. Several
// tests install global hooks, such as a mesh factory or a file reader, to observe calls.
class FrontDoorTest : public BundleTest {};

TEST_F(FrontDoorTest, InstanceRequestsAreNewLoadersOverOneAssetLoader) {
  PutBundle("hero", Description("hero"));
  auto i1 = front->LoadInstanceAssetAsync("d3/hero", "Thing", nullptr, 3, std::nullopt);
  auto i2 = front->LoadInstanceAssetAsync("d3/hero", "Thing", nullptr, 3, LoaderArgs{std::monostate{}, true});
  EXPECT_NE(i1, i2);
  ASSERT_TRUE(FramesUntil([&] { return i1->isCompleted() && i2->isCompleted(); }));
  // The asset loader is shared by both requests while each one gets its own copy of the object, so
  // changing one instance leaves the other alone.
  EXPECT_EQ(i1->m_assetLoader, i2->m_assetLoader);
  EXPECT_NE(i1->instanceAsset(), i2->instanceAsset());
  // A parent argument that is not a transform: at the scene root, and nothing left in [1].
  auto go = engine::RefCast<engine::GameObject>(i2->instanceAsset());
  EXPECT_FALSE(go->transform()->parent());
  EXPECT_TRUE(std::holds_alternative<std::monostate>((*i2->args)[1]));
  EXPECT_FALSE(front->LoadAssetAsync("", "", nullptr, 3, std::nullopt));
}

TEST_F(FrontDoorTest, PersistentShaderAndGameResourcesBundlesLiveUntilTheClear) {
  const auto shaders = Bundle(R"({"name": "shaders", "assets": [
      {"type": "Shader", "name": "Qel/Lit"}, {"type": "Shader", "name": "Qel/Unlit"},
      {"type": "ShaderVariantCollection", "name": "LitA"}, {"type": "ShaderVariantCollection", "name": "LitB"},
      {"type": "ShaderVariantCollection", "name": "Other"}, {"type": "ShaderVariantCollection", "name": "LitC"}]})");
  // The same key protects the file below; the two must match for the shader bundle to open.
  shaderRegistry.key = "test-key";
  // This hook looks its texture up through GameResources, so it needs the game-resources bundle to
  // have been handed over. The global texture check further down shows that it ended up bound to
  // the real texture.
  shaderRegistry.initGlobalSamplers = [] {
    engine::Shader::SetGlobalTexture(
        "_CarPaint", engine::RefCast<engine::Texture>(GameResources::LoadTexture("Assets/GameResources/Textures/CarPaint.jpg")));
  };
  const auto prot = native::ProtectBuffer(shaders.data(), shaders.size(), "test-key");
  WriteFile(Package() / "d3/shaders.ennix3d", AsText(prot));
  auto png = engine::Texture2D::Create(2, 2)->EncodeToPNG();
  WriteFile(Package() / "carpaint.png", AsText(png));
  std::vector<std::uint8_t> res;
  std::string error;
  // The manifest's path is what GameResources looks assets up by. The file callback ignores the
  // name it is asked for and supplies the PNG bytes, which is enough for a bundle with one file.
  ASSERT_TRUE(engine::WriteBundle(R"({"name": "gameresources", "assets": [
      {"type": "Texture2D", "name": "CarPaint", "path": "Assets/GameResources/Textures/CarPaint.jpg", "file": "carpaint.png"}]})",
                                  [&](const std::string&, std::vector<std::uint8_t>& b, std::string&) {
                                    b = png;
                                    return true;
                                  },
                                  res, error));
  WriteFile(Package() / "d3/gameresources", AsText(res));

  // Spreading bundle loads over two frames keeps the shader loader unfinished when it is asked for
  // again, so the next check covers sharing during a load.
  engine::AssetBundle::set_asyncLoadFrames(2);
  auto s = front->CreateShaderBundleLoader();
  EXPECT_EQ(front->CreateShaderBundleLoader(), s);
  ASSERT_TRUE(FramesUntil([&] { return s->isCompleted(); }));
  ASSERT_TRUE(s->isSuccess());
  std::vector<float> progress;
  int loaded = 0;
  EXPECT_TRUE(front->LoadAllShaderFromLoader(s, [&] { ++loaded; }, [&](float p) { progress.push_back(p); }));
  EXPECT_EQ(progress.size(), 1u);  // reported before the first wait
  ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }, 5));
  EXPECT_TRUE(front->HasInitedShaders());
  // The bundle also holds variant collections, but the registry receives just the two shaders.
  EXPECT_EQ(shaderRegistry.names, (std::vector<std::string>{"Qel/Lit", "Qel/Unlit"}));
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled("____QEL_SHADOW_OFF"));

  std::vector<float> warm;
  bool warmed = false;
  // The name filter "Lit" takes LitA, LitB and LitC and leaves out Other, which is why progress
  // moves in thirds.
  front->WarmUpShaders(s, "Lit", [&] { warmed = true; }, [&](float p) { warm.push_back(p); });
  Frame();  // the collections are taken, one frame passes
  // One collection is warmed per frame: the counts seen are 1, 2 and 3, and the completion
  // callback has run after the frame that follows the last report.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(warm.size(), static_cast<std::size_t>(i + 1));
    Frame();
  }
  EXPECT_TRUE(warmed);
  EXPECT_EQ(warm, (std::vector<float>{1 / 3.0f, 2 / 3.0f, 1.0f}));

  auto g = front->CreateGameResourcesBundleLoader();
  ASSERT_TRUE(FramesUntil([&] { return g->isCompleted(); }));
  // Finishing the load does not register the bundle in this test; handing it over here is what
  // makes the GameResources lookups below work.
  front->OnLoadedGameResources(g->assetBundle());
  EXPECT_TRUE(front->HasInitedGameResources());
  auto tex = GameResources::LoadTexture("Assets/GameResources/Textures/CarPaint.jpg");
  EXPECT_TRUE(tex);
  // Lookups ignore the letter case of the path. LoadMaterial gives null for an asset of another
  // type, while Load with the material type still returns the texture, so callers of Load must
  // check what they get.
  EXPECT_EQ(GameResources::LoadTexture("assets/gameresources/textures/carpaint.jpg"), tex);
  EXPECT_FALSE(GameResources::LoadMaterial("assets/gameresources/textures/carpaint.jpg"));
  EXPECT_EQ(GameResources::Load("assets/gameresources/textures/carpaint.jpg", &engine::Material::StaticType()), tex);
  EXPECT_EQ(engine::Shader::GetGlobalTexture(engine::Shader::PropertyToID("_CarPaint")), tex);

  // Releasing a persistent loader keeps it; the clear drops everything.
  front->DestroyLoader(s);
  EXPECT_FALSE(s->isReadyDisposed);
  front->Clear();
  EXPECT_FALSE(front->HasInitedShaders());
  EXPECT_FALSE(front->HasInitedGameResources());
  EXPECT_TRUE(s->isDisposed);
  EXPECT_TRUE(g->isDisposed);
  // The clear destroys the bundle's assets too, and a reference to a destroyed engine object tests
  // as empty even though tex was never reassigned.
  EXPECT_FALSE(tex);
  // The old shader loader is still held here, yet the new request must not find it: a clear
  // forgets the persistent loader and the bundle can be loaded again.
  auto s2 = front->CreateShaderBundleLoader();
  EXPECT_NE(s2, s);
  EXPECT_TRUE(FramesUntil([&] { return s2->isCompleted() && s2->isSuccess(); }));
}

TEST_F(FrontDoorTest, FontBundlesRegisterTheirFirstFontUntilTheClear) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(engine::WriteBundle(R"({"name": "two", "assets": [{"type": "Font", "name": "Title", "file": "a"},
      {"type": "Font", "name": "Body", "file": "b"}]})",
                                  [](const std::string&, std::vector<std::uint8_t>& b, std::string&) {
                                    // The bundle tests need the fonts' names and order, not their
                                    // outlines, so three arbitrary bytes stand for each font file.
                                    b = {1, 2, 3};
                                    return true;
                                  },
                                  bytes, error));
  WriteFile(Package() / "d3/fonts/two", AsText(bytes));
  std::vector<std::pair<int, std::string>> events;
  ResourceSeams::loadingViewOnEventS = [&](std::int32_t id, const std::string& t) { events.emplace_back(id, t); };
  auto l = front->CreateFontBundleLoader("d3/fonts/two", nullptr);
  EXPECT_EQ(front->CreateFontBundleLoader("d3/fonts/two", nullptr), l);
  // True as soon as the loader is created, before the load has finished or any font is registered,
  // so it cannot be used to tell whether a font is ready.
  EXPECT_TRUE(front->HasInitedFont("d3/fonts/two"));
  ASSERT_TRUE(FramesUntil([&] { return l->isCompleted(); }));
  Logged("");
  // Title comes first in the bundle, so it alone is registered and announced through the loading
  // view event. The extra font is reported in the log and does not make the registration fail.
  front->RegisterFont(l->assetBundle());
  EXPECT_TRUE(ui::FontManager::FindFont("Title"));
  EXPECT_FALSE(ui::FontManager::FindFont("Body"));
  EXPECT_TRUE(Logged("一个ab不能包含多个字体！"));
  EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{{10000, "Title"}}));
  // A null bundle, as a failed load would leave, is logged instead of being dereferenced.
  front->RegisterFont(nullptr);
  EXPECT_TRUE(Logged("加载font assetBundle失败！"));
  front->Clear();
  EXPECT_FALSE(front->HasInitedFont("d3/fonts/two"));
  EXPECT_FALSE(ui::FontManager::FindFont("Title"));
  EXPECT_TRUE(l->isDisposed);
}

TEST_F(FrontDoorTest, AutoReleaseFollowsTheObjectEvenAfterTheFrontDoorIsGone) {
  PutBundle("hero", Description("hero"));
  auto l = front->LoadAssetAsync("d3/hero", "note", nullptr, 3, std::nullopt);
  auto holder = engine::GameObject::Create("Holder");
  // Of the three calls, the one with both an object and a loader adds a component; the null ones
  // are ignored, hence the count of one.
  AutoDestroyLoader::Setup(holder, l);
  AutoDestroyLoader::Setup(nullptr, l);
  AutoDestroyLoader::Setup(holder, nullptr);
  EXPECT_EQ(holder->GetComponents<AutoDestroyLoader>().size(), 1u);
  // With the front door destroyed first, the holder's component has to release the loader without
  // going through ResourceLoader::instance(), which is now empty.
  engine::DestroyImmediate(front->gameObject()->GetComponent<ResourceLoader>());
  EXPECT_FALSE(ResourceLoader::instance());
  engine::DestroyImmediate(holder);
  // Destroying the holder gives back the single reference taken by LoadAssetAsync. That only marks
  // the loader for disposal; the sweep below disposes it.
  EXPECT_TRUE(l->isReadyDisposed);
  LoaderCache::ForceGcCollect();
  EXPECT_TRUE(l->isDisposed);
  // The component behind this reference was destroyed above, so it is dropped before teardown.
  front = nullptr;
}

TEST_F(FrontDoorTest, LocalTextureLoadsMergeByFullPathAndAFailingCallbackBlocksNothing) {
  WriteFile(Package() / "ui/bg.png", AsText(engine::Texture2D::Create(8, 4)->EncodeToPNG()));
  // An empty path or a missing callback is refused by the return value, before any load starts.
  EXPECT_FALSE(front->LoadLocalTextureAsync("", [](engine::Ref<engine::Texture2D>) {}));
  EXPECT_FALSE(front->LoadLocalTextureAsync("ui/bg.png", nullptr));
  engine::Ref<engine::Texture2D> a, b, c;
  const std::string full = (Package() / "ui/bg.png").string();
  // The texture is stored before the throw, so a can later be compared with b: both callbacks
  // receive the same object, and the exception does not keep the second from running.
  EXPECT_TRUE(front->LoadLocalTextureAsyncWithFullPath(full, [&](engine::Ref<engine::Texture2D> t) {
    a = t;
    throw std::runtime_error("callback failed");
  }));
  EXPECT_TRUE(front->LoadLocalTextureAsyncWithFullPath(full, [&](engine::Ref<engine::Texture2D> t) { b = t; }));
  // Requests for one full path wait in a single list, here with two callbacks. The entry is
  // removed once they have run, so a later request starts a new load.
  EXPECT_EQ(ResourceLoader::s_localTexLoadingMap[full].size(), 2u);
  ASSERT_TRUE(FramesUntil([&] { return bool(b); }, 10));
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->width(), 8);
  // The pixels are not kept readable on the CPU side, so code that needs to read them cannot use
  // this texture.
  EXPECT_FALSE(b->isReadable());
  EXPECT_FALSE(ResourceLoader::s_localTexLoadingMap.count(full));
  EXPECT_TRUE(front->LoadLocalTextureAsync("ui/bg.png", [&](engine::Ref<engine::Texture2D> t) { c = t; }));
  ASSERT_TRUE(FramesUntil([&] { return bool(c); }, 10));
  EXPECT_NE(c, b);  // the relative form is not merged
  // The synchronous form returns the texture directly and accepts a null callback, unlike the
  // asynchronous one.
  EXPECT_EQ(front->LoadLocalTexture("ui/bg.png", nullptr)->height(), 4);
}

TEST_F(FrontDoorTest, CompressTextureAndSaveResizesReencodesAndRefuses) {
  const auto in = (Update() / "in.png").string();
  const auto out = (Update() / "out.img").string();
  WriteFile(in, AsText(engine::Texture2D::Create(2048, 1024)->EncodeToPNG()));
  const auto size = static_cast<std::int32_t>(std::filesystem::file_size(in));
  engine::Ref<engine::Texture2D> made;
  // The length limit is exclusive, so size + 1 lets the file through and size itself is refused
  // further down. The 2048x1024 image is halved to 1024x512 to fit the edge limit of 1024, keeping
  // its proportions.
  ASSERT_TRUE(front->CompressTextureAndSave_2(in, out, size + 1, 1024, 80, false, "png", made));
  EXPECT_EQ(made->width(), 1024);
  EXPECT_EQ(made->height(), 512);
  // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison skips
  // the first byte.
  EXPECT_EQ(ReadFile(out).substr(1, 3), "PNG");
  ASSERT_TRUE(front->CompressTextureAndSave_2(in, out, size + 1, 700, 80, true, "PNG", made));
  EXPECT_EQ(made->width(), 700);  // never past the limit
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(out)[0]), 0xFF);  // "PNG" is not "png": JPEG
  ASSERT_TRUE(front->CompressTextureAndSave_2(in, out, size + 1, 4096, 80, false, "png", made));
  EXPECT_EQ(made->width(), 2048);  // not larger: the decoded texture itself
  EXPECT_FALSE(front->CompressTextureAndSave_2(in, out, size, 1024, 80, false, "png", made));
  EXPECT_TRUE(Logged("is too large!"));
  // This text is far shorter than the limit of 1000, so it passes the length check and fails in
  // the decoder. The earlier output is deleted first; otherwise its presence would hide whether
  // this call wrote anything.
  WriteFile(in, "not an image at all");
  std::filesystem::remove(out);
  EXPECT_FALSE(front->CompressTextureAndSave_2(in, out, 1000, 1024, 80, false, "png", made));
  // The out parameter still held the texture of an earlier call, so a failure has to reset it.
  EXPECT_FALSE(made);
  EXPECT_FALSE(std::filesystem::exists(out));  // a failed decode is never saved
  EXPECT_FALSE(front->CompressTextureAndSave_2((Update() / "none").string(), out, 1000, 1024, 80, false, "png", made));
}

// The image tool refuses an oversized file by its length, before reading it; a local texture
// that does not decode is logged by the raw-file decoder and gives none.
TEST_F(FrontDoorTest, OversizedAndUndecodableImagesAreRefusedWithoutReadingOrLeaking) {
  // Exactly 100 bytes against a limit of 100, the smallest length that is refused.
  WriteFile(Package() / "big.png", std::string(100, 'x'));
  int reads = 0;
  // The hook counts reads and still returns the real bytes. A count of zero after the refusal
  // shows that the length was judged without loading the contents through XFile.
  XFile::Hotfix0_ReadAllBytes.Set([&](const std::string& p) -> std::optional<std::vector<std::uint8_t>> {
    ++reads;
    return fileio::ReadBytes(p);
  });
  engine::Ref<engine::Texture2D> made;
  TakeLogLines();
  EXPECT_FALSE(front->CompressTextureAndSave_2((Package() / "big.png").string(), (Update() / "o.jpg").string(), 100,
                                               64, 80, false, "jpg", made));
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(made);
  EXPECT_TRUE(Logged("big.png is too large!"));
  // The hook refers to the local counter, so it is removed before the next load and before the
  // test returns.
  XFile::Hotfix0_ReadAllBytes.Clear();

  EXPECT_FALSE(front->LoadLocalTexture("big.png", nullptr));
  EXPECT_TRUE(Logged("Can't load image data to the texture"));
}

TEST_F(FrontDoorTest, NavMeshLoadsMakeAMeshPerCallAndNoneWithoutBytes) {
  // The rendering layer makes the meshes (tests/render); here the factory records what it is given.
  std::vector<std::vector<std::uint8_t>> made;
  // The factory copies the bytes and returns a null mesh, which is enough here because the
  // callback counts calls and ignores its argument.
  NavMeshFactory::create = [&](const std::vector<std::uint8_t>& bytes) {
    made.push_back(bytes);
    return std::shared_ptr<NavMesh>();
  };
  WriteFile(Package() / "nav/map1.bytes", "navmesh bytes");
  int calls = 0;
  auto cb = [&](std::shared_ptr<NavMesh>) { ++calls; };
  auto l1 = front->LoadNavMeshAsync("nav/map1.bytes", cb, 3, std::nullopt);
  auto l2 = front->LoadNavMeshAsync("nav/map1.bytes", cb, 3, std::nullopt);
  auto missing = front->LoadNavMeshAsync("nav/none.bytes", cb, 3, std::nullopt);
  // Both requests share one loader, so the file's bytes serve two callbacks. With the missing
  // file, which still calls back, that makes three calls but two meshes.
  EXPECT_EQ(l1, l2);
  ASSERT_TRUE(FramesUntil([&] { return calls == 3; }));
  // One mesh per call from the shared loader's bytes; the missing file makes none.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(std::string(made[0].begin(), made[0].end()), "navmesh bytes");
  EXPECT_EQ(made[1], made[0]);
  // The factory is global and refers to the local vector, so it must not outlive this test.
  NavMeshFactory::create = nullptr;
}

}  // namespace
}  // namespace restest
