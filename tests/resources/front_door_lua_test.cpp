// The front door as scripts use and misuse it: requests with callbacks and arguments, release,
// kept loaders after disposal, failing callbacks, wrong argument types.
#include <memory>

#include "bundle_fixture.h"
#include "foundation/FoundationExports.h"
#include "luabind/Env.h"
#include "luabind/engine/EngineExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"
#include "resources/ResourceExports.h"

namespace restest {
namespace {

// Drives the resource front door from Lua chunks and checks the outcome partly in Lua asserts,
// partly by polling Lua globals from C++. SetUp builds the bundle fixture first, then a Lua
// environment with the engine, foundation, platform, net and resource exports. Loads advance with
// engine frames, so each test issues requests in one chunk, steps frames, and checks in a later
// chunk; results survive between chunks as Lua globals.
class FrontDoorLuaTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    env = std::make_unique<luabind::Env>();
    luabind::RegisterEngineExports(env->registry());
    RegisterFoundationExports(env->registry());
    RegisterPlatformExports(env->registry());
    RegisterNetExports(env->registry());
    RegisterResourceExports(env->registry());
  }
  void TearDown() override {
    // Loaders may still hold Lua callbacks, so the front door and the caches are emptied while the
    // environment is alive.
    if (front) front->Clear();
    LoaderCache::ClearCaches();
    env->SetIgnoreDelegateRef(true);
    env.reset();
    BundleTest::TearDown();
  }
  void Lua(std::string_view chunk) { env->DoString(chunk, "test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(FrontDoorLuaTest, ScriptsLoadAssetsAndInstancesAndReleaseThem) {
  PutBundle("hero", Description("hero"));
  // An empty request returns nil at once; a number in the callback's place raises a Lua error,
  // which pcall catches.
  Lua(R"(
    local R = QelGame.ResourceLoader.instance
    got = {}
    asset = R:LoadAssetAsync("d3/hero", "note", function(o) got[#got + 1] = o and o.text or "nil" end, 3, {Engine.TextAsset})
    inst = R:LoadInstanceAssetAsync("d3/hero", "Thing", function(o) got[#got + 1] = o and o.name or "nil" end, 9, nil)
    bad = R:LoadAssetAsync("d3/none", "x", function(o) got[#got + 1] = tostring(o) end, 3, nil)
    assert(R:LoadAssetAsync("", "", nil, 3, nil) == nil)
    assert(not pcall(function() R:LoadAssetAsync("d3/hero", "note", 42, 3, nil) end))
  )");
  // The missing bundle also calls back, with nil, so three entries are expected. Each poll pops
  // what it pushed, keeping the Lua stack level.
  ASSERT_TRUE(FramesUntil([&] {
    lua_getglobal(env->L(), "got");
    const auto n = lua_rawlen(env->L(), -1);
    lua_pop(env->L(), 1);
    return n == 3;
  }));
  // Sorting makes the check independent of completion order. The requested priority 9 reads back
  // as 7, and the disposed loader stays usable from Lua, with a nil instance.
  Lua(R"(
    table.sort(got)
    assert(got[1] == "Thing" and got[2] == "hero" and got[3] == "nil", table.concat(got, ","))
    assert(inst.instanceAsset.name == "Thing" and inst.priority == 7)
    assert(asset.assetBundleLoader == inst.assetLoader.assetBundleLoader)
    assert(bad.error == "LoadAbFail")
    local R = QelGame.ResourceLoader.instance
    R:DestroyLoader(inst)
    R:DestroyLoader(nil)
    R:ForceCollectAssets()
    assert(inst.isDisposed)
    assert(inst.instanceAsset == nil)
  )");
}

TEST_F(FrontDoorLuaTest, AFailingCallbackIsReportedAndTheOthersStillGetTheirTurnLater) {
  PutBundle("hero", Description("hero"));
  Lua(R"(
    local R = QelGame.ResourceLoader.instance
    calls = 0
    a = R:LoadAssetAsync("d3/hero", "note", function(o) calls = calls + 1; error("script failure") end, 3, {Engine.TextAsset})
  )");
  Frames(10);
  // The failed callback ran once and is not retried; the same request finds the same loader, whose
  // callback waits for the next frame.
  Lua(R"(
    assert(calls == 1)
    local R = QelGame.ResourceLoader.instance
    local b = R:LoadAssetAsync("d3/hero", "note", function(o) late = o.text end, 3, nil)
    assert(b == a)
  )");
  Frame();
  Lua("assert(late == 'hero')");
}

}  // namespace
}  // namespace restest
