// Skill effects frame by frame: the camera pushes, the scene darkening and the radial blur of the
// post-process settings arbitrated between enabled extensions, the suppression counter, the
// script utilities' switch reaching a real extension; rim lights started once on their targets.
#include <algorithm>
#include <functional>

#include "../render/pipeline_fixture.h"
#include "model_fixture.h"
#include "models/SkillEffects.h"
#include "resources/PublicUtil.h"

namespace modeltest {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

// Pits skill extensions against each other on a real render pipeline and reads what reaches the
// camera shaker, the global scene colour and the radial blur material. The extensions share static
// state (the shaker and its origin, the lists of enabled ones, the suppression counter), so it is
// reset both before and after a test. A test fills an extension's fields, enables it and runs a
// frame; enabling alone moves nothing, while disabling resets the outputs at once.
class SkillExtensionTest : public rendertest::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    SkillEffectExtension::ResetForTests();
    InstallModelsHooks();
    MakeRig(true, false);
    // The shader has to be registered before its material instance can be asked for by the same
    // name.
    ShaderManager::AddOne(MakeShader("Hidden/Qel/PostProcess/RadialBlur"));
    blur = ShaderManager::GetMaterialInstance("Hidden/Qel/PostProcess/RadialBlur");
    auto m = PostProcessManager::instance();
    m->set_isFBOEnabled(true);
    m->set_isRadialBlurEnabled(true);
    m->ApplyChange();
    shaker = GameObject::Create("CameraShaker")->transform();
    // The position comes before InitShake, which records it as the origin. The expected positions
    // in the tests are this (0, 1, -5) plus a push.
    shaker->set_localPosition({0, 1, -5});
    SkillEffectExtension::InitShake(shaker, nullptr, false);
  }
  void TearDown() override {
    SkillEffectExtension::ResetForTests();
    PublicUtilHooks::ResetForTests();
    PipelineTest::TearDown();
  }
  // The result is still disabled, so callers can set its fields before they enable it.
  static Ref<SkillEffectExtension> Extension(const std::string& name) {
    return GameObject::Create(name)->AddComponent<SkillEffectExtension>();
  }
  static Color Scene() { return ShaderManager::GetRealGlobalColor(); }
  // Whether the frame drew the radial blur.
  bool Drawn() const {
    // Looks for the blur's sample marker in the lines of the last frame. After a step without a
    // frame these would still describe an earlier one, so such steps don't ask.
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), "begin sample 'Radial Blur'") != lines.end();
  }
  Ref<engine::Material> blur;
  Ref<engine::Transform> shaker;
};

