// The effect loader and its pooled form: nodes on the right bones at each quality level on plain
// and GPU-skinned models, refusals, show, hide and alpha through one block, the simulation-space
// fix, pooled hang and unhang cycles with their warnings, callbacks that hang again, destruction,
// the manager, the level controller and the level in object names.
#include "effect_fixture.h"

namespace modeltest {
namespace {

class EffectLoaderTest : public EffectTest {
 protected:
  // Each entry gives node name, bone path and level. The plain model has root/arm and
  // root/arm/hand but no root/leg, so two nodes get hung and lost_fx stays in the instance; that
  // is why the tests below expect nodes() to hold 2 entries. Adding a bone to the plain model or a
  // node here changes those counts.
  static std::vector<NodeSpec> ThreeNodes() {
    return {{"hand_fx", "root/arm/hand", 0}, {"arm_fx", "root/arm", 2}, {"lost_fx", "root/leg", 1}};
  }
};

// Follows one effect through a plain loader's life: hung on the model, switched through the
// levels, then unhung, which for this loader means destroyed.
TEST_F(EffectLoaderTest, NodesGoOntoTheBonesOfAPlainModelAndFollowTheLevel) {
  auto hero = PlainModel();
  hero->set_layer(5);
  auto loader = hero->AddComponent<ModelEffectLoader>();
  auto fx = Effect(ThreeNodes());
  // Inactive before the hang, so the layer loop below shows that layer 5 also reaches objects that
  // are switched off.
  Child(fx, "extra")->SetActive(false);
  // Looked up before Hang, because afterwards hand and arm sit on the model's bones and a search
  // from fx no longer finds them.
  auto hand = Child(fx, "hand_fx"), arm = Child(fx, "arm_fx"), lost = Child(fx, "lost_fx");
  ASSERT_TRUE(loader->Hang(fx));

  EXPECT_EQ(loader->effectRoot(), fx);
  EXPECT_EQ(ParentOf(fx), hero->transform());
  EXPECT_EQ(ParentOf(hand), Child(hero, "root/arm/hand")->transform());
  EXPECT_EQ(ParentOf(arm), Child(hero, "root/arm")->transform());
  EXPECT_EQ(ParentOf(lost), fx->transform());  // no such bone: left inside the instance
  EXPECT_EQ(hand->transform()->localPosition(), (engine::Vector3{1, 2, 3}));  // local pose kept
  ASSERT_TRUE(loader->nodes());
  ASSERT_EQ(loader->nodes()->size(), 2u);
  // The hung nodes keep the order of the specs, and a node without a bone takes no slot: index 0
  // is hand_fx with level 0, index 1 is arm_fx with level 2.
  EXPECT_EQ((*loader->nodes())[0]->level, 0);
  EXPECT_EQ((*loader->nodes())[1]->level, 2);
  EXPECT_FALSE(lost->GetComponent<ModelEffectNode>());
  for (auto go : {fx, hand, arm, lost, Child(fx, "extra")}) EXPECT_EQ(go->layer(), 5) << go->name();
  EXPECT_EQ(ModelEffectManager::all(), (std::vector<Ref<ModelEffectLoader>>{loader}));

  // Hung nodes follow level >= their level; the controller's own nodes follow lv > 0 and
  // lv >= level, the node left in the instance included.
  const struct {
    // At level 0 hand_fx passes 0 >= 0 and shows, while lost_fx needs a level above 0 and at least
    // its own 1. Level 1 brings lost_fx, and level 2 brings arm_fx. Level 9 lies past the maximum
    // and gives the same picture as level 3.
    int level;
    bool hand, arm, lost;
  } steps[] = {{0, true, false, false}, {1, true, false, true}, {2, true, true, true}, {9, true, true, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.level);
    loader->ChangeEffectLevel(s.level);
    EXPECT_EQ(hand->activeSelf(), s.hand);
    EXPECT_EQ(arm->activeSelf(), s.arm);
    EXPECT_EQ(lost->activeSelf(), s.lost);
  }
  EXPECT_EQ(fx->GetComponent<EffectLevelController>()->m_currentLevel, 3);  // clamped

  loader->Unhang();
  EXPECT_FALSE(loader->effectRoot());
  EXPECT_TRUE(ModelEffectManager::all().empty());
  EXPECT_FALSE(loader->effectLevelController());
  // The objects are checked after a frame, when the destruction asked for by Unhang has taken
  // place. While hung, hand and arm were outside fx, so destroying the root where it stood would
  // have left them on the bones.
  Frame();
  for (auto go : {fx, hand, arm, lost}) EXPECT_FALSE(go);
}

// On this model the bones come from the bone driver, which supplies a node for a bone once an
// effect needs one. The test checks where nodes land and how the driver's empty marks follow the
// level.
TEST_F(EffectLoaderTest, OnAGPUSkinnedModelNodesGoOntoTemporaryBoneNodes) {
  auto model = SkinnedModel();
  auto loader = model->gameObject()->AddComponent<ModelEffectLoader>();
  // Bip/bone2 is matched to the bone named bone2, so the leading part of the path does not stop
  // the match. Bip/nobone has no match and its node stays in the instance; a path without any
  // slash works as well.
  auto fx = Effect({{"hand_fx", "Bip/bone2", 1}, {"none_fx", "Bip/nobone", 1}, {"root_fx", "bone0", 2}});
  ASSERT_TRUE(loader->Hang(fx));
  // Bound to the driver object itself, not to the handle in the model, so it must not be used
  // after boneDriver is reset further down.
  auto& driver = *model->boneDriver;
  auto bone2 = driver.GetBone("bone2"), bone0 = driver.GetBone("bone0");
  EXPECT_EQ(ParentOf(Child(model->gameObject(), "bone2/hand_fx")), bone2->transform);
  EXPECT_TRUE(Child(model->gameObject(), "bone0/root_fx"));
  EXPECT_EQ(ParentOf(Child(fx, "none_fx")), fx->transform());
  EXPECT_FALSE(bone2->isResident);
  // Hanging leaves the empty marks alone; a level change refreshes them.
  EXPECT_TRUE(bone2->empty);
  EXPECT_TRUE(bone0->empty);
  const struct {
    int level;
    // A bone is empty when no node on it is shown. hand_fx has level 1 and sits on bone2, root_fx
    // has level 2 and sits on bone0: level 1 fills bone2 alone, level 2 fills both, and level 0
    // empties both again.
    bool bone2Empty, bone0Empty;
  } steps[] = {{1, false, true}, {2, false, false}, {0, true, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.level);
    loader->ChangeEffectLevel(s.level);
    EXPECT_EQ(bone2->empty, s.bone2Empty);
    EXPECT_EQ(bone0->empty, s.bone0Empty);
  }
  // A model whose bone driver is gone hangs nothing onto bones.
  loader->Unhang();
  model->boneDriver = nullptr;
  auto again = Effect({{"hand_fx", "bone2", 0}});
  // A model without a driver is no reason to refuse: Hang still returns true, the node simply
  // stays inside the instance and the list of hung nodes is empty.
  ASSERT_TRUE(loader->Hang(again));
  EXPECT_EQ(ParentOf(Child(again, "hand_fx")), again->transform());
  EXPECT_TRUE(loader->nodes()->empty());
}

// A refusal must be decided before the old effect is taken down. Each bad instance is offered
// while fx is hung, and fx has to keep its place and both of its nodes.
TEST_F(EffectLoaderTest, RefusedInstancesKeepThePreviousEffect) {
  auto hero = PlainModel();
  auto loader = hero->AddComponent<ModelEffectLoader>();
  auto fx = Effect(ThreeNodes());
  ASSERT_TRUE(loader->Hang(fx));
  // The number is the effect's maximum level and the string its name. These instances differ from
  // a good one in just the one part that is removed next.
  auto noController = Effect(ThreeNodes(), 3, "a");
  // Removed at once, not at the end of the frame, so that the component is already gone when Hang
  // looks for it.
  engine::DestroyImmediate(noController->GetComponent<EffectLevelController>());
  auto noInfo = Effect(ThreeNodes(), 3, "b");
  engine::DestroyImmediate(noInfo->GetComponent<ModelEffectInfo>());
  auto destroyed = Effect(ThreeNodes(), 3, "c");
  engine::DestroyImmediate(destroyed);
  // The last two are different inputs: a handle to an object that has been destroyed, and a handle
  // that never held one. Hang has to turn down both.
  for (const auto& bad : {noController, noInfo, destroyed, Ref<engine::GameObject>()}) {
    EXPECT_FALSE(loader->Hang(bad));
    EXPECT_EQ(loader->effectRoot(), fx);
    EXPECT_EQ(loader->nodes()->size(), 2u);
  }
  EXPECT_FALSE(Child(fx, "hand_fx"));  // still on its bone
  // A loader whose model is gone hangs nothing.
  auto other = PlainModel("other");
  // The handle outlives the object it belongs to. A call through it from C++ returns false,
  // whereas the same situation reached from a script raises an error, as the Lua tests expect.
  auto gone = other->AddComponent<ModelEffectLoaderTemp>();
  engine::DestroyImmediate(other);
  auto spare = Effect(ThreeNodes(), 3, "spare");
  EXPECT_FALSE(gone->Hang(spare));
  // The refusal comes before the instance is touched, so spare still has no parent and its owner
  // can go on using it.
  EXPECT_EQ(ParentOf(spare).get(), nullptr);
  EXPECT_EQ(ModelEffectManager::all(), (std::vector<Ref<ModelEffectLoader>>{loader}));
}

// Visibility and alpha belong to the loader, not to the instance. They are set while one effect
// hangs and must apply to the one that replaces it.
TEST_F(EffectLoaderTest, ShowHideAndAlphaCarryOverToTheNextEffect) {
  auto hero = PlainModel();
  auto loader = hero->AddComponent<ModelEffectLoader>();
  auto fx = Effect(ThreeNodes());
  // A value of the renderer's own block survives the alpha writes.
  engine::MaterialPropertyBlock own;
  own.SetFloat("_Own", 7);
  Child(fx, "extra")->GetComponent<engine::Renderer>()->SetPropertyBlock(&own);
  ASSERT_TRUE(loader->Hang(fx));
  // The three renderers checked next lie in two places: extra and lost_fx under fx, hand_fx on the
  // bone. A write that walked just the instance would miss the last one. The expected vector is
  // white with the alpha in its fourth component.
  loader->SetAlpha(0.5f);
  for (auto go : {Child(fx, "extra"), Child(fx, "lost_fx"), Child(hero, "root/arm/hand/hand_fx")})
    EXPECT_EQ(Gavix(go), (engine::Vector4{1, 1, 1, 0.5f})) << go->name();
  engine::MaterialPropertyBlock read;
  Child(fx, "extra")->GetComponent<engine::Renderer>()->GetPropertyBlock(read);
  EXPECT_EQ(read.GetFloat("_Own"), 7);
  // Renderers of inactive objects are left alone.
  auto arm = Child(hero, "root/arm/arm_fx");
  // Switched off between two alpha writes, so arm_fx keeps the earlier 0.5 while the loader moves
  // on to 0.25, the value the next effect will be given.
  arm->SetActive(false);
  loader->SetAlpha(0.25f);
  EXPECT_EQ(Gavix(arm), (engine::Vector4{1, 1, 1, 0.5f}));

  // Hung nodes are not children of the root any more, so hiding the root does not hide them; Show
  // has to switch them itself.
  loader->Show(false);
  EXPECT_FALSE(fx->activeSelf());
  EXPECT_FALSE(Child(hero, "root/arm/hand/hand_fx")->activeSelf());
  // A new effect comes hidden and faded at once.
  auto next = Effect(ThreeNodes(), 3, "next");
  ASSERT_TRUE(loader->Hang(next));
  EXPECT_FALSE(next->activeSelf());
  auto nextHand = Child(next, "hand_fx");
  EXPECT_FALSE(nextHand);  // moved onto the bone
  nextHand = (*loader->nodes())[0]->gameObject();
  EXPECT_FALSE(nextHand->activeSelf());
  // Alpha writes skip inactive renderers. The 0.25 found here therefore depends on the order
  // inside Hang: hiding first would have left this node without the new alpha.
  EXPECT_EQ(Gavix(nextHand), (engine::Vector4{1, 1, 1, 0.25f}));  // faded before it was hidden
  // A level change shows hidden nodes again (not the root).
  loader->ChangeEffectLevel(3);
  // Level 3 >= 0 activates the hung node without regard to the hidden state. The root is not part
  // of that rule and waits for Show(true).
  EXPECT_TRUE(nextHand->activeSelf());
  EXPECT_FALSE(next->activeSelf());
  loader->Show(true);
  EXPECT_TRUE(next->activeSelf());
  EXPECT_TRUE(loader->isShow());
}

// A particle system may simulate in the space of an object inside its own instance. When the model
// has a child of that name, Hang points the system at the model's child, so the particles follow
// the model.
TEST_F(EffectLoaderTest, CustomSimulationSpacesMoveToTheModelsChildrenOfTheSameName) {
  auto hero = PlainModel();
  auto anchorOnModel = engine::GameObject::Create("anchor");
  anchorOnModel->transform()->SetParent(hero->transform(), false);
  auto fx = Effect({{"hand_fx", "hand", 0}});
  // Bears the same name as the model's child but is a different object, so the checks can tell
  // which of the two a system refers to.
  auto templateAnchor = engine::GameObject::Create("anchor");
  templateAnchor->transform()->SetParent(fx->transform(), false);
  auto elsewhere = engine::GameObject::Create("elsewhere");
  struct Case {
    const char* what;
    engine::ParticleSystemSimulationSpace space;
    Ref<engine::Transform> custom;
    bool active;
    // Tells whether the system is expected to end up on the model's anchor; otherwise it must
    // still have the `custom` it started with.
    bool moved;
  };
  const Case cases[] = {
      {"custom space named like a model child", engine::ParticleSystemSimulationSpace::Custom, templateAnchor->transform(), true, true},
      {"a name the model lacks", engine::ParticleSystemSimulationSpace::Custom, elsewhere->transform(), true, false},
      {"world space", engine::ParticleSystemSimulationSpace::World, templateAnchor->transform(), true, false},
      {"inactive system", engine::ParticleSystemSimulationSpace::Custom, templateAnchor->transform(), false, false},
  };
  auto node = Child(fx, "hand_fx");
  std::vector<Ref<engine::ParticleSystem>> systems;
  for (const Case& c : cases) {
    // Every case gets an object of its own below hand_fx, so that switching one system off leaves
    // the others active.
    auto go = engine::GameObject::Create(c.what);
    go->transform()->SetParent(node->transform(), false);
    auto ps = go->AddComponent<engine::ParticleSystem>();
    ps->set_simulationSpace(c.space);
    ps->set_customSimulationSpace(c.custom);
    go->SetActive(c.active);
    systems.push_back(ps);
  }
  // Set up with the same kind of custom space as the first case, to show that the pooled loader
  // treats it differently.
  auto pooled = Effect({{"hand_fx", "hand", 0}}, 3, "pooled");
  auto pooledPs = Child(pooled, "hand_fx")->AddComponent<engine::ParticleSystem>();
  pooledPs->set_simulationSpace(engine::ParticleSystemSimulationSpace::Custom);
  pooledPs->set_customSimulationSpace(templateAnchor->transform());

  ASSERT_TRUE(hero->AddComponent<ModelEffectLoader>()->Hang(fx));
  // systems and cases were filled in the same order, so index i pairs a system with its
  // expectation. Index 0 is the one that moves.
  for (std::size_t i = 0; i < systems.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(systems[i]->customSimulationSpace(), cases[i].moved ? anchorOnModel->transform() : cases[i].custom);
  }
  // The pooled loader leaves spaces alone.
  auto other = PlainModel("other");
  // Gives the second model a child with the matching name. Without it there would be nothing to
  // move to, and the check below would pass even if the pooled loader did change spaces.
  anchorOnModel->transform()->SetParent(other->transform(), false);
  ASSERT_TRUE(other->AddComponent<ModelEffectLoaderTemp>()->Hang(pooled));
  EXPECT_EQ(pooledPs->customSimulationSpace(), templateAnchor->transform());
}

// ---- the pooled loader

class PooledEffectLoaderTest : public EffectLoaderTest {
 protected:
  void SetUp() override {
    EffectLoaderTest::SetUp();
    hero = PlainModel();
    loader = hero->AddComponent<ModelEffectLoaderTemp>();
  }
  // A callback that records what comes back (and does `then` after recording).
  ModelEffectLoaderTemp::UnhangCallback Recorder(std::function<void()> then = nullptr) {
    // Holds `this`, so it must not be called once the fixture is gone. The records are written
    // before `then` runs, so a nested Hang started there already finds this return listed.
    return [this, then](Ref<engine::GameObject> fx, std::string key) {
      returned.push_back(fx);
      keys.push_back(key);
      if (then) then();
    };
  }

