// The UI texture pool with bundles made by qelpack: one entry and one load per URL, answers in
// request order, reference counts down to the idle release frame by frame, shared atlas pages,
// every URL form (sprites, single pictures, raw files, the desktop folder), cancel and retry,
// the failures that must not pin or hang an entry, re-entrant requests and stale completions;
// the atlas image loader on top of it; the desktop UI-package source.
#include <limits>
#include <sstream>

#include "app/qelpack/QelpackCommands.h"
#include "foundation/FoundationExports.h"
#include "luabind/Env.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"
#include "resources/ResourceExports.h"
#include "bundle_fixture.h"
#include "engine/Sprite.h"
#include "engine/Time.h"
#include "resources/AtlasLoader.h"
#include "resources/ResourceManager.h"
#include "resources/UITextureManager.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIState.h"

namespace restest {
namespace {

using U = UITextureManager;
using State = U::LoadingState;

std::string Png(int w, int h) {
  auto tex = engine::Texture2D::Create(w, h);
  const auto png = tex->EncodeToPNG();
  engine::DestroyImmediate(tex);
  return std::string(png.begin(), png.end());
}

// What the requests of one test were answered, in order.
struct Answers {
  std::vector<std::string> lines;
  std::vector<std::shared_ptr<ui::Vexa>> textures;
  U::OnLoadSuccess Ok(const std::string& who) {
    return [this, who](const std::string& url, const std::shared_ptr<ui::Vexa>& t) {
      lines.push_back(who + " ok " + url);
      textures.push_back(t);
    };
  }
  U::OnLoadFailed Failed(const std::string& who) {
    return [this, who](const std::string& url, const std::string& e) { lines.push_back(who + " failed " + url + ": " + e); };
  }
};

class UITextureTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    ui::ResetForTests();
    ResourceManager::ResetForTests();
    pool = driver_->gameObject()->AddComponent<U>();
    pool->Initialize();
    ui_ = root_ / "uiroot";
    ResourceFileBook::Hotfix0_GetLocalUIPath.Set([this](ResourceFileBook*) { return ui_.string() + "/"; });
  }
  void TearDown() override {
    if (pool) pool->Clear();
    pool = nullptr;
    U::s_USE_DEFAULT_TEXTURE_ON_FAILED = false;
    ResourceManager::ResetForTests();
    ui::ResetForTests();
    BundleTest::TearDown();
  }

  // qelpack bundle of a description whose files sit beside it; written into the package as
  // `path` (the bundle part of pool URLs).
  void QelpackBundle(const std::string& path, const std::string& assetsJson, const std::map<std::string, std::string>& files) {
    const fs::path src = root_ / "bundle-src";
    fs::create_directories(src);
    for (const auto& [name, bytes] : files) WriteFile(src / name, bytes);
    WriteFile(src / "bundle.json", R"({"name": ")" + path + R"(", "assets": [)" + assetsJson + "]}");
    std::ostringstream out, err;
    fs::create_directories((Package() / path).parent_path());
    ASSERT_EQ(qelpack::Run({"bundle", (src / "bundle.json").string(), (Package() / path).string()}, out, err), 0)
        << err.str();
  }
  // "ui/atlas/common.ab": two texture pages; btn_ok and btn_no on page0, btn_far on page1.
  void AtlasBundle() {
    QelpackBundle("ui/atlas/common.ab", R"(
        {"type": "Texture2D", "name": "page0", "file": "page0.png"},
        {"type": "Texture2D", "name": "page1", "file": "page1.png"},
        {"type": "Sprite", "name": "btn_ok", "texture": {"asset": "page0"}, "rect": [0, 0, 4, 2]},
        {"type": "Sprite", "name": "btn_no", "texture": {"asset": "page0"}, "rect": [4, 0, 4, 2]},
        {"type": "Sprite", "name": "btn_far", "texture": {"asset": "page1"}, "rect": [0, 0, 2, 2]})",
                  {{"page0.png", Png(8, 8)}, {"page1.png", Png(4, 4)}});
  }
  void SingleBundle() {
    QelpackBundle("ui/single/icons/a.ab", R"({"type": "Texture2D", "name": "icons/a.png", "file": "a.png"})",
                  {{"a.png", Png(6, 3)}});
  }
  // Idle time passes in game seconds.
  static void Wait(float seconds) { Frame(seconds); }
  State StateOf(const std::string& url) { return pool->FindItem(url) ? pool->FindItem(url)->state : State::Init; }

  engine::Ref<U> pool;
  fs::path ui_;
};