TEST_F(SkillExtensionTest, TheNewestPushesAndDarkensAndDisablingHandsOver) {
  auto a = Extension("a");
  EXPECT_FALSE(a->enabled());  // disables itself when made
  a->height = 0.5f, a->forward = 2, a->sceneColorApply = true, a->sceneColor = {0.2f, 0.3f, 0.4f, 1};
  // The material's range is the change divided by the shape: 0.5 / 2 = 0.25 for a, 0.3 / 1 = 0.3
  // for b.
  a->radialBlurChange = 0.5f, a->radialBlurShape = 2, a->radialBlurAlpha = 0.8f;
  auto b = Extension("b");
  b->height = 1, b->forward = 0.005f, b->sceneColorApply = true, b->sceneColor = {0.5f, 0.5f, 0.5f, 1};
  b->radialBlurChange = 0.3f, b->radialBlurShape = 1, b->radialBlurAlpha = 0.8f;
  // A turned shaker pushes along its own forward direction.
  shaker->set_localEulerAngles({0, 90, 0});
  // One action and the state expected after it. Steps run in order on the same two extensions, so
  // each starts from what the previous one left.
  struct Step {
    const char* what;
    std::function<void()> act;
    // False checks the state straight after the action, before a frame lets another extension
    // write its values.
    bool frame;
    Vector3 position;
    Color scene;
    float range, shape, alpha;
    bool drawn;
  };
  const Color white{1, 1, 1, 1};
  // Turned by 90 degrees, the shaker's forward is +x, so a's height 0.5 and forward 2 lead from
  // (0, 1, -5) to (2, 1.5, -5). The steady step shows that the push is taken from the origin and
  // doesn't add up. Disabling b resets everything even though a is still enabled; a writes its
  // values again in the next frame.
  const std::vector<Step> steps = {
      {"none enabled", [] {}, true, {0, 1, -5}, white, 0, 0, 0, false},
      {"a", [&] { a->set_enabled(true); }, true, {2, 1.5f, -5}, {0.2f, 0.3f, 0.4f, 1}, 0.25f, 2, 0.8f, true},
      {"a, steady", [] {}, true, {2, 1.5f, -5}, {0.2f, 0.3f, 0.4f, 1}, 0.25f, 2, 0.8f, true},
      // b is newest: its push (forward 0.005 is no push) and its colour; equal alphas both blur,
      // in the late-phase order (a's object first), so b's values stay.
      {"b over a", [&] { b->set_enabled(true); }, true, {0, 2, -5}, {0.5f, 0.5f, 0.5f, 1}, 0.3f, 1, 0.8f, true},
      {"b disabled", [&] { b->set_enabled(false); }, false, {0, 1, -5}, white, 0, 0, 0, true},
      {"a takes over", [] {}, true, {2, 1.5f, -5}, {0.2f, 0.3f, 0.4f, 1}, 0.25f, 2, 0.8f, true},
      {"a destroyed", [&] { engine::DestroyImmediate(a->gameObject()); }, false, {0, 1, -5}, white, 0, 0, 0, true},
      {"none left", [] {}, true, {0, 1, -5}, white, 0, 0, 0, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    if (s.frame) FrameLines();
    const Vector3 p = shaker->localPosition();
    // Compared with a tolerance, since the forward direction comes out of a rotation and carries
    // rounding errors.
    EXPECT_NEAR(p.x, s.position.x, 1e-5f);
    EXPECT_NEAR(p.y, s.position.y, 1e-5f);
    EXPECT_NEAR(p.z, s.position.z, 1e-5f);
    EXPECT_EQ(Scene(), s.scene);
    EXPECT_FLOAT_EQ(blur->GetFloat("_Range"), s.range);
    EXPECT_FLOAT_EQ(blur->GetFloat("_Shape"), s.shape);
    EXPECT_FLOAT_EQ(blur->GetFloat("_Alpha"), s.alpha);
    if (s.frame) {
      EXPECT_EQ(Drawn(), s.drawn);
    }
  }
  // Destroying an enabled extension takes it off both lists, just as disabling does.
  EXPECT_TRUE(SkillEffectExtension::current().empty());
  EXPECT_TRUE(SkillEffectExtension::currentDark().empty());
}

TEST_F(SkillExtensionTest, TheStrongestAlphaBlursAndTheWeakerWaitsForItsNextLatePhase) {
  auto weak = Extension("weak");
  weak->radialBlurChange = 0.2f, weak->radialBlurShape = 1, weak->radialBlurAlpha = 0.5f;
  auto strong = Extension("strong");
  strong->radialBlurChange = 0.9f, strong->radialBlurShape = 3, strong->radialBlurAlpha = 1;
  strong->set_enabled(true);
  weak->set_enabled(true);  // newest, but weaker: it pushes, the strong one blurs
  FrameLines();
  // The strong one's values: 0.9 / 3 = 0.3. Alpha decides here, not the order of enabling.
  EXPECT_FLOAT_EQ(blur->GetFloat("_Range"), 0.3f);
  EXPECT_FLOAT_EQ(blur->GetFloat("_Shape"), 3);
  EXPECT_FLOAT_EQ(blur->GetFloat("_Alpha"), 1);
  EXPECT_TRUE(Drawn());
  strong->set_enabled(false);
  // The blur is cleared at once, although the weak extension is still enabled.
  EXPECT_FLOAT_EQ(blur->GetFloat("_Alpha"), 0);
  FrameLines();
  EXPECT_FLOAT_EQ(blur->GetFloat("_Range"), 0.2f);
  EXPECT_FLOAT_EQ(blur->GetFloat("_Shape"), 1);
  EXPECT_FLOAT_EQ(blur->GetFloat("_Alpha"), 0.5f);
  EXPECT_TRUE(Drawn());
}

TEST_F(SkillExtensionTest, SuppressionPutsTheCameraOnItsOriginAndShowsWhite) {
  // With the origin at y = 1, a height of 2 puts the shaker at 3 whenever the push is active.
  auto e = Extension("skill");
  e->height = 2, e->sceneColorApply = true, e->sceneColor = {0.1f, 0.1f, 0.1f, 1};
  e->set_enabled(true);
  struct Step {
    const char* what;
    std::function<void()> act;
    // True while the counter is zero or above.
    bool shake2;
    // Setting false takes one off and setting true adds one, so calls have to be paired: after two
    // times false, a single true leaves -1 and the effect stays suppressed.
    int counter;
    float y;
    Color scene;
  };
  const Color dark{0.1f, 0.1f, 0.1f, 1}, white{1, 1, 1, 1};
  using E = SkillEffectExtension;
  // The last steps turn on the origin. Without force it stays at y = 1, so the shaker returns from
  // 7 to 1 + 2 = 3. With force the already pushed 3 becomes the origin and the result is 3 + 2 =
  // 5. The extension's own switch stops the push but leaves its scene colour applied.
  const std::vector<Step> steps = {
      {"pushing", [] {}, true, 0, 3, dark},
      {"suppressed", [] { E::set_enableShake2(false); }, false, -1, 1, white},
      {"twice", [] { E::set_enableShake2(false); }, false, -2, 1, white},
      {"one set back", [] { E::set_enableShake2(true); }, false, -1, 1, white},
      {"both set back", [] { E::set_enableShake2(true); }, true, 0, 3, dark},
      {"one more true", [] { E::set_enableShake2(true); }, true, 1, 3, dark},
      {"balanced", [] { E::set_enableShake2(false); }, true, 0, 3, dark},
      // Without its own shake nothing moves (the camera stays where it was put).
      {"own shake off", [&] { e->enableShake = false, shaker->set_localPosition({7, 7, 7}); }, true, 0, 7, dark},
      // The same shaker again records nothing; forced, its position is the new origin.
      {"same shaker", [&] { e->enableShake = true, E::InitShake(shaker, nullptr, false); }, true, 0, 3, dark},
      {"forced", [&] { E::InitShake(shaker, nullptr, true); }, true, 0, 5, dark},
      {"shaker gone", [&] { engine::DestroyImmediate(shaker->gameObject()); }, true, 0, 5, dark},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    // The push and the colour are applied during a frame, so the action alone would not show them.
    Frame();
    EXPECT_EQ(E::enableShake2(), s.shake2);
    EXPECT_EQ(E::suppression(), s.counter);
    EXPECT_FLOAT_EQ(shaker->localPosition().y, s.y);
    EXPECT_EQ(Scene(), s.scene);
  }
  // The origin recorded by the forced call survives the shaker, while the shaker itself reads as
  // empty once destroyed.
  EXPECT_EQ(E::shakeOrigin(), (Vector3{0, 3, -5}));
  EXPECT_FALSE(E::shaker());
  e->set_enabled(false);  // no shaker: only the blur and the colour are reset
  EXPECT_EQ(Scene(), white);
}

TEST_F(SkillExtensionTest, TheScriptUtilitiesSwitchTheFirstRealExtensionInactiveOnesIncluded) {
  auto fx = GameObject::Create("fx");
  auto off = GameObject::Create("off");
  off->transform()->SetParent(fx->transform(), false);
  // Made inactive before the component is added, so that its Awake is put off until the object is
  // first activated.
  off->SetActive(false);
  auto e = off->AddComponent<SkillEffectExtension>();
  e->height = 1;
  PublicUtil::OpenSkillEffectExtension(fx);
  EXPECT_TRUE(e->enabled());
  off->SetActive(true);  // its Awake (first activation) disables it again
  EXPECT_FALSE(e->enabled());
  // Needed a second time because Awake has just undone the first call.
  PublicUtil::OpenSkillEffectExtension(fx);
  Frame();
  // Origin 1 plus height 1.
  EXPECT_FLOAT_EQ(shaker->localPosition().y, 2);
  PublicUtil::CloseSkillEffectExtension(fx);
  EXPECT_FALSE(e->enabled());
  // Back on the origin without a frame in between.
  EXPECT_FLOAT_EQ(shaker->localPosition().y, 1);
}

// ---- rim lights

class SkillRimlightTest : public ModelTest {
 protected:
  // A model object with two renderers under it and its material effect.
  Ref<ModelShaderEffect> MakeModel(const std::string& name) {
    auto root = GameObject::Create(name);
    std::vector<Ref<engine::Renderer>> renderers;
    for (int i = 0; i < 2; ++i) {
      auto part = GameObject::Create(name + "_part" + std::to_string(i));
      part->transform()->SetParent(root->transform(), false);
      auto r = part->AddComponent<engine::MeshRenderer>();
      // A separate material for each part, so that the effect has more than one to change.
      r->set_sharedMaterials({Material("Qel/ModelBase", name + "_skin" + std::to_string(i))});
      renderers.push_back(r);
    }
    auto effect = root->AddComponent<ModelShaderEffect>();
    effect->renderers = renderers;
    return effect;
  }
  // The readers look at the second material, so an effect that reached just the first one would
  // fail the tests.
  static float F(const Ref<ModelShaderEffect>& e, int id) { return e->materials()[1]->GetFloat(id); }
  static float Count(const Ref<ModelShaderEffect>& e) { return F(e, SIDs::Get().BriefVariants); }
  static bool Keyword(const Ref<ModelShaderEffect>& e) {
    return e->materials()[1]->IsKeywordEnabled("BRIEF_VARIANTS");
  }
  static engine::Vector4 V(const Ref<ModelShaderEffect>& e, int id) { return e->materials()[1]->GetVector(id); }
};

// Follows one rim light over two models. "_BVRim" is 0 on a model never lit, 1 while the rim runs
// and -1 once it has ended; the count and the keyword go back with it.
TEST_F(SkillRimlightTest, TheRimStartsOnceFollowsItsTargetAndEndsWithItsKeyword) {
  auto hero = MakeModel("hero");
  auto enemy = MakeModel("enemy");
  auto fx = GameObject::Create("fx")->AddComponent<SkillRimlightFx>();
  fx->SetTarget(hero->gameObject());
  ASSERT_EQ(fx->targets().size(), 1u);
  const auto& sid = ShaderIDs::Get();
  const int rim = SIDs::Get().BVRim;
  // The expected state of both models after one action and one frame. A count above 1 would mean
  // that the rim was started again in a later frame.
  struct Step {
    const char* what;
    std::function<void()> act;
    float heroRim, heroCount, enemyRim, enemyCount;
    bool heroKeyword, enemyKeyword;
    engine::Vector4 color;  // "_BVRimColor" of the lit model
  };
  const engine::Vector4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // A changed colour reaches a running rim without a restart: the count stays 1. A null target is
  // ignored, so the light on the enemy goes on. Ending twice must not push the count below 0.
  const std::vector<Step> steps = {
      {"first frame", [] {}, 1, 1, 0, 0, true, false, red},
      {"steady", [] {}, 1, 1, 0, 0, true, false, red},
      {"new colour", [&] { fx->rimColor = {0, 0, 1, 1}; }, 1, 1, 0, 0, true, false, blue},
      // The next target: the previous one's rim ends.
      {"enemy", [&] { fx->SetTarget(enemy->gameObject()); }, -1, 0, 1, 1, false, true, blue},
      {"a missing target keeps the enemy", [&] { fx->SetTarget(nullptr); }, -1, 0, 1, 1, false, true, blue},
      {"ended", [&] { fx->set_enabled(false); }, -1, 0, -1, 0, false, false, blue},
      {"ended, steady", [] {}, -1, 0, -1, 0, false, false, blue},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Frame();
    EXPECT_EQ(F(hero, rim), s.heroRim);
    EXPECT_EQ(Count(hero), s.heroCount);
    EXPECT_EQ(F(enemy, rim), s.enemyRim);
    EXPECT_EQ(Count(enemy), s.enemyCount);
    EXPECT_EQ(Keyword(hero), s.heroKeyword);
    EXPECT_EQ(Keyword(enemy), s.enemyKeyword);
    // The hero is read until the enemy has been lit for the first time. Afterwards the enemy is
    // read, even once its rim has ended, since the colour stays in the material.
    EXPECT_EQ(V(s.enemyRim == 0 ? hero : enemy, sid.BVRimColor), s.color);
    // The flag belongs to StartRim. The rim light leaves it unset, which is how a rim held by a
    // script can be told apart.
    EXPECT_FALSE(hero->inRim);
    EXPECT_FALSE(enemy->inRim);
  }
  // Nothing above sets these three, so they are the component's own defaults.
  EXPECT_EQ(V(enemy, sid.BVRimParam), (engine::Vector4{1, 1, 1, 1}));
  EXPECT_EQ(V(enemy, sid.BVRimInnerColor), (engine::Vector4{0, 0, 0, 1}));
  EXPECT_EQ(V(enemy, sid.BVRimMainColor), (engine::Vector4{1, 1, 1, 1}));
}

TEST_F(SkillRimlightTest, AModelAScriptHoldsInRimIsLeftAlone) {
  auto hero = MakeModel("hero");
  // Sets inRim before the rim light gets its target, so the light finds the model already taken.
  hero->StartRim({0, 1, 0, 1}, {}, {}, {2, 2, 2, 2});
  auto fx = GameObject::Create("fx")->AddComponent<SkillRimlightFx>();
  fx->SetTarget(hero->gameObject());
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(hero->inRim);
  // Still 1 after three frames: the rim light neither started a second rim nor replaced the
  // script's green with its own colour.
  EXPECT_EQ(Count(hero), 1);
  EXPECT_EQ(V(hero, ShaderIDs::Get().BVRimColor), (engine::Vector4{0, 1, 0, 1}));
  EXPECT_EQ(V(hero, ShaderIDs::Get().BVRimParam), (engine::Vector4{2, 2, 2, 2}));
  fx->set_enabled(false);  // not stopped: the script's rim goes on
  EXPECT_EQ(F(hero, SIDs::Get().BVRim), 1);
  hero->StopRim();
  EXPECT_EQ(Count(hero), 0);
  EXPECT_FALSE(Keyword(hero));
  // A target destroyed under a running rim light is skipped.
  fx->set_enabled(true);
  // No value is expected from here on. The frame and the disabling that follow both meet the
  // destroyed target and have to get through.
  engine::DestroyImmediate(hero->gameObject());
  Frame();
  fx->set_enabled(false);
}

}  // namespace
}  // namespace modeltest