  Ref<engine::GameObject> hero;
  Ref<ModelEffectLoaderTemp> loader;
  // Filled together with keys, one entry per call. Some tests clear this list alone, after which
  // an index no longer pairs an instance with its key.
  std::vector<Ref<engine::GameObject>> returned;
  std::vector<std::string> keys;
};

// What a pool relies on: the instance that comes back is complete and can be hung again. Three
// rounds with the same instance would show a node or a pose lost on the way.
TEST_F(PooledEffectLoaderTest, InstancesComeBackWholeCycleAfterCycle) {
  engine::Debug::Capture log;
  auto fx = Effect(ThreeNodes());
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    // Handing an instance back clears both callback and key, so they are set anew each round. They
    // go in before Hang because Hang warns when it finds no callback.
    loader->onEffectUnhang = Recorder();
    loader->loaderKey = "buff";
    ASSERT_TRUE(loader->Hang(fx));
    EXPECT_TRUE(loader->isHanged());
    EXPECT_TRUE(Child(hero, "root/arm/hand/hand_fx"));
    loader->Unhang();
    EXPECT_FALSE(loader->isHanged());
    EXPECT_FALSE(loader->effectRoot());
    // One call per round: the Unhang that Hang performs on an empty loader must not add an entry.
    ASSERT_EQ(returned.size(), static_cast<std::size_t>(cycle + 1));
    EXPECT_EQ(returned.back(), fx);
    EXPECT_EQ(keys.back(), "buff");
    // Every node back under the root, its local pose kept; callback and key cleared.
    for (const char* name : {"hand_fx", "arm_fx", "lost_fx", "extra"}) EXPECT_TRUE(Child(fx, name)) << name;
    EXPECT_EQ(Child(fx, "hand_fx")->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
    EXPECT_FALSE(loader->onEffectUnhang);
    EXPECT_EQ(loader->loaderKey, "");
    EXPECT_TRUE(ModelEffectManager::all().empty());
    // The caller owns it: it is not destroyed.
    Frame();
    EXPECT_TRUE(fx);
    // Takes the instance off whatever parent it still has, so that each round starts from the same
    // state.
    fx->transform()->SetParent(nullptr, false);
  }
  // With the callback set before each hang, nothing warned; a hang without one warns once (the
  // unhang that precedes it has nobody to hand nothing to).
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
  ASSERT_TRUE(loader->Hang(fx));
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, kNoUnhangCallback));
}

