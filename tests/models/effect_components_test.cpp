// The effect components frame by frame: activation by bone scale, endings, control points, the
// scale inversions, the locker, the delays (self-timed and managed), the time cut, the pause
// recorder, the grab-pass requests, trails, the end callback, the clip plane, the texture
// control and the baked player.
#include <functional>

#include "effect_fixture.h"
#include "engine/AnimationCurve.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Time.h"
#include "models/EffectControls.h"
#include "models/EffectDelays.h"
#include "models/EffectRendering.h"
#include "render/CameraManager.h"
#include "render/PostProcessManager.h"
#include "render/RenderPostProcess.h"

namespace modeltest {
namespace {

using engine::Vector3;

// Each test builds a small object tree, sets component fields directly and steps time with Frame,
// then reads the outcome from transforms, animators, particle systems or property blocks. Many
// steps build on the state the previous step left, so their order within a test matters.
class EffectComponentTest : public EffectTest {
 protected:
  // These managers live in static state. Without the resets, registered delays, grab-pass settings
  // or cameras of one test would still be there in the next.
  void TearDown() override {
    EffectDelayManager::ResetForTests();
    PostProcessManager::ResetForTests();
    CameraManager::ResetForTests();
    EffectTest::TearDown();
  }
  // An animator playing "run", a state of 10 s.
  static Ref<engine::Animator> Running(const Ref<engine::GameObject>& go) {
    // The state name must equal the name given to Play, and the clip length must stay at 10 s
    // because Seconds relies on it.
    auto controller = engine::New<engine::RuntimeAnimatorController>();
    controller->states.push_back({"run", engine::New<engine::AnimationClip>("run", 10.0f, true), true});
    auto a = go->AddComponent<engine::Animator>();
    a->set_runtimeAnimatorController(controller);
    a->Play("run");
    return a;
  }
  // Turns the normalized time back into seconds, which holds only for the 10 s state made by
  // Running: 0.08 of the clip is 0.8 s.
  static float Seconds(const Ref<engine::Animator>& a) { return a->GetCurrentAnimatorStateInfo(0).normalizedTime * 10; }
  // A null parent leaves the object at the root. Passing false keeps the local values, so a new
  // child sits exactly on its parent.
  static Ref<engine::GameObject> Under(const char* name, const Ref<engine::GameObject>& parent) {
    auto go = engine::GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    return go;
  }
};

inline void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The component reads the scale of its own parent, here the bone, not of the object it sits on.
// Only x is lowered: 0.4995 still shows the target and 0.499 already hides it, so the limit itself
// counts as hidden. Growing the bone again brings the target back.
TEST_F(EffectComponentTest, ABoneScaledDownHidesItsTarget) {
  auto bone = engine::GameObject::Create("bone");
  auto holder = Under("holder", bone);
  auto target = Under("target", nullptr);
  auto c = holder->AddComponent<EffectConrolActivationByBoneScale>();
  Frame();  // no target: nothing
  c->target = target;
  const struct {
    float x;
    bool active;
  } steps[] = {{0.4995f, true}, {0.499f, false}, {0.2f, false}, {1, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.x);
    bone->transform()->set_localScale({s.x, 1, 1});
    Frame();
    EXPECT_EQ(target->activeSelf(), s.active);
  }
  // Without a parent nothing changes.
  holder->transform()->SetParent(nullptr, false);
  // A scale of 0 would hide the target if the bone were still the parent, so the target staying
  // active shows that the detached holder ignores it.
  bone->transform()->set_localScale({0, 1, 1});
  Frame();
  EXPECT_TRUE(target->activeSelf());
  // A destroyed target: nothing (as for every component below whose target is gone).
  holder->transform()->SetParent(bone->transform(), false);
  // The bone's x is still 0, so on the next frame the component has a reason to hide a target that
  // no longer exists.
  engine::DestroyImmediate(target);
  Frame();
}

// The components keep references to objects destroyed under them. Their enable, per-frame and
// direct-call paths are each run afterwards and must skip the dead entries.
TEST_F(EffectComponentTest, ComponentsWhoseTargetsWereDestroyedDoNothing) {
  auto root = engine::GameObject::Create("fx");
  auto point = root->AddComponent<EffectControlPoint>();
  auto p = Under("p", root), t = Under("t", root);
  point->controlPoint = p->transform();
  point->controlTargets = {t->transform()};
  auto trail = Under("trail", root)->AddComponent<engine::TrailRenderer>();
  auto renderer = Under("r", root)->AddComponent<engine::MeshRenderer>();
  auto clip = root->AddComponent<EffectClipPlane>();
  clip->renderers = {renderer};
  auto player = root->AddComponent<OptimizedEffectPlayer>();
  player->bakedRenderers = {renderer};
  auto clear = root->AddComponent<TrailRenderAutoClear>();
  clear->trails = {trail};
  auto cut = root->AddComponent<EffectTimeCut>();
  auto ps = Under("ps", root)->AddComponent<engine::ParticleSystem>();
  cut->particleSystems = {ps};
  cut->particleSystemActiveTimes = {0};
  Frame();
  // The point and its target both sit on the root, so the distance is 0 and the stretch stops at
  // its lower bound instead of giving a zero scale.
  const Vector3 stretched = t->transform()->localScale();
  EXPECT_FLOAT_EQ(stretched.z, 0.00002f);
  for (auto go : {p, Child(root, "trail"), Child(root, "r"), Child(root, "ps")}) engine::DestroyImmediate(go);
  // Switching off and on repeats the work done on enabling, such as clearing trails and writing
  // the baked renderers' parameters, now with destroyed targets.
  root->SetActive(false);
  root->SetActive(true);
  Frame();
  point->SetGlobalControlPoint(1, 2, 3);
  point->SetToLocalControlPoint(1, 2, 3);
  player->ForceUpdate();
  cut->Cut(1, 1);
  // The scale still holds the earlier stretch, so it is set to 1 first; otherwise a skipped target
  // and a newly aimed one would look the same.
  t->transform()->set_localScale({1, 1, 1});
  Frame();
  EXPECT_EQ(t->transform()->localScale(), (Vector3{1, 1, 1}));  // no control point: not aimed
}

// The number is appended to "ending" to form the state name, and a negative number plays the empty
// name. The null between a and b must not keep b from being reached.
TEST_F(EffectComponentTest, EndingsPlayOnEveryListedAnimator) {
  auto go = engine::GameObject::Create("fx");
  auto a = Under("a", go)->AddComponent<engine::Animator>();
  auto b = Under("b", go)->AddComponent<engine::Animator>();
  auto c = go->AddComponent<EffectControlEnding>();
  c->animators = {a, nullptr, b};
  c->SetEnding(2);
  c->SetEnding(-1);
  // The call list of b stays readable through the reference after the destroy, which shows that
  // the last ending reached only a.
  engine::DestroyImmediate(b);
  c->SetEnding(0);
  auto states = [](const Ref<engine::Animator>& x) {
    std::vector<std::string> out;
    for (const auto& call : x->calls()) out.push_back(call.state);
    return out;
  };
  EXPECT_EQ(states(a), (std::vector<std::string>{"ending2", "", "ending0"}));
  EXPECT_EQ(states(b), (std::vector<std::string>{"ending2", ""}));
}

// Both variants run the same steps: EffectControlPoint measures from local positions and
// EffectControlPointRot from world positions. A target beside the point under the same root gives
// the same result either way, so a target outside that root is needed to tell them apart.
TEST_F(EffectComponentTest, ControlPointsAimAndStretchTheirTargets) {
  for (bool world : {false, true}) {
    SCOPED_TRACE(world ? "world" : "local");
    auto root = engine::GameObject::Create("fx");
    root->transform()->set_position({0, 0, 10});  // local and world positions differ by this
    Ref<EffectControlPoint> c = world ? root->AddComponent<EffectControlPointRot>() : root->AddComponent<EffectControlPoint>();
    auto point = Under("point", root);
    auto target = Under("target", root);
    auto away = Under("away", nullptr);  // a root: its local and world positions agree
    Frame();  // nothing to aim
    // The null entry sits in the middle so that the target after it must still be aimed.
    c->controlTargets = {target->transform(), nullptr, away->transform()};
    c->controlPoint = point->transform();
    c->SetToLocalControlPoint(0, 5, 0);
    EXPECT_EQ(point->transform()->localPosition(), (Vector3{0, 5, 0}));
    Frame();
    // The target looks up the y axis, stretched to a fifth of the distance.
    ExpectNear(target->transform()->forward(), {0, 1, 0});
    // The distance is 5, and 5 / 5 gives a z scale of 1.
    ExpectNear(target->transform()->localScale(), {1, 1, 1});
    // The root-level target sees the point at (0, 5, 10) in world space, (0, 5, 0) in local.
    const Vector3 d = world ? Vector3{0, 5, 10} : Vector3{0, 5, 0};
    ExpectNear(away->transform()->forward(), d.normalized());
    // In world space the distance is the root of 125, about 11.18, for a z scale near 2.236; in
    // local space it is 5, for a z scale of 1.
    ExpectNear(away->transform()->localScale(), {1, 1, d.magnitude() / 5});
    // On the target: the shortest stretch, and the identity look.
    c->SetGlobalControlPoint(0, 0, 10);
    c->controlTargets = {target->transform()};
    Frame();
    EXPECT_FLOAT_EQ(target->transform()->localScale().z, 0.00002f);
    ExpectNear(target->transform()->forward(), {0, 0, 1});
    // Face-to leaves the scale alone; a point elsewhere is placed in this transform's space.
    c->mode = EffectControlPoint::ControlMode::FaceTo;
    // Passing true keeps the world position, so the point stays put but is no longer a child of
    // the root. Local (1, 0, 0) then has to go through the component's own transform, and the
    // root's offset makes it (1, 0, 10).
    point->transform()->SetParent(nullptr, true);
    c->SetToLocalControlPoint(1, 0, 0);
    ExpectNear(point->transform()->position(), {1, 0, 10});
    Frame();
    // The point is now 1 away, which would stretch z to 0.2; the old tiny value shows that this
    // mode did not write the scale.
    EXPECT_FLOAT_EQ(target->transform()->localScale().z, 0.00002f);
  }
}

// Two components cancel the parent's scale by taking 1 / component, and the locker must do so with
// only lockScale on. Where the parent has a 0 there is no inverse, so that axis keeps its last
// value.
TEST_F(EffectComponentTest, ScaleInversionsSkipZeroComponents) {
  auto parent = engine::GameObject::Create("parent");
  auto inverted = Under("inverted", parent);
  inverted->AddComponent<EffectControlPointScaleInvert>();
  auto locked = Under("locked", parent);
  auto locker = locked->AddComponent<EffectLocker>();
  locker->lockRotation = false;
  locker->lockScale = true;
  const struct {
    Vector3 parentScale, expected;
  } steps[] = {{{2, 4, 0.5f}, {0.5f, 0.25f, 2}}, {{0, 1, -2}, {0.5f, 1, -0.5f}}, {{0, 0, 0}, {0.5f, 1, -0.5f}}};
  for (const auto& s : steps) {
    parent->transform()->set_localScale(s.parentScale);
    Frame();
    for (auto go : {inverted, locked}) {
      SCOPED_TRACE(go->name());
      const Vector3 got = go->transform()->localScale();
      EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
      ExpectNear(got, s.expected);
    }
  }
}

// The locker records the world pose and writes it back on later frames. The parent is moved and
// turned in between, which would carry the child along if it were not pinned.
TEST_F(EffectComponentTest, TheLockerPinsWhatItRecorded) {
  auto parent = engine::GameObject::Create("parent");
  auto go = Under("fx", parent);
  go->transform()->set_localPosition({1, 0, 0});
  auto locker = go->AddComponent<EffectLocker>();
  locker->lockPosition = true;
  Frame();  // the first frame records
  EXPECT_TRUE(locker->isHadStartRecord);
  ExpectNear(locker->_startPosition, {1, 0, 0});
  parent->transform()->set_position({5, 5, 5});
  parent->transform()->set_eulerAngles({0, 90, 0});
  Frame();
  ExpectNear(go->transform()->position(), {1, 0, 0});
  // Rotation is locked without being set here, as that is the default. Angles come back from a
  // rotation with more rounding error, hence the wider tolerance.
  ExpectNear(go->transform()->eulerAngles(), {0, 0, 0}, 1e-3f);
  // Re-enabling records again only with isEnabledLockRecord.
  go->SetActive(false);
  go->SetActive(true);
  ExpectNear(locker->_startPosition, {1, 0, 0});
  locker->isEnabledLockRecord = true;
  locker->lockPosition = false;
  // A new place is needed to tell a fresh record from the old one. No frame runs before the check,
  // so the record must be taken during the enable itself.
  go->transform()->set_position({2, 2, 2});
  go->SetActive(false);
  go->SetActive(true);
  ExpectNear(locker->_startPosition, {2, 2, 2});
}

// The object is inactive while the component is added, so that delayTime is set before the first
// enable. Enabling hides the object at once, and the delay must keep counting although its own
// object is inactive.
TEST_F(EffectComponentTest, ASelfTimedDelayShowsItsObjectWhileInactive) {
  auto go = engine::GameObject::Create("fx");
  go->SetActive(false);
  auto delay = go->AddComponent<EffectDelay>();
  delay->delayTime = 0.25f;
  go->SetActive(true);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_TRUE(delay->isEnabling);
  // The waits add up to 0.1, 0.2 and 0.3 s, and the third passes 0.25. Showing the object enables
  // the component again, which must not start another delay; the long fourth frame shows that the
  // object stays visible.
  const struct {
    float dt;
    bool active;
  } frames[] = {{0.1f, false}, {0.1f, false}, {0.1f, true}, {1, true}};
  for (const auto& f : frames) {
    Frame(f.dt);
    EXPECT_EQ(go->activeSelf(), f.active);
  }
  EXPECT_FALSE(delay->isEnabling);
  // The next enable delays again.
  go->SetActive(false);
  // The clock starts from zero again, so a single frame of 0.3 s is enough.
  go->SetActive(true);
  EXPECT_FALSE(go->activeSelf());
  Frame(0.3f);
  EXPECT_TRUE(go->activeSelf());
}

// Here the manager holds the clock running, so the object can be hidden while it waits. The delay
// keeps its default length, which the numbers below show to be 1 s. The frame times are sums of
// powers of two, so they add up without rounding.
TEST_F(EffectComponentTest, ManagedDelaysRunWhileInactiveAndFollowTheirCut) {
  auto go = engine::GameObject::Create("part");
  go->SetActive(false);
  auto delay = go->AddComponent<EffectDelayCut>();
  go->SetActive(true);  // registers, which hides it
  auto manager = EffectDelayManager::GetInstance();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->IsRegistered(delay));
  EXPECT_FALSE(go->activeSelf());
  Frame(0.25f);
  EXPECT_FLOAT_EQ(delay->curTime, 0.25f);
  // A cut to 0.5 s at twice the speed: done after a further 0.25 s.
  auto cutter = engine::GameObject::Create("fx")->AddComponent<EffectTimeCut>();
  cutter->effectDelayCuts = {delay};
  cutter->effectDelayCutActiveTimes = {0};
  // The clock becomes 0.5 - 0 = 0.5. At speed 2 each frame of 0.125 s adds 0.25, so it reads 0.75
  // after the first and reaches 1 after the second.
  EffectTimeCut::CutEffect(cutter->gameObject(), 0.5f, 2);
  EXPECT_FLOAT_EQ(delay->curTime, 0.5f);
  EXPECT_FLOAT_EQ(delay->curSpeed, 2);
  EXPECT_FALSE(go->activeSelf());
  Frame(0.125f);
  EXPECT_FALSE(go->activeSelf());
  Frame(0.125f);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_FALSE(manager->IsRegistered(delay));
  // Enabling again starts a new delay; enabling while registered does not reset its clock.
  go->SetActive(false);
  // The new registration resets the speed as well as the clock: the frame of 0.5 s below adds 0.5,
  // not the 1 it would at the earlier speed of 2.
  go->SetActive(true);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_FLOAT_EQ(delay->curTime, 0);
  Frame(0.5f);
  // The delay is still registered at this point, so the object shows early while the clock keeps
  // its 0.5. The next half second completes it and takes it out of the manager.
  go->SetActive(true);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_FLOAT_EQ(delay->curTime, 0.5f);
  Frame(0.5f);
  EXPECT_FALSE(manager->IsRegistered(delay));
  // A destroyed delay leaves the manager.
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_TRUE(manager->IsRegistered(delay));
  // The delay is still waiting when its object goes. An entry left behind would keep the count
  // above 0.
  engine::DestroyImmediate(go);
  EXPECT_EQ(manager->registeredCount(), 0u);
}

// Each part is moved to the cut time minus its own start time, and parts are paired with times by
// index. Entries past the end of the shorter array are left as they were.
TEST_F(EffectComponentTest, ATimeCutFastForwardsEveryPartUsingTheShorterArrays) {
  auto root = engine::GameObject::Create("fx");
  auto cut = root->AddComponent<EffectTimeCut>();
  auto a0 = Running(Under("a0", root));
  auto a1 = Running(Under("a1", root));
  auto a2 = Running(Under("a2", root));  // no time: skipped
  auto p0 = Under("p0", root)->AddComponent<engine::ParticleSystem>();
  auto p1 = Under("p1", root)->AddComponent<engine::ParticleSystem>();
  auto child = Under("child", p0->gameObject())->AddComponent<engine::ParticleSystem>();
  cut->animators = {a0, a1, a2};
  cut->animatorActiveTimes = {0.2f, 2};
  cut->particleSystems = {p0, nullptr, p1};
  // The null system still uses up index 1, so p1 is paired with 0.1 and not with 0.
  cut->particleSystemActiveTimes = {0.5f, 0, 0.1f, 9};  // a time without a system: skipped
  a2->set_speed(3);
  cut->Cut(1, 0.5f);
  // 1 - 0.2 = 0.8 for a0. For a1 the result is 1 - 2 = -1, so it is not moved, yet it takes the
  // new speed. The systems give 1 - 0.5 = 0.5 and 1 - 0.1 = 0.9.
  EXPECT_FLOAT_EQ(Seconds(a0), 0.8f);
  EXPECT_FLOAT_EQ(a0->speed(), 0.5f);
  EXPECT_FLOAT_EQ(Seconds(a1), 0);  // not due yet
  EXPECT_FLOAT_EQ(a1->speed(), 0.5f);
  // Without a time of its own a2 is not touched at all and keeps its speed of 3.
  EXPECT_FLOAT_EQ(a2->speed(), 3);
  EXPECT_FLOAT_EQ(p0->time(), 0.5f);
  EXPECT_FLOAT_EQ(p1->time(), 0.9f);
  for (auto ps : {p0, p1}) {
    EXPECT_FLOAT_EQ(ps->simulationSpeed(), 0.5f);
    EXPECT_TRUE(ps->isPlaying());
  }
  EXPECT_FLOAT_EQ(child->time(), 0);  // simulated without children, then played with them
  EXPECT_TRUE(child->isPlaying());
  // Missing objects and components do nothing.
  EffectTimeCut::CutEffect(nullptr, 1, 1);
  EffectTimeCut::CutEffect(engine::GameObject::Create("plain"), 1, 1);
  // Collecting from a root that was already cut must not move its parts.
  EffectTimeCut::Collect(root);
  EXPECT_FLOAT_EQ(Seconds(a0), 0.8f);
}

// Init stops the animator and pauses the system; destroying the recorder sets them going again.
// The recorder therefore has to hold the original speed until then.
TEST_F(EffectComponentTest, PausingTwiceThenResumingRestoresTheFirstSpeed) {
  auto go = engine::GameObject::Create("fx");
  auto animator = go->AddComponent<engine::Animator>();
  auto ps = go->AddComponent<engine::ParticleSystem>();
  animator->set_speed(1.5f);
  ps->Play();
  ps->set_time(0.7f);
  auto recorder = go->AddComponent<EffectPauseRecorder>();
  recorder->animator = animator;
  recorder->ps = ps;
  recorder->Init();
  EXPECT_EQ(animator->speed(), 0);
  EXPECT_TRUE(ps->isPaused());
  EXPECT_FLOAT_EQ(recorder->m_pastTime, 0.7f);
  ps->set_time(0.9f);
  // The animator's speed is 0 by now. Recording it again would overwrite 1.5 with 0 and leave the
  // animator stopped after the resume.
  recorder->Init();  // a second pause: the recorded speed stays 1.5
  EXPECT_FLOAT_EQ(recorder->m_speed, 1.5f);
  engine::DestroyImmediate(recorder);
  EXPECT_FLOAT_EQ(animator->speed(), 1.5f);
  EXPECT_TRUE(ps->isPlaying());
  // The system goes on from 0.9, where it stands, and does not jump back to the 0.7 of the first
  // pause.
  EXPECT_FLOAT_EQ(ps->time(), 0.9f);
}

// Requests last for one frame, so the flag and the curve must ask again each time. The pipeline's
// switch is read after each frame and must match what was asked for in that same frame.
TEST_F(EffectComponentTest, GrabPassRequestsFollowTheFlagAndTheCurveSinceEnable) {
  auto camera = engine::GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
  auto rig = engine::GameObject::Create("CameraManager");
  // The rig stays inactive until its scene fields are set, so the camera is already there when the
  // manager is enabled.
  rig->SetActive(false);
  CameraManager::SceneFields fields;
  fields.sceneCamera = camera;
  rig->AddComponent<CameraManager>()->SetSceneFields(fields);
  rig->SetActive(true);
  auto manager = PostProcessManager::instance();
  manager->set_isGrabPassEnabled(true);
  const auto pipeline = manager->renderPostProcess();
  ASSERT_TRUE(pipeline);
  // Each frame's requests reach the pipeline's late phase, which switches the grab pass for it.
  auto flag = engine::GameObject::Create("flag")->AddComponent<EffectWithGrabPass>();
  auto curved = engine::GameObject::Create("curved");
  curved->SetActive(false);
  auto curve = curved->AddComponent<EffectWithGrabPassCurve>();
  // With flat tangents the curve passes halfway between its keys at half the time, which gives
  // exactly 1 at 0.25 s. A request needs a value above 1, so that frame must not grab.
  curve->grabPass = engine::AnimationCurve({{0, 0, 0, 0}, {0.5f, 2, 0, 0}});  // 1 at 0.25 s, 2 from 0.5 s
  // The rows run in order on shared state. The curve stays disabled while the flag is tried, and
  // the flag is clear once the curve runs, so only one source can ask at a time. Re-enabling
  // restarts the curve's time at 0. In the last row the curve still asks, but the manager's switch
  // wins.
  const struct {
    const char* step;
    std::function<void()> change;
    bool grab;
  } frames[] = {
      {"flag clear", [] {}, false},
      {"flag set", [&] { flag->grabPass = true; }, true},
      {"flag cleared", [&] { flag->grabPass = false; }, false},
      {"curve enabled, 0.25 s: exactly 1", [&] { curved->SetActive(true); }, false},
      {"0.5 s: 2", [] {}, true},
      {"0.75 s: held", [] {}, true},
      {"re-enabled, 0.25 s", [&] { curved->SetActive(false), curved->SetActive(true); }, false},
      {"0.5 s", [] {}, true},
      {"grab pass switched off", [&] { manager->set_isGrabPassEnabled(false); }, false},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.step);
    f.change();
    Frame(0.25f);
    EXPECT_EQ(pipeline->grabPassEnabled(), f.grab);
  }
}

