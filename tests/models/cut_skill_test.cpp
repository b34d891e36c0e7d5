// The skill fast-forward: a cut brings animators, legacy animations, managed delays and particle
// systems (sub-emitters left to their systems) to a moment of the effect and runs them on at a
// speed; the same cut twice does nothing; ModelUtilEx's two cuts and EffectUtil's pause and
// resume over the effect components.
#include <functional>

#include "engine/Animation.h"
#include "engine/Animator.h"
#include "engine/ParticleSystem.h"
#include "model_fixture.h"
#include "models/CutSkillComponent.h"
#include "models/EffectDelays.h"
#include "models/EffectRendering.h"
#include "models/EffectUtil.h"
#include "models/ModelUtilEx.h"

namespace modeltest {
namespace {

using engine::GameObject;

Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
  auto go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  return go;
}

class CutSkillTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    fx = GameObject::Create("skill");
    late = System("late", 2);
    early = System("early", 0.5f);
    spark = System("spark", 0.7f);
    early->set_subEmittersEnabled(true);
    early->AddSubEmitter(spark);
    early->AddSubEmitter(nullptr);
    hidden = System("hidden", 1);
    hidden->gameObject()->SetActive(false);
    auto controller = engine::New<engine::RuntimeAnimatorController>();
    controller->states.push_back({"slash", engine::New<engine::AnimationClip>("slash", 2.0f, false), false});
    animator = Child(fx, "blade")->AddComponent<engine::Animator>();
    animator->set_runtimeAnimatorController(controller);
    animator->Play("slash");
    auto swing = engine::New<engine::AnimationClip>("swing", 3.0f, false);
    legacy = Child(fx, "trail")->AddComponent<engine::Animation>();
    legacy->AddClip(swing, "swing");
    legacy->set_clip(swing);
    bare = Child(fx, "bare")->AddComponent<engine::Animation>();
    bare->set_clip(swing);  // no state of that name
    delay = Child(fx, "flash")->AddComponent<EffectDelayCut>();
  }
  void TearDown() override {
    ModelTest::TearDown();
    EffectDelayManager::ResetForTests();
  }
  Ref<engine::ParticleSystem> System(const std::string& name, float startDelay) {
    auto ps = Child(fx, name)->AddComponent<engine::ParticleSystem>();
    ps->set_startDelay(startDelay);
    return ps;
  }
  float Normalized() const { return animator->GetCurrentAnimatorStateInfo(0).normalizedTime; }

  Ref<GameObject> fx;
  Ref<engine::ParticleSystem> late, early, spark, hidden;
  Ref<engine::Animator> animator;
  Ref<engine::Animation> legacy, bare;
  Ref<EffectDelayCut> delay;
};

TEST_F(CutSkillTest, ACutBringsEveryPartToItsMomentAndRunsItOnAtItsSpeed) {
  auto cut = fx->AddComponent<CutSkillComponent>();
  cut->Cut(0, 1);  // a fresh component ignores it
  EXPECT_FALSE(late->isPlaying());
  EXPECT_EQ(late->startDelay(), 2);
  EXPECT_EQ(Normalized(), 0);
  EXPECT_TRUE(animator->logWarnings());

  struct Part {
    const char* name;
    Ref<engine::ParticleSystem> ps;
    float startDelay, time, speed;
    bool playing;
  };
  struct Step {
    float time, speed;
    std::vector<Part> parts;
    float normalized, animatorSpeed, stateTime, stateSpeed;
  };
  const std::vector<Step> steps = {
      // delay 2 waits 0.5 more; delay 0.5 simulated 1 s; the sub-emitter is its system's
      {1.5f, 1,
       {{"late", late, 0.5f, 0, 1, true},
        {"early", early, 0, 1, 1, true},
        {"spark", spark, 0.7f, 0, 1, false},
        {"hidden", hidden, 0, 0.5f, 1, true}},
       0.75f, 1, 1.5f, 1},
      // the recorded delays count, not the ones the last cut set
      {0.2f, 2,
       {{"late", late, 1.8f, 0, 2, true},
        {"early", early, 0.3f, 1, 2, true},
        {"spark", spark, 0.7f, 0, 1, false},
        {"hidden", hidden, 0.8f, 0.5f, 2, true}},
       0.85f, 2, 0.2f, 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.time);
    cut->Cut(s.time, s.speed);
    for (const auto& p : s.parts) {
      SCOPED_TRACE(p.name);
      EXPECT_FLOAT_EQ(p.ps->startDelay(), p.startDelay);
      EXPECT_FLOAT_EQ(p.ps->time(), p.time);
      EXPECT_FLOAT_EQ(p.ps->simulationSpeed(), p.speed);
      EXPECT_EQ(p.ps->isPlaying(), p.playing);
    }
    EXPECT_FLOAT_EQ(Normalized(), s.normalized);
    EXPECT_FLOAT_EQ(animator->speed(), s.animatorSpeed);
    EXPECT_FALSE(animator->logWarnings());
    EXPECT_FLOAT_EQ(legacy->GetState("swing")->time(), s.stateTime);
    EXPECT_FLOAT_EQ(legacy->GetState("swing")->speed(), s.stateSpeed);
    EXPECT_FLOAT_EQ(delay->curTime, s.time);
    EXPECT_FLOAT_EQ(delay->curSpeed, s.speed);
  }
  // The same cut again does nothing.
  late->set_startDelay(9);
  cut->Cut(0.2f, 2);
  EXPECT_EQ(late->startDelay(), 9);
  // The animators are stepped by hand every frame (dt x speed 2 = 0.2 s = 0.1 of the state).
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Normalized(), 0.95f);
  cut->set_enabled(false);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Normalized(), 0.95f);
  // Parts added after the first cut are not seen.
  auto added = System("added", 3);
  cut->Cut(1, 1);
  EXPECT_EQ(added->startDelay(), 3);
  EXPECT_FALSE(added->isPlaying());
}

