// The tween package as scripts use it: its 23 types, sequences on one time line, transform
// shortcuts, parameters, virtual tweens and custom eases, with Lua functions as its callbacks.
#include <algorithm>

#include "core_fixture.h"
#include "engine/Tween.h"
#include "luabind/engine/EngineExports.h"

namespace lbcore {
namespace {

// Creates tweens from Lua and moves them on by hand: Frames steps the engine n times by dt
// seconds, and Eval then reads back the globals that the chunk left. Tween state is shared outside
// the fixture, so it is reset both before and after a test. The base fixture is set up first and
// torn down last, which keeps its registry available while the engine exports are added.
class TweenLuaTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    engine::Tween::ResetForTests();
    luabind::RegisterEngineExports(reg());
  }
  void TearDown() override {
    // Comes before the base TearDown because tweens can hold Lua functions as callbacks.
    engine::Tween::ResetForTests();
    LuaTest::TearDown();
  }
  void Frames(int n, float dt = 0.1f) { engine::Engine::StepFrames(n, dt); }
};

TEST_F(TweenLuaTest, TheTwentyThreeTypesAreReachable) {
  const char* enums[] = {"Ease", "LoopType", "AutoStart", "UpdatePhase", "TweenKind", "TweenLogLevel",
                         "AxisMask", "RotationMode", "PathCurve", "PathLookMode", "TargetLink"};
  const char* classes[] = {"Tween", "VirtualTween", "EaseFactory", "Tweener", "TweenBase", "Sequence", "TweenParams",
                           "Sequenceable", "Vector3Tweener", "TweenExtensions", "TweenSettingsExtensions",
                           "ShortcutExtensions"};
  const luabind::Manifest m = reg().Manifest();
  for (const char* e : enums)
    EXPECT_TRUE(std::any_of(m.enums.begin(), m.enums.end(),
                            [&](const luabind::ManifestEnum& x) { return x.name == std::string("Engine.") + e; }))
        << e;
  for (const char* c : classes) EXPECT_NE(m.FindClass(std::string("Engine.") + c), nullptr) << c;
  // 11 enumerations and 12 classes. This guards the two lists above against a lost entry; it does
  // not limit what else the manifest holds.
  EXPECT_EQ(std::size(enums) + std::size(classes), 23u);
}

