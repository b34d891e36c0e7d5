// The toolkit as scripts see it: packages added from Lua callbacks, views built and driven,
// events with Lua listeners, the pool's switches, misuse, and what stays hidden.
#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "foundation/FoundationExports.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "ui/FObjectPool.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// Runs toolkit scripts inside a fresh Lua environment and checks what they leave behind. A chunk
// stores its results in Lua globals, and the C++ side then evaluates short expressions over them
// and compares the text, so a value needed after a chunk must not be a Lua local there. The engine
// and UI bindings are registered, and the demo description is stored in the global DEMO, before a
// test body starts. Teardown takes the toolkit down first and the environment second, because
// toolkit objects can still hold Lua functions as listeners.
class UILuaTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    env_ = std::make_unique<luabind::Env>();
    luabind::RegisterEngineExports(env_->registry());
    luabind::RegisterUIExports(env_->registry());
    lua_pushstring(env_->L(), kDemoPackage);
    lua_setglobal(env_->L(), "DEMO");
  }
  void TearDown() override {
    // Objects holding Lua listeners go before the environment.
    ui::ResetForTests();
    // The switch is set before Dispose so that it is already in force while the environment shuts
    // down.
    env_->SetIgnoreDelegateRef(true);
    env_->Dispose();
    env_.reset();
    UITest::TearDown();
  }
  void Run(const std::string& chunk) { env_->DoString(chunk, "ui_test"); }
  // Evaluates one Lua expression and returns its tostring text. The result passes through the
  // global ui_result, so each call overwrites the last one. Nil arrives as "nil", and a float
  // keeps its fraction: "1.0" is a float where "1" is an integer.
  std::string Str(const std::string& expr) {
    Run("ui_result = tostring(" + expr + ")");
    lua_getglobal(env_->L(), "ui_result");
    // The copy must be made before the pop, since Lua guarantees the pointer only while the string
    // is still on the stack.
    std::string s = lua_tostring(env_->L(), -1);
    lua_pop(env_->L(), 1);
    return s;
  }
  std::unique_ptr<luabind::Env> env_;
};