TEST_F(CutSkillTest, ModelUtilExCutsThroughTheBakedPlayerTheTimeCutOrTheSkillCut) {
  auto baked = fx->AddComponent<OptimizedEffectPlayer>();
  auto renderer = Child(fx, "baked")->AddComponent<engine::MeshRenderer>();
  baked->bakedRenderers = {renderer};
  ModelUtilEx::CutEffect(fx, 1.5f, 2);
  EXPECT_EQ(baked->speed, 2);
  EXPECT_EQ(baked->timeSkip, 1.5f);
  const engine::Vector4 params = renderer->propertyValues().GetVector(ShaderIDs::Get().TimeParams);
  EXPECT_EQ(params.y, 2);
  EXPECT_EQ(params.z, 1.5f);
  auto cut = fx->GetComponent<CutSkillComponent>();
  ASSERT_TRUE(cut);  // no time cut: the skill cut
  EXPECT_FLOAT_EQ(late->startDelay(), 0.5f);
  // With a time cut, it cuts instead and no skill cut is added.
  auto other = GameObject::Create("other");
  auto timeCut = other->AddComponent<EffectTimeCut>();
  auto d = Child(other, "d")->AddComponent<EffectDelayCut>();
  timeCut->effectDelayCuts = {d};
  timeCut->effectDelayCutActiveTimes = {0.5f};
  ModelUtilEx::CutEffect(other, 1.5f, 1);
  EXPECT_FLOAT_EQ(d->curTime, 1);
  EXPECT_FALSE(other->GetComponent<CutSkillComponent>());
  // The old form always takes the skill cut.
  ModelUtilEx::CutEffectOld(other, 1.5f, 1);
  EXPECT_TRUE(other->GetComponent<CutSkillComponent>());
  ModelUtilEx::CutEffect(nullptr, 1, 1);
  ModelUtilEx::CutEffectOld(nullptr, 1, 1);
}

TEST_F(CutSkillTest, PausingRecordsEachPartAndResumingRestoresItAtTheEndOfTheFrame) {
  animator->set_speed(1.5f);
  late->Simulate(0.4f);
  late->Play();
  EffectUtil::PauseEffect(fx);
  EffectUtil::PauseEffect(fx);  // the first recorded speed stays
  EXPECT_EQ(animator->speed(), 0);
  EXPECT_FALSE(late->isPlaying());
  EXPECT_FALSE(hidden->gameObject()->GetComponent<EffectPauseRecorder>());  // inactive: untouched
  EXPECT_EQ(animator->gameObject()->GetComponents<EffectPauseRecorder>().size(), 1u);
  EffectUtil::ResumeEffect(fx);
  EXPECT_EQ(animator->speed(), 0);  // the recorders go at the end of the frame
  Frame();
  EXPECT_EQ(animator->speed(), 1.5f);
  EXPECT_TRUE(late->isPlaying());
  EXPECT_FLOAT_EQ(late->time(), 0.4f);
  EXPECT_FALSE(animator->gameObject()->GetComponent<EffectPauseRecorder>());
  EffectUtil::PauseEffect(nullptr);
  EffectUtil::ResumeEffect(nullptr);
}

}  // namespace
}  // namespace modeltest
