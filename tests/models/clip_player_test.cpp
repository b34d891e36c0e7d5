// The clip player: exact per-frame parameters of single clips and cross-fades, the default clip,
// clip-end reports, and cross-fades that must end whatever their numbers.
#include <cmath>

#include "model_fixture.h"

namespace modeltest {
namespace {

using testing::ElementsAre;

// Two bones: 6 pixels per frame. "stand" frames 0..10 (1 s, loop), "attack" 11..21 (1 s, once),
// "hit" 22..24 (0.2 s, once), "run" 25..35 (1 s, loop).
class ClipPlayerTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    baked = Bake(2, {{"stand", 11}, {"attack", 11, 10, 0, false}, {"hit", 3, 10, 0, false}, {"run", 11}});
    model = Model(baked, {Material("Qel/ModelBase", "body")});
    model->Init(false);
    model->RegisterClipEndCallback([this](std::string name) { ended.push_back(name); });
  }
  GPUSkinningAnimator& Player() { return *model->animator; }
  engine::Vector4 P1() { return Params(model, 1); }
  engine::Vector4 P2() { return Params(model, 2); }
  float H() const { return static_cast<float>(baked.frames); }

  Baked baked;
  Ref<GPUSkinning> model;
  std::vector<std::string> ended;
};

TEST_F(ClipPlayerTest, SingleClipsBlendNeighbouringFramesAndEndOnce) {
  // The default clip is "stand"; 0.1 s in is frame 1 alone, 0.15 s blends frames 1 and 2.
  EXPECT_EQ(Player().currentState, "stand");
  EXPECT_EQ(Player().playType, 0);
  Frame(0.1f);
  EXPECT_EQ(P1(), (engine::Vector4{6, 1, 0, H()}));
  EXPECT_EQ(P2(), (engine::Vector4{0, 0, 0, H()}));
  Frame(0.05f);
  const auto p1 = P1(), p2 = P2();
  EXPECT_EQ(p1.x, 6);
  EXPECT_EQ(p2.x, 12);
  EXPECT_NEAR(p1.y, 0.5f, 1e-5f);
  EXPECT_NEAR(p2.y, 0.5f, 1e-5f);

  // A fractional position below 0.01 draws one frame: 0.1005 s is frame 1 plus 0.005.
  model->Play("stand", 0.1005f);
  Frame(0);
  EXPECT_EQ(P1(), (engine::Vector4{6, 1, 0, H()}));
  model->Play("stand", 0.102f);
  Frame(0);
  EXPECT_EQ(P2().x, 12);
  EXPECT_NEAR(P2().y, 0.02f, 1e-4f);

  // A non-looping 1 s clip ends once, in the frame its time reaches 1 s, then holds its last frame.
  model->Play("attack");
  for (int i = 0; i < 3; ++i) Frame(0.25f);
  EXPECT_TRUE(ended.empty());
  Frame(0.25f);
  EXPECT_THAT(ended, ElementsAre("attack"));
  EXPECT_EQ(P1(), (engine::Vector4{6 * 21, 1, 0, H()}));
  Frame(0.25f);
  Frame(0.25f);
  EXPECT_THAT(ended, ElementsAre("attack"));
  EXPECT_EQ(P1(), (engine::Vector4{6 * 21, 1, 0, H()}));
  EXPECT_TRUE(Player().playStateInfo->finish);
  EXPECT_EQ(Player().playStateInfo->normalizedPlayTime, 1);
}

TEST_F(ClipPlayerTest, PlayingTheCurrentClipRestartsOnlyWithATime) {
  Frame(0.3f);
  model->Play("stand");  // no time: goes on
  EXPECT_FLOAT_EQ(Player().playStateInfo->elapsedTime, 0.3f);
  model->Play("stand", 0);  // time 0: from the start
  EXPECT_EQ(Player().playStateInfo->elapsedTime, 0);
  EXPECT_EQ(Player().playStateInfo->startPlayTime, 0);
  // A cross-fade in progress goes on under a play of the current clip without a time.
  model->CrossFade("run", 0.5f);
  Frame(0.1f);
  model->Play("stand");
  EXPECT_EQ(Player().playType, 1);
  // Speed scales the frame time, also through the model's property; unknown names change nothing.
  model->Play("attack", 0);
  model->set_speed(2);
  EXPECT_EQ(model->speed(), 2);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Player().playStateInfo->elapsedTime, 0.2f);
  model->Play("nothing");
  model->CrossFade("nothing", 0.2f);
  EXPECT_EQ(Player().currentState, "attack");
  EXPECT_EQ(Player().playType, 0);
}

