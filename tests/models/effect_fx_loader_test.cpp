// The registry hanger and its pooled form: full and short bone paths, resident bone nodes, the
// registry's lookups, show and alpha, pruning of broken entries, the custom parent, the
// integrity check on unhang, callbacks that hang again, and clearing on destruction.
#include "effect_fixture.h"

namespace modeltest {
namespace {

using FxList = std::vector<Ref<ModelFxLoader>>;

// These cases hang effects on PlainModel, which has two nodes named hand: one at the end of
// root/arm and one directly under the model. That pair lets a full-path lookup be told apart from
// a short-name lookup.
class FxLoaderTest : public EffectTest {
 protected:
  // PlainModel has no root/leg, so lost_fx finds no bone and stays inside the instance. Adding
  // such a bone to the fixture would change the node counts expected below.
  static std::vector<NodeSpec> Nodes() { return {{"hand_fx", "root/arm/hand", 0}, {"lost_fx", "root/leg", 1}}; }
};

TEST_F(FxLoaderTest, BonesByFullPathOrByBoneName) {
  struct Case {
    bool fullPath;
    const char* bone;  // where hand_fx goes, from the model
  };
  // Both runs use the bone path root/arm/hand. With full paths the node lands on the deep hand;
  // with short names only the last segment counts, and the lookup ends at the direct child hand.
  for (const Case c : {Case{true, "root/arm/hand"}, Case{false, "hand"}}) {
    SCOPED_TRACE(c.bone);
    auto hero = PlainModel();
    hero->set_layer(3);
    auto loader = hero->AddComponent<ModelFxLoader>();
    loader->isUseFullPath = c.fullPath;
    auto fx = Effect(Nodes());
    ASSERT_TRUE(loader->Hang(fx));
    auto hand = Child(hero, std::string(c.bone) + "/hand_fx");
    ASSERT_TRUE(hand);
    EXPECT_EQ(ParentOf(Child(fx, "lost_fx")), fx->transform());
    // lost_fx is absent because a node without a bone isn't listed while displayAllOnNoParent is
    // false, its default. Two entries therefore remain from two specs plus the root.
    EXPECT_EQ(*loader->nodes(), (std::vector<Ref<engine::GameObject>>{hand, fx}));  // the root last
    EXPECT_EQ(ParentOf(fx), hero->transform());
    EXPECT_EQ(fx->layer(), 3);
    EXPECT_EQ(hand->layer(), 3);
    EXPECT_FALSE(hand->GetComponent<ModelEffectNode>());
    EXPECT_TRUE(loader->isHanged());
    EXPECT_EQ(loader->maxEffectLevel(), 3);
    EXPECT_EQ(ModelFxLoader::all(), (FxList{loader}));
    // Unhang destroys the instance with the nodes on the bones; the controller stays known.
    loader->Unhang();
    EXPECT_FALSE(loader->isHanged());
    EXPECT_TRUE(ModelFxLoader::all().empty());
    EXPECT_EQ(loader->maxEffectLevel(), 3);
    Frame();
    // The variables still hold their references; a reference to a destroyed object tests false,
    // which is what these checks rely on.
    EXPECT_FALSE(hand);
    EXPECT_FALSE(fx);
  }
}

TEST_F(FxLoaderTest, GPUSkinnedModelsLendTheirResidentBoneNodes) {
  auto model = SkinnedModel();
  auto loader = model->gameObject()->AddComponent<ModelFxLoader>();
  // The skinned model has no a/b hierarchy, yet a/b/bone2 still resolves with full paths left on,
  // so just the last segment picks the bone. nobone matches nothing, and x_fx stays under the
  // instance.
  auto fx = Effect({{"hand_fx", "a/b/bone2", 0}, {"x_fx", "a/nobone", 0}});
  ASSERT_TRUE(loader->Hang(fx));
  auto bone = model->boneDriver->GetBone("bone2");
  EXPECT_TRUE(bone->isResident);
  EXPECT_FALSE(bone->empty);
  EXPECT_EQ(ParentOf(Child(model->gameObject(), "bone2/hand_fx")), bone->transform);
  EXPECT_EQ(ParentOf(Child(fx, "x_fx")), fx->transform());
}

TEST_F(FxLoaderTest, ShowLevelAndAlphaReachTheListedObjects) {
  auto hero = PlainModel();
  auto loader = hero->AddComponent<ModelFxLoader>();
  auto fx = Effect({{"hand_fx", "root/arm/hand", 0}, {"arm_fx", "root/arm", 2}});
  ASSERT_TRUE(loader->Hang(fx));
  auto hand = Child(hero, "root/arm/hand/hand_fx"), arm = Child(hero, "root/arm/arm_fx");
  // The level change is the controller's alone.
  loader->ChangeEffectLevel(1);
  // A node shows while its own level is below the current one. At level 1, hand_fx (0) shows and
  // arm_fx (2) does not; at level 0 even hand_fx is hidden, since 0 < 0 fails; at level 3 both
  // show.
  EXPECT_TRUE(hand->activeSelf());
  EXPECT_FALSE(arm->activeSelf());
  loader->ChangeEffectLevel(0);
  EXPECT_FALSE(hand->activeSelf());
  loader->ChangeEffectLevel(3);
  loader->SetAlpha(0.5f);
  // extra has no metadata entry and is reached as a child of the instance root, whereas the two
  // nodes on bones have left that hierarchy and must be reached through the list.
  for (auto go : {hand, arm, Child(fx, "extra")}) EXPECT_EQ(Gavix(go), (engine::Vector4{1, 1, 1, 0.5f})) << go->name();
  loader->Show(false);
  // Deactivating the root alone would leave hand_fx and arm_fx visible, because they are parented
  // to bones, so each one's own active flag has to be cleared.
  for (auto go : {hand, arm, fx}) EXPECT_FALSE(go->activeSelf()) << go->name();
  EXPECT_FALSE(loader->isShow);
  // isShow carries over, the alpha does not.
  auto next = Effect({{"hand_fx", "root/arm/hand", 0}}, 3, "next");
  ASSERT_TRUE(loader->Hang(next));
  EXPECT_FALSE(next->activeSelf());
  // The node is taken from the list rather than by path, since the previous hand_fx may sit under
  // the same bone until the next frame and share its name.
  auto nextHand = (*loader->nodes())[0];
  EXPECT_FALSE(nextHand->activeSelf());
  // All zeros is what the property block yields when no colour was written, so the 0.5 given to
  // the previous effect was not applied to this one.
  EXPECT_EQ(Gavix(nextHand), (engine::Vector4{0, 0, 0, 0}));
  loader->Show(true);
  EXPECT_TRUE(nextHand->activeSelf());
  // Refusals: the previous effect stays; a destroyed loader hangs nothing.
  auto noController = Effect(Nodes(), 3, "bad");
  // Immediate destruction matters here: the controller has to be gone by the time Hang looks for
  // it.
  engine::DestroyImmediate(noController->GetComponent<EffectLevelController>());
  EXPECT_FALSE(loader->Hang(noController));
  EXPECT_FALSE(loader->Hang(nullptr));
  // The root is the last entry in the list, so this shows that neither refused call dropped the
  // effect already held.
  EXPECT_EQ(loader->nodes()->back(), next);
  engine::DestroyImmediate(loader);
  EXPECT_FALSE(loader->Hang(Effect(Nodes(), 3, "late")));
  EXPECT_TRUE(ModelFxLoader::all().empty());
  Frame();
  EXPECT_FALSE(next);
}

TEST_F(FxLoaderTest, TheRegistryListsHungLoadersAndItsListIsACopy) {
  auto a = PlainModel("a")->AddComponent<ModelFxLoader>();
  auto b = PlainModel("b")->AddComponent<ModelFxLoaderTemp>();
  ASSERT_TRUE(a->Hang(Effect(Nodes())));
  ASSERT_TRUE(b->Hang(Effect(Nodes())));
  auto list = ModelFxLoader::all();
  EXPECT_EQ(list, (FxList{a, b}));
  list.pop_back();
  EXPECT_EQ(ModelFxLoader::all().size(), 2u);
  // Repeated calls must be harmless: adding a loader that is already listed, then removing it
  // twice, leaves just b.
  a->TryAddSelf();
  a->TryRemoveSelf();
  a->TryRemoveSelf();
  EXPECT_EQ(ModelFxLoader::all(), (FxList{b}));
  a->TryAddSelf();
  // The loader was put back in the registry just before, so its destruction has to take it out
  // without an explicit Unhang.
  engine::Destroy(a->gameObject());
  Frame();
  EXPECT_EQ(ModelFxLoader::all(), (FxList{b}));
  b->Unhang();
  EXPECT_TRUE(ModelFxLoader::all().empty());
}

TEST_F(FxLoaderTest, DefaultsAreSetWhenTheComponentIsCreated) {
  auto inactive = PlainModel();
  // Deactivating the model first delays the component's creation step, so the values assigned next
  // are in place before it runs and get overwritten by the defaults.
  inactive->SetActive(false);
  auto loader = inactive->AddComponent<ModelFxLoaderTemp>();
  loader->isShow = false;
  loader->isUseFullPath = false;
  loader->category = 4;
  inactive->SetActive(true);  // its creation step runs now
  EXPECT_TRUE(loader->isShow);
  EXPECT_TRUE(loader->isUseFullPath);
  EXPECT_TRUE(loader->isSetLayer);
  EXPECT_EQ(loader->category, 0);
  EXPECT_EQ(loader->type, 0);
  EXPECT_FALSE(loader->displayAllOnNoParent);
  EXPECT_EQ(loader->maxEffectLevel(), 0);
  EXPECT_FALSE(loader->nodePairs);
  EXPECT_EQ(loader->effectParent(), inactive->transform());
}

// ---- the pooled form

class PooledFxLoaderTest : public FxLoaderTest {
 protected:
  void SetUp() override {
    FxLoaderTest::SetUp();
    hero = PlainModel();
    loader = hero->AddComponent<ModelFxLoaderTemp>();
    loader->onEffectUnhang = [this](Ref<engine::GameObject> fx, std::string key) {
      returned.push_back(fx);
      keys.push_back(key);
      // This runs while Unhang or Hang is still in progress, after the returned instance is
      // recorded, which lets a case hang another effect from inside the callback.
      if (then) then();
    };
    loader->loaderKey = "k";
  }

