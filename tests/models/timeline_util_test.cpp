// Timeline bindings on the timeline stand-in: records turned into virtual cameras, the brain and
// GPU-skinned models, hung on parents and resident bone nodes, bound as generic bindings or
// exposed references; the GPU-skinning track playing once; the rim-light and shadow components;
// scripts preparing timelines and misusing the exports.
#include "app/exports/AllExports.h"
#include "engine/Camera.h"
#include "engine/Device.h"
#include "engine/rig/CameraBrain.h"
#include "engine/rig/CameraShot.h"
#include "engine/rig/VirtualCamera.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "model_fixture.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/TimelineUtil.h"
#include "render/CameraManager.h"

namespace modeltest {
namespace {

using engine::GameObject;
using Type = TimelineBindingObjectType;

// Binds timeline records to the tracks and clips of a small four-track asset and checks both the
// records and the director afterwards. Prepare works through the records of the runtime component:
// it finds or makes each object, hangs it on its parent and binds it by track and clip index.
// Models are replaced in their records by their component, which later records need to find a
// parent. The tests fill records first and then prepare, or call Hang directly with a list of
// their own.
class TimelineUtilTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    CameraManager::ResetForTests();
    rig::VirtualCamera::ResetForTests();
    // A static, set here so that the tests don't depend on what an earlier one left.
    GPUSkinningBoneDriver::skipEmpty = true;
    engine::SystemInfo::SetTextureFormatSupported(engine::TextureFormat::RGBAFloat, true);
    // Tracks 0..3: a plain track, a GPU-skinning track, a track of a control clip and a camera
    // shot, and a track whose second clip is a control clip.
    asset = engine::New<timeline::TimelineAsset>();
    for (int i = 0; i < 4; ++i) {
      // Both branches have to give the same reference type, hence the conversion of the skinning
      // track.
      auto track = i == 1 ? engine::Ref<timeline::TrackAsset>(engine::New<TimelineGPUSkinnningTrack>())
                          : engine::New<timeline::TrackAsset>();
      // The name carries the index that records use as trackIndex.
      track->set_name("track" + std::to_string(i));
      asset->tracks.push_back(track);
    }
    control = engine::New<timeline::ControlPlayableAsset>();
    shot = engine::New<rig::CameraShot>();
    // The clip index counts within the track: 0 is the control clip, 1 the camera shot.
    asset->tracks[2]->clips = {{control}, {shot}};
    control3 = engine::New<timeline::ControlPlayableAsset>();
    // The control clip comes second, so that a binding which took the first clip regardless of the
    // index would show.
    asset->tracks[3]->clips = {{engine::New<timeline::PlayableAsset>()}, {control3}};
    root = GameObject::Create("timeline");
    director = root->AddComponent<timeline::PlayableDirector>();
    director->playableAsset = asset;
    runtime = root->AddComponent<TimelineRuntimeInfo>();
  }
  void TearDown() override {
    CameraManager::ResetForTests();
    rig::VirtualCamera::ResetForTests();
    ModelTest::TearDown();
  }
  // Appends a record and returns it. The list shares it, so fields set by the caller afterwards
  // are still seen by Prepare. The order of calls fixes the position that parentIndex refers to,
  // and a clip of -1 stands for the whole track.
  TimelineBindingInfoPtr Record(Type type, int track, int clip, engine::Ref<engine::Object> object = nullptr) {
    auto r = std::make_shared<TimelineBindingInfo>();
    r->objectType = static_cast<std::int32_t>(type);
    r->trackIndex = track;
    r->clipIndex = clip;
    r->bindingObject = std::move(object);
    runtime->bindingInfos.push_back(r);
    return r;
  }
  Ref<GPUSkinning> Hero() {
    // Three bones, so that "bone2" exists to hang things on.
    auto model = Model(Bake(3, {{"stand", 11}, {"attack", 11, 10, 0, false}}), {Material("Qel/ModelBase", "m")});
    model->Init(false);
    return model;
  }