// Trails are cleared once for each enable. The object is inactive during setup, so the lists and
// lengths are in place before the first enable.
TEST_F(EffectComponentTest, TrailsClearAndTheEndCallbackFiresOnce) {
  auto go = engine::GameObject::Create("fx");
  go->SetActive(false);
  auto trail = Under("trail", go)->AddComponent<engine::TrailRenderer>();
  auto clear = go->AddComponent<TrailRenderAutoClear>();
  clear->trails = {trail, nullptr};
  std::vector<float> ends;
  auto end = go->AddComponent<EffectPlayEndCallback>();
  end->length = 0.25f;
  end->callback = [&](float length) { ends.push_back(length); };
  auto never = go->AddComponent<EffectPlayEndCallback>();  // length -2
  // Pushes the negated length, so a wrong call would add 2 to the list and fail the comparison.
  never->callback = [&](float length) { ends.push_back(-length); };
  go->SetActive(true);
  EXPECT_EQ(trail->clearCount(), 1);
  const struct {
    float dt;
    // The first frame only starts the count. The next two bring it to 0.1 and 0.2 s, the fourth to
    // 1.2 s, past 0.25, and the fifth shows that the call is not repeated.
    std::size_t calls;
  } frames[] = {{0.1f, 0}, {0.1f, 0}, {0.1f, 0}, {1, 1}, {1, 1}};  // due 0.25 s after the first frame
  for (const auto& f : frames) {
    Frame(f.dt);
    EXPECT_EQ(ends.size(), f.calls);
  }
  EXPECT_EQ(ends, (std::vector<float>{0.25f}));
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(trail->clearCount(), 2);
}

