// The animator utilities over the engine's animators (state queries against scripted states,
// play-rate scaling, the camera mount and camera actions, the rig cameras' lens) and the face
// customisation on a model's material copies; scripts using and misusing both.
#include <cmath>
#include <deque>
#include <limits>

#include "app/exports/AllExports.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "model_fixture.h"
#include "models/AnimatorUtil.h"
#include "models/FaceModify.h"
#include "render/CameraManager.h"

namespace modeltest {
namespace {

using engine::AnimationClip;
using engine::Animator;
using engine::GameObject;
using engine::RuntimeAnimatorController;

// A controller of the states "idle" (2 s clip, not looping), "run" (1 s looping clip), "wave"
// (a looping state over the 2 s clip), "pose" (no clip) and "jump" (0.5 s, not looping).
Ref<RuntimeAnimatorController> Controller() {
  auto c = engine::New<RuntimeAnimatorController>();
  auto idle = engine::New<AnimationClip>("idle", 2.0f, false);
  auto run = engine::New<AnimationClip>("run", 1.0f, true);
  auto jump = engine::New<AnimationClip>("jump", 0.5f, false);
  // Only clips are listed here, so a lookup by clip name finds "run" but not "wave" or "pose",
  // which exist only as states.
  c->animationClips = {idle, run, jump};
  // Each entry is a state name, its clip and the state's own loop flag. "run" loops through its
  // clip with the flag off, and "wave" through the flag over a clip that does not loop, so both
  // sources of looping are covered separately.
  c->states = {{"idle", idle, false}, {"run", run, false}, {"wave", idle, true}, {"pose", nullptr, false},
               {"jump", jump, false}};
  return c;
}

// Gives each test an animator on the object "hero" that runs the scripted controller. Warnings
// come from two places and are read apart: the engine's from the log capture, the framework's from
// the console queue. The camera manager is reset on both sides of a test because its state is
// static.
class AnimatorUtilTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    CameraManager::ResetForTests();
    animator = GameObject::Create("hero")->AddComponent<Animator>();
    animator->set_runtimeAnimatorController(Controller());
  }
  void TearDown() override {
    CameraManager::ResetForTests();
    ModelTest::TearDown();
  }
  // The engine's warnings (the animator's own).
  std::vector<std::string> EngineWarnings() const {
    // Reading does not use up the captured lines, so a second call returns the earlier warnings
    // again.
    std::vector<std::string> out;
    for (const auto& line : log->lines())
      if (line.type == engine::LogType::Warning) out.push_back(line.message);
    return out;
  }
  // The framework's warnings since the last call.
  static std::vector<std::string> Warnings() {
    // TakeAll empties the queue into the local one. Entries of other types are taken out as well
    // and then dropped, so they cannot be read afterwards.
    std::deque<ConsoleLogQueue::LogData> queued;
    ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> out;
    for (const auto& d : queued)
      if (d.type == engine::LogType::Warning) out.push_back(d.msg);
    return out;
  }
  Ref<Animator> animator;
  // Created together with the fixture, before SetUp runs, so warnings raised during the set-up are
  // captured too.
  std::unique_ptr<engine::Debug::Capture> log = std::make_unique<engine::Debug::Capture>();
};

// The answer is 0 while a state is still playing, 2 once it is over, and 1 when it loops or there
// is no length to wait for, as with a null animator, no state yet or a state without a clip.
TEST_F(AnimatorUtilTest, LoopOrOverAnswersFollowTheScriptedState) {
  const Ref<Animator> none;
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOver(none), 1);
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOver(animator), 1);  // no state yet: no length
  struct Case {
    const char* state;
    float exNorTime;
    float seconds;  // played for
    int expected;
  };
  // A state is over when its normalised time reaches exNorTime + 1. "idle" lasts 2 s, so with 0.5
  // the limit is 1.5 x 2 = 3 s: 2.9 s gives 0 and 3.0 s gives 2. With 0 the limit is 2 s.
  const Case cases[] = {
      {"idle", 0.5f, 0.0f, 0},  {"idle", 0.5f, 2.9f, 0},  {"idle", 0.5f, 3.0f, 2},  {"idle", 0.0f, 1.9f, 0},
      {"idle", 0.0f, 2.0f, 2},  {"run", 0.0f, 5.0f, 1},   {"wave", 0.0f, 9.0f, 1},  {"pose", 0.0f, 0.0f, 1},
      {"idle", -1.0f, 0.0f, 2},  // already past exNorTime + 1 = 0
  };
  for (const Case& c : cases) {
    // Starting again at normalised time 0 keeps the seconds of one case from adding to the next.
    animator->Play(c.state, 0, 0);
    animator->Update(c.seconds);
    EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOverEx(animator, c.exNorTime), c.expected)
        << c.state << " " << c.exNorTime << " after " << c.seconds;
  }
  // Speed scales the clock the queries read.
  animator->set_speed(2);
  animator->Play("idle", 0, 0);
  // At speed 2, one second of updates plays 2 s, the whole length of "idle".
  animator->Update(1.0f);
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOver(animator), 2);
}

