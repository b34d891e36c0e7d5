// Scripts using and misusing the model exports: the model, its clip player, the texture cache, the
// updater, the material effects and the second-texture hook bodies with their hotfix slots.
#include "app/exports/AllExports.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "model_fixture.h"

namespace modeltest {
namespace {

// Runs Lua chunks against the registered exports, with one baked model that scripts reach as the
// global "model". SetUp fills a fresh environment before the model is pushed into it, since the
// push needs the registered types. The tests mix asserts inside the chunk with native checks after
// it, so that a value seen by a script can be compared with the state behind it. TearDown takes
// the script side away before the base fixture goes.
class ModelsLuaTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
    // Two bones and two clips; "stand" loops, while "attack" runs at 10 fps without looping and
    // lasts one second. The tests rely on that length when they step past its end.
    baked = Bake(2, {{"stand", 11}, {"attack", 11, 10, 0, false}});
    model = Model(baked, {Material("Qel/ModelBase", "body")});
    model->Init(false);
    luabind::Converter<Ref<GPUSkinning>>::Push(env->L(), model);
    lua_setglobal(env->L(), "model");
  }
  void TearDown() override {
    // The callback may be a Lua function and the model outlives the environment, so the model has
    // to let go of it while the Lua state still exists.
    if (model) model->RegisterClipEndCallback(nullptr);
    env->SetIgnoreDelegateRef(true);
    env.reset();
    // Slots are not tied to one environment. Clearing them here keeps a replacement left by a
    // script that stopped halfway out of the next test.
    HotfixSlotBase::ClearAll();
    ModelTest::TearDown();
  }
  void Run(const std::string& code) { env->DoString(code, "models_test"); }

  std::unique_ptr<luabind::Env> env;
  Baked baked;
  Ref<GPUSkinning> model;
};