// The plane goes to the shader as the object's up direction plus its position measured along that
// direction. To see whether a frame wrote it, the test puts a marker in the block and looks for it
// afterwards.
TEST_F(EffectComponentTest, TheClipPlaneWritesWhenItsMatrixChangesAndAfterEveryEnable) {
  auto go = engine::GameObject::Create("plane");
  auto target = engine::GameObject::Create("target");
  auto r = target->AddComponent<engine::MeshRenderer>();
  engine::MaterialPropertyBlock own;
  // A property of the renderer's own. The component has to read the block, add its vector and set
  // it back; replacing the block would lose this value, and each read checks for it.
  own.SetFloat("_Own", 3);
  r->SetPropertyBlock(&own);
  auto plane = go->AddComponent<EffectClipPlane>();
  plane->renderers = {r, nullptr};
  const int id = ShaderIDs::Get().ClipPanel;
  auto read = [&] {
    engine::MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    EXPECT_EQ(b.GetFloat("_Own"), 3);
    return b.GetVector(id);
  };
  auto mark = [&] {  // a value the component would overwrite
    engine::MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    b.SetVector(id, {9, 9, 9, 9});
    r->SetPropertyBlock(&b);
  };
  Frame();  // at identity: written once (the first block)
  EXPECT_EQ(read(), (engine::Vector4{0, 1, 0, 0}));
  mark();
  Frame();  // unchanged: not written
  EXPECT_EQ(read(), (engine::Vector4{9, 9, 9, 9}));
  go->transform()->set_position({0, 2, 0});
  Frame();
  // The up direction is (0, 1, 0) and the position (0, 2, 0), so w is 2.
  EXPECT_EQ(read(), (engine::Vector4{0, 1, 0, 2}));
  // Back at identity, re-enabled: written again.
  go->transform()->set_position({0, 0, 0});
  Frame();
  // The frame before has already written the identity plane, so only the enable can cause the
  // marker to be replaced while the matrix stays the same.
  mark();
  go->SetActive(false);
  go->SetActive(true);
  Frame();
  EXPECT_EQ(read(), (engine::Vector4{0, 1, 0, 0}));
  // A flattened up direction gives the zero normal.
  go->transform()->set_localScale({1, 0, 1});
  Frame();
  EXPECT_EQ(read(), (engine::Vector4{0, 0, 0, 0}));
}

