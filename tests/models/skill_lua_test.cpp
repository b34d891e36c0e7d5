// Scripts using and misusing the skill-effect and utility exports: an extension set up and
// switched through the script utilities, a rim light, the effect helpers and the model helpers
// with a replaced slot.
#include "app/exports/AllExports.h"
#include "engine/LineRenderer.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "model_fixture.h"
#include "models/SkillEffects.h"
#include "resources/PublicUtil.h"

namespace modeltest {
namespace {

// Runs the skill-effect and utility exports from Lua on objects that the scripts create
// themselves. A test splits its script in chunks with an engine step between them, because a push
// is applied during a frame and not by the call that enables it. What a later chunk needs must
// therefore be a global, as locals end with their chunk. TearDown drops the environment and the
// slots first, then the static state of the extensions.
class SkillLuaTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    SkillEffectExtension::ResetForTests();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    env.reset();
    HotfixSlotBase::ClearAll();
    SkillEffectExtension::ResetForTests();
    PublicUtilHooks::ResetForTests();
    ModelTest::TearDown();
  }
  void Run(const std::string& code) { env->DoString(code, "skill_lua_test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(SkillLuaTest, ScriptsSetUpSkillsAndUseTheHelpers) {
  // The shaker's origin is y = 2. enableShake2 is set to false and back to true, which brings the
  // suppression counter to zero again; without the second call the step below would not push.
  Run(R"lua(
    local E = QelGame.SkillEffectExtension
    local shaker = Engine.GameObject("shaker").transform
    shaker.localPosition = Engine.Vector3(0, 2, 0)
    E.InitShake(shaker, nil, false)
    local fx = Engine.GameObject("fx")
    local ext = fx:AddComponent(E)
    assert(not ext.enabled)
    ext.height, ext.sceneColorApply, ext.sceneColor = 1.5, true, Engine.Color(0.5, 0.5, 0.5, 1)
    assert(ext.radialBlurAlpha == 1 and ext.enableShake)
    QelGame.PublicUtil.OpenSkillEffectExtension(fx)
    assert(ext.enabled)
    E.enableShake2 = false
    assert(E.enableShake2 == false)
    E.enableShake2 = true
    assert(E.enableShake2 == true)
    assert(not pcall(E.InitShake, "shaker", nil, false))
    skill = ext
    shakerT = shaker

    local rim = Engine.GameObject("rim"):AddComponent(QelGame.SkillRimlightFx)
    rim.rimColor = Engine.Color(0, 1, 0, 1)
    rim.rimParamW = 3
    rim:SetTarget(nil)
    assert(not pcall(rim.SetTarget, rim, 5))

    local U = QelGame.EffectUtil
    local beam = Engine.GameObject("beam")
    local line = beam:AddComponent(Engine.LineRenderer)
    line.useWorldSpace = false
    U.SetLineRenderer(beam.transform, Engine.Vector3(1, 0, 0), Engine.Vector3(0, 0, 5))
    assert(line.useWorldSpace and line:GetPosition(1) == Engine.Vector3(0, 0, 5))
    U.SetAlpha(beam, 0.5)
    U.SetSectorEffect(nil, 1, 2, 3)
    U.SetSimulationSpaceCustom({beam}, nil, Engine.ParticleSystemSimulationSpace.Custom)
    assert(U.GetEffectLevel(beam) == -1)

    local M = QelGame.ModelUtilEx
    local hero = Engine.GameObject("hero")
    assert(M.GetColliderBox(hero) == nil)
    M.ChangeColliderBox(hero, Engine.Vector3(0, 1, 0), Engine.Vector3(2, 2, 2))
    local box = M.GetColliderBox(hero)
    assert(#box == 2 and box[1] == Engine.Vector3(0, 1, 0) and box[2] == Engine.Vector3(2, 2, 2))
    assert(hero:GetComponent(Engine.BoxCollider).isTrigger)
    assert(M.GetLowBShadowSize(hero) == 1 and M.GetLowBShadowSize(nil) == 0)
    local b = Engine.Bounds(Engine.Vector3(0.5, 0.5, -1.25), Engine.Vector3(3, 1, 3.5))
    assert(b.min == Engine.Vector3(-1, 0, -3) and M.CalcLowBShadowSizeByBound(b) == 1)
    assert(hero:GetComponent(Engine.BoxCollider).bounds.size == Engine.Vector3(2, 2, 2))
    assert(M.ReplaceTexture(hero, nil) == nil)
    M.SetFlowSwitch(hero, true)
    M.SetOffScreenUpdate(hero, true)
    assert(not pcall(M.CalcLowBShadowSizeByBound, {}))
    M.__Hotfix0_GetLowBShadowSize = function(go) return 42 end
    assert(M.GetLowBShadowSize(hero) == 42)
    M.__Hotfix0_GetLowBShadowSize = nil

    -- The fast-forward: the skill cut made on demand, its slots replaceable.
    local ps = Engine.GameObject("sparks")
    local sparks = ps:AddComponent(Engine.ParticleSystem)
    sparks.startDelay = 2
    M.CutEffect(ps, 1.5, 1)
    assert(math.abs(sparks.startDelay - 0.5) < 1e-6 and sparks.isPlaying)
    local cut = ps:GetComponent(QelGame.CutSkillComponent)
    assert(cut)
    local C = QelGame.CutSkillComponent
    local made = 0
    C._c__Hotfix0_ctor = function(self) made = made + 1 end
    Engine.GameObject("other"):AddComponent(C)
    assert(made == 1)
    C._c__Hotfix0_ctor = nil
    local seen
    C.__Hotfix0_Cut = function(self, t, s) seen = string.format("%g/%g", t, s) end
    M.CutEffectOld(ps, 3, 2)
    assert(seen == "3/2" and math.abs(sparks.startDelay - 0.5) < 1e-6)
    C.__Hotfix0_Cut = nil
    assert(not pcall(cut.Cut, cut, "soon", 1))
    U.PauseEffect(ps)
    assert(not sparks.isPlaying)
    U.ResumeEffect(ps)
  )lua");
  // One frame lets the enabled extension push the shaker: origin 2 plus height 1.5 gives the 3.5
  // asserted next.
  engine::Engine::Step(0.1f);
  // Uses the globals skill and shakerT left by the first chunk. Disabling puts the shaker back on
  // its origin at once, so no second step is needed.
  Run(R"lua(
    assert(shakerT.localPosition == Engine.Vector3(0, 3.5, 0))
    skill.enabled = false
    assert(shakerT.localPosition == Engine.Vector3(0, 2, 0))
  )lua");
  // The grey scene colour set by the script is gone as well.
  EXPECT_EQ(ShaderManager::GetRealGlobalColor(), (engine::Color{1, 1, 1, 1}));
}

}  // namespace
}  // namespace modeltest