// The callback serves both resources: the description from DEMO and a 64 by 32 texture for the
// atlas. The second add passes a callback that raises, so the chunk only finishes if the
// registered package is returned without asking it.
TEST_F(UILuaTest, ScriptsBuildAViewFromAPackageAndDriveIt) {
  Run(R"(
    asked = {}
    pkg = Gavix.UIPackage.AddPackageEx("ui/Demo", function(name, ext, type)
      asked[#asked + 1] = name .. ext
      if ext == ".bytes" then return DEMO, Gavix.DestroyMethod.None end
      if type.FullName == "Engine.Texture" then return Engine.Texture2D(64, 32), Gavix.DestroyMethod.Destroy end
      return nil
    end)
    again = Gavix.UIPackage.AddPackageEx("ui/Demo", function() error("not asked") end)
    view = pkg:CreateObject("View")
    layer = Gavix.GComponent()
    layer.sortingOrder = 3901
    layer:SetSize(Gavix.GRoot.inst.width, Gavix.GRoot.inst.height)
    layer:AddRelation(Gavix.GRoot.inst, Gavix.RelationType.Size)
    Gavix.GRoot.inst:AddChild(layer)
    layer:AddChild(view)
    clicks = 0
    btn = view:GetChild("okBtn").asButton
    btn.onClick:Add(function(ctx) clicks = clicks + 1; sender = ctx.sender end)
    btn:FireClick()
    view:GetController("showProgress").selectedPage = "yes"
    view:GetChild("desLabel").text = "loading"
    bar = view:GetChild("progressBar").asSlider
    bar.value = 7
  )");
  EXPECT_EQ(Str("asked[1]"), "ui/Demo_gvx.bytes");
  EXPECT_EQ(Str("again == pkg"), "true");
  EXPECT_EQ(Str("clicks"), "1");
  EXPECT_EQ(Str("sender == btn"), "true");
  // The demo view starts on page "no" at index 1, so index 0 shows that assigning the page name
  // really moved the selection.
  EXPECT_EQ(Str("view:GetController('showProgress').selectedIndex"), "0");
  EXPECT_EQ(Str("view:GetChild('desLabel').text"), "loading");
  EXPECT_EQ(Str("bar.value"), "1.0");  // kept within max 1
  EXPECT_EQ(Str("view.packageItem.name"), "View");
  EXPECT_EQ(Str("view:GetChild('bg').asLoader.url"), "ui://Demo/bg");
  EXPECT_EQ(Str("layer.displayObject.gameObject.name"), "Container");
  // The atlas is the second request because adding the package asks for the description alone.
  // Building the view is what needs the texture.
  EXPECT_EQ(Str("asked[2]"), "ui/Demo_atlas0.png");
  // nativeTexture is the whole atlas the callback made, hence 64. The picture's own region inside
  // it is the part marked as rotated.
  EXPECT_EQ(Str("view:GetChild('pic').asImage.texture.nativeTexture.width"), "64");
  EXPECT_EQ(Str("view:GetChild('pic').asImage.texture.rotated"), "true");
}

// The listener is kept in a local so that AddCapture and RemoveCapture receive the same function
// value. The second touch comes after the removal and must not be counted.
TEST_F(UILuaTest, LinkClicksAndStageListenersReachLua) {
  Run(R"(
    Gavix.UIPackage.AddPackageEx("ui/Demo", function() return DEMO end)
    view = Gavix.UIPackage.CreateObject("Demo", "View")
    Gavix.GRoot.inst:AddChild(view)
    label = view:GetChild("label").asRichTextField
    label.onClickLink:Add(function(ctx) href = ctx.data end)
    label:SimulateClickLink("http://x")
    touches = 0
    local f = function(ctx) touches = touches + 1; lastX = ctx.inputEvent.x end
    Gavix.Stage.inst.onTouchBegin:AddCapture(f)
    Gavix.Stage.inst:SimulateTouchBegin(0, 12, 34)
    Gavix.Stage.inst.onTouchBegin:RemoveCapture(f)
    Gavix.Stage.inst:SimulateTouchBegin(1, 12, 34)
  )");
  EXPECT_EQ(Str("href"), "http://x");
  EXPECT_EQ(Str("touches"), "1");
  EXPECT_EQ(Str("lastX"), "12.0");
  // Neither touch was ended, so both are still down, although the listener saw only the first.
  EXPECT_EQ(Str("Gavix.Stage.inst.touchCount"), "2");
}

// A cap of 0 means no limit, so the disposed button is accepted and handed straight back. The
// loader's values are read before Dispose, because leaving the pool resets them.
TEST_F(UILuaTest, ThePoolAndItsFactoryHooksFromLua) {
  Run(R"(
    Gavix.FObjectPool.SetTypeMax(Gavix.GButton, 0)
    b = Gavix.UIObjectFactory.EnsureGObject(Gavix.GButton)
    b:Dispose()
    inPool = b.isInPool
    same = Gavix.UIObjectFactory.EnsureGObject(Gavix.GButton) == b
    l = Gavix.UIObjectFactory.EnsureGObject(Gavix.GLoader)
    fresh = l.taskPriority
    l.taskPriority = 1
    l.isAsyncLoading = false
    l.assetType = Engine.Transform
    t = l.assetType
    l:Dispose()
    again = Gavix.UIObjectFactory.EnsureGObject(Gavix.GLoader)
    Gavix.UIObjectFactory.AddDisablePoolableTypeName("Gavix.GImage")
    img = Gavix.GImage()
    img:Dispose()
    enabledBefore = Gavix.FObjectPool.s_enable
    Gavix.FObjectPool.s_enable = false
    Gavix.FObjectPool.Shallow(0.5)
    Gavix.FObjectPool.Clear()
  )");
  EXPECT_EQ(Str("inPool"), "true");
  EXPECT_EQ(Str("same"), "true");
  EXPECT_EQ(Str("t.FullName == 'Engine.Transform'"), "true");
  EXPECT_EQ(Str("fresh"), "3");  // a new loader
  EXPECT_EQ(Str("again.taskPriority"), "0");  // one from the pool
  EXPECT_EQ(Str("again.isAsyncLoading"), "true");
  EXPECT_EQ(Str("again.assetType"), "nil");
  // GImage was put on the disabled list first, so Dispose destroys the image instead of pooling
  // it.
  EXPECT_EQ(Str("img.isDisposed"), "true");
  EXPECT_EQ(Str("enabledBefore"), "true");
  // Reads the switch from C++ to show that the Lua assignment changed the pool's own state and not
  // a field on a Lua table.
  EXPECT_FALSE(ui::FObjectPool::s_enable());
}

TEST_F(UILuaTest, ContentScaleFromLua) {
  Run(R"(
    Gavix.Stage.inst:SetSize(2400, 1080)
    local root = Gavix.GRoot.inst
    root:SetContentScaleIgnoreOrientation(true)
    root:SetContentScaleFactor(720, 1280)
  )");
  // The candidates are 2400 / 720 = 3.33 and 1080 / 1280 = 0.84375, and the smaller one wins so
  // that the design size fits both ways.
  EXPECT_EQ(Str("Gavix.GRoot.contentScaleFactor"), "0.84375");
  // 2400 / 0.84375 is 2844.4, which the root rounds up to a whole 2845.
  EXPECT_EQ(Str("Gavix.GRoot.inst.width"), "2845.0");
  EXPECT_EQ(Str("Gavix.ShaderConfig.GetShader('Game/FullScreen')"), "nil");
}

TEST_F(UILuaTest, MisuseRaisesLuaErrorsAndNeverCrashes) {
  // Each chunk makes one mistake: a wrong argument type, a nil self, or a package callback that is
  // no function, raises, or returns the wrong kind of value. Each runs by itself, so one failure
  // cannot hide the next.
  const char* bad[] = {
      "Gavix.GComponent():AddChild('x')",
      "Gavix.GComponent().AddChild(nil, Gavix.GImage())",
      "Gavix.GObject():SetXY('a', 1)",
      "Gavix.UIPackage.AddPackageEx('ui/X', 5)",
      "Gavix.UIPackage.AddPackageEx('ui/X', function() return {} end)",
      "Gavix.UIPackage.AddPackageEx('ui/X', function() error('boom') end)",
      "Gavix.UIPackage.AddPackageEx('ui/X', function() return DEMO, 'destroy' end)",
      "Gavix.FObjectPool.SetTypeMax({}, 1)",
      "Gavix.GObject().onClick:Add(5)",
      "local l = Gavix.GLoader(); l.assetType = 5",
  };
  for (const char* chunk : bad) EXPECT_THROW(Run(chunk), std::exception) << chunk;
  // Still fine after all that, and nil arguments are refused quietly where the toolkit allows.
  Run(R"(
    c = Gavix.GComponent()
    c:AddChild(nil)
    c:RemoveChild(nil)
    Gavix.UIObjectFactory.ReturnObject(nil)
    missing = Gavix.UIPackage.GetItemByURL("ui://none/none")
    Gavix.FObjectPool.SetTypeMax(nil, 2)
    Gavix.UIPackage.RemovePackage("nothing")
    Gavix.Stage.inst:Dispose()
    Gavix.GRoot.inst:Dispose()
    pooled = Gavix.GComponent()
    pooled:Dispose()
    pooled:AddChild(Gavix.GImage())
    pooled.onClick:Add(function() ghost = true end)
    reused = Gavix.UIObjectFactory.EnsureGObject(Gavix.GComponent)
    reused.onClick:Call()
  )");
  EXPECT_EQ(Str("missing"), "nil");
  EXPECT_EQ(Str("Gavix.GRoot.inst.onStage"), "true");
  EXPECT_EQ(Str("Gavix.Stage.inst.isDisposed"), "false");
  // A holder that kept a pooled object cannot reach its next user.
  EXPECT_EQ(Str("reused == pooled"), "true");
  // The child and the listener were added while the component lay in the pool. Neither may survive
  // into its next use, so the list is empty and the call above left ghost unset.
  EXPECT_EQ(Str("reused.numChildren"), "0");
  EXPECT_EQ(Str("ghost"), "nil");
}

// A Lua error has to travel out through the native event dispatch and back to the caller. The
// second chunk then clicks the same button, which would fail if the dispatch had been left half
// finished.
TEST_F(UILuaTest, AnErrorInAListenerRaisesAndTheTreeStaysUsable) {
  Run(R"(
    b = Gavix.GButton()
    b.onClick:Add(function() error("listener failed") end)
  )");
  EXPECT_THROW(Run("b:FireClick()"), std::exception);
  Run(R"(
    b.onClick:Clear()
    n = 0
    b.onClick:Add(function() n = n + 1 end)
    b:FireClick()
  )");
  EXPECT_EQ(Str("n"), "1");
}

TEST_F(UILuaTest, KeptObjectsStayValidAfterDisposalAndReset) {
  Run(R"(
    kept = Gavix.GComponent()
    kept:AddChild(Gavix.GTextField())
    kept:Dispose()
    keptList = Gavix.GList()
    keptList:Dispose()
    keptStage = Gavix.Stage.inst
  )");
  // Resets the toolkit while Lua still holds three of its objects. TearDown resets again, so a
  // repeated reset has to work too.
  ui::ResetForTests();
  // The calls only need to return without raising. The result c is not compared, since reading it
  // from the old stage is the whole check.
  Run(R"(
    a = kept.numChildren
    b = keptList.isDisposed
    keptList:AddChild(Gavix.GImage())
    keptList:Dispose()
    c = keptStage.numChildren
  )");
  EXPECT_EQ(Str("a"), "0");
  EXPECT_EQ(Str("b"), "true");
}

TEST_F(UILuaTest, ThePoolHooksAndTheRootTransformStayHidden) {
  const auto manifest = env_->registry().Manifest();
  for (const char* cls : {"Gavix.EventDispatcher", "Gavix.GObject", "Gavix.DisplayObject", "Gavix.GLoader"}) {
    const auto* c = manifest.FindClass(cls);
    ASSERT_TRUE(c) << cls;
    for (const char* hidden : {"OnEnterPool", "OnExitPool", "OnDestroyFromPool", "rootTransform"})
      EXPECT_FALSE(c->Has(hidden)) << cls << "." << hidden;
  }
  // A member that is not bound reads as nil from Lua and raises nothing, so the manifest and the
  // script view agree.
  EXPECT_EQ(Str("Gavix.GButton().OnEnterPool"), "nil");
  EXPECT_EQ(Str("Gavix.UIObjectFactory.EnsureGObject ~= nil"), "true");
  const auto* pool = manifest.FindClass("Gavix.FObjectPool");
  ASSERT_TRUE(pool);
  for (const char* shown : {"s_enable", "SetTypeMax", "Shallow", "Clear"}) EXPECT_TRUE(pool->Has(shown)) << shown;
  for (const char* hidden : {"ReturnObject", "GetObject", "Dump"}) EXPECT_FALSE(pool->Has(hidden)) << hidden;
  // The toolkit carries no hotfix slots.
  for (const auto& c : manifest.classes)
    if (c.name.rfind("Gavix.", 0) == 0) {
      // rfind with position 0 is a prefix test, so engine classes in the same manifest are left
      // out of this rule.
      EXPECT_TRUE(c.hotfixSlots.empty()) << c.name;
    }
}

TEST_F(UILuaTest, ABezierMoveHeadsForTheCentreOfAUIObject) {
  // SetUp does not register these exports, so it has to happen here, before the chunk names
  // QelGame.
  QelGame::RegisterFoundationExports(env_->registry());
  Run(R"(
    local mv = Engine.GameObject("mover"):AddComponent(QelGame.BezierMove)
    local img = Gavix.GImage()
    Gavix.GRoot.inst:AddChild(img)
    img:SetXY(100, 50)
    img:SetSize(20, 10)
    mv:Play(img, 100, nil)
    endX, endY = mv["end"].x, mv["end"].y
  )");
  // The centre is 100 + 20 / 2 = 110 across and 50 + 10 / 2 = 55 down. The script writes mv["end"]
  // because end is a reserved word in Lua.
  EXPECT_EQ(Str("endX"), "110.0");
  EXPECT_EQ(Str("endY"), "-55.0");  // the engine's y is up
}

}  // namespace
}  // namespace uitest