constexpr const char* kOk = "ui/atlas/common.ab|btn_ok";
constexpr const char* kNo = "ui/atlas/common.ab|btn_no";
constexpr const char* kFar = "ui/atlas/common.ab|btn_far";
constexpr const char* kSingle = "ui/single/icons/a.ab|icons/a.png";

TEST_F(UITextureTest, RequestsOfOneUrlShareOneEntryOneLoadAndAnswerInOrder) {
  AtlasBundle();
  SingleBundle();
  Answers a;
  pool->LoadTexture(kOk, a.Ok("first"), a.Failed("first"), true, nullptr, 3);
  pool->LoadTexture(kOk, a.Ok("second"), a.Failed("second"), true, nullptr, 3);
  pool->LoadTexture(kNo, a.Ok("third"), a.Failed("third"), true, nullptr, 3);
  pool->LoadUrl(kSingle, a.Ok("single"), a.Failed("single"), false, nullptr, 3);
  EXPECT_EQ(pool->poolSize(), 3u);
  EXPECT_FALSE(pool->HasLoaded(kOk));
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 4; }));
  EXPECT_EQ(a.lines, (std::vector<std::string>{"first ok " + std::string(kOk), "second ok " + std::string(kOk),
                                                "third ok " + std::string(kNo), "single ok " + std::string(kSingle)}));
  // One wrapper for both requesters, counting both; sprites of one page share one atlas.
  ASSERT_EQ(a.textures[0], a.textures[1]);
  EXPECT_EQ(a.textures[0]->refCount, 2);
  EXPECT_FALSE(a.textures[0]->isRoot());
  EXPECT_EQ(a.textures[0]->root(), a.textures[2]->root());
  EXPECT_EQ(a.textures[0]->root()->refCount, 2);
  EXPECT_EQ(a.textures[0]->width(), 4);
  EXPECT_EQ(a.textures[3]->refCount, 0);  // LoadUrl counts nothing
  EXPECT_TRUE(a.textures[3]->isRoot());
  EXPECT_EQ(a.textures[3]->width(), 6);
  EXPECT_EQ(pool->FindItem(kOk)->assetLoader->refCount, 1);
  EXPECT_TRUE(pool->HasLoaded(kOk));

  // A sprite of another texture page gets a page of its own, and the right picture.
  pool->LoadTexture(kFar, a.Ok("far"), a.Failed("far"), false, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 5; }));
  EXPECT_EQ(a.textures[4]->root()->width(), 4);
  EXPECT_NE(a.textures[4]->root(), a.textures[0]->root());
  EXPECT_EQ(pool->atlasCount(), 2u);

  // An explicit type wins over the URL's form: the page itself as a 2D texture.
  pool->LoadTexture("ui/atlas/common.ab|page0", a.Ok("page"), a.Failed("page"), false, &engine::Texture2D::StaticType(), 3);
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 6; }));
  EXPECT_TRUE(a.textures[5]->isRoot());
  EXPECT_EQ(a.textures[5]->nativeTexture(), a.textures[0]->root()->nativeTexture());

  // A URL of the same bundle and asset shares the completed asset loader: it answers a
  // synchronous entry within the slot's first step, an asynchronous one a frame later.
  const std::string viaSync = std::string(kOk) + "|sync", viaAsync = std::string(kOk) + "|async";
  pool->LoadTexture(viaSync, a.Ok("sync"), nullptr, false, nullptr, 3);
  Frame();
  EXPECT_EQ(a.lines.back(), "sync ok " + viaSync);
  pool->LoadTexture(viaAsync, a.Ok("async"), nullptr, true, nullptr, 3);
  Frame();
  EXPECT_NE(a.lines.back(), "async ok " + viaAsync);
  Frame();
  EXPECT_EQ(a.lines.back(), "async ok " + viaAsync);
  EXPECT_EQ(pool->FindItem(viaAsync)->assetLoader, pool->FindItem(kOk)->assetLoader);
  pool->UnloadTexture(viaSync, "");
  pool->UnloadTexture(viaAsync, "");
  a.lines.resize(6);
  a.textures.resize(6);

  // A loaded entry answers inside the request.
  pool->LoadTexture(kOk, a.Ok("late"), a.Failed("late"), true, nullptr, 3);
  EXPECT_EQ(a.lines.back(), "late ok " + std::string(kOk));
  EXPECT_EQ(a.textures.back()->refCount, 3);

  EXPECT_EQ(*pool->Debug_GetLoadItemInfo(kOk),
            "LoadItem: { url=ui/atlas/common.ab|btn_ok, texture: refCount=3, nAtlasTexture: refCount=4, tempRef=0, "
            "state=Loaded, error: '', }");
  EXPECT_FALSE(pool->Debug_GetLoadItemInfo("none"));
  EXPECT_EQ(pool->Debug_GetAtlasPoolInfo(), "[ui/atlas/common.ab]: refCount=4,\n[ui/atlas/common.ab]: refCount=1");
  EXPECT_EQ(pool->Debug_GetAtlasInfo("nothing"), "[nothing]: null");
  EXPECT_EQ(pool->Debug_GetTexturePoolInfo().rfind("[ui/atlas/common.ab|btn_far]: LoadItem: { ", 0), 0u);
}

