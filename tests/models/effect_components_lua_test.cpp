// Scripts using and misusing the effect components' exports.
#include "app/exports/AllExports.h"
#include "effect_fixture.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "models/EffectDelays.h"

namespace modeltest {
namespace {

class EffectComponentsLuaTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    env->SetIgnoreDelegateRef(true);
    engine::Engine::ResetForTests();
    EffectDelayManager::ResetForTests();
    env.reset();
    EffectTest::TearDown();
  }
  bool Run(const std::string& code) {
    try {
      env->DoString(code, "components_test");
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }
  std::unique_ptr<luabind::Env> env;
  std::string error;
};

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
    assert(QelGame.EffectDelayManager.Instance ~= nil)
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
  Frame();
  Frame();
  ASSERT_TRUE(Run("assert(#result == 1 and result[1] == 0, #result)")) << error;
}

}  // namespace
}  // namespace modeltest