// SetTexture picks the material by index: the scripts' list first, then the source list, using a
// source's copy once there is one. Before cloning it writes to the source material itself.
TEST_F(EffectComponentTest, TheTextureControlPicksAMaterialAndSharesOneCopyPerSource) {
  auto go = engine::GameObject::Create("fx");
  auto sourceA = Material("Qel/ModelBase", "a"), sourceB = Material("Qel/ModelBase", "b");
  auto clone = Material("Qel/ModelBase", "clone");
  std::vector<Ref<engine::Renderer>> renderers;
  // Two renderers share the first source to show that they also share its copy, and the fourth
  // uses a material outside the list, which cloning must leave alone.
  for (auto m : {sourceA, sourceA, sourceB, Material("Qel/ModelBase", "other")}) {
    auto r = Under("r", go)->AddComponent<engine::MeshRenderer>();
    r->set_sharedMaterial(m);
    renderers.push_back(r);
  }
  auto c = go->AddComponent<EffectControlTexture>();
  c->materials = {sourceA, sourceB};
  auto tex = engine::New<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false, false);
  const int main = engine::Shader::PropertyToID("_MainTex");
  c->SetTexture(1, tex, {0.5f, 0}, {2, 2});
  EXPECT_EQ(sourceB->mainTexture(), tex);
  EXPECT_EQ(sourceB->GetTextureOffset(main), (engine::Vector2{0.5f, 0}));
  c->CloneMaterial();
  // A second round of copies would leave the renderers on materials that CopyOf no longer returns.
  c->CloneMaterial();  // once
  auto copyA = c->CopyOf(sourceA);
  ASSERT_TRUE(copyA);
  EXPECT_EQ(renderers[0]->sharedMaterial(), copyA);
  EXPECT_EQ(renderers[1]->sharedMaterial(), copyA);
  EXPECT_EQ(renderers[2]->sharedMaterial(), c->CopyOf(sourceB));
  EXPECT_EQ(renderers[3]->sharedMaterial()->name(), "other");
  // The rectangle's position becomes the texture offset and its size the scale, here (3, 4). The
  // write goes to the copy, so the source still has no texture.
  c->SetTexture(0, tex, engine::Rect{0.25f, 0.5f, 3, 4});
  EXPECT_EQ(copyA->mainTexture(), tex);
  EXPECT_EQ(copyA->GetTextureScale(main), (engine::Vector2{3, 4}));
  EXPECT_FALSE(sourceA->mainTexture());
  // The scripts' list goes first; an id equal to its count falls back to the source list.
  c->cloneMaterials = {clone};
  c->SetTexture(0, tex, {0, 0}, {1, 1});
  EXPECT_EQ(clone->mainTexture(), tex);
  auto tex2 = engine::New<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false, false);
  // The scripts' list holds one material, so index 1 is past its end and selects the second
  // source, whose copy receives the texture.
  c->SetTexture(1, tex2, {0, 0}, {1, 1});
  EXPECT_EQ(c->CopyOf(sourceB)->mainTexture(), tex2);
  // Indexes 2 and -1 match no list. A second texture is used so that a stray write to the script's
  // material would show.
  c->SetTexture(2, tex2, {0, 0}, {1, 1});  // outside both: nothing
  c->SetTexture(-1, tex2, {0, 0}, {1, 1});
  EXPECT_EQ(clone->mainTexture(), tex);
  // The copies go with the component.
  engine::DestroyImmediate(c);
  // The copies are checked only after a frame has passed. The source material belongs to others
  // and must outlive the component.
  Frame();
  EXPECT_FALSE(copyA);
  EXPECT_TRUE(sourceA);
}