TEST_F(UITextureTest, ReferencesReachZeroAndIdleEntriesGoAfterTheIdleTime) {
  AtlasBundle();
  Answers a;
  pool->LoadTexture(kOk, a.Ok("ok"), nullptr, false, nullptr, 3);
  pool->LoadTexture(kNo, a.Ok("no"), nullptr, false, nullptr, 3);
  pool->LoadUrl(kFar, a.Ok("far"), nullptr, false, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 3; }));
  auto loader = pool->FindItem(kOk)->assetLoader;
  const auto atlas = a.textures[0]->root();

  // The LoadUrl entry idles from its load on; the held ones never idle.
  Wait(9.9f);
  pool->FreeIdleIcons();
  EXPECT_TRUE(pool->FindItem(kFar));
  Wait(0.1f);
  pool->FreeIdleIcons();
  EXPECT_FALSE(pool->FindItem(kFar));
  EXPECT_TRUE(pool->FindItem(kOk) && pool->FindItem(kNo));
  Wait(60);
  pool->FreeIdleIcons();
  EXPECT_TRUE(pool->FindItem(kOk) && pool->FindItem(kNo));

  pool->UnloadTexture(kOk, "icon");
  EXPECT_EQ(a.textures[0]->refCount, 0);
  pool->UnloadTexture("missing", "icon");
  EXPECT_TRUE(Logged("UnloadTexture but not found PoolItem: missing"));

  // The periodic check frees it 10 s after the unload, checking every 2 s of game time.
  pool->StartTexturePoolCheck(2, 10);
  for (int i = 0; i < 9; ++i) Frame(1);
  EXPECT_TRUE(pool->FindItem(kOk));
  Frames(3, 1);
  EXPECT_FALSE(pool->FindItem(kOk));
  EXPECT_TRUE(a.textures[0]->disposed());
  // Its atlas page stays for the other sprite, and so does the shared asset loader's bundle.
  EXPECT_EQ(atlas->refCount, 1);
  EXPECT_FALSE(atlas->disposed());
  EXPECT_TRUE(loader->isReadyDisposed || loader->refCount == 0);

  pool->UnloadTexture(kNo, "");
  Frames(12, 1);
  EXPECT_EQ(pool->poolSize(), 0u);
  EXPECT_EQ(pool->atlasCount(), 0u);
  EXPECT_TRUE(atlas->disposed());
  // Bundle textures belong to the bundle: disposing the wrappers destroyed nothing.
  EXPECT_TRUE(atlas->nativeTexture() == nullptr);
  EXPECT_FALSE(Logged("图集的引用计数有可能 <0 么？"));

  // A zero, negative or NaN check period still starts a check (the engine refuses such periods).
  for (float period : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    pool->CancelInvoke();
    pool->StartTexturePoolCheck(period, 10);
    EXPECT_TRUE(pool->IsInvoking()) << period;
  }
}