TEST_F(ClipPlayerTest, CrossFadesPaceTheTargetAndAnswerItsTime) {
  // From the looping idle into the 0.2 s clip over 0.3 s: the target runs at 2/3 of the speed,
  // both clips blend by their nearest frames, and the fade ends when the target does.
  Frame(0.1f);
  model->CrossFade("hit", 0.3f);
  EXPECT_EQ(Player().playType, 1);
  Frame(0.1f);
  // current: stand at 0.2 s (frame 2); target: hit at 0.0667 s (nearest frame 1 = global 23).
  EXPECT_EQ(P1().x, 6 * 2);
  EXPECT_EQ(P2().x, 6 * 23);
  EXPECT_NEAR(P2().y, 1.0f / 3, 1e-4f);
  EXPECT_NEAR(model->GetNormalizedTime(), (0.2f / 3) / 0.2f, 1e-5f);  // the target's
  int frames = 1;
  while (Player().playType == 1 && frames < 10) {
    EXPECT_TRUE(ended.empty());
    Frame(0.1f);
    ++frames;
  }
  EXPECT_LE(frames, 4);
  EXPECT_EQ(Player().currentState, "hit");
  EXPECT_THAT(ended, ElementsAre("hit"));  // under the target's name, in the frame the fade ends
  EXPECT_EQ(P1(), (engine::Vector4{6 * 24, 1, 0, H()}));

  // A fade of 0 or less is a play.
  model->CrossFade("run", 0);
  EXPECT_EQ(Player().playType, 0);
  EXPECT_EQ(Player().currentState, "run");
  // A fade started with nothing playing completes on its first frame.
  auto other = Model(Bake(2, {{"run", 11}}), {Material("Qel/ModelBase", "b2")}, "plain");
  other->Init(false);
  ASSERT_EQ(other->animator->playType, -1);
  other->CrossFade("run", 0.5f);
  other->UpdateAnimator(0.1f);
  EXPECT_EQ(other->animator->playType, 0);
  EXPECT_EQ(other->animator->currentState, "run");
}

TEST_F(ClipPlayerTest, ClipEndsAreReportedUnderTheirOwnNames) {
  // The current clip ends during the fade (reported as itself); the target's end comes after.
  model->Play("attack", 0.9f);
  model->CrossFade("run", 0.5f);
  Frame(0.2f);
  EXPECT_THAT(ended, ElementsAre("attack"));
  model->CrossFade("hit", 0.1f);
  Frame(0.2f);
  EXPECT_THAT(ended, ElementsAre("attack", "hit"));
  // No callback, or a callback cleared with nil: nothing is reported, nothing fails.
  model->RegisterClipEndCallback(nullptr);
  model->Play("attack", 0.95f);
  Frame(0.2f);
  EXPECT_THAT(ended, ElementsAre("attack", "hit"));
}

TEST_F(ClipPlayerTest, TheDefaultClipChain) {
  struct Case {
    std::vector<std::string> clips;
    std::string defaultAction;
    std::string playing;  // empty: none
  };
  const std::vector<Case> cases = {
      {{"idle", "stand", "ridestand"}, "idle", "idle"},
      {{"stand", "ridestand"}, "idle", "stand"},
      {{"ridestand"}, "", "ridestand"},
      {{"run"}, "missing", ""},
  };
  for (const Case& c : cases) {
    std::vector<ClipSpec> specs;
    for (const auto& n : c.clips) specs.push_back({n, 3});
    auto b = Bake(1, specs);
    auto m = Model(b, {Material("Qel/ModelBase", "m")}, "chain");
    m->defaultAction = c.defaultAction;
    m->Init(false);
    EXPECT_EQ(m->animator->currentState, c.playing) << c.defaultAction;
    EXPECT_EQ(m->animator->playType, c.playing.empty() ? -1 : 0);
    m->UpdateAnimator(0.1f);
    // Nothing playing: nothing drawn (no block written).
    EXPECT_EQ(m->meshRenderers[0]->HasPropertyBlock(), !c.playing.empty());
  }
}