// The callback and key in force when the old effect leaves are the ones used, not those present
// when it was hung. Here first is hung under "old" but goes to the later callback as "first:new".
TEST_F(PooledEffectLoaderTest, RehangingHandsTheOldInstanceToTheCallbackSetAtThatMoment) {
  auto first = Effect(ThreeNodes(), 3, "first"), second = Effect(ThreeNodes(), 3, "second");
  loader->onEffectUnhang = Recorder();
  loader->loaderKey = "old";
  ASSERT_TRUE(loader->Hang(first));  // the callback was set before: it survives the first hang
  std::vector<std::string> late;
  // Holds `late` by reference. The second Hang uses this callback up, so it is gone from the
  // loader before the vector is.
  loader->onEffectUnhang = [&](Ref<engine::GameObject> fx, std::string key) { late.push_back(fx->name() + ":" + key); };
  loader->loaderKey = "new";
  ASSERT_TRUE(loader->Hang(second));
  EXPECT_EQ(late, (std::vector<std::string>{"first:new"}));
  EXPECT_TRUE(returned.empty());
  EXPECT_FALSE(loader->onEffectUnhang);  // the new effect has none until the scripts set one
  engine::Debug::Capture log;
  loader->Unhang();
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, kNoUnhangCallback));
  Frame();
  // With no callback there is nobody to take the instance, so the loader destroys it instead of
  // leaving it on the model.
  EXPECT_FALSE(second);
}