TEST_F(AnimatorUtilTest, AnEndedStateInATransitionIsStillPlayingUntilTheTransitionEnds) {
  animator->Play("idle", 0, 0);
  animator->Update(2.0f);  // normalised time 1
  ASSERT_EQ(AnimatorUtil::IsCurChipLoopOrOver(animator), 2);
  animator->CrossFade("jump", 0.5f, 0, 0, 0);  // one second of the 2 s state
  EXPECT_TRUE(animator->IsInTransition(0));
  // The state's normalised time is still 1, which gave 2 a moment ago. Only the running transition
  // turns the answer back to 0.
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOver(animator), 0);
  // Only an exNorTime that is zero by the approximate rule holds the answer at 0.
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOverEx(animator, std::numeric_limits<float>::min() * 4), 0);
  // -1e-5 does not count as zero, so the transition no longer holds the answer. The limit is then
  // 0.99999, which the normalised time of 1 has passed.
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOverEx(animator, -1e-5f), 2);
  // At 0.9 s of the one-second transition "idle" is still the current state.
  animator->Update(0.9f);
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOver(animator), 0);
  animator->Update(0.1f);  // the transition ends: "jump" is current, 1 s into its 0.5 s
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "jump");
  EXPECT_EQ(AnimatorUtil::IsCurChipLoopOrOver(animator), 2);
}