// The shader advances the effect from the values written once, so the component writes on enable
// and on ForceUpdate, and a changed field has no effect until then.
TEST_F(EffectComponentTest, TheBakedPlayerWritesItsTimeParametersOnEnableAndOnRequest) {
  auto go = engine::GameObject::Create("fx");
  go->SetActive(false);
  auto r = Under("baked", go)->AddComponent<engine::MeshRenderer>();
  auto player = go->AddComponent<OptimizedEffectPlayer>();
  player->bakedRenderers = {r, nullptr};
  player->speed = 2;
  player->timeSkip = 0.5f;
  // The clock moves on to 0.5 s while the object is inactive, so the enable does not happen at
  // time zero.
  Frame(0.25f);
  Frame(0.25f);
  go->SetActive(true);
  const int id = ShaderIDs::Get().TimeParams;
  auto read = [&] {
    engine::MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    return b.GetVector(id);
  };
  EXPECT_EQ(read(), (engine::Vector4{0.5f, 2, 0.5f, 0}));
  player->speed = 3;
  Frame();
  EXPECT_EQ(read(), (engine::Vector4{0.5f, 2, 0.5f, 0}));  // no per-frame work
  // Only the speed changes in the block. The frame that passed since the enable does not shift the
  // other values.
  player->ForceUpdate();
  EXPECT_EQ(read(), (engine::Vector4{0.5f, 3, 0.5f, 0}));
}