  Ref<engine::GameObject> hero;
  Ref<ModelFxLoaderTemp> loader;
  std::vector<Ref<engine::GameObject>> returned;
  std::vector<std::string> keys;
  std::function<void()> then;
};

TEST_F(PooledFxLoaderTest, HangAndUnhangCyclesUnderACustomParent) {
  auto holder = engine::GameObject::Create("holder");
  // Only the instance root goes under the custom parent. Bone paths are still resolved on the
  // hero, as the hand_fx lookup in the loop shows.
  loader->set_effectParent(holder->transform());
  auto fx = Effect(Nodes());
  engine::Debug::Capture log;
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(loader->Hang(fx));
    EXPECT_EQ(loader->hangFxInstance(), fx);
    EXPECT_EQ(ParentOf(fx), holder->transform());
    EXPECT_TRUE(Child(hero, "root/arm/hand/hand_fx"));
    ASSERT_TRUE(loader->nodePairs);
    EXPECT_TRUE(loader->nodePairs->empty());
    EXPECT_EQ(ModelFxLoader::all(), (FxList{loader}));
    loader->Unhang();
    ASSERT_EQ(returned.size(), static_cast<std::size_t>(cycle + 1));
    EXPECT_EQ(returned.back(), fx);
    EXPECT_EQ(keys.back(), "k");
    // The node must be back under the instance before the next cycle, because the same instance is
    // hung three times and has to pass as whole each time.
    EXPECT_EQ(ParentOf(Child(fx, "hand_fx")), fx->transform());
    EXPECT_FALSE(loader->hangFxInstance());
    EXPECT_FALSE(loader->isHanged());
    EXPECT_TRUE(ModelFxLoader::all().empty());
    EXPECT_TRUE(loader->onEffectUnhang);  // callback and key stay
    EXPECT_EQ(loader->loaderKey, "k");
  }
  // A destruction scheduled by mistake during the cycles would take effect in this frame, so fx
  // surviving it shows that the instance was handed over, not deleted.
  Frame();
  EXPECT_TRUE(fx);
  EXPECT_EQ(log.lines().size(), 0u);
  // A destroyed parent falls back to the loader's own transform.
  fx->transform()->SetParent(nullptr, false);
  // fx has been detached first, since destroying holder would also destroy its children.
  engine::DestroyImmediate(holder);
  ASSERT_TRUE(loader->Hang(fx));
  EXPECT_EQ(ParentOf(fx), hero->transform());
  EXPECT_EQ(loader->effectParent(), hero->transform());
}

TEST_F(PooledFxLoaderTest, EntriesWithoutANodeArePrunedOnceWithAWarning) {
  auto fx = Effect({{"hand_fx", "root/arm/hand", 0}, {"gone_fx", "root/arm", 0}, {"lost_fx", "root/leg", 0}});
  auto info = fx->GetComponent<ModelEffectInfo>();
  // The node is gone but its metadata entry remains with its bone path, which is how the second
  // warning can still name root/arm.
  engine::DestroyImmediate(Child(fx, "gone_fx"));
  info->metadataList.push_back(nullptr);
  // This flag makes a node without a bone part of the loader's list; otherwise lost_fx would be
  // left out of it.
  loader->displayAllOnNoParent = true;
  {
    engine::Debug::Capture log;
    ASSERT_TRUE(loader->Hang(fx));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, engine::LogType::Warning);
    EXPECT_EQ(lines[0].message, "[ModelFxLoaderTemp2] 模型特效fx包含空的特效结点，bonePath=");  // the null entry, last first
    EXPECT_EQ(lines[1].message, "[ModelFxLoaderTemp2] 模型特效fx包含空的特效结点，bonePath=root/arm");
  }
  // Three specs plus the null entry make four. Dropping the null one and gone_fx leaves hand_fx
  // and lost_fx.
  ASSERT_EQ(info->metadataList.size(), 2u);
  // The entry without a bone stays in the instance but is listed: hiding and alpha reach it.
  auto lost = Child(fx, "lost_fx");
  EXPECT_EQ(*loader->nodes(), (std::vector<Ref<engine::GameObject>>{Child(hero, "root/arm/hand/hand_fx"), lost, fx}));
  loader->Show(false);
  EXPECT_FALSE(lost->activeSelf());
  loader->Show(true);
  loader->SetAlpha(0.5f);
  EXPECT_EQ(Gavix(lost), (engine::Vector4{1, 1, 1, 0.5f}));
  loader->Unhang();
  // The integrity check passes although gone_fx no longer exists, because its entry was pruned
  // during Hang and no longer counts as missing.
  ASSERT_EQ(returned, (std::vector<Ref<engine::GameObject>>{fx}));
  engine::Debug::Capture log;
  ASSERT_TRUE(loader->Hang(fx));  // cleaned for good
  EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(PooledFxLoaderTest, AnInstanceUnhungAfterHidingComesBackInactive) {
  auto fx = Effect(Nodes());
  ASSERT_TRUE(loader->Hang(fx));
  loader->Show(false);
  loader->Unhang();
  ASSERT_EQ(returned.size(), 1u);
  // Unhang doesn't undo the hiding, so whoever reuses the instance must expect both the root and
  // its nodes to be inactive. The loader also keeps isShow false, which would hide its next
  // effect.
  EXPECT_FALSE(fx->activeSelf());
  EXPECT_FALSE(Child(fx, "hand_fx")->activeSelf());
  EXPECT_FALSE(loader->isShow);
}

TEST_F(PooledFxLoaderTest, BrokenOrUnclaimedEffectsAreDestroyedAndNothingStaysOnTheBones) {
  struct Case {
    const char* what;
    bool callback;
    bool destroyRoot;  // else a node on a bone
    const char* warning;
  };
  const Case cases[] = {
      {"node gone", true, false, kBrokenEffect},
      {"whole, no callback", false, false, kNoUnhangCallback},
      {"instance gone, its nodes still on the bones", true, true, kBrokenEffect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    returned.clear();
    auto fx = Effect({{"hand_fx", "root/arm/hand", 0}, {"arm_fx", "root/arm", 0}});
    ASSERT_TRUE(loader->Hang(fx));
    auto hand = Child(hero, "root/arm/hand/hand_fx");
    // The first row loses arm_fx, the second loses nothing but its callback, and the third loses
    // the root. In the third, hand_fx survives because it is a child of a bone, so the loader
    // itself has to remove it.
    if (c.destroyRoot)
      engine::DestroyImmediate(fx);
    else if (c.callback)
      engine::DestroyImmediate(Child(hero, "root/arm/arm_fx"));
    // The second row clears the callback, so it is saved here and restored at the end of each pass
    // for the rows that need it.
    const auto callback = loader->onEffectUnhang;
    if (!c.callback) loader->onEffectUnhang = nullptr;
    engine::Debug::Capture log;
    loader->Unhang();
    EXPECT_TRUE(returned.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, c.warning);
    Frame();
    EXPECT_FALSE(hand);
    EXPECT_FALSE(fx);
    EXPECT_EQ(hero->transform()->Find("root/arm/hand")->childCount(), 0);
    EXPECT_TRUE(ModelFxLoader::all().empty());
    loader->onEffectUnhang = callback;
  }
}

TEST_F(PooledFxLoaderTest, ACallbackThatHangsAgainNeitherRecursesNorWipesTheNewEffect) {
  auto a = Effect(Nodes(), 3, "a"), b = Effect(Nodes(), 3, "b"), c = Effect(Nodes(), 3, "c");
  ASSERT_TRUE(loader->Hang(a));
  then = [&] {
    then = nullptr;
    EXPECT_TRUE(loader->Hang(b));
  };
  loader->Unhang();
  EXPECT_EQ(returned, (std::vector<Ref<engine::GameObject>>{a}));
  EXPECT_EQ(loader->hangFxInstance(), b);
  // The two entries are b's hand_fx and its root; lost_fx has no bone. If Unhang cleared its state
  // after the callback returned, b would be lost here.
  EXPECT_EQ(loader->nodes()->size(), 2u);
  EXPECT_EQ(ModelFxLoader::all(), (FxList{loader}));
  EXPECT_TRUE(Child(hero, "root/arm/hand/hand_fx"));

  returned.clear();
  then = [&] {
    then = nullptr;
    EXPECT_TRUE(loader->Hang(c));
  };
  // Hanging a first returns b, and that callback hangs c. The outer call then finds the loader
  // occupied and gives up, so it returns false and c stays.
  EXPECT_FALSE(loader->Hang(a));
  EXPECT_EQ(returned, (std::vector<Ref<engine::GameObject>>{b}));
  EXPECT_EQ(loader->hangFxInstance(), c);
  EXPECT_EQ(loader->maxEffectLevel(), 3);
  EXPECT_EQ(loader->effectLevelController(), c->GetComponent<EffectLevelController>());
  Frame();
  // The refused instance a and the returned instance b are both left alive; being turned away
  // doesn't destroy an effect.
  for (auto fx : {a, b, c}) EXPECT_TRUE(fx);
}

TEST_F(PooledFxLoaderTest, DestructionClearsTheEffect) {
  auto holder = engine::GameObject::Create("holder");
  // The holder is outside the hero, so fx outlives the model while its hand_fx, which sits on a
  // bone, is destroyed with it.
  loader->set_effectParent(holder->transform());
  auto fx = Effect(Nodes());
  ASSERT_TRUE(loader->Hang(fx));
  engine::Debug::Capture log;
  // The nodes go with the model, so the instance kept elsewhere is no longer whole.
  engine::Destroy(hero);
  Frame();
  EXPECT_TRUE(returned.empty());
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, kBrokenEffect));
  // The instance is destroyed in response to the hero's destruction, so a further frame is allowed
  // for that to take effect.
  Frame();
  EXPECT_FALSE(fx);
  EXPECT_TRUE(ModelFxLoader::all().empty());
  // An effect parented to the model goes with it, silently.
  auto other = PlainModel("other");
  auto second = other->AddComponent<ModelFxLoaderTemp>();
  second->onEffectUnhang = loader->onEffectUnhang;
  auto fx2 = Effect(Nodes(), 3, "fx2");
  // No custom parent is set, so fx2 hangs under the model itself and root and nodes disappear
  // together.
  ASSERT_TRUE(second->Hang(fx2));
  log.Clear();
  engine::Destroy(other);
  Frame();
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_FALSE(fx2);
  EXPECT_TRUE(returned.empty());
  // ClearEffect forgets the parent, the callback and the key.
  auto third = PlainModel("third")->AddComponent<ModelFxLoaderTemp>();
  third->set_effectParent(engine::GameObject::Create("p")->transform());
  third->onEffectUnhang = [](Ref<engine::GameObject>, std::string) {};
  third->loaderKey = "x";
  // Nothing is hung at this point, so ClearEffect must also work on an idle loader and still reset
  // these settings, unlike Unhang, which keeps the callback and the key.
  third->ClearEffect();
  EXPECT_FALSE(third->onEffectUnhang);
  EXPECT_EQ(third->loaderKey, "");
  EXPECT_EQ(third->effectParent(), third->transform());
}

}  // namespace
}  // namespace modeltest