// An instance that lost a part must not get back into a pool. Unhang warns, keeps the callback
// uncalled and destroys what is left.
TEST_F(PooledEffectLoaderTest, ABrokenEffectIsDestroyedWithTheIntegrityWarning) {
  struct Case {
    const char* what;
    bool callback;
    // Chooses the victim: the root fx when true, otherwise the hung arm_fx. The root case leaves
    // nodes on the bones whose instance no longer exists.
    bool destroyRoot;
    std::vector<const char*> warnings;
  };
  const Case cases[] = {
      {"node gone, callback set", true, false, {kBrokenEffect}},
      {"node gone, no callback", false, false, {kBrokenEffect, kNoUnhangCallback}},
      {"root gone with nodes listed", true, true, {kBrokenEffect}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    returned.clear();
    auto fx = Effect(ThreeNodes());
    ASSERT_TRUE(loader->Hang(fx));
    auto arm = Child(hero, "root/arm/arm_fx");
    auto hand = Child(hero, "root/arm/hand/hand_fx");
    engine::DestroyImmediate(c.destroyRoot ? fx : arm);
    if (c.callback) loader->onEffectUnhang = Recorder();
    loader->loaderKey = "k";
    // Opened after Hang, which itself warns when no callback is set; this way just the lines
    // written by Unhang are compared, in their order.
    engine::Debug::Capture log;
    loader->Unhang();
    EXPECT_TRUE(returned.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), c.warnings.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].message, c.warnings[i]);
    EXPECT_EQ(static_cast<bool>(loader->onEffectUnhang), c.callback);  // callback and key stay
    EXPECT_EQ(loader->loaderKey, "k");
    Frame();
    // Still alive on its bone when Unhang began, in the root case too, so the loader has to
    // destroy it separately from the root.
    EXPECT_FALSE(hand);
    EXPECT_FALSE(fx);
    EXPECT_FALSE(loader->isHanged());
    // A broken effect does not use up the callback. Left in place, it would carry over to the next
    // case, which needs a loader without one to get its second warning.
    loader->onEffectUnhang = nullptr;
  }
}