// Every fade into a non-looping clip ends, within its duration's frames: over a sweep of remaining
// times, durations and frame times, also at negative speed and for targets that start at or after
// their end (no division by zero, finite parameters throughout).
TEST_F(ClipPlayerTest, FadesIntoNonLoopingClipsAlwaysEnd) {
  const float durations[] = {0.05f, 0.2f, 0.3f, 1.0f / 3, 0.7f, 1.0f};
  const float fades[] = {0.1f, 0.2f, 0.3f, 1.0f / 3, 0.45f, 1.0f};
  const float steps[] = {1.0f / 30, 1.0f / 60, 0.1f, 0.07f};
  const float starts[] = {0, 0.5f, 0.99f, 1.0f, 1.5f};
  const float speeds[] = {1, 2.5f, -1};
  int runs = 0;
  for (float d : durations)
    for (float c : fades)
      for (float dt : steps)
        for (float s : starts)
          for (float v : speeds) {
            auto b = Bake(1, {{"stand", 4}, {"once", 4, 10, d, false}});
            auto m = Model(b, {Material("Qel/ModelBase", "m")}, "sweep");
            m->Init(false);
            std::vector<std::string> reports;
            m->RegisterClipEndCallback([&](std::string n) { reports.push_back(n); });
            m->set_speed(v);
            m->UpdateAnimator(dt);
            m->CrossFade("once", c, s);
            const int limit = static_cast<int>(std::ceil(c / dt)) + 2;
            int frames = 0;
            while (m->animator->playType == 1 && frames <= limit) {
              m->UpdateAnimator(dt);
              ++frames;
              const auto p1 = Params(m, 1), p2 = Params(m, 2);
              ASSERT_TRUE(std::isfinite(p1.y) && std::isfinite(p2.y) && p1.x >= 0 && p2.x >= 0)
                  << d << " " << c << " " << dt << " " << s << " " << v;
            }
            ASSERT_EQ(m->animator->playType, 0) << d << " " << c << " " << dt << " " << s << " " << v;
            ASSERT_EQ(m->animator->currentState, "once");
            ASSERT_LE(std::count(reports.begin(), reports.end(), "once"), 1);
            engine::DestroyImmediate(m->gameObject());
            ++runs;
          }
  EXPECT_EQ(runs, 6 * 6 * 4 * 5 * 3);
}

TEST_F(ClipPlayerTest, FramesOutsideTheTextureAreKeptInside) {
  // A clip whose baked frames end early: its later times draw the texture's last whole frame,
  // and a blend never reaches past it.
  auto info = model->animationInfo;
  auto clip = std::make_shared<GPUSkinningClipInfo>();
  clip->name = "long";
  clip->fps = 10;
  clip->duration = 10;
  clip->frameOffset = 30;
  clip->loop = true;
  model->name2ClipInfos.set_Item("long", clip);
  model->Play("long", 0.5f);  // 5 s: frame 50, global 80 of 36
  Frame(0);
  EXPECT_EQ(P1(), (engine::Vector4{6 * 35, 1, 0, H()}));
  model->Play("long", 0.055f);  // 0.55 s: frames 35 and 36 (past the end): 35 twice
  Frame(0);
  EXPECT_EQ(P1().x, 6 * 35);
  EXPECT_EQ(P2().x, 6 * 35);
  // Times that are not numbers draw the clip's first frame.
  Player().playStateInfo->elapsedTime = std::nanf("");
  Frame(0.1f);
  EXPECT_EQ(P1().x, 6 * 30);
}

}  // namespace
}  // namespace modeltest