// A reference still pointing at the template would make a copied effect drive the template's
// parts.
TEST_F(EffectComponentTest, ACopiedTemplatesComponentsPointIntoTheCopy) {
  // A template whose components reference the parts beside them; Instantiate re-points each.
  auto root = engine::GameObject::Create("fx");
  auto part = Under("part", root);
  auto animator = part->AddComponent<engine::Animator>();
  auto ps = part->AddComponent<engine::ParticleSystem>();
  auto trail = part->AddComponent<engine::TrailRenderer>();
  auto renderer = part->AddComponent<engine::MeshRenderer>();
  auto delay = part->AddComponent<EffectDelayCut>();
  root->AddComponent<EffectConrolActivationByBoneScale>()->target = part;
  root->AddComponent<EffectControlEnding>()->animators = {animator};
  auto point = root->AddComponent<EffectControlPoint>();
  point->controlPoint = part->transform();
  point->controlTargets = {part->transform()};
  root->AddComponent<TrailRenderAutoClear>()->trails = {trail};
  root->AddComponent<EffectClipPlane>()->renderers = {renderer};
  root->AddComponent<OptimizedEffectPlayer>()->bakedRenderers = {renderer};
  auto cut = root->AddComponent<EffectTimeCut>();
  cut->animators = {animator};
  cut->particleSystems = {ps};
  cut->effectDelayCuts = {delay};
  auto recorder = root->AddComponent<EffectPauseRecorder>();
  recorder->ps = ps;
  recorder->animator = animator;
  // The copy is taken while the root is inactive, so the copied components are not enabled and
  // cannot alter anything before the comparison.
  root->SetActive(false);
  auto copy = engine::Instantiate(root);
  auto copyPart = copy->transform()->Find("part")->gameObject();
  ASSERT_NE(copyPart, part);
  // The references have different types, so they are compared as base pointers in one table. The
  // copy keeps the objects alive while the table is read.
  const struct {
    const char* what;
    const engine::Object* got;
    const engine::Object* want;
  } refs[] = {
      {"activation target", copy->GetComponent<EffectConrolActivationByBoneScale>()->target.get(), copyPart.get()},
      {"ending animator", copy->GetComponent<EffectControlEnding>()->animators[0].get(),
       copyPart->GetComponent<engine::Animator>().get()},
      {"control point", copy->GetComponent<EffectControlPoint>()->controlPoint.get(), copyPart->transform().get()},
      {"control target", copy->GetComponent<EffectControlPoint>()->controlTargets[0].get(),
       copyPart->transform().get()},
      {"trail", copy->GetComponent<TrailRenderAutoClear>()->trails[0].get(),
       copyPart->GetComponent<engine::TrailRenderer>().get()},
      {"clip plane renderer", copy->GetComponent<EffectClipPlane>()->renderers[0].get(),
       copyPart->GetComponent<engine::MeshRenderer>().get()},
      {"baked renderer", copy->GetComponent<OptimizedEffectPlayer>()->bakedRenderers[0].get(),
       copyPart->GetComponent<engine::MeshRenderer>().get()},
      {"cut animator", copy->GetComponent<EffectTimeCut>()->animators[0].get(),
       copyPart->GetComponent<engine::Animator>().get()},
      {"cut system", copy->GetComponent<EffectTimeCut>()->particleSystems[0].get(),
       copyPart->GetComponent<engine::ParticleSystem>().get()},
      {"cut delay", copy->GetComponent<EffectTimeCut>()->effectDelayCuts[0].get(),
       copyPart->GetComponent<EffectDelayCut>().get()},
      {"recorder system", copy->GetComponent<EffectPauseRecorder>()->ps.get(),
       copyPart->GetComponent<engine::ParticleSystem>().get()},
      {"recorder animator", copy->GetComponent<EffectPauseRecorder>()->animator.get(),
       copyPart->GetComponent<engine::Animator>().get()},
  };
  for (const auto& r : refs) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.want);
  }
}