// The callback runs in the middle of Unhang or Hang and may change the loader. Whatever the
// callback hangs has to survive the rest of the outer call.
TEST_F(PooledEffectLoaderTest, ACallbackThatHangsAgainNeitherRecursesNorWipesTheNewEffect) {
  auto a = Effect(ThreeNodes(), 3, "a"), b = Effect(ThreeNodes(), 3, "b"), c = Effect(ThreeNodes(), 3, "c");
  // From Unhang: the callback hangs the next effect, which stays.
  loader->onEffectUnhang = Recorder([&] {
    // Replaces the callback that is running at this moment, and does so before Hang(b), so that b
    // is hung with a callback in place.
    loader->onEffectUnhang = Recorder();
    EXPECT_TRUE(loader->Hang(b));
  });
  ASSERT_TRUE(loader->Hang(a));
  loader->Unhang();
  ASSERT_EQ(returned, (std::vector<Ref<engine::GameObject>>{a}));
  // By now the outer Unhang has finished its work after the nested Hang(b). Root, node list,
  // controller and manager entry must all be b's, not cleared by that remaining work.
  EXPECT_EQ(loader->effectRoot(), b);
  EXPECT_EQ(loader->nodes()->size(), 2u);
  EXPECT_EQ(loader->effectLevelController(), b->GetComponent<EffectLevelController>());
  EXPECT_EQ(ModelEffectManager::all(), (std::vector<Ref<ModelEffectLoader>>{loader}));
  EXPECT_TRUE(Child(hero, "root/arm/hand/hand_fx"));
  EXPECT_EQ(ParentOf(b), hero->transform());

  // From Hang(a): handing b back hangs c; c stays and that Hang reports false.
  returned.clear();
  loader->onEffectUnhang = Recorder([&] { EXPECT_TRUE(loader->Hang(c)); });
  // Hang(a) first hands back b, whose callback hangs c. On return the loader is occupied again, so
  // a is given up and the result is false, although the nested Hang reported true.
  EXPECT_FALSE(loader->Hang(a));
  EXPECT_EQ(returned, (std::vector<Ref<engine::GameObject>>{b}));
  EXPECT_EQ(loader->effectRoot(), c);
  EXPECT_EQ(loader->nodes()->size(), 2u);
  EXPECT_EQ(loader->effectLevelController(), c->GetComponent<EffectLevelController>());
  Frame();
  for (auto fx : {a, b, c}) EXPECT_TRUE(fx);

  // A callback that destroys the loader: the hang asked for does not happen.
  auto d = Effect(ThreeNodes(), 3, "d");
  // Destroys the loader while its own Hang is on the stack. After the callback Hang has to notice
  // this, leave d without a parent and stay off the manager's list.
  loader->onEffectUnhang = [&](Ref<engine::GameObject>, std::string) { engine::DestroyImmediate(loader); };
  EXPECT_FALSE(loader->Hang(d));
  EXPECT_EQ(ParentOf(d).get(), nullptr);
  EXPECT_TRUE(ModelEffectManager::all().empty());
}