TEST_F(AnimatorUtilTest, StateInfoLengthsAndThePlayHelpers) {
  const Ref<Animator> none;
  // The three values are the length in seconds, 1 or 0 for looping, and the normalised time. A
  // null animator gives three zeros, not an empty vector, so a caller can still index the result.
  EXPECT_EQ(AnimatorUtil::GetCurStateInfo(none), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(AnimatorUtil::GetLength(none, "idle"), 0);
  EXPECT_EQ(AnimatorUtil::GetLength(animator, "run"), 1.0f);
  EXPECT_EQ(AnimatorUtil::GetLength(animator, "wave"), 0);  // a state, not a clip
  EXPECT_TRUE(AnimatorUtil::Play(animator, "idle", 0, 0.25f));
  // "idle" is 2 s long, does not loop, and was started at a quarter of its length.
  EXPECT_EQ(AnimatorUtil::GetCurStateInfo(animator), (std::vector<float>{2, 0, 0.25f}));
  EXPECT_TRUE(AnimatorUtil::Play(animator, "run", 0, 0));
  EXPECT_EQ(AnimatorUtil::GetCurStateInfo(animator), (std::vector<float>{1, 1, 0}));  // the clip loops
  EXPECT_TRUE(AnimatorUtil::Play(animator, "wave", 0, 0));
  EXPECT_EQ(AnimatorUtil::GetCurStateInfo(animator), (std::vector<float>{2, 1, 0}));  // the state loops
  EXPECT_TRUE(AnimatorUtil::CrossFade(animator, "jump", 0.2f, 0, 0.1f, 0.3f));
  EXPECT_FALSE(AnimatorUtil::Play(none, "idle", 0, 0));
  EXPECT_FALSE(AnimatorUtil::CrossFade(none, "idle", 0.2f, 0, 0, 0));
  // Three Play calls and one CrossFade were recorded. The two calls on the null animator left
  // nothing here, so the fade has index 3.
  ASSERT_EQ(animator->calls().size(), 4u);
  const Animator::Call& fade = animator->calls()[3];
  EXPECT_EQ(fade.kind, Animator::Call::CrossFade);
  EXPECT_EQ(fade.state, "jump");
  EXPECT_EQ(fade.layer, 0);
  // Exact comparison is fine because the values are passed through without arithmetic. Duration,
  // offset and time all differ, so a mix-up of the arguments would show.
  EXPECT_EQ(fade.duration, 0.2f);
  EXPECT_EQ(fade.normalizedOffset, 0.1f);
  EXPECT_EQ(fade.normalizedTime, 0.3f);
  // The animator refuses what its controller lacks, with its warning.
  EXPECT_TRUE(AnimatorUtil::Play(animator, "fly", 0, 0));
  // The result tells whether there was an animator to call, not whether the state or layer exists.
  // An unknown state or layer is seen only in the engine's warnings.
  EXPECT_TRUE(AnimatorUtil::Play(animator, "idle", 3, 0));
  EXPECT_EQ(EngineWarnings(), (std::vector<std::string>{"Animator.GotoState: State could not be found",
                                                  "Invalid Layer Index '3'"}));
}

TEST_F(AnimatorUtilTest, PlayRateScalesActiveAnimatorsAndRefusesANonPositiveLeftTime) {
  auto root = animator->gameObject();
  auto child = GameObject::Create("weapon");
  child->transform()->SetParent(root->transform());
  auto childAnimator = child->AddComponent<Animator>();
  auto hidden = GameObject::Create("hidden");
  hidden->transform()->SetParent(root->transform());
  auto hiddenAnimator = hidden->AddComponent<Animator>();
  hidden->SetActive(false);
  // The speed becomes the total time over the time left: 2.0 / 0.5 = 4. It reaches the animator on
  // the root and the one on the active child, while the one on the inactive child keeps its speed
  // of 1.
  AnimatorUtil::ResetPlayRate(root, 0.5f, 2.0f);
  EXPECT_EQ(animator->speed(), 4.0f);
  EXPECT_EQ(childAnimator->speed(), 4.0f);
  EXPECT_EQ(hiddenAnimator->speed(), 1.0f);
  // NaN is in the list because each ordered comparison with it is false. A check written as "left
  // <= 0" would let it through and set a NaN speed, so the condition has to be that the time is
  // positive.
  for (float left : {0.0f, -1.0f, std::nanf("")}) AnimatorUtil::ResetPlayRate(root, left, 2.0f);
  EXPECT_EQ(animator->speed(), 4.0f);
  EXPECT_EQ(Warnings(), std::vector<std::string>(3, "[ResetPlayRate] leftTime must be positive"));
  // A null root must simply return; no warning is checked for it.
  AnimatorUtil::ResetPlayRate(nullptr, 1, 1);
  // Null, an object without an animator and an animator whose flag is unset all give false. Only
  // setting the flag on the root's animator changes the answer.
  EXPECT_FALSE(AnimatorUtil::IsOptimizable(nullptr));
  EXPECT_FALSE(AnimatorUtil::IsOptimizable(GameObject::Create("bare")));
  EXPECT_FALSE(AnimatorUtil::IsOptimizable(root));
  animator->set_isOptimizable(true);
  EXPECT_TRUE(AnimatorUtil::IsOptimizable(root));
}

TEST_F(AnimatorUtilTest, TheCameraMountIsMadeOnceAndMissingStepsAreWarnings) {
  auto model = GameObject::Create("model");
  auto a = GameObject::Create("a");
  a->transform()->SetParent(model->transform());
  auto b = GameObject::Create("b");
  b->transform()->SetParent(a->transform());
  auto c = GameObject::Create("c");
  c->transform()->SetParent(b->transform());
  // The model is moved and the last child is turned, so the mount's position can be checked both
  // locally and in the world.
  model->transform()->set_position({1, 2, 3});
  c->transform()->set_localEulerAngles({0, 90, 0});
  AnimatorUtil::BindingCamera(model, "a", "b", "c");
  AnimatorUtil::BindingCamera(model, "a", "b", "c");
  AnimatorUtil::BindingCamera(model, "", "a/b", "c");  // childName1 empty: from the object itself
  // Three calls reach the same object by two routes, and still there is one child: an existing
  // mount is found and kept instead of being added again.
  ASSERT_EQ(c->transform()->childCount(), 1);
  const auto mount = c->transform()->GetChild(0);
  EXPECT_EQ(mount->name(), "child4");
  EXPECT_EQ(mount->localPosition(), (engine::Vector3{0, 0, 0}));
  // No object between the model and the mount has an offset of its own, so the world position is
  // the model's. The turn of the last child does not move a mount at its origin.
  EXPECT_EQ(mount->position(), (engine::Vector3{1, 2, 3}));
  // Each of these calls breaks at a different step and names that step in its warning. The call
  // with a null model adds none, so four calls leave three warnings.
  AnimatorUtil::BindingCamera(model, "x", "b", "c");
  AnimatorUtil::BindingCamera(model, "a", "x", "c");
  AnimatorUtil::BindingCamera(model, "a", "b", "x");
  AnimatorUtil::BindingCamera(nullptr, "a", "b", "c");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"[BindingCamera] child1 error", "[BindingCamera] child2 error",
                                                  "[BindingCamera] child3 error"}));
}