TEST_F(UITextureTest, CancelRetryFailuresAndTheFallbackPicture) {
  AtlasBundle();
  Answers a;
  // Unloaded before a slot took it: skipped; a later request queues it again.
  pool->LoadTexture(kOk, a.Ok("gone"), nullptr, true, nullptr, 3);
  pool->UnloadTexture(kOk, "");
  EXPECT_EQ(StateOf(kOk), State::Canceled);
  Frames(5);
  EXPECT_EQ(StateOf(kOk), State::Canceled);
  EXPECT_TRUE(a.lines.empty());
  pool->LoadTexture(kOk, a.Ok("again"), nullptr, true, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return pool->HasLoaded(kOk); }));
  EXPECT_EQ(a.lines, (std::vector<std::string>{"gone ok " + std::string(kOk), "again ok " + std::string(kOk)}));
  EXPECT_EQ(a.textures.back()->refCount, 1);
  a.lines.clear();

  // A failure is remembered and answered inside later requests; it holds no reference, so the
  // idle check frees it and a retry loads what is there now.
  const std::string missing = "ui/atlas/later.ab|icon";
  pool->LoadTexture(missing, a.Ok("1"), a.Failed("1"), true, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return pool->HasLoaded(missing); }));
  pool->LoadTexture(missing, a.Ok("2"), a.Failed("2"), true, nullptr, 3);
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0], "1 failed " + missing + ": Can't load icon from ui/atlas/later.ab");
  EXPECT_EQ(a.lines[1], a.lines[0].replace(0, 1, "2"));
  EXPECT_FALSE(pool->FindItem(missing)->texture);
  Wait(11);
  pool->FreeIdleIcons();
  EXPECT_FALSE(pool->FindItem(missing));
  const std::string raw = "agent/later.png";
  pool->LoadTexture(raw, a.Ok("3"), a.Failed("3"), false, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 3; }));
  WriteFile(Package() / raw, Png(2, 2));
  Wait(11);
  pool->FreeIdleIcons();
  pool->LoadTexture(raw, a.Ok("4"), a.Failed("4"), false, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 4; }));
  EXPECT_EQ(a.lines[3], "4 ok " + raw);

  // URLs that name no bundle and asset fail at once and never leave an entry loading.
  for (const std::string bad : {"|", "x|", "|y", "nobar", ""}) {
    std::string got;
    pool->LoadTexture(bad, nullptr, [&](const std::string&, const std::string& e) { got = e; }, false, nullptr, 3);
    ASSERT_TRUE(FramesUntil([&] { return pool->HasLoaded(bad); })) << bad;
    EXPECT_EQ(got, "can't get abName of url " + bad);
  }

  // With the fallback on, every requester of a failed URL gets the shared empty picture, and
  // no count lands on it.
  U::s_USE_DEFAULT_TEXTURE_ON_FAILED = true;
  const std::string nothing = "ui/atlas/none.ab|icon";
  a.lines.clear();
  a.textures.clear();
  pool->LoadTexture(nothing, a.Ok("f1"), a.Failed("f1"), true, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return !a.lines.empty(); }));
  pool->LoadTexture(nothing, a.Ok("f2"), a.Failed("f2"), true, nullptr, 3);
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[1], "f2 ok " + nothing);
  EXPECT_EQ(a.textures[0], ui::Vexa::Empty());
  EXPECT_EQ(a.textures[1], ui::Vexa::Empty());
  EXPECT_EQ(ui::Vexa::Empty()->refCount, 0);
  pool->UnloadTexture(nothing, "");
  pool->UnloadTexture(nothing, "");
  EXPECT_EQ(ui::Vexa::Empty()->refCount, 0);
  Wait(11);
  pool->FreeIdleIcons();
  EXPECT_FALSE(pool->FindItem(nothing));
}

TEST_F(UITextureTest, SlotsReentryFailingCallbacksAndStaleCompletions) {
  AtlasBundle();
  pool->SetMaxCoroutineCount(0);
  EXPECT_EQ(pool->maxCoroutineCount, 1);
  pool->SetMaxCoroutineCount(40);
  EXPECT_EQ(pool->maxCoroutineCount, 16);
  pool->SetMaxCoroutineCount(1);

  // A requester that asks again from inside its answer is answered once more, and the earlier
  // requesters are not called twice; a throwing requester costs a log line only.
  std::vector<std::string> calls;
  pool->LoadTexture(kOk, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) {
    calls.push_back("outer");
    pool->LoadTexture(kOk, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) { calls.push_back("inner"); },
                      nullptr, true, nullptr, 3);
  }, nullptr, true, nullptr, 3);
  pool->LoadTexture(kOk, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) {
    calls.push_back("thrower");
    throw std::runtime_error("script error");
  }, nullptr, true, nullptr, 3);
  pool->LoadTexture(kOk, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) { calls.push_back("last"); },
                    nullptr, true, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return calls.size() == 4; }));
  Frames(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "thrower", "last"}));
  EXPECT_TRUE(Logged("script error"));
  EXPECT_EQ(pool->FindItem(kOk)->texture->refCount, 4);

  // The slot is free again once the queue is empty, and takes the next request.
  EXPECT_FALSE(pool->IsSlotBusy(0));
  bool no = false;
  pool->LoadTexture(kNo, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) { no = true; }, nullptr, false,
                    nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return no; }));

  // A clear while a load runs: its late answer lands on no later entry of the same URL.
  QelpackBundle("ui/atlas/slow.ab", R"({"type": "Texture2D", "name": "p", "file": "p.png"},
      {"type": "Sprite", "name": "s", "texture": {"asset": "p"}, "rect": [0, 0, 2, 2]})", {{"p.png", Png(2, 2)}});
  const std::string slow = "ui/atlas/slow.ab|s";
  engine::AssetBundle::set_asyncLoadFrames(4);
  pool->Clear();
  EXPECT_EQ(pool->poolSize(), 0u);
  int far = 0;
  pool->LoadTexture(slow, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) { ++far; }, nullptr, true, nullptr, 3);
  Frames(2);
  ASSERT_EQ(StateOf(slow), State::Loading);
  pool->LoadTexture(kNo + std::string("x"), nullptr, nullptr, true, nullptr, 3);  // waits behind it
  EXPECT_EQ(pool->queueLength(), 1u);
  pool->Clear();
  EXPECT_EQ(pool->poolSize(), 0u);
  EXPECT_EQ(pool->queueLength(), 0u);
  pool->LoadTexture(slow, [&](const std::string&, const std::shared_ptr<ui::Vexa>&) { ++far; }, nullptr, true, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return pool->HasLoaded(slow); }));
  Frames(5);
  EXPECT_EQ(far, 1);
  EXPECT_EQ(pool->FindItem(slow)->texture->refCount, 1);
  EXPECT_EQ(pool->FindItem(slow)->nAtlasTexture->refCount, 1);
  EXPECT_EQ(pool->atlasCount(), 1u);
  pool->Clear();
  EXPECT_FALSE(Logged("PoolItem都强制清空了"));
}