// Unlike the plain loader, which carries visibility and alpha over to the next effect, the pooled
// one resets both: the instance returns active with alpha 1, and so does the loader's own state.
TEST_F(PooledEffectLoaderTest, HiddenAndFadedEffectsComeBackInTheirDefaultLook) {
  auto fx = Effect(ThreeNodes());
  ASSERT_TRUE(loader->Hang(fx));
  loader->Show(false);
  loader->SetAlpha(0.3f);
  loader->onEffectUnhang = Recorder();
  loader->Unhang();
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_TRUE(fx->activeSelf());
  EXPECT_TRUE(Child(fx, "hand_fx")->activeSelf());
  EXPECT_EQ(Gavix(Child(fx, "hand_fx")), (engine::Vector4{1, 1, 1, 1}));
  EXPECT_TRUE(loader->isShow());
  EXPECT_EQ(loader->alpha(), 1);
}

// When the model goes, nobody should receive an instance that goes with it. The loader destroys
// the effect quietly, with no callback and no warning.
TEST_F(PooledEffectLoaderTest, DestroyingTheModelDestroysThePooledEffectWithoutCallingBack) {
  auto fx = Effect(ThreeNodes());
  auto kept = Effect(ThreeNodes(), 3, "kept");
  auto other = PlainModel("other");
  auto plain = other->AddComponent<ModelEffectLoader>();
  ASSERT_TRUE(loader->Hang(fx));
  ASSERT_TRUE(plain->Hang(kept));
  loader->onEffectUnhang = Recorder();
  // Opened after both hangs, since hanging fx without a callback writes a warning that does not
  // belong to the count.
  engine::Debug::Capture log;
  engine::Destroy(hero);
  Frame();
  EXPECT_TRUE(returned.empty());
  EXPECT_FALSE(fx);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
  EXPECT_EQ(ModelEffectManager::all(), (std::vector<Ref<ModelEffectLoader>>{plain}));
  // Removing the plain loader alone destroys its effect too.
  engine::Destroy(plain);
  Frame();
  // The loader goes in one frame, and the destruction it asks for on its way out may need the
  // next, hence two.
  Frame();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(ModelEffectManager::all().empty());
  // The model itself lives on here, so a node left behind on its bone would show up as a child.
  EXPECT_EQ(other->transform()->Find("root/arm/hand")->childCount(), 0);
}