// Pins down the curve and particle behavior that the other tests depend on: values outside the
// keys are held, and Simulate can leave out children and continue from the current time.
TEST_F(EffectComponentTest, CurvesAndParticleSystemsAsTheComponentsUseThem) {
  EXPECT_EQ(engine::AnimationCurve().Evaluate(3), 0);
  const auto line = engine::AnimationCurve::Linear(0, 0, 2, 4);
  const struct {
    float t, v;
  } points[] = {{-1, 0}, {0, 0}, {0.5f, 1}, {1, 2}, {2, 4}, {5, 4}};
  for (const auto& p : points) EXPECT_FLOAT_EQ(line.Evaluate(p.t), p.v) << p.t;
  // The keys are given in reverse order. Flat tangents at both ends give 2 * (3t^2 - 2t^3) on the
  // unit span, which is 1 at 0.5 and 0.3125 at 0.25.
  const engine::AnimationCurve flat({{1, 2, 0, 0}, {0, 0, 0, 0}});  // sorted; zero tangents: smooth
  EXPECT_FLOAT_EQ(flat.Evaluate(0.5f), 1);
  EXPECT_FLOAT_EQ(flat.Evaluate(0.25f), 2 * (3 * 0.0625f - 2 * 0.015625f));

  auto go = engine::GameObject::Create("ps");
  auto ps = go->AddComponent<engine::ParticleSystem>();
  auto sub = Under("sub", go)->AddComponent<engine::ParticleSystem>();
  ps->AddSubEmitter(sub);
  ps->set_subEmittersEnabled(true);
  EXPECT_EQ(ps->subEmittersCount(), 1);
  EXPECT_EQ(ps->GetSubEmitterSystem(0), sub);
  EXPECT_FALSE(ps->GetSubEmitterSystem(1));
  ps->set_startDelay(0.3f);
  // The defaults include child systems, so sub moves to 0.4 as well. The start delay of 0.3 is not
  // taken off the time.
  ps->Simulate(0.4f);
  EXPECT_FLOAT_EQ(sub->time(), 0.4f);
  // The first false leaves the children out and the second continues without a restart: ps goes
  // from 0.4 to 0.5 while sub stays at 0.4.
  ps->Simulate(0.1f, false, false);
  EXPECT_FLOAT_EQ(ps->time(), 0.5f);
  EXPECT_FLOAT_EQ(sub->time(), 0.4f);
  EXPECT_TRUE(ps->isPaused());
  ps->Play();
  EXPECT_TRUE(ps->isPlaying() && !ps->isPaused());
  // Settings such as the start delay are copied but the playback time is not, and the sub-emitter
  // reference must lead to the child inside the copy.
  auto copy = engine::Instantiate(go)->GetComponent<engine::ParticleSystem>();
  EXPECT_FLOAT_EQ(copy->startDelay(), 0.3f);
  EXPECT_FLOAT_EQ(copy->time(), 0);
  EXPECT_EQ(copy->GetSubEmitterSystem(0)->gameObject()->transform()->parent(), copy->transform());
}

}  // namespace
}  // namespace modeltest