TEST_F(TweenLuaTest, ASequencePlaysItsItemsInTurnWithCallbacksAtTheirPlaces) {
  // On the time line the first tween takes 0 to 1 s, the callback sits at 1 s, the second tween
  // takes 1 to 2 s, and the interval moves the end to 2.5 s.
  Run(R"(
    x, log = 0, {}
    local function get() return x end
    local function set(v) x = v end
    local s = Engine.Tween.Sequence()
    s:Append(Engine.Tween.To(get, set, 10, 1))
     :AppendCallback(function() log[#log + 1] = ('mid@%g'):format(x) end)
     :Append(Engine.Tween.To(get, set, 20, 1))
     :AppendInterval(0.5)
     :OnComplete(function() log[#log + 1] = ('done@%g'):format(x) end)
    seq = s
  )");
  // 5 frames of 0.1 s are 0.5 s, halfway from 0 to 10.
  Frames(5);
  EXPECT_NEAR(Eval<double>("x"), 5.0, 1e-4);
  Frames(10);  // the second tween starts from where the first ended, not from 0
  EXPECT_NEAR(Eval<double>("x"), 15.0, 1e-4);
  // 30 frames in all make 3 s, beyond the end at 2.5 s.
  Frames(15);  // past the interval at the end
  EXPECT_EQ(Eval<double>("x"), 20.0);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "mid@10,done@20");
  EXPECT_FALSE(Eval<bool>("seq:IsActive()"));
}

TEST_F(TweenLuaTest, TransformShortcutsStopWithTheirTarget) {
  // The move lasts 1 s and the scale 2 s, so after ten frames one has ended and the other is
  // halfway.
  Run(R"(
    go = Engine.GameObject('mover')
    tr = go.transform
    move = tr:TweenMove(Engine.Vector3(10, 0, 0), 1):SetEase(Engine.Ease.Linear)
    scale = tr:TweenScale(3, 2)
  )");
  Frames(5);
  EXPECT_NEAR(Eval<double>("tr.position.x"), 5.0, 1e-4);
  Frames(5);
  // Compared exactly: the finished tween must land on its end value, whatever rounding the ten
  // steps added up.
  EXPECT_EQ(Eval<double>("tr.position.x"), 10.0);
  EXPECT_TRUE(Eval<bool>("not move:IsActive() and scale:IsActive()"));
  Run("Engine.Object.DestroyImmediate(go)");
  Frames(1);  // the scale tween finds its target gone and ends without touching it
  EXPECT_FALSE(Eval<bool>("scale:IsActive()"));
  EXPECT_EQ(Eval<int>("Engine.Tween.Count"), 0);
}

TEST_F(TweenLuaTest, ParamsVirtualTweensControlsByIdAndCustomEases) {
  // The parameters in p reach the tween only through SetAs, so the id, loops and step callback
  // checked below show that they were copied over.
  Run(R"(
    hits, values = 0, {}
    local p = Engine.TweenParams():SetLoops(2, Engine.LoopType.Yoyo):SetId('fx'):OnStepComplete(function() hits = hits + 1 end)
    v = Engine.VirtualTween.Float(0, 1, 1, function(f) values[#values + 1] = f end):SetAs(p)
    called = false
    Engine.VirtualTween.DelayedCall(0.25, function() called = true end)
    stepped = Engine.EaseFactory.StopMotion(2, Engine.Ease.Linear)
    eased = Engine.VirtualTween.EasedValue(0, 10, 0.5, Engine.Ease.InQuad)
    custom = Engine.VirtualTween.EasedValue(0, 10, 0.5, function(t, d, o, p) return 0.25 end)
  )");
  // 0.3 s is past the delay of 0.25 s but well inside the 2 s that two loops of 1 s take.
  Frames(3);
  EXPECT_TRUE(Eval<bool>("called"));
  EXPECT_TRUE(Eval<bool>("Engine.Tween.IsTweening('fx')"));
  Frames(20);
  // 23 frames are 2.3 s, so both loops have ended, with one step callback for each.
  EXPECT_EQ(Eval<int>("hits"), 2);
  EXPECT_EQ(Eval<double>("values[#values]"), 0.0);  // yoyo twice: back at the start
  // InQuad squares the progress: 0.5 gives 0.25, and 0.25 of the way from 0 to 10 is 2.5. The
  // custom ease returns 0.25 directly and must agree.
  EXPECT_NEAR(Eval<double>("eased"), 2.5, 1e-5);
  EXPECT_NEAR(Eval<double>("custom"), 2.5, 1e-5);
  // Two steps per second put 0.7 back to 0.5, which Linear over a duration of 1 returns unchanged.
  EXPECT_NEAR(Eval<double>("stepped(0.7, 1, 0, 0)"), 0.5, 1e-6);  // in half-second steps
  Run("t = Engine.Tween.To(function() end, 0, 1, 5):SetId('k')");
  // Kill returns how many tweens it ended, here the one with this id.
  EXPECT_EQ(Eval<int>("Engine.Tween.Kill('k')"), 1);
  EXPECT_FALSE(Eval<bool>("t:IsActive()"));
  // A failing Lua callback kills its tween only.
  Run("bad = Engine.Tween.To(function() error('boom') end, 0, 1, 1) good = Engine.Tween.To(function() end, 0, 1, 1)");
  // One frame is enough to call both setters. The error in the first must neither leave the engine
  // step nor stop the second tween.
  Frames(1);
  EXPECT_TRUE(Eval<bool>("not bad:IsActive() and good:IsActive()"));
}

}  // namespace
}  // namespace lbcore