TEST_F(UITextureTest, RawFilesAndTheDesktopFolder) {
  WriteFile(Package() / "agent/face/3.png", Png(5, 5));
  WriteFile(Package() / "x/agent/y.png", Png(3, 3));
  Answers a;
  EXPECT_TRUE(pool->IsRawAssets("x/agent/y.png"));
  EXPECT_FALSE(pool->IsRawAssets(kOk));
  pool->LoadTexture("agent/face/3.png", a.Ok("sync"), a.Failed("sync"), false, nullptr, 3);
  pool->LoadTexture("x/agent/y.png", a.Ok("async"), a.Failed("async"), true, nullptr, 3);
  pool->LoadTexture("agent/face/none.png", a.Ok("none"), a.Failed("none"), true, nullptr, 3);
  // Names that would leave the package are refused, whatever the file system holds.
  pool->LoadTexture("agent/../../outside.png", a.Ok("up"), a.Failed("up"), false, nullptr, 3);
  pool->LoadTexture("/tmp/agent/x.png", a.Ok("abs"), a.Failed("abs"), true, nullptr, 3);
  ASSERT_TRUE(FramesUntil([&] { return a.lines.size() == 5; }));
  EXPECT_EQ(a.lines, (std::vector<std::string>{
                         "sync ok agent/face/3.png", "async ok x/agent/y.png",
                         "none failed agent/face/none.png: can't load raw texutre: agent/face/none.png",
                         "up failed agent/../../outside.png: can't load raw texutre: agent/../../outside.png",
                         "abs failed /tmp/agent/x.png: can't load raw texutre: /tmp/agent/x.png"}));
  EXPECT_EQ(a.textures[0]->width(), 5);
  EXPECT_EQ(a.textures[0]->nativeTexture()->name(), "3");
  EXPECT_EQ(a.textures[0]->nativeTexture()->wrapMode(), engine::TextureWrapMode::Clamp);
  EXPECT_EQ(a.textures[0]->destroyMethod(), ui::DestroyMethod::Destroy);
  // Raw pictures belong to their wrapper: freeing the entry destroys the texture.
  auto native = a.textures[0]->nativeTexture();
  pool->UnloadTexture("agent/face/3.png", "");
  Wait(11);
  pool->FreeIdleIcons();
  EXPECT_FALSE(native->IsAlive());

  // Without bundles, pictures come from the desktop UI folder: the branch, else the trunk.
  ResourceSeams::useGavixAB = [] { return false; };
  ResourceSeams::branch = [] { return std::string("dev"); };
  WriteFile(ui_ / "Base/ui/single/icons/a.png", Png(7, 2));
  WriteFile(ui_ / "dev/ui/atlas/common/btn_ok", Png(2, 7));
  WriteFile(ui_ / "Base/ui/atlas/common/bad", "not an image");
  a.lines.clear();
  a.textures.clear();
  pool->LoadTexture(kSingle, a.Ok("single"), a.Failed("single"), true, nullptr, 3);
  pool->LoadTexture(kOk, a.Ok("sprite"), a.Failed("sprite"), false, nullptr, 3);
  pool->LoadTexture("ui/atlas/common.ab|bad", a.Ok("bad"), a.Failed("bad"), false, nullptr, 3);
  pool->LoadTexture("ui/atlas/common.ab|gone", a.Ok("gone"), a.Failed("gone"), true, nullptr, 3);
  pool->LoadTexture("ui/atlas/common.ab|..", a.Ok("up"), a.Failed("up"), true, nullptr, 3);
  ASSERT_TRUE(FramesUntilReal([&] { return a.lines.size() == 5; }));
  EXPECT_EQ(a.lines[0], "single ok " + std::string(kSingle));
  EXPECT_EQ(a.textures[0]->width(), 7);
  EXPECT_EQ(a.lines[1], "sprite ok " + std::string(kOk));
  EXPECT_EQ(a.textures[1]->width(), 2);
  EXPECT_EQ(a.lines[2], "bad failed ui/atlas/common.ab|bad: can't load image data to the texture at " +
                            (ui_ / "Base/ui/atlas/common/bad").string());
  EXPECT_EQ(a.lines[3].rfind("gone failed ui/atlas/common.ab|gone: downloading file://", 0), 0u) << a.lines[3];
  EXPECT_EQ(a.lines[4], "up failed ui/atlas/common.ab|..: can't get full path of url ui/atlas/common.ab|.. in ProjectUI");

  auto rm = ResourceManager::instance();
  EXPECT_EQ(pool->GetFullPathInProjectUIWithAb("nobar"), std::nullopt);
  EXPECT_EQ(rm->GetUIFullPath("ui/atlas/common/btn_ok"), (ui_ / "dev/ui/atlas/common/btn_ok").string());
  EXPECT_EQ(rm->GetUIFullPath("missing.png"), (ui_ / "Base/missing.png").string());
  rm->debugBranch = "mine";
  WriteFile(ui_ / "mine/ui/atlas/common/btn_ok", "x");
  EXPECT_EQ(rm->GetUIFullPath("ui/atlas/common/btn_ok"), (ui_ / "mine/ui/atlas/common/btn_ok").string());
  rm->debugBranch = "../..";
  EXPECT_EQ(rm->GetUIFullPath("ui/atlas/common/btn_ok"), (ui_ / "dev/ui/atlas/common/btn_ok").string());
  EXPECT_EQ(rm->GetUIFullPath("../etc/passwd"), "");
}

