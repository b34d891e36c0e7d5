// Scripts using and misusing the effect components' exports.
#include "effect_lua_fixture.h"
#include "models/EffectDelays.h"
#include "models/EffectRendering.h"

namespace modeltest {
namespace {

// The tests run Lua chunks against the exported components, let frames pass in C++, then check the
// outcome in a second chunk or on the C++ objects.
class EffectComponentsLuaTest : public EffectScriptTest {
 protected:
  // The delay manager is reached through a static accessor and would carry its registrations into
  // the next test. It is reset last, after whatever the base teardown still does with it.
  void TearDown() override {
    EffectScriptTest::TearDown();
    EffectDelayManager::ResetForTests();
  }
};

// The chunk reads defaults, sets fields and calls methods on each component. The cut to 2 s sets
// the delay's clock to 2 - 0 = 2, past its end, so the part shows at once; the spare time 5 has no
// delay to go with. The callback table is stored in the global result because locals end with the
// chunk and the later check needs it.
TEST_F(EffectComponentsLuaTest, ScriptsSetUpAndDriveTheComponents) {
  ASSERT_TRUE(Run(R"lua(
    local fx = Engine.GameObject("fx")
    local part = Engine.GameObject("part")
    part.transform:SetParent(fx.transform, false)
    local point = fx:AddComponent(QelGame.EffectControlPoint)
    assert(point.mode == QelGame.EffectControlPoint.ControlMode.Stretching)
    point.mode = QelGame.EffectControlPoint.ControlMode.FaceTo
    assert(point.mode == 0 and point.customUI == nil)
    point.controlPoint = part.transform
    point:SetToLocalControlPoint(1, 2, 3)
    assert(part.transform.localPosition.y == 2)
    local ui = fx:AddComponent(QelGame.EffectControlUI)
    assert(ui.size.x == 1 and ui.alpha == 1)
    local ending = fx:AddComponent(QelGame.EffectControlEnding)
    assert(ending.endingCount == 1)
    ending:SetEnding(3)
    local locker = fx:AddComponent(QelGame.EffectLocker)
    assert(locker.lockRotation and not locker.lockPosition and locker.isStartLockRecord)
    locker:Record()
    local ends = {}
    local cb = fx:AddComponent(QelGame.EffectPlayEndCallback)
    assert(cb.length == -2)
    cb.length = 0
    cb.callback = function(length) ends[#ends + 1] = length end   -- its first frame calls back
    local cut = fx:AddComponent(QelGame.EffectTimeCut)
    local delay = part:AddComponent(QelGame.EffectDelayCut)
    assert(not part.activeSelf and delay.curSpeed == 1)       -- registered with the manager
    assert(QelGame.EffectDelayManager.GetInstance() ~= nil)
    cut.effectDelayCuts = {delay}
    cut.effectDelayCutActiveTimes = {0, 5}                  -- one time too many: the shorter wins
    QelGame.EffectTimeCut.CutEffect(fx, 2, 1)
    assert(part.activeSelf and delay.curTime == 2)
    QelGame.EffectTimeCut.CutEffect(nil, 1, 1)
    QelGame.EffectTimeCut.Collect(fx)
    local player = fx:AddComponent(QelGame.OptimizedEffectPlayer)
    assert(player.speed == 1 and player.timeSkip == 0)
    player:ForceUpdate()
    local tex = fx:AddComponent(QelGame.EffectControlTexture)
    tex:SetTexture(0, nil, Engine.Vector2(0, 0), Engine.Vector2(1, 1))   -- no material: nothing
    tex:CloneMaterial()
    assert(not pcall(tex.SetTexture, tex, "x"))
    assert(not pcall(function() delay.curTime = "soon" end))
    local recorder = fx:AddComponent(QelGame.EffectPauseRecorder)
    recorder:Init()                                          -- nothing set: nothing paused
    result = ends
  )lua")) << error;
  // With length 0 the callback is due on the first frame. The second frame would add another entry
  // if it could fire twice.
  Frame();
  Frame();
  ASSERT_TRUE(Run("assert(#result == 1 and result[1] == 0, #result)")) << error;
}

// Wrong types and numbers that do not fit must raise an error that pcall catches, while nil, empty
// lists and indexes outside the lists must pass without effect.
TEST_F(EffectComponentsLuaTest, MisuseIsRefusedOrHarmless) {
  // Engine parts that scripts cannot make themselves, set up in C++.
  auto fx = engine::GameObject::Create("held");
  auto ps = fx->AddComponent<engine::ParticleSystem>();
  auto trail = fx->AddComponent<engine::TrailRenderer>();
  // The script has no other way to these two parts: it finds the object by its name and reads them
  // back out of the component fields.
  fx->AddComponent<EffectPauseRecorder>()->ps = ps;
  fx->AddComponent<TrailRenderAutoClear>()->trails = {trail};
  // Init with ps set to nil must leave the system alone; only after ps is put back does Init pause
  // it. The index 2147483647 still fits 32 bits and merely selects no material, but 2 ^ 40 does
  // not fit and is refused. The counter calls is global so that the next chunk can read it.
  ASSERT_TRUE(Run(R"lua(
    local fx = Engine.GameObject.Find("held")
    local recorder = fx:GetComponent(QelGame.EffectPauseRecorder)
    local ps = recorder.ps
    assert(ps ~= nil)
    recorder.ps = nil
    recorder:Init()
    recorder.ps = ps                                          -- the same system back
    recorder:Init()
    assert(recorder.m_pastTime == 0)
    local clear = fx:GetComponent(QelGame.TrailRenderAutoClear)
    assert(#clear.trails == 1)
    assert(not pcall(function() clear.trails = {recorder} end))   -- not a trail renderer
    local manager = QelGame.EffectDelayManager.GetInstance()
    manager:InvokeDelay(nil)
    manager:CancelDelay(nil)
    assert(not pcall(manager.InvokeDelay, manager, recorder))
    local ui = fx:AddComponent(QelGame.EffectControlUI)
    ui.size = Engine.Vector2(2, 3)
    assert(ui.size.y == 3)
    local tex = fx:AddComponent(QelGame.EffectControlTexture)
    tex:SetTexture(0, nil, Engine.Rect(0, 0, 1, 1))
    tex:SetTexture(2147483647, nil, Engine.Vector2(0, 0), Engine.Vector2(1, 1))
    assert(not pcall(tex.SetTexture, tex, 2 ^ 40, nil, Engine.Rect(0, 0, 1, 1)))
    local ending = fx:AddComponent(QelGame.EffectControlEnding)
    ending.animators = {nil}
    ending:SetEnding(-1)
    -- A callback that fails, and one that destroys its component: logged, the frames go on.
    local a = fx:AddComponent(QelGame.EffectPlayEndCallback)
    a.length = 0
    a.callback = function() error("boom") end
    local b = fx:AddComponent(QelGame.EffectPlayEndCallback)
    b.length = 0
    b.callback = function(length) Engine.Object.Destroy(b) calls = (calls or 0) + 1 end
  )lua")) << error;
  // Several frames are needed to show that the error in one callback does not stop the other, and
  // that the component destroyed from inside its own callback is not called again.
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_TRUE(Run("assert(calls == 1, calls)")) << error;
  // The pause from the second Init still holds after the frames.
  EXPECT_TRUE(ps->isPaused());
}

}  // namespace
}  // namespace modeltest