TEST_F(EffectLoaderTest, TheManagersListIsACopy) {
  auto a = PlainModel("a")->AddComponent<ModelEffectLoader>();
  auto b = PlainModel("b")->AddComponent<ModelEffectLoader>();
  // Registered by hand, with nothing hung. The list keeps the order of adding, and a second Add of
  // the same loader changes nothing, so three calls give {a, b}.
  ModelEffectManager::Add(a);
  ModelEffectManager::Add(b);
  ModelEffectManager::Add(a);
  auto list = ModelEffectManager::all();
  EXPECT_EQ(list, (std::vector<Ref<ModelEffectLoader>>{a, b}));
  list.clear();
  EXPECT_EQ(ModelEffectManager::all().size(), 2u);
  ModelEffectManager::Remove(a);
  // Removing a loader that is no longer listed does nothing, and b stays.
  ModelEffectManager::Remove(a);
  EXPECT_EQ(ModelEffectManager::all(), (std::vector<Ref<ModelEffectLoader>>{b}));
}

// ---- the controller and the level in names

TEST_F(EffectLoaderTest, TheControllerClampsAndStartsAtItsMaxLevel) {
  auto fx = Effect({{"n1", "", 1}, {"n2", "", 2}, {"n3", "", 3}});
  auto controller = fx->GetComponent<EffectLevelController>();
  // Puts the nodes into a known state, so that the check after the first frame can concern the
  // level number alone.
  for (const auto& info : controller->nodeList) info->node->SetActive(true);
  // Before Start the level is -1, which is outside the range 0 to maxLevel that Change can
  // produce.
  EXPECT_EQ(controller->m_currentLevel, -1);
  Frame();  // Start: the level becomes maxLevel, no node touched
  EXPECT_EQ(controller->m_currentLevel, 3);
  const struct {
    // The number asked for is clamped to 0 to 3 first: 7 and 5 become 3, and -4 becomes 0. A node
    // then shows when the level is above 0 and at least its own, so level 2 shows n1 and n2 but
    // not n3.
    int asked, level;
    bool n1, n2, n3;
  } steps[] = {{1, 1, true, false, false}, {7, 3, true, true, true}, {5, 3, true, true, true},
               {0, 0, false, false, false}, {-4, 0, false, false, false}, {2, 2, true, true, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.asked);
    EffectLevelController::Change(fx, s.asked);
    EXPECT_EQ(controller->m_currentLevel, s.level);
    EXPECT_EQ(Child(fx, "n1")->activeSelf(), s.n1);
    EXPECT_EQ(Child(fx, "n2")->activeSelf(), s.n2);
    EXPECT_EQ(Child(fx, "n3")->activeSelf(), s.n3);
  }
  // The controller sets only what changes against what it last set.
  Child(fx, "n3")->SetActive(true);
  // The last step, level 2, left n3 recorded as off. Switching it on from outside goes unnoticed:
  // level 1 wants it off, the record already says off, and nothing is written. n2 is recorded as
  // on, so it does get switched off.
  controller->Change(1);
  EXPECT_TRUE(Child(fx, "n3")->activeSelf());
  EXPECT_FALSE(Child(fx, "n2")->activeSelf());
  // Missing objects and controllers do nothing.
  EffectLevelController::Change(nullptr, 2);
  EffectLevelController::Change(PlainModel(), 2);
  // The record of n2 stays in the list with its object gone. Change has to step over it and still
  // reach level 3.
  engine::DestroyImmediate(Child(fx, "n2"));
  controller->Change(3);
  EXPECT_EQ(controller->m_currentLevel, 3);
}