TEST_F(UITextureTest, TheAtlasImageLoaderTakesAndGivesBackReferences) {
  AtlasBundle();
  SingleBundle();
  auto loader = std::dynamic_pointer_cast<AtlasLoader>(ui::UIObjectFactory::NewObject(ui::ObjectType::Loader));
  ASSERT_TRUE(loader);
  loader->set_isAsyncLoading(false);

  struct Case {
    const char* url;
    const char* prefix;
    const char* rewritten;
  };
  for (const Case& c : {Case{"abs://icons/item/1001.png", "abs://", "ui/single/icons/item/1001.ab|icons/item/1001.png"},
                        Case{"abs://1001.png", "abs://", "ui/single/1001.ab|1001.png"},
                        Case{"pic:a/abs://b.png", "pic:", "ui/single/a/abs://b.ab|a/abs://b.png"}})
    EXPECT_EQ(AtlasLoader::SinglePictureUrl(c.url, c.prefix, "ui/single/"), c.rewritten) << c.url;

  // "abs://" reaches the pool in the single-picture form, and the loader shows it.
  loader->set_url("abs://icons/a.png");
  EXPECT_EQ(loader->url(), "ui/single/icons/a.ab|icons/a.png");
  ASSERT_TRUE(FramesUntil([&] { return loader->showingExternal(); }));
  EXPECT_EQ(pool->FindItem(kSingle)->texture->refCount, 1);

  // A, then B before A came: A's late answer gives its reference back at once.
  loader->set_isAsyncLoading(true);
  loader->set_url(kOk);
  EXPECT_EQ(pool->FindItem(kSingle)->texture->refCount, 0);
  loader->set_url(kNo);
  ASSERT_TRUE(FramesUntil([&] { return loader->showingExternal(); }));
  Frames(2);
  EXPECT_EQ(loader->texture(), pool->FindItem(kNo)->texture);
  EXPECT_EQ(pool->FindItem(kOk)->texture->refCount, 0);
  EXPECT_LT(pool->FindItem(kOk)->lastTime, U::LoadItem::kHeld);
  EXPECT_EQ(pool->FindItem(kNo)->texture->refCount, 1);

  // A, B, A before anything came (a recycled list item): one reference kept for A.
  loader->set_url(kFar);
  loader->set_url(kSingle);
  loader->set_url(kFar);
  ASSERT_TRUE(FramesUntil([&] { return loader->showingExternal() && pool->HasLoaded(kFar); }));
  Frames(3);
  EXPECT_EQ(pool->FindItem(kFar)->texture->refCount, 1);
  EXPECT_EQ(pool->FindItem(kSingle)->texture->refCount, 0);

  // Package URLs never reach the pool; leaving the external picture gives its reference back.
  loader->set_url("ui://nopkg/item");
  EXPECT_EQ(pool->FindItem(kFar)->texture->refCount, 0);
  EXPECT_FALSE(pool->FindItem("ui://nopkg/item"));
  loader->set_url("");

  // A loader disposed before its picture came gives the reference back and shows nothing.
  pool->Clear();
  auto other = std::dynamic_pointer_cast<AtlasLoader>(ui::UIObjectFactory::NewObject(ui::ObjectType::Loader));
  other->set_url(kOk);
  other->Dispose();
  ASSERT_TRUE(FramesUntil([&] { return pool->HasLoaded(kOk); }));
  Frames(2);
  EXPECT_EQ(pool->FindItem(kOk)->texture->refCount, 0);
  // Taken from the object pool again, it is an image loader of the pool like a new one.
  auto reused = std::dynamic_pointer_cast<AtlasLoader>(ui::UIObjectFactory::NewObject(ui::ObjectType::Loader));
  ASSERT_TRUE(reused);
  reused->set_url(kOk);
  EXPECT_TRUE(reused->showingExternal());
  EXPECT_EQ(pool->FindItem(kOk)->texture->refCount, 1);
  reused->Dispose();
  EXPECT_EQ(pool->FindItem(kOk)->texture->refCount, 0);

  // A changed prefix rewrites only its own URLs; an empty one rewrites nothing; a tag that
  // begins with the prefix is rewritten once.
  pool->SetSinglePrefix("pic:");
  loader->set_url("abs://icons/a.png");
  EXPECT_EQ(loader->url(), "abs://icons/a.png");
  loader->set_url("pic:icons/a.png");
  EXPECT_EQ(loader->url(), kSingle);
  pool->SetSinglePrefix("");
  loader->set_url("plain|x");
  EXPECT_EQ(loader->url(), "plain|x");
  pool->SetSinglePrefix("ui/");
  loader->set_url("ui/q.png");
  EXPECT_EQ(loader->url(), "ui/single/q.ab|q.png");
  Frames(3);
  EXPECT_TRUE(Logged("OnLoadFailed: "));
  loader->Dispose();
}

