// Scripts using and misusing the effect-hanging exports: a pool of instances handed back through
// a Lua callback (which may hang again, error or keep the loader), the registry hanger, the
// managers' lists, the level controller and the level in names.
#include "effect_lua_fixture.h"

namespace modeltest {
namespace {

// The objects are built in C++ and handed to the scripts as Lua globals, so a chunk refers to them
// by name. Checks are asserts inside the chunk: a failing one raises, Run returns false, and the
// test prints the kept error.
class EffectLuaTest : public EffectScriptTest {
 protected:
  void SetUp() override {
    EffectScriptTest::SetUp();
    hero = PlainModel();
    Push("hero", hero);
    // The two effects differ in ways the scripts rely on. fxA has maximum level 3 and a node of
    // level 2, which a change to level 1 hides; fxB has maximum 2 and one node, so asking its
    // controller for 9 ends at 2.
    Push("fxA", Effect({{"hand_fx", "root/arm/hand", 1}, {"arm_fx", "root/arm", 2}}, 3, "fxA"));
    Push("fxB", Effect({{"hand_fx", "root/arm/hand", 1}}, 2, "fxB"));
  }

  Ref<engine::GameObject> hero;
};

// The order of steps matters, as all of them share one loader. fxA goes back as "slash:fxA" while
// the callback hangs fxB under the key "next"; the second Unhang then returns "next:fxB" and
// leaves the loader empty. The error case comes after that, and the misuse cases rely on the
// loader being empty again.
TEST_F(EffectLuaTest, AScriptPoolsEffectsThroughTheUnhangCallback) {
  // One chunk, because the loader and the helper are Lua locals that would not outlive it. The
  // callback that raises still counts as used: the error reaches pcall, yet the loader no longer
  // holds the effect. Writing to the table returned by `all` leaves the manager unchanged, as the
  // table is a copy.
  ASSERT_TRUE(Run(R"lua(
    local loader = hero:AddComponent(QelGame.ModelEffectLoaderTemp)
    assert(loader.isSetLayer and loader.category == 0 and not loader.isHanged)
    pool = {}
    local function back(fx, key)
      pool[#pool + 1] = key .. ":" .. fx.name
    end
    loader.onEffectUnhang = back
    loader.loaderKey = "slash"
    assert(loader:Hang(fxA))
    assert(loader.isHanged and loader.effectRoot == fxA)
    assert(hero.transform:Find("root/arm/hand/hand_fx"):GetComponent(QelGame.ModelEffectNode).level == 1)
    assert(#QelGame.ModelEffectManager.all == 1)
    loader:ChangeEffectLevel(1)
    assert(not hero.transform:Find("root/arm/arm_fx").gameObject.activeSelf)
    loader:SetAlpha(0.5)
    loader:Show(false)
    assert(not fxA.activeSelf)
    -- the callback hangs the next effect on the same loader: no recursion, nothing wiped
    loader.onEffectUnhang = function(fx, key)
      back(fx, key)
      loader.onEffectUnhang = back
      loader.loaderKey = "next"
      assert(loader:Hang(fxB))
    end
    loader:Unhang()
    assert(#pool == 1 and pool[1] == "slash:fxA", pool[1])
    assert(fxA.activeSelf and fxA.transform:Find("hand_fx"))  -- whole, in its default look
    assert(loader.effectRoot == fxB and loader.isHanged and loader.loaderKey == "next")
    loader:Unhang()
    assert(pool[2] == "next:fxB" and loader.onEffectUnhang == nil and not loader.isHanged)
    assert(#QelGame.ModelEffectManager.all == 0)
    -- an error in the callback reaches the caller; the loader is empty already
    loader.onEffectUnhang = function() error("pool full") end
    assert(loader:Hang(fxA))
    local ok, err = pcall(loader.Unhang, loader)
    assert(not ok and tostring(err):find("pool full"), tostring(err))
    assert(not loader.isHanged and loader.effectRoot == nil)
    -- misuse is an error or a refusal, never a crash
    assert(not loader:Hang(nil))
    assert(not loader:Hang(hero.transform:Find("root").gameObject))   -- no info, no controller
    assert(not pcall(loader.Hang, loader, 3))
    assert(not pcall(function() loader.onEffectUnhang = 5 end))
    assert(not pcall(function() loader.isHanged = true end))
    assert(loader.DoUnhang == nil and loader.FixSimulationSpace == nil)
    local list = QelGame.ModelEffectManager.all
    list[1] = loader
    assert(#QelGame.ModelEffectManager.all == 0)
    QelGame.ModelEffectManager.Add(loader)
    QelGame.ModelEffectManager.Add(loader)
    assert(#QelGame.ModelEffectManager.all == 1)
    QelGame.ModelEffectManager.Remove(loader)
    QelGame.ModelEffectManager.Remove(nil)
    assert(#QelGame.ModelEffectManager.all == 0)
  )lua")) << error;
}

// The registry hanger differs from the pooled loader above: after Unhang the instance comes back
// inactive, and the callback stays set until ClearEffect removes it along with the loader's place
// in the list.
TEST_F(EffectLuaTest, ScriptsUseTheRegistryHangerTheControllerAndLevelNames) {
  // With isUseFullPath off, the node whose path is root/arm/hand ends up at hand/hand_fx under the
  // model, found by the bone's name alone. In the last block the name goes from "fxB_L03" to
  // "fxB_L-01", because 3 reads as a level and is replaced, while -1 read back cannot be told from
  // having no level.
  ASSERT_TRUE(Run(R"lua(
    local loader = hero:AddComponent(QelGame.ModelFxLoaderTemp)
    assert(loader.isUseFullPath and loader.isShow and loader.type == 0 and loader.maxEffectLevel == 0)
    assert(loader.effectParent == hero.transform and not loader.displayAllOnNoParent)
    loader.abPath = "fx/slash"
    loader.exposeBones = {"hand", "arm"}
    assert(loader.exposeBones[2] == "arm")
    loader.isUseFullPath = false
    local back = {}
    loader.onEffectUnhang = function(fx, key) back[#back + 1] = fx end
    assert(loader:Hang(fxA))
    assert(loader.isHanged and loader.hangFxInstance == fxA and loader.maxEffectLevel == 3)
    assert(hero.transform:Find("hand/hand_fx"))      -- by bone name alone
    local all = QelGame.ModelFxLoader.all
    assert(#all == 1 and all[1] == loader)
    all[2] = loader
    assert(#QelGame.ModelFxLoader.all == 1)
    loader:ChangeEffectLevel(1)
    loader:SetAlpha(0.5)
    loader:Show(false)
    loader:Unhang()
    assert(#back == 1 and back[1] == fxA and not fxA.activeSelf)
    loader:TryAddSelf()
    assert(#QelGame.ModelFxLoader.all == 1)
    loader:ClearEffect()
    assert(loader.onEffectUnhang == nil and #QelGame.ModelFxLoader.all == 0)

    -- the controller, its records and the static form
    local controller = fxB:GetComponent(QelGame.EffectLevelController)
    assert(controller.maxLevel == 2 and controller.m_currentLevel == -1 and #controller.nodeList == 1)
    assert(controller.nodeList[1].node.name == "hand_fx" and controller.nodeList[1].actived)
    QelGame.EffectLevelController.Change(fxB, 9)
    assert(controller.m_currentLevel == 2)
    controller:Change(0)
    assert(not fxB.transform:Find("hand_fx").gameObject.activeSelf)
    QelGame.EffectLevelController.Change(nil, 1)
    QelGame.EffectLevelController.simMiniGameOnPc = true
    assert(QelGame.EffectLevelController.simMiniGameOnPc)
    local info = fxB:GetComponent(QelGame.ModelEffectInfo)
    local entry = QelGame.ModelEffectMetadata()
    entry.bonePath = "Root/Spine/Hand.R"
    info.metadataList = {info.metadataList[1], entry}
    local names = info:GetNodeNames()
    assert(#names == 2 and names[1] == "hand" and names[2] == "Hand", names[2])
    assert(info.metadataList[2].effectGO == nil)

    -- levels in names
    QelGame.EffectUtil.SetEffectLevel(fxB, 3)
    assert(fxB.name == "fxB_L03" and QelGame.EffectUtil.GetEffectLevel(fxB) == 3)
    QelGame.EffectUtil.SetEffectLevel(fxB, -1)
    assert(fxB.name == "fxB_L-01" and QelGame.EffectUtil.GetEffectLevel(fxB) == -1)
    assert(QelGame.EffectUtil.GetEffectLevel(nil) == -1)
    QelGame.EffectUtil.SetEffectLevel(nil, 2)
    assert(not pcall(QelGame.EffectUtil.SetEffectLevel, fxB, "x"))
  )lua")) << error;
}

// A script can hold on to a component longer than the model lives. Using it then must end in a Lua
// error that says so, with the instance left alone and both lists empty.
TEST_F(EffectLuaTest, ALoaderKeptByAScriptAfterItsModelIsGoneHangsNothing) {
  // kept and keptFx are globals on purpose: the next chunk runs separately and could not see
  // locals. DestroyImmediate makes the loaders dead before that chunk starts.
  ASSERT_TRUE(Run(R"lua(
    kept = hero:AddComponent(QelGame.ModelEffectLoader)
    keptFx = hero:AddComponent(QelGame.ModelFxLoaderTemp)
    Engine.Object.DestroyImmediate(hero)
  )lua")) << error;
  // The call is wrapped in a function so that looking up Hang on the dead loader also happens
  // inside pcall; with pcall(loader.Hang, loader, fxA) an error in the lookup would escape. Both
  // kinds of loader go through the same check, and fxA must still have no parent.
  ASSERT_TRUE(Run(R"lua(
    for _, loader in ipairs({kept, keptFx}) do
      local ok, err = pcall(function() return loader:Hang(fxA) end)
      assert(not ok and tostring(err):find("destroyed"), tostring(err))
    end
    assert(fxA.transform.parent == nil)
    assert(#QelGame.ModelEffectManager.all == 0 and #QelGame.ModelFxLoader.all == 0)
  )lua")) << error;
}

}  // namespace
}  // namespace modeltest