  Ref<timeline::TimelineAsset> asset;
  Ref<timeline::ControlPlayableAsset> control, control3;
  Ref<rig::CameraShot> shot;
  Ref<GameObject> root;
  Ref<timeline::PlayableDirector> director;
  Ref<TimelineRuntimeInfo> runtime;
};

// Brings a typed reference to the base type that bindings store, so that both sides of a
// comparison match.
Ref<engine::Object> Obj(const auto& r) { return Ref<engine::Object>(r); }

TEST_F(TimelineUtilTest, RecordsBindModelsObjectsAndCamerasToTracksAndClips) {
  auto hero = Hero();
  // Record 0, the parent named by the sword's parentIndex below. It stands before the sword
  // because the parent is looked up through the component that preparing this record puts in place
  // of the object.
  auto heroRecord = Record(Type::Hero, 1, -1, Obj(hero->gameObject()));
  auto gpuModel = Hero();
  auto modelRecord = Record(Type::GPUModel, 0, -1, Obj(gpuModel->gameObject()));
  auto sword = GameObject::Create("sword");
  auto swordRecord = Record(Type::Model, 2, 0, Obj(sword));
  swordRecord->parentIndex = 0;
  swordRecord->bone = "bone2";
  swordRecord->position = {1, 2, 3};
  swordRecord->eulerAngles = {0, 90, 0};
  swordRecord->scale = {2, 2, 2};
  auto camHolder = GameObject::Create("holder");
  // No object is given, which makes Prepare create the camera from the fields below.
  auto camRecord = Record(Type::VirtualCamera, 2, 1);
  camRecord->name = "shotCam";
  camRecord->parent = camHolder->transform();
  camRecord->position = {0, 1, 0};
  camRecord->fov = 35;
  auto effect = GameObject::Create("effect");
  auto effectRecord = Record(Type::Effect, 3, 1, Obj(effect));
  // The asset has four outputs, 0 to 3, so index 4 is the first one past the end.
  auto outside = Record(Type::Effect, 4, -1, Obj(GameObject::Create("nowhere")));  // past the outputs
  // Track 3 has clips 0 and 1, so 2 is the first one past its end.
  auto noClip = Record(Type::Effect, 3, 2, Obj(GameObject::Create("noClip")));      // past the clips

  TimelineUtil::Prepare(root);

  // Models bind their component, as the generic binding of the whole track.
  EXPECT_EQ(heroRecord->bindingObject, Obj(hero));
  EXPECT_EQ(director->GetGenericBinding(Obj(asset->tracks[1])), Obj(hero));
  EXPECT_EQ(director->GetGenericBinding(Obj(asset->tracks[0])), Obj(gpuModel));
  // The sword hangs on the hero's resident node of "bone2" with the record's local pose.
  const auto hand = hero->boneDriver->GetBoneNode("bone2");
  ASSERT_TRUE(hand);
  EXPECT_EQ(sword->transform()->parent(), hand);
  EXPECT_EQ(sword->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(sword->transform()->localScale(), (engine::Vector3{2, 2, 2}));
  // Clips take exposed references keyed by track and clip.
  EXPECT_EQ(control->sourceGameObject.exposedName, "exposedName_2_0");
  EXPECT_EQ(director->GetReferenceValue("exposedName_2_0"), Obj(sword));
  EXPECT_EQ(shot->virtualCamera.exposedName, "exposedName_2_1");
  EXPECT_EQ(control3->sourceGameObject.exposedName, "exposedName_3_1");
  EXPECT_EQ(director->Resolve(control3->sourceGameObject), Obj(effect));
  // A camera record without an object makes one under its parent, with its lens.
  const auto vcam = engine::RefCast<rig::VirtualCamera>(camRecord->bindingObject);
  ASSERT_TRUE(vcam);
  EXPECT_EQ(vcam->gameObject()->name(), "shotCam");
  EXPECT_EQ(vcam->transform()->parent(), camHolder->transform());
  EXPECT_EQ(vcam->transform()->localPosition(), (engine::Vector3{0, 1, 0}));
  EXPECT_EQ(vcam->lens.fieldOfView, 35.0f);
  EXPECT_EQ(director->GetReferenceValue("exposedName_2_1"), Obj(vcam));
  // Out of range: nothing bound, nothing hung.
  EXPECT_FALSE(director->GetReferenceValue("exposedName_3_2"));
  EXPECT_EQ(effect->transform()->parent(), nullptr);
  (void)outside;
  (void)noClip;

  // A second preparation makes a further camera: the record now holds a component.
  TimelineUtil::Prepare(root);
  EXPECT_EQ(camHolder->transform()->childCount(), 2);
}

TEST_F(TimelineUtilTest, ParentsAndBonesThatDoNotResolveLeaveTheObjectWhereItIs) {
  auto hero = Hero();
  auto plain = GameObject::Create("plain");
  // Both records have track -1 and serve as possible parents: the hero at index 0 and an object
  // that is no model at index 1.
  Record(Type::Hero, -1, -1, Obj(hero->gameObject()));
  Record(Type::Effect, -1, -1, Obj(plain));
  // One parent and bone to try, with whether the object ends up under the hero.
  struct Case {
    const char* what;
    int parentIndex;
    std::string bone;
    bool hung;
  };
  // In each case the list is hero, plain, the item and an empty record, so index 3 is in range but
  // holds no model, and 9 is out of range. An unknown bone refuses the parent altogether and
  // doesn't fall back to the hero's own transform.
  const Case cases[] = {
      {"the hero itself", 0, "", true},        {"an unknown bone", 0, "tail", false},
      {"a record that is no model", 1, "", false}, {"an index past the records", 9, "", false},
      {"a negative index", -5, "", false},    {"a later record (not yet a model)", 3, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto go = GameObject::Create("item");
    auto r = std::make_shared<TimelineBindingInfo>();
    r->bindingObject = Obj(go);
    r->parentIndex = c.parentIndex;
    r->bone = c.bone;
    r->position = {5, 0, 0};
    // A copy of the list, so that the two records added below don't pile up from case to case. The
    // records in it are still shared.
    auto records = runtime->bindingInfos;
    records[0]->bindingObject = Obj(hero);  // as Prepare leaves a model record
    records.push_back(r);
    records.push_back(std::make_shared<TimelineBindingInfo>());
    TimelineUtil::Hang(records, r);
    EXPECT_EQ(go->transform()->parent() == hero->transform(), c.hung);
    // The pose goes with the parent: an object that isn't hung keeps its position too, and is not
    // moved to (5, 0, 0).
    EXPECT_EQ(go->transform()->localPosition() == (engine::Vector3{5, 0, 0}), c.hung);
  }
  // A parent given directly, and a bone under a parent that is no model.
  auto holder = GameObject::Create("holder");
  auto r = std::make_shared<TimelineBindingInfo>();
  auto go = GameObject::Create("direct");
  r->bindingObject = Obj(go);
  r->parent = holder->transform();
  // The list holds no possible parent, and none is needed when the transform is given directly.
  TimelineUtil::Hang({r}, r);
  EXPECT_EQ(go->transform()->parent(), holder->transform());
  auto go2 = GameObject::Create("boned");
  r->bindingObject = Obj(go2);
  // The record keeps its direct parent from above. With a bone name that parent has to be a model,
  // so the object stays without one.
  r->bone = "bone1";
  TimelineUtil::Hang({r}, r);
  EXPECT_EQ(go2->transform()->parent(), nullptr);
}

TEST_F(TimelineUtilTest, HeroOnlyTouchesHeroRecordsAndTheBrainIsFoundAboveTheSceneCamera) {
  auto hero = Hero();
  auto heroRecord = Record(Type::Hero, 1, -1, Obj(hero->gameObject()));
  auto camRecord = Record(Type::VirtualCamera, 0, -1);
  auto brainRecord = Record(Type::CameraBarin, 3, -1);
  // Just the hero record is carried out: no camera is made and track 3 gets no binding.
  TimelineUtil::PrepareHeroOnly(root);
  EXPECT_EQ(heroRecord->bindingObject, Obj(hero));
  EXPECT_FALSE(camRecord->bindingObject);
  EXPECT_FALSE(brainRecord->bindingObject);
  EXPECT_FALSE(director->GetGenericBinding(Obj(asset->tracks[3])));

  auto brainObject = GameObject::Create("brain");
  auto brain = brainObject->AddComponent<rig::CameraBrain>();
  auto scene = GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
  // The brain sits on the parent, so it has to be searched for upwards from the scene camera.
  scene->transform()->SetParent(brainObject->transform());
  auto rigObject = GameObject::Create("CameraManager");
  // Inactive while the component is added, so that its scene fields are filled in before it wakes
  // up.
  rigObject->SetActive(false);
  CameraManager::SceneFields fields;
  fields.sceneCamera = scene;
  rigObject->AddComponent<CameraManager>()->SetSceneFields(fields);
  rigObject->SetActive(true);
  TimelineUtil::Prepare(root);
  EXPECT_EQ(brainRecord->bindingObject, Obj(brain));
  // With clip -1 the brain is bound to the track itself, not to a clip.
  EXPECT_EQ(director->GetGenericBinding(Obj(asset->tracks[3])), Obj(brain));
}

TEST_F(TimelineUtilTest, ATimelineWithoutItsPiecesIsAnErrorBeforeAnythingChanges) {
  // A camera record without an object shows any early change: had a failing call got as far as the
  // records, it would hold a new camera.
  auto record = Record(Type::VirtualCamera, 0, -1);
  auto bare = GameObject::Create("bare");
  // This object has no runtime component; the cases after it take away the object, the asset and
  // then the director.
  EXPECT_THROW(TimelineUtil::Prepare(bare), std::invalid_argument);
  EXPECT_THROW(TimelineUtil::Prepare(nullptr), std::invalid_argument);
  director->playableAsset = nullptr;
  EXPECT_THROW(TimelineUtil::Prepare(root), std::invalid_argument);
  EXPECT_THROW(TimelineUtil::PrepareHeroOnly(root), std::invalid_argument);
  engine::DestroyImmediate(director);
  EXPECT_THROW(TimelineUtil::Prepare(root), std::invalid_argument);
  EXPECT_FALSE(record->bindingObject);
  // A plain asset has no outputs: every record is skipped.
  auto d = root->AddComponent<timeline::PlayableDirector>();
  // The director added to the same object is found in place of the destroyed one.
  d->playableAsset = engine::New<timeline::PlayableAsset>();
  TimelineUtil::Prepare(root);
  // Without outputs the binding is what falls away. The camera is still made and stored in its
  // record.
  EXPECT_TRUE(engine::RefCast<rig::VirtualCamera>(record->bindingObject));
}

TEST_F(TimelineUtilTest, TheSkinningTrackPlaysItsActionOnceFromTheStart) {
  auto model = Hero();
  // A duration above 0 fades into the action, 0 switches to it directly.
  struct Case {
    float crossDuration;
    const char* crossState;  // the player's cross-fade target after the first frame
  };
  for (const Case& c : {Case{0.2f, "attack"}, Case{0, ""}}) {
    SCOPED_TRACE(c.crossDuration);
    model->Play("stand", 0);
    // Moves "stand" on by half a second, so that a start from 0 can be told from a time carried
    // over.
    model->UpdateAnimator(0.5f);
    auto clip = engine::New<TimelineGPUSkinnningClip>();
    clip->action = "attack";
    clip->crossDuration = c.crossDuration;
    timeline::PlayableGraph graph;
    // The clip's settings are copied into the playable's behaviour, which is what the frames then
    // work with.
    const auto playable = clip->CreatePlayable(graph, Obj(root));
    const auto behaviour = playable.GetBehaviour<TimelineGPUSkinnningPlayable>();
    ASSERT_TRUE(behaviour);
    EXPECT_EQ(behaviour->action, "attack");
    EXPECT_EQ(behaviour->crossDuration, c.crossDuration);
    graph.ProcessFrame(playable, Obj(model));
    EXPECT_TRUE(behaviour->played);
    const auto* a = model->animator.get();
    if (c.crossDuration > 0) {
      // During the fade the target is in crossState, while currentState still names the old clip.
      EXPECT_EQ(a->crossState, "attack");
      EXPECT_EQ(a->currentState, "stand");
    } else {
      EXPECT_EQ(a->currentState, "attack");
      EXPECT_EQ(a->playStateInfo->elapsedTime, 0);
    }
    // Later frames of the clip change nothing.
    model->Play("stand", 0);
    // The played flag is already set, so "attack" doesn't push "stand" away again.
    graph.ProcessFrame(playable, Obj(model));
    EXPECT_EQ(model->animator->currentState, "stand");
  }
  // A playable bound to no model is spent all the same.
  timeline::PlayableGraph graph;
  const auto playable = engine::New<TimelineGPUSkinnningClip>()->CreatePlayable(graph, nullptr);
  graph.ProcessFrame(playable, Obj(root));
  // The flag is set even though the bound object has no action to play, so a later frame of this
  // playable would not play one either.
  EXPECT_TRUE(playable.GetBehaviour<TimelineGPUSkinnningPlayable>()->played);
}

TEST_F(TimelineUtilTest, TheRimLightReachesTheMeshChildsBlockEveryFrame) {
  auto fx = root->AddComponent<TimelineModelShaderEffect>();
  EXPECT_EQ(fx->color, (engine::Color{1, 1, 1, 1}));
  EXPECT_EQ(fx->shininess, 1.0f);
  // The component has to bear a missing child, and has to look again later: the mesh is added
  // after this frame.
  Frame();  // no child "mesh": nothing
  auto mesh = GameObject::Create("mesh");
  mesh->transform()->SetParent(root->transform());
  auto renderer = mesh->AddComponent<engine::MeshRenderer>();
  fx->color = {0.5f, 0.25f, 0.125f, 0};
  fx->shininess = 4;
  Frame();
  engine::MaterialPropertyBlock block;
  renderer->GetPropertyBlock(block);
  // The first three values are the colour and the fourth is the shininess. The colour's own alpha,
  // 0 here, is left out.
  EXPECT_EQ(block.values().GetVector(engine::Shader::PropertyToID("_RimLightParams")), (engine::Vector4{0.5f, 0.25f, 0.125f, 4}));
  // A controller that was never configured has size 0.
  EXPECT_EQ(root->AddComponent<TimelineShadowController>()->size, 0.0f);
}

TEST_F(TimelineUtilTest, ADirectorDrivenFrameByFrameProcessesTheClipsThatHoldItsTime) {
  auto model = Hero();
  model->Play("stand", 0);
  auto timelineAsset = engine::New<timeline::TimelineAsset>();
  auto track = engine::New<TimelineGPUSkinnningTrack>();
  auto attack = engine::New<TimelineGPUSkinnningClip>();
  attack->action = "attack";
  auto stand = engine::New<TimelineGPUSkinnningClip>();
  stand->action = "stand";
  stand->crossDuration = 0.2f;
  // Start and duration: "attack" holds the times from 0.5 and "stand" those from 1.5 to 2.5.
  track->AddClip(attack, 0.5, 1);
  track->AddClip(stand, 1.5, 1);
  timelineAsset->tracks = {track};
  auto go = GameObject::Create("cutscene");
  auto d = go->AddComponent<timeline::PlayableDirector>();
  d->playableAsset = timelineAsset;
  // The track is the key of the binding, so the clips on it all act on this model.
  d->SetGenericBinding(Obj(track), Obj(model));
  // A time to evaluate at and the player's state afterwards.
  struct Step {
    double time;
    const char* current;
    const char* cross;
  };
  // Each clip's playable plays its action once while the clip holds the time.
  const std::vector<Step> steps = {{0, "stand", ""},      {0.5, "attack", ""},  {1.0, "attack", ""},
                                   {1.5, "attack", "stand"}, {2.4, "attack", "stand"}, {3, "attack", "stand"}};
  // At 0 no clip holds the time, so the model is left alone. At 1.5, where one clip ends and the
  // next begins, "stand" fades in. The fade stays open to the end because the model isn't advanced
  // any more, and at 3, past both clips, nothing is undone.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.time);
    // Advances the model before the second evaluation inside "attack". Playing the action again
    // there would put the time back to 0.
    if (s.time == 1.0) model->UpdateAnimator(0.3f);
    d->time = s.time;
    d->Evaluate();
    EXPECT_EQ(model->animator->currentState, s.current);
    EXPECT_EQ(model->animator->crossState, s.cross);
  }
  EXPECT_EQ(model->animator->playStateInfo->elapsedTime, 0.3f);  // not restarted at 1.0
  // A copy has playables of its own; another asset starts over.
  model->Play("stand", 0);
  // The copy keeps the binding to the same model, but not the played flags: "attack" starts again
  // although the first director has already spent it.
  auto copy = engine::Instantiate(go)->GetComponent<timeline::PlayableDirector>();
  copy->time = 0.6;
  copy->Evaluate();
  EXPECT_EQ(model->animator->currentState, "attack");
  model->Play("stand", 0);
  // The copied asset holds the same tracks, so the binding made for the track is still found,
  // while the changed asset gives fresh playables.
  d->playableAsset = engine::New<timeline::TimelineAsset>(*timelineAsset);
  d->time = 0.7;
  d->Evaluate();
  EXPECT_EQ(model->animator->currentState, "attack");
  d->playableAsset = nullptr;
  // Evaluating without an asset must simply do nothing.
  d->Evaluate();
}

// Adds a Lua environment to the timeline fixture and gives scripts the timeline object as the
// global "root". The environment goes before the base fixture, so script references to timeline
// objects end first.
class TimelineLuaTest : public TimelineUtilTest {
 protected:
  void SetUp() override {
    TimelineUtilTest::SetUp();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
    luabind::Converter<Ref<GameObject>>::Push(env->L(), root);
    lua_setglobal(env->L(), "root");
  }
  void TearDown() override {
    env.reset();
    HotfixSlotBase::ClearAll();
    TimelineUtilTest::TearDown();
  }
  void Run(const std::string& code) { env->DoString(code, "timeline_test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(TimelineLuaTest, ScriptsFillRecordsPrepareAndReplaceTheSteps) {
  // The script changes its list and assigns it back, which hands the new record to the component.
  // The record stays the same object on both sides, so r can be compared after Prepare. Lua counts
  // from 1, so outputs[4] is the track with index 3. The replaced Binding is not reset by the
  // script; TearDown clears it.
  Run(R"lua(
    local T = QelGame.TimelineBindingObjectType
    local info = root:GetComponent(QelGame.TimelineRuntimeInfo)
    local r = QelGame.TimelineBindingInfo()
    r.objectType = T.Effect
    r.trackIndex = 3; r.clipIndex = 1
    r.bindingObject = Engine.GameObject("fx")
    r.scale = Engine.Vector3(1, 1, 1)
    local list = info.bindingInfos
    list[#list + 1] = r
    info.bindingInfos = list
    QelGame.TimelineUtil.Prepare(root)
    assert(info.director:GetReferenceValue("exposedName_3_1") == r.bindingObject)
    -- errors are Lua errors
    local ok, err = pcall(QelGame.TimelineUtil.Prepare, Engine.GameObject("bare"))
    assert(not ok and tostring(err):find("no TimelineRuntimeInfo"))
    assert(not pcall(QelGame.TimelineUtil.Prepare, nil))
    assert(not pcall(QelGame.TimelineUtil.Hang, nil, r))
    -- a script's Binding sees the outputs and the record
    local seen
    QelGame.TimelineUtil.__Hotfix0_Binding = function(director, outputs, record)
      seen = {#outputs, outputs[4].sourceObject.name, record.trackIndex}
    end
    QelGame.TimelineUtil.Prepare(root)
    assert(seen[1] == 4 and seen[2] == "track3" and seen[3] == 3)
  )lua");
}

}  // namespace
}  // namespace modeltest