TEST_F(EffectLoaderTest, LevelsWrittenInNamesAndNodeNames) {
  auto go = engine::GameObject::Create("fx");
  const struct {
    const char* name;
    int set;
    const char* after;
    // A level is the number after the last "_L", padded to two digits. SetEffectLevel replaces it
    // when it reads as a level and appends a new one otherwise. "fx_L 4 " reads as 4 and becomes
    // "fx_L05", while "a_L7_b" ends in text and grows to "a_L7_b_L100". "fx_L-01" reads as -1, the
    // same as no level, so it also grows.
    int read;
  } cases[] = {{"fx", 3, "fx_L03", 3},          {"fx_L03", 12, "fx_L12", 12},    {"fx", -1, "fx_L-01", -1},
               {"fx_L-01", 2, "fx_L-01_L02", 2}, {"a_L7_b", 100, "a_L7_b_L100", 100}, {"fx_L 4 ", 5, "fx_L05", 5},
               {"fx_L", 0, "fx_L_L00", 0},       {"x_L99999999999", 1, "x_L99999999999_L01", 1},
               {"fx", INT32_MIN, "fx_L-2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    go->set_name(c.name);
    EffectUtil::SetEffectLevel(go, c.set);
    EXPECT_EQ(go->name(), c.after);
    EXPECT_EQ(EffectUtil::GetEffectLevel(go), c.read);
  }
  const struct {
    const char* name;
    // Signs are accepted, but the whole rest must be a decimal number that fits 32 bits:
    // 2147483648 is one too large and gives -1, while -2147483648 just fits. In "a_L3_L" the last
    // "_L" counts, with nothing behind it, so the 3 is not used.
    int level;
  } reads[] = {{"fx", -1}, {"fx_L+7", 7}, {"fx_Lx", -1}, {"fx_L2147483648", -1}, {"fx_L-2147483648", INT32_MIN},
               {"a_L3_L", -1}, {"fx_L0x1", -1}};
  for (const auto& r : reads) {
    go->set_name(r.name);
    EXPECT_EQ(EffectUtil::GetEffectLevel(go), r.level) << r.name;
  }
  EXPECT_EQ(EffectUtil::GetEffectLevel(nullptr), -1);
  EffectUtil::SetEffectLevel(nullptr, 3);

  // A node name is the part of the path after the last slash, cut at its last dot.
  // "Root/Spine/Hand.R" gives "Hand", and "a.b/c.d.e" gives "c.d", since the dot before the slash
  // does not matter. An empty path gives an empty name, not a shorter list.
  auto fx = Effect({{"a", "Root/Spine/Hand.R", 0}, {"b", "hand", 0}, {"c", "a.b/c.d.e", 0}, {"d", "", 0}});
  auto info = fx->GetComponent<ModelEffectInfo>();
  EXPECT_EQ(info->GetNodeNames(), (std::vector<std::string>{"Hand", "hand", "c.d", ""}));
  info->metadataList.clear();
  EXPECT_TRUE(info->GetNodeNames().empty());
}

}  // namespace
}  // namespace modeltest