TEST_F(ModelsLuaTest, ScriptsPlayQueryAndAdvanceModels) {
  // The times build on each other. Play without a time keeps the 0.3 already elapsed, Play with 0
  // restarts. The cross-fade to "attack" is then advanced by 0.2, past its 0.1 fade, and by 1
  // more: 1.2 seconds over a one-second clip gives the normalized time 1.2 and one end callback.
  Run(R"lua(
    assert(model.inited and model.textureWidth == 6 and model.textureHeight == 22)
    assert(#model.boneNames == 2 and model.name2BoneIndices.bone1 == 1)
    assert(model:HasAction("attack") and not model:HasAction("x"))
    assert(model:GetActionDuration("x") == -1 and model:IsLoopAction("stand"))
    assert(model.animator.currentState == "stand" and model.speed == 1)
    model.speed = 2
    assert(model.animator.speed == 2)
    model.speed = 1
    model:UpdateAnimator(0.3)
    model:Play("stand")              -- no time given: goes on
    assert(math.abs(model.animator.playStateInfo.elapsedTime - 0.3) < 1e-6)
    model:Play("stand", 0)
    assert(model.animator.playStateInfo.elapsedTime == 0)
    ends = {}
    model:RegisterClipEndCallback(function(name) ends[#ends + 1] = name end)
    model:CrossFade("attack", 0.1)
    model:UpdateAnimator(0.2)
    model:UpdateAnimator(1)
    assert(#ends == 1 and ends[1] == "attack")
    assert(math.abs(model:GetNormalizedTime() - 1.2) < 1e-6)  -- not wrapped, not held
    -- the player is reachable itself, with its own default time
    local clip = model.animator.currentClipInfo
    assert(clip.name == "attack" and clip.fps == 10 and not clip.loop)
    model.animator:Play(clip, 0.5)
    assert(math.abs(model.animator.playStateInfo.elapsedTime - 0.5) < 1e-6)
    -- state is read-only, hidden members are not there
    assert(not pcall(function() model.inited = false end))
    assert(model.customUI == nil and model.Animate == nil and model.InitTextureRaw2 == nil)
    assert(model.SetupSignalMaterial == nil)
    -- wrong arguments are errors, not crashes
    assert(not pcall(model.Play, model, nil))
    assert(not pcall(model.CrossFade, model, "attack", "soon"))
    assert(not pcall(model.AddPart, model, 3))
    model:AddPart(nil)
    model:AddPart(model.gameObject)     -- refused: itself
    assert(model.parts == nil)
    -- the cache, as snapshots keyed by the raw asset
    local raw = model.textureRawData
    assert(QelGame.GPUSkinningTextureCache.dict4ReferenceCount[raw] == 1)
    assert(QelGame.GPUSkinningTextureCache.dict4Textures[raw].name == "raw")
    QelGame.GPUSkinningTextureCache.dict4ReferenceCount[raw] = 40   -- a copy
    assert(QelGame.GPUSkinningTextureCache.dict4ReferenceCount[raw] == 1)
    assert(QelGame.GPUSkinningUpdater.instance ~= nil)
  )lua");
  // Read natively after the script wrote 40 into its snapshot: the count is still the single use
  // by the fixture's model.
  EXPECT_EQ(GPUSkinningTextureCache::dict4ReferenceCount().Item(baked.raw.shared()), 1);
}

TEST_F(ModelsLuaTest, ACallbackThatFailsRaisesAndLeavesTheModelWhole) {
  // Starting at 0.95 and adding 0.1 reaches 1.05, past the one-second end, so the callback fires
  // inside UpdateAnimator and its error has to travel through native code to the pcall. The last
  // update shows that the model still advances once the callback is removed.
  Run(R"lua(
    model:RegisterClipEndCallback(function(name) error("boom " .. name) end)
    model:Play("attack", 0.95)
    local ok, err = pcall(model.UpdateAnimator, model, 0.1)
    assert(not ok and tostring(err):find("boom attack"), tostring(err))
    model:RegisterClipEndCallback(nil)
    model:UpdateAnimator(0.1)
  )lua");
  // The end was recorded although the callback raised.
  EXPECT_TRUE(model->animator->playStateInfo->finish);
}

TEST_F(ModelsLuaTest, EffectsAndAModelMadeByAScript) {
  // "_BriefVariants" counts the running effects: gray makes it 1, the rim 2. The scripted model
  // shares the raw texture with the fixture's model, so the cache count goes from 1 to 2 and back.
  // DestroyImmediate is needed for the last assert, which reads the count within the same chunk.
  Run(R"lua(
    local fx = model.gameObject:GetComponent(QelGame.ModelShaderEffect)
    fx:SetGray(true)
    local m = fx.materials[1]
    assert(m:GetFloat("_BriefVariants") == 1 and m:IsKeywordEnabled("BRIEF_VARIANTS"))
    fx:StartRim(Engine.Color(1, 0, 0, 1), Engine.Color(0, 1, 0, 1), Engine.Color(0, 0, 1, 1), Engine.Vector4(1, 2, 3, 4))
    assert(fx.inRim and m:GetFloat("_BriefVariants") == 2)
    fx:StopRim()
    assert(not pcall(fx.SetColor, fx, "red", 1))
    assert(fx.SetMaterialBriefVariantEnable == nil and fx.UpdateDissolve == nil)
    assert(QelGame.SIDs.BVGray == Engine.Shader.PropertyToID("_BVGray"))
    local info = QelGame.ModelShaderEffect.HighLightInfo()
    info.enable = true
    assert(info.enable)

    -- a model put together by a script, from the same baked assets
    local go = Engine.GameObject("scripted")
    local made = go:AddComponent(QelGame.GPUSkinning)
    made.mesh = model.mesh
    made.materials = {model.materials[1]}
    made.textureRawData = model.textureRawData
    made.animationInfo = model.animationInfo
    made.defaultAction = "attack"
    made:Init(false)
    assert(made.inited and made.animator.currentState == "attack")
    assert(QelGame.GPUSkinningTextureCache.dict4ReferenceCount[model.textureRawData] == 2)
    Engine.Object.DestroyImmediate(go)
    assert(QelGame.GPUSkinningTextureCache.dict4ReferenceCount[model.textureRawData] == 1)
  )lua");
}

TEST_F(ModelsLuaTest, TheHookBodiesRefusePathsOutsideTheirFolderAndTakeHotfixes) {
  // A refused path gives nil, not an error. The replacement then calls its callback before it
  // returns, so two entries are logged: first the arguments it received, then the nil asset passed
  // to the script's own function.
  Run(R"lua(
    local U = QelGame.GPUSkinningUtil
    assert(U.folder == "d3/" and U.priority == 0)
    for _, path in ipairs({"../secret", "/abs/path", "a/../../b", "", "a\\b", "c:x"}) do
      assert(U.LoadTextAsset(path, "raw", function() end) == nil, path)
    end
    U.UnloadTextAsset(nil)
    calls = {}
    U.__Hotfix0_LoadTextAsset = function(path, name, cb) calls[#calls + 1] = path .. "|" .. name; cb(nil) return nil end
    U.LoadTextAsset("model/x", "x", function(asset) calls[#calls + 1] = tostring(asset) end)
    assert(#calls == 2 and calls[1] == "model/x|x" and calls[2] == "nil")
    U.__Hotfix0_LoadTextAsset = nil
  )lua");
}

}  // namespace
}  // namespace modeltest