TEST_F(UITextureTest, TheDesktopPackageSourceActsOnlyInDesktopMode) {
  auto rm = ResourceManager::instance();
  EXPECT_FALSE(rm->AddPackageInPc("ui/Test"));
  ui::UIPackage::RemoveAllPackages();

  // The package made by qelpack, laid out under the branch folder.
  const fs::path src = root_ / "pkg-src";
  WriteFile(src / "package.json", R"({"format":"qel-uipackage","version":1,"id":"tst00001","name":"Test",
      "items":[{"type":"atlas","id":"a0","name":"atlas0","file":"atlas0.png","width":4,"height":4},
               {"type":"image","id":"i1","name":"dot","atlas":"a0","rect":[0,0,2,2]},
               {"type":"sound","id":"s1","name":"click","file":"click.ogg"},
               {"type":"sound","id":"s2","name":"beep","file":"beep.wav"}]})");
  WriteFile(src / "atlas0.png", Png(4, 4));
  WriteFile(src / "click.ogg", "OggS-opaque");
  WriteFile(src / "beep.wav", "RIFF-broken");
  std::ostringstream out, err;
  ASSERT_EQ(qelpack::Run({"uipackage", src.string(), (ui_ / "Base/ui").string()}, out, err), 0) << err.str();
  rm->PreloadOggInPc(nullptr);
  EXPECT_FALSE(rm->preloadedOgg());

  ResourceFileBook::Hotfix0_IsInPC.Set([](ResourceFileBook*) { return true; });
  auto pkg = rm->AddPackageInPc("ui/Test");
  ASSERT_TRUE(pkg);
  EXPECT_EQ(rm->AddPackageInPc("ui/Test"), pkg);
  auto dot = pkg->GetItemByName("dot");
  ASSERT_TRUE(dot);
  auto tex = pkg->GetItemTexture(dot);
  ASSERT_TRUE(tex && tex->root()->nativeTexture());
  EXPECT_EQ(tex->root()->nativeTexture()->width(), 4);
  EXPECT_EQ(tex->root()->nativeTexture()->name(), "Test_atlas0");
  // A broken WAV file is a missing sound, not an exception.
  EXPECT_FALSE(pkg->GetItemAudioClip(pkg->GetItemByName("beep")));

  rm->PreloadOggInPc(pkg);
  ASSERT_TRUE(rm->preloadedOgg());
  ASSERT_TRUE(FramesUntilReal([&] { return rm->preloadedOgg()->size() == 1; }));
  const auto clip = rm->preloadedOgg()->begin()->second;
  EXPECT_EQ(rm->preloadedOgg()->begin()->first, "ui/Test_click.ogg");
  rm->Clear();
  EXPECT_FALSE(rm->preloadedOgg());
  EXPECT_FALSE(clip->IsAlive());
  rm->preloadOggInPc(pkg);
  ASSERT_TRUE(FramesUntilReal([&] { return rm->preloadedOgg()->size() == 1; }));
  auto sound = pkg->GetItemAudioClip(pkg->GetItemByName("click"));
  ASSERT_TRUE(sound && sound->nativeClip());
  EXPECT_EQ(sound->nativeClip()->name(), "Test_click");

  // A silent application hands no textures or sounds to the toolkit.
  ResourceSeams::isSilent = [] { return true; };
  ui::UIPackage::RemoveAllPackages();
  auto quiet = rm->AddPackageInPc("ui/Test");
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->GetItemTexture(quiet->GetItemByName("dot"))->root()->nativeTexture());
  // A missing description while playing raises the toolkit's error.
  EXPECT_THROW(rm->AddPackageInPc("ui/Nothing"), std::runtime_error);
}