TEST_F(AnimatorUtilTest, CameraActionsResetThePoseAndPlayFromTheCut) {
  auto rig = GameObject::Create("rig");
  auto mount = GameObject::Create("mount");
  mount->transform()->SetParent(rig->transform());
  auto mountAnimator = mount->AddComponent<Animator>();
  mountAnimator->set_runtimeAnimatorController(Controller());
  // A pose away from the defaults, so that the reset below can be seen.
  mount->transform()->set_localPosition({4, 5, 6});
  mount->transform()->set_localEulerAngles({10, 20, 30});
  AnimatorUtil::PlayCameraActionByLua(rig, "mount", "run", 0.25f, 2, 3);
  EXPECT_EQ(mount->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(mount->transform()->localRotation(), engine::Quaternion::identity());
  // The last two arguments, 2 and 3, become the x and z scale, while y stays at 1.
  EXPECT_EQ(mount->transform()->localScale(), (engine::Vector3{2, 1, 3}));
  ASSERT_EQ(mountAnimator->calls().size(), 1u);
  EXPECT_EQ(mountAnimator->calls()[0].state, "run");
  EXPECT_EQ(mountAnimator->calls()[0].normalizedTime, 0.25f);
  // Nothing has updated the animator since, so the state still stands exactly at the start time
  // that was passed in.
  EXPECT_EQ(mountAnimator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
  // Without a child name the object itself; a target without an animator keeps its reset pose.
  rig->transform()->set_localPosition({1, 1, 1});
  AnimatorUtil::PlayCameraActionByLua(rig, "", "run", 0, 1, 1);
  // The rig has no animator, yet its position is back at zero: the pose is reset before the
  // missing animator ends the call.
  EXPECT_EQ(rig->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
  AnimatorUtil::PlayCameraActionByLua(rig, "missing", "run", 0, 1, 1);
  AnimatorUtil::PlayCameraActionByLua(nullptr, "", "run", 0, 1, 1);
  // In order: the rig without an animator, the child name that is not found, and the null object,
  // which gets the same warning as a missing child.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"[PlayCameraAction] animator error",
                                                  "[PlayCameraAction] child error",
                                                  "[PlayCameraAction] child error"}));
}

