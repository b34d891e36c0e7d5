// The bundle, asset and instance loaders on bundles made by the format's writer: dependency
// chains and diamonds, missing and failing dependencies, cycles, protected bundles, release and
// revival, and the dependency manifest's reader.
#include "bundle_fixture.h"

namespace restest {
namespace {

using Entry = BundleDependencyManifest::Entry;
using State = BaseLoader::EState;

// Adds nothing to BundleTest. It only gives these tests their own suite name over the shared
// set-up, tear-down and helpers.
class BundleLoaderTest : public BundleTest {};

// Disk and manifest are ready before the first request. The test then counts references on the way
// up and watches them drain on the way down, since a bundle loader holds one count on each of its
// dependencies.
TEST_F(BundleLoaderTest, ADiamondLoadsEachBundleOnceAndTheTopAfterAllOfThem) {
  PutBundle("top", Description("top", {R"({"bundle": "base", "asset": "baseMat"})"}));
  PutBundle("left", Description("left"));
  PutBundle("right", Description("right"));
  PutBundle("base", Description("base"));
  LoadManifest({{"top", {"left", "right"}}, {"left", {"base"}}, {"right", {"base"}}});
  // The list holds direct dependencies only, with "d3/" added to the manifest's names. base is
  // reached through left and right, so it is absent here.
  ASSERT_EQ(AssetBundleLoader::GetAllDependencies("d3/top"), (std::vector<std::string>{"d3/left", "d3/right"}));

  auto top = front->LoadAssetBundleAsync("d3/top", nullptr, 3, std::nullopt);
  Frame();  // both dependency loaders exist before any wait
  ASSERT_EQ(top->m_depLoaders.size(), 2u);
  ASSERT_TRUE(FramesUntil([&] { return top->isCompleted(); }));
  // base is not among top's own m_depLoaders, so it is looked up in the cache by type and key. The
  // lookup takes no count: the 2 below are those of left and right.
  auto base = std::static_pointer_cast<AssetBundleLoader>(LoaderCache::__GetLoader(AssetBundleLoader::StaticType(), "d3/base"));
  ASSERT_TRUE(base);
  EXPECT_EQ(base->refCount, 2);  // shared by both sides of the diamond
  EXPECT_TRUE(top->isSuccess());
  EXPECT_FALSE(top->hasDependenceFail);
  for (const auto& d : top->m_depLoaders) EXPECT_TRUE(d->isCompleted() && d->isSuccess());
  // The dependencies were loaded first, so the template's material reference resolved.
  auto thing = top->LoadAsset("Thing", &engine::GameObject::StaticType(), false);
  // Body is the child whose material is a reference into base; Plain uses the bundle's own
  // material and would prove nothing here.
  auto body = engine::RefCast<engine::GameObject>(thing)->transform()->Find("Body");
  EXPECT_FALSE(body->gameObject()->GetComponent<engine::Renderer>()->HasMissingMaterial());

  // Disposing the top releases the tree, one level per sweep.
  top->Release();
  // The first sweep disposes top, which releases left and right. The second disposes those two,
  // taking base from 2 to 0. The third disposes base.
  front->ForceCollectAssets();
  EXPECT_TRUE(top->isDisposed);
  front->ForceCollectAssets();
  EXPECT_EQ(base->refCount, 0);
  front->ForceCollectAssets();
  EXPECT_TRUE(base->isDisposed);
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// The two dependencies fail in different ways: mats has no file at all, while broken exists but
// cannot be opened as a bundle. Neither may stop hero from completing.
TEST_F(BundleLoaderTest, AMissingOrFailingDependencyStillLoadsTheBundleAndHidesRenderersLackingMaterials) {
  PutBundle("hero", Description("hero", {R"({"bundle": "mats", "asset": "matsMat"})"}));
  WriteFile(Package() / "d3/broken", "not a bundle");
  LoadManifest({{"hero", {"mats", "broken"}}});
  auto parent = engine::GameObject::Create("Parent");
  std::vector<engine::Ref<engine::Object>> got;
  // The first argument slot is left empty with monostate so that the parent transform lands in the
  // second.
  auto inst = front->LoadInstanceAssetAsync("d3/hero", "Thing", [&](engine::Ref<engine::Object> o) { got.push_back(o); },
                                            3, LoaderArgs{std::monostate{}, engine::ObjectPtr(parent->transform().shared())});
  ASSERT_TRUE(FramesUntil([&] { return inst->isCompleted(); }));
  ASSERT_EQ(got.size(), 1u);
  auto bundleLoader = inst->m_assetLoader->m_bundleLoader;
  EXPECT_TRUE(bundleLoader->hasDependenceFail);
  // The dependency loaders keep the manifest's order, so index 0 is mats, the one without a file.
  EXPECT_EQ(bundleLoader->m_depLoaders[0]->error, std::optional<std::string>("NotFound"));
  auto go = engine::RefCast<engine::GameObject>(got[0]);
  ASSERT_TRUE(go);
  EXPECT_EQ(go->name(), "Thing");
  EXPECT_EQ(go->transform()->parent(), parent->transform());
  // Body pointed at matsMat in the absent bundle, so its object is switched off. Plain uses
  // heroMat from hero itself and stays active.
  EXPECT_FALSE(go->transform()->Find("Body")->gameObject()->activeSelf());  // lost its material
  EXPECT_TRUE(go->transform()->Find("Plain")->gameObject()->activeSelf());

  // Releasing the instance loader destroys the instance; the shared loaders stay while held.
  auto asset = front->LoadAssetAsync("d3/hero", "Thing", nullptr, 3, std::nullopt);
  // The asset request above must come before this release. Its count keeps the asset loader, and
  // through it the bundle loader, alive when the instance loader lets go.
  front->DestroyLoader(inst);
  front->ForceCollectAssets();
  // The destroyed instance is gone only after a frame has run; the Ref then tests false although
  // the variable still exists.
  Frame();
  EXPECT_FALSE(go);
  EXPECT_FALSE(asset->isDisposed);
  EXPECT_FALSE(bundleLoader->isDisposed);
}

// Two loaders that each wait for the other would never complete, so the reader has to break
// cycles. Encode refuses to write one, hence the bytes made by hand.
TEST_F(BundleLoaderTest, ACycleInTheManifestIsDroppedWhenReadSoNothingWaitsForever) {
  PutBundle("a", Description("a"));
  PutBundle("b", Description("b"));
  Logged("");
  LoadManifest({{"a", {"b"}}, {"b", {}}});
  // Written by hand: a -> b -> a and c -> c.
  std::vector<std::uint8_t> plain;
  // Appends a 32-bit integer, lowest byte first: 3 becomes 03 00 00 00. The cast to unsigned keeps
  // the shift well defined for negative values.
  auto put = [&](std::int32_t v) {
    for (int i = 0; i < 4; ++i) plain.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  // The layout is a name count, then the names, each a length and its characters, then the
  // records.
  put(3);
  for (const char* n : {"a", "b", "c"}) {
    plain.push_back(1);
    plain.push_back(static_cast<std::uint8_t>(n[0]));
  }
  // Each record is a bundle index, a dependency count and the dependency indices: {0, 1, 1} reads
  // as a with one dependency, b.
  for (auto rec : {std::vector<std::int32_t>{0, 1, 1}, {1, 1, 0}, {2, 1, 2}})
    for (auto v : rec) put(v);
  // The valid manifest loaded above is dropped first, so the answers below come from the handmade
  // bytes alone.
  AssetBundleLoader::ClearDependences();
  LoadManifestBytes(plain);
  const auto lines = TakeLogLines();
  // One report for a and b, one for c naming itself. Only the edge that closes a cycle goes: a is
  // read first and keeps b, and b then loses a.
  EXPECT_EQ(CountLogged(lines, "Bundle dependency cycle"), 2);
  EXPECT_EQ(AssetBundleLoader::GetAllDependencies("d3/a"), (std::vector<std::string>{"d3/b"}));
  EXPECT_TRUE(AssetBundleLoader::GetAllDependencies("d3/b").empty());
  auto a = front->LoadAssetBundleAsync("d3/a", nullptr, 3, std::nullopt);
  auto b = front->LoadAssetBundleAsync("d3/b", nullptr, 3, std::nullopt);
  // The limit of 20 frames turns an endless wait into a failed check.
  EXPECT_TRUE(FramesUntil([&] { return a->isCompleted() && b->isCompleted(); }, 20));
  EXPECT_TRUE(a->isSuccess() && b->isSuccess());
}

TEST_F(BundleLoaderTest, TheManifestReaderKeepsWhatItReadBeforeAFailure) {
  std::vector<std::uint8_t> good;
  std::string error;
  ASSERT_TRUE(BundleDependencyManifest::Encode({{"x", {"y"}}, {"y", {"z"}}}, good, error));
  auto decoded = BundleDependencyManifest::Decode(good);
  EXPECT_TRUE(decoded.error.empty());
  ASSERT_EQ(decoded.entries.size(), 2u);
  EXPECT_EQ(decoded.entries[1].bundle, "d3/y");

  // With two names the valid indices are 0 and 1, so 2 is the first one past the end.
  auto withIndex = [&](std::int32_t dep) {  // names x, y; record x -> dep
    std::vector<std::uint8_t> b = {2, 0, 0, 0, 1, 'x', 1, 'y', 0, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(dep) >> (8 * i)));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t entries;
  };
  // A record with one dependency takes 12 bytes. Cutting 7 leaves 5 of the last one, so the record
  // of y is lost and that of x survives.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 7);
  const Case cases[] = {
      {"dependency index equal to N", withIndex(2), 0},
      {"negative index", withIndex(-5), 0},
      {"count far beyond the bytes", {0xFF, 0xFF, 0xFF, 0x7F, 1, 'a'}, 0},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {"length beyond the bytes", {1, 0, 0, 0, 0xFF, 0xFF, 0x03, 'a'}, 0},
      {"six-byte length", {1, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0},
      {"truncated record", truncated, 1},
      {"bundle listed twice", {2, 0, 0, 0, 1, 'a', 1, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"empty", {}, 0},
  };
  // Every case must report an error, even the empty input. Only records completed before the bad
  // one are kept: in the duplicate case the first record for a stays and the second is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = BundleDependencyManifest::Decode(c.bytes);
    EXPECT_FALSE(d.error.empty());
    EXPECT_EQ(d.entries.size(), c.entries);
  }
  EXPECT_FALSE(BundleDependencyManifest::Encode({{"x", {"y"}}, {"y", {"x"}}}, good, error));
  EXPECT_NE(error.find("cycle"), std::string::npos);
  EXPECT_TRUE(AssetBundleLoader::GetAllDependencies("d3/none").empty());
}

// No file exists under the requested name, so success shows that the loader read and decrypted the
// path the provider returned.
TEST_F(BundleLoaderTest, AProtectedBundleIsDecryptedFromThePathItWasResolvedTo) {
  const auto plain = Bundle(Description("secret"));
  const auto prot = native::ProtectBuffer(plain.data(), plain.size(), "k3y");
  WriteFile(Update() / "custom/place.bin", AsText(prot));
  const std::string full = (Update() / "custom/place.bin").string();
  // The path is captured by value, so the provider does not depend on the local string when it is
  // called later.
  PathProvider provider([full](const std::string&, std::string& out) {
    out = full;
    return EExistLocation::Update;
  });
  auto l = front->LoadAssetBundleAsync("d3/secret", nullptr, 3, LoaderArgs{std::string("k3y"), provider});
  ASSERT_TRUE(FramesUntil([&] { return l->isCompleted(); }));
  EXPECT_TRUE(l->isSuccess());
  // The decrypted bytes exist only in memory, so the bundle cannot be opened straight from its
  // file.
  EXPECT_TRUE(l->m_isLoadedFromMemory);
  EXPECT_EQ(l->assetBundle()->name(), "secret");
}

TEST_F(BundleLoaderTest, AssetsAreSharedRevivedBeforeTheSweepAndNewAfterIt) {
  PutBundle("ui/icons", Description("icons"));
  std::vector<std::string> calls;
  // calls is captured by reference and must outlive the loaders' callbacks; the tags are string
  // literals, so keeping the pointer is fine.
  auto cb = [&](const char* tag) {
    return BaseLoader::LoadAssetCallback([&calls, tag](engine::Ref<engine::Object> o) {
      calls.push_back(std::string(tag) + ":" + (o ? o->name() : "null"));
    });
  };
  auto a1 = front->LoadAssetAsync("d3/ui/icons", "note", cb("a1"), 3, LoaderArgs{&engine::TextAsset::StaticType()});
  auto a2 = front->LoadAssetAsync("d3/ui/icons", "note", cb("a2"), 3, std::nullopt);
  auto other = front->LoadAssetAsync("d3/ui/icons", "iconsMat", cb("m"), 3, LoaderArgs{&engine::Material::StaticType()});
  // The second request names no type and still gets the same loader. A different asset name gives
  // another loader, though both share one bundle loader.
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, other);
  ASSERT_TRUE(FramesUntil([&] { return a1->isCompleted() && other->isCompleted(); }));
  EXPECT_EQ(a1->m_bundleLoader, other->m_bundleLoader);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1:note", "a2:note", "m:iconsMat"}));

  // A finished loader answers a new request on the next frame, never inside the call.
  auto a3 = front->LoadAssetAsync("d3/ui/icons", "note", cb("a3"), 3, std::nullopt);
  EXPECT_EQ(calls.size(), 3u);
  Frame();
  EXPECT_EQ(calls.back(), "a3:note");

  // Released to zero and asked again before the sweep: the same loader with its result.
  for (int i = 0; i < 3; ++i) front->DestroyLoader(a1);
  // Three requests, a1, a2 and a3, each added a count, so it takes three releases to reach zero.
  // The loader is then only marked, and a new request can still take it back.
  EXPECT_TRUE(a1->isReadyDisposed);
  auto again = front->LoadAssetAsync("d3/ui/icons", "note", nullptr, 3, std::nullopt);
  EXPECT_EQ(again, a1);
  EXPECT_FALSE(a1->isReadyDisposed);
  auto asset = a1->asset();
  front->DestroyLoader(again);
  front->DestroyLoader(other);
  // The first sweep disposes the two asset loaders, which release their bundle loader. The second
  // disposes that one, and the asset dies with it: the Ref held in this test does not keep it
  // alive.
  front->ForceCollectAssets();
  front->ForceCollectAssets();
  EXPECT_TRUE(a1->isDisposed);
  EXPECT_FALSE(asset);  // the bundle loader destroyed what it served
  auto fresh = front->LoadAssetAsync("d3/ui/icons", "note", nullptr, 3, LoaderArgs{&engine::TextAsset::StaticType()});
  // The test still holds a1, so a new loader cannot reuse its address and the comparison is
  // reliable.
  EXPECT_NE(fresh, a1);
  ASSERT_TRUE(FramesUntil([&] { return fresh->isCompleted(); }));
  EXPECT_TRUE(fresh->isSuccess());
}

TEST_F(BundleLoaderTest, ReleasedWhileItsBundleLoadsTheAssetEndsWithGCAndNull) {
  PutBundle("slow_atlas.ab", Description("slow"));
  // Five frames for an asynchronous read leave it unfinished after the three stepped below, so the
  // release falls in the middle of the load.
  engine::AssetBundle::set_asyncLoadFrames(5);
  std::vector<bool> got;
  auto a = front->LoadAssetAsync("d3/slow_atlas.ab", "note", [&](engine::Ref<engine::Object> o) { got.push_back(bool(o)); },
                                 3, std::nullopt);
  Frames(3);
  auto bundle = a->m_bundleLoader;
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->loadingState, State::Loading);  // the atlas read is asynchronous
  front->DestroyLoader(a);
  Frame();  // its next wait: "GC", the callback with null, and the loader freed
  // Exactly one call, with null: the requester is told of the cancelled load rather than left
  // waiting.
  EXPECT_EQ(got, std::vector<bool>{false});
  EXPECT_TRUE(a->isDisposed);
  Frame();  // the bundle loader, released in turn, stops its asynchronous read
  EXPECT_TRUE(bundle->isDisposed);
  // The stopped read must not leave a bundle registered with the engine once its loader is gone.
  EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_TRUE(Logged("强制中断ab异步加载"));
}

TEST_F(BundleLoaderTest, LoadAssetFallsBackToTheBareNameAndSpritesLoadAll) {
  PutBundle("pics", R"({"name": "pics", "assets": [{"type": "TextAsset", "name": "hero", "text": "h"},
      {"type": "TextAsset", "name": "heroic", "text": "hh"}]})");
  auto l = front->LoadAssetBundleAsync("d3/pics", nullptr, 3, std::nullopt);
  ASSERT_TRUE(FramesUntil([&] { return l->isCompleted(); }));
  const auto* text = &engine::TextAsset::StaticType();
  // No asset has the full path as its name, so the folder and extension are stripped and "hero" is
  // tried.
  EXPECT_EQ(l->LoadAsset("ui/icons/hero.png", text, false)->name(), "hero");
  EXPECT_EQ(l->LoadAsset("her", text, true)->name(), "hero");  // loadAll: the first containing it
  // Loading all also records the assets that were not the answer, so heroic is present although
  // hero was returned.
  EXPECT_TRUE(l->m_loadedAssets.count("heroic"));
  EXPECT_FALSE(l->LoadAsset("missing", text, false));
}

}  // namespace
}  // namespace restest