TEST_F(UITextureTest, ScriptsUseThePoolAndMisuseIt) {
  WriteFile(Package() / "agent/a.png", Png(3, 2));
  luabind::Env env;
  luabind::RegisterEngineExports(env.registry());
  luabind::RegisterUIExports(env.registry());
  RegisterFoundationExports(env.registry());
  RegisterPlatformExports(env.registry());
  RegisterNetExports(env.registry());
  RegisterResourceExports(env.registry());
  auto run = [&](const std::string& chunk) { env.DoString(chunk, "test"); };
  auto value = [&](const std::string& expr) {
    env.DoString("__v = tostring(" + expr + ")", "test");
    lua_getglobal(env.L(), "__v");
    std::string v = lua_tostring(env.L(), -1);
    lua_pop(env.L(), 1);
    return v;
  };
  run(R"(
    U = QelGame.UITextureManager.instance
    got = {}
    U:LoadTexture("agent/a.png", function(url, tex) got[#got + 1] = "a " .. tex.width; kept = tex end, nil, true, nil, 3)
    U:LoadTexture("agent/a.png", function() error("script bug") end, nil, true, nil, 3)
    U:LoadUrl("agent/a.png", function(url, tex) got[#got + 1] = "c " .. tex.refCount end, nil, true, nil, 3)
    U:LoadTexture("agent/none.png", nil, function(url, err) got[#got + 1] = err end, false, nil, 3)
  )");
  for (const char* bad : {"U:LoadTexture(nil, nil, nil, true, nil, 3)", "U:LoadTexture('x|y', 5, nil, true, nil, 3)",
                          "U:LoadTexture('x|y', nil, nil, true, {}, 3)", "U:UnloadTexture(nil, '')",
                          "U:SetMaxCoroutineCount('many')", "U:Clear()", "U:Initialize()"})
    EXPECT_THROW(run(bad), std::exception) << bad;
  ASSERT_TRUE(FramesUntil([&] { return value("#got") == "3"; }));
  EXPECT_EQ(value("got[1]"), "a 3");
  EXPECT_EQ(value("got[2]"), "c 2");
  EXPECT_EQ(value("got[3]"), "can't load raw texutre: agent/none.png");
  EXPECT_TRUE(Logged("script bug"));

  // A wrapper a script keeps after its entry went stays readable and disposed.
  run("U:UnloadTexture('agent/a.png', '') U:UnloadTexture('agent/a.png', '') U:StartTexturePoolCheck(1, 2)");
  Frames(40);
  EXPECT_EQ(value("U:HasLoaded('agent/a.png')"), "false");
  EXPECT_EQ(value("kept.refCount"), "0");
  EXPECT_EQ(value("U:Debug_GetLoadItemInfo('agent/a.png')"), "nil");

  // The flags, settings and slots from Lua.
  run("QelGame.UITextureManager.s_USE_DEFAULT_TEXTURE_ON_FAILED = true U:SetRawAssetDir('pics/')");
  EXPECT_TRUE(U::s_USE_DEFAULT_TEXTURE_ON_FAILED);
  EXPECT_EQ(value("U:IsRawAssets('a/pics/b.png')"), "true");
  run("QelGame.UITextureManager.__Hotfix0_HasLoaded = function(self, url) return url == 'yes' end");
  EXPECT_TRUE(pool->HasLoaded("yes"));
  EXPECT_EQ(value("QelGame.ResourceManager.instance:AddPackageInPc('ui/x')"), "nil");
  EXPECT_THROW(run("QelGame.ResourceManager.instance.debugBranch = 5"), std::exception);
  EXPECT_EQ(value("QelGame.AtlasLoader"), "nil");
}

}  // namespace
}  // namespace restest