TEST_F(AnimatorUtilTest, TheLensReachesTheLiveSceneAndDepthCameras) {
  AnimatorUtil::SetSceneCameraNearClip(0.5f);  // no rig: nothing
  auto scene = GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
  auto depth = GameObject::Create("DepthCamera")->AddComponent<engine::Camera>();
  auto rigObject = GameObject::Create("CameraManager");
  // The object stays inactive while the component is added and given its cameras, and is switched
  // on only afterwards. The manager is therefore not live before its fields are filled.
  rigObject->SetActive(false);
  CameraManager::SceneFields fields;
  fields.sceneCamera = scene;
  fields.depthCamera = depth;
  rigObject->AddComponent<CameraManager>()->SetSceneFields(fields);
  rigObject->SetActive(true);
  AnimatorUtil::SetSceneCameraNearClip(0.25f);
  AnimatorUtil::SetSceneCameraFOV(42);
  // One call has to set both cameras, so that the depth camera keeps the same lens as the scene
  // camera.
  EXPECT_EQ(scene->nearClipPlane(), 0.25f);
  EXPECT_EQ(depth->nearClipPlane(), 0.25f);
  EXPECT_EQ(scene->fieldOfView(), 42.0f);
  EXPECT_EQ(depth->fieldOfView(), 42.0f);
  // Destroys the camera's object while the rig's fields still refer to it. The next call must
  // notice this and still reach the scene camera.
  engine::DestroyImmediate(depth->gameObject());
  AnimatorUtil::SetSceneCameraFOV(50);  // the dead depth camera is skipped
  EXPECT_EQ(scene->fieldOfView(), 50.0f);
}

// Face customisation on the copies of a ModelShaderEffect: "eye_tm" is the eye material, "skin"
// and "hair" are face materials.
class FaceModifyTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    auto go = GameObject::Create("model");
    auto renderer = go->AddComponent<engine::MeshRenderer>();
    // The order fixes the indices used in the tests: 0 is "skin", 1 is "eye_tm" and 2 is "hair".
    renderer->set_sharedMaterials({Material("Qel/ModelBase", "skin"), Material("Qel/ModelBase", "eye_tm"),
                                   Material("Qel/ModelBase", "hair")});
    effect = go->AddComponent<ModelShaderEffect>();
    effect->renderers = {renderer};
    face = go->AddComponent<FaceModify>();
    eye1 = engine::Texture2D::Create(2, 2);
    eye2 = engine::Texture2D::Create(2, 2);
    // With two textures the valid eye indices are 0 and 1.
    face->eyeTextures = {eye1, eye2};
  }
  // Reads from the effect's materials, not from the shared ones given to the renderer, because
  // face changes are made on the copies.
  engine::Vector4 Mask(std::size_t i) { return effect->materials()[i]->GetVector(ShaderIDs::Get().FaceMask); }
  engine::Vector4 MaskColor(std::size_t i) {
    return effect->materials()[i]->GetVector(ShaderIDs::Get().FaceMaskColor);
  }
  Ref<ModelShaderEffect> effect;
  Ref<FaceModify> face;
  Ref<engine::Texture2D> eye1, eye2;
};

TEST_F(FaceModifyTest, EyesAndMasksReachOnlyTheirMaterials) {
  ASSERT_EQ(face->materials().size(), 3u);
  face->SetEye(1);
  EXPECT_EQ(effect->materials()[1]->mainTexture(), Ref<engine::Texture>(eye2));
  EXPECT_FALSE(effect->materials()[0]->mainTexture());
  EXPECT_FALSE(effect->materials()[2]->mainTexture());
  // 2 is one past the last texture and -1 is below the first. Both are ignored, so the texture set
  // before stays in place.
  face->SetEye(2);
  face->SetEye(-1);
  EXPECT_EQ(effect->materials()[1]->mainTexture(), Ref<engine::Texture>(eye2));
  // The index picks the component that becomes 1: 0 is x, 2 is z and 3 is w. -1 clears all four,
  // and the other values outside the range, 4 and -2, end up at w. The closing 2 shows that a
  // cleared mask can be set again.
  const std::pair<int, engine::Vector4> masks[] = {
      {0, {1, 0, 0, 0}}, {3, {0, 0, 0, 1}}, {4, {0, 0, 0, 1}}, {-2, {0, 0, 0, 1}}, {-1, {0, 0, 0, 0}}, {2, {0, 0, 1, 0}}};
  for (const auto& [index, expected] : masks) {
    face->SetMask(index);
    EXPECT_EQ(Mask(0), expected) << index;
    EXPECT_EQ(Mask(2), expected) << index;
  }
  EXPECT_EQ(Mask(1), (engine::Vector4{0, 0, 0, 0}));  // never set on the eye
  face->SetMaskColor(0.1f, 0.2f, 0.3f);
  // The caller gives three colour values, and the fourth is filled in as 1.
  EXPECT_EQ(MaskColor(0), (engine::Vector4{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(MaskColor(1), (engine::Vector4{0, 0, 0, 0}));
}

TEST_F(FaceModifyTest, WithoutMaterialEffectsNothingChanges) {
  // This object has no ModelShaderEffect, so there are no material copies to work on. The three
  // calls must return without failing, even though index 0 is a valid eye texture here.
  auto bare = GameObject::Create("bare")->AddComponent<FaceModify>();
  bare->eyeTextures = {eye1};
  bare->SetEye(0);
  bare->SetMask(1);
  bare->SetMaskColor(1, 1, 1);
  EXPECT_TRUE(bare->materials().empty());
  // The effect destroyed: the face operations find nothing to change.
  engine::DestroyImmediate(effect);
  // The face component outlives the effect it took its materials from, so it must not go on using
  // the destroyed one.
  face->SetMask(0);
  EXPECT_TRUE(face->materials().empty());
}

// Adds a Lua environment to the animator fixture. The environment is made after the base set-up,
// since it shares the animator created there, and is dropped before the base tear-down.
class AnimatorUtilLuaTest : public AnimatorUtilTest {
 protected:
  void SetUp() override {
    AnimatorUtilTest::SetUp();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
    // Scripts get the same animator as the C++ side under a global name, so a change made in Lua
    // can be checked on the member afterwards.
    luabind::Converter<Ref<Animator>>::Push(env->L(), animator);
    lua_setglobal(env->L(), "animator");
  }
  void TearDown() override {
    env.reset();
    // Slots are static and would stay filled after the environment is gone, so a replacement made
    // by the script could reach later tests.
    HotfixSlotBase::ClearAll();
    AnimatorUtilTest::TearDown();
  }
  void Run(const std::string& code) { env->DoString(code, "animator_util_test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(AnimatorUtilLuaTest, ScriptsQueryPlayAndReplaceTheUtilities) {
  // The trace starts "idle" at 0.5. Its 2 s length makes one second of updates worth another 0.5,
  // so the state reaches 1 and the answer turns from 0 to 2. Setting the first slot back to nil
  // takes the replacement out before the second one is tried.
  Run(R"lua(
    local A = QelGame.AnimatorUtil
    assert(A.Play(animator, "idle", 0, 0.5) == true and A.Play(nil, "idle", 0, 0) == false)
    local info = A.GetCurStateInfo(animator)
    assert(#info == 3 and info[1] == 2 and info[2] == 0 and info[3] == 0.5)
    assert(A.IsCurChipLoopOrOver(animator) == 0 and A.IsCurChipLoopOrOver(nil) == 1)
    animator:Update(1.0)
    assert(A.IsCurChipLoopOrOverEx(animator, 0) == 2)
    assert(A.GetLength(animator, "jump") == 0.5 and A.GetLength(nil, "jump") == 0)
    assert(A.CrossFade(animator, "run", 0.1, 0, 0, 0) and animator:IsInTransition(0))
    local face = Engine.GameObject("face"):AddComponent(QelGame.FaceModify)
    face:SetMask(2); face:SetEye(0); face:SetMaskColor(1, 0, 0)
    assert(#face.eyeTextures == 0)
    -- misuse raises Lua errors
    assert(not pcall(A.Play, animator, nil, 0, 0))
    assert(not pcall(A.GetCurStateInfo, "animator"))
    assert(not pcall(A.SetSceneCameraFOV, 1.5))
    -- a replacement of the extended query also answers the short one, which goes through it
    A.__Hotfix0_IsCurChipLoopOrOverEx = function(a, t) return 7 end
    assert(A.IsCurChipLoopOrOver(animator) == 7)
    A.__Hotfix0_IsCurChipLoopOrOverEx = nil
    A.__Hotfix0_ResetPlayRate = function(go, left, total) error("refused by the script") end
    local ok, err = pcall(A.ResetPlayRate, animator.gameObject, 1, 2)
    assert(not ok and tostring(err):find("refused by the script"))
  )lua");
  // The replacement raised before any rate was set, and the built-in body did not run after it:
  // with the arguments 1 and 2 that would have left a speed of 2.
  EXPECT_EQ(animator->speed(), 1.0f);
}

}  // namespace
}  // namespace modeltest
