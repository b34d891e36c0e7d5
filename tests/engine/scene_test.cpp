/*
 * Checks the object model: component search, cloning, scene loading, layer names and the meaning
 * of a destroyed reference. Most tests build a small hierarchy, perform one operation, then look
 * at the resulting references. Lifecycle calls are observed through Recorder components, which
 * write to a global Journal. The fixture clears that journal at set-up, and tests clear it again
 * after building objects so that only the operation under test is recorded.
 */
#include "EngineFixture.h"
#include "engine/Debug.h"
#include "engine/Layers.h"
#include "engine/ParticleSystem.h"

using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;

namespace {

class Scenes : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Journal().clear();
  }
};

// Carries plain data, so a clone can be compared with its original field by field.
struct Payload : MonoBehaviour {
  QEL_TYPE(Payload, "Test.Payload", MonoBehaviour)
  std::vector<std::string> texts;
  int value = 0;
};

// Adds no fields. It exists so that a search for the base type can be shown to match a subclass.
struct Special : Payload {
  QEL_TYPE(Special, "Test.Special", Payload)
};

// Passing false keeps the child's local position instead of its world position, so the child moves
// along with the parent it is given.
Ref<GameObject> Child(const char* name, const Ref<GameObject>& parent) {
  auto go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  return go;
}

}  // namespace

TEST_F(Scenes, ComponentSearchByTypeAndDescriptor) {
  auto root = GameObject::Create("root");
  auto mid = Child("mid", root);
  auto leaf = Child("leaf", mid);
  root->AddComponent<Payload>()->value = 1;
  auto special = leaf->AddComponent<Special>();
  // Leaf stays active itself but is inactive in the hierarchy through mid. That is why the
  // searches below differ depending on whether inactive objects are included.
  mid->SetActive(false);

  EXPECT_EQ(root->GetComponent<Payload>()->value, 1);
  EXPECT_FALSE(root->GetComponent<Special>());
  EXPECT_EQ(root->GetComponentsInChildren<Payload>().size(), 1u);  // inactive subtree skipped
  EXPECT_EQ(root->GetComponentsInChildren<Payload>(true).size(), 2u);
  EXPECT_EQ(root->GetComponentInChildren<Special>(true), special);
  EXPECT_EQ(leaf->GetComponentInParent<Payload>()->value, 1);  // inactive leaf and mid skipped
  EXPECT_EQ(leaf->GetComponentInParent<Payload>(true), special);
  EXPECT_EQ(root->GetComponent(Payload::StaticType()), root->GetComponent<Payload>());
  EXPECT_EQ(leaf->GetComponent(Payload::StaticType()), special);  // subclasses match
  EXPECT_EQ(root->GetComponentsInChildren(Component::StaticType(), true).size(), 5u);  // 3 transforms + 2
  EXPECT_EQ(special->gameObject(), leaf);
  EXPECT_EQ(special->transform(), leaf->transform());
  EXPECT_EQ(special->name(), "leaf");
}

TEST_F(Scenes, FindObjectsOfTypeSeesActiveObjectsOfLoadedAndKeptScenes) {
  auto a = GameObject::Create("a");
  a->AddComponent<Payload>();
  auto kept = GameObject::Create("kept");
  kept->AddComponent<Special>();
  DontDestroyOnLoad(kept);
  auto off = GameObject::Create("off");
  off->AddComponent<Payload>();
  off->SetActive(false);
  // The Payload on "a" and the Special on "kept" make two, since a Special is also a Payload.
  // "off" counts only when inactive objects are asked for.
  EXPECT_EQ(FindObjectsOfType<Payload>().size(), 2u);
  EXPECT_EQ(FindObjectsOfType<Payload>(true).size(), 3u);
  EXPECT_EQ(FindObjectsOfType(Special::StaticType()).size(), 1u);
  EXPECT_TRUE(FindObjectOfType<Special>());
  EXPECT_EQ(GameObject::Find("kept"), kept);
  EXPECT_FALSE(GameObject::Find("off"));
}

TEST_F(Scenes, InstantiateCopiesSubtreeFieldsAndRunsLifecycle) {
  auto original = GameObject::Create("orig");
  original->set_tag("HeroObj");
  original->set_layer(8);
  original->transform()->set_position({1, 2, 3});
  auto p = original->AddComponent<Payload>();
  p->texts = {"x", "y"};
  p->value = 7;
  auto sub = Child("sub", original);
  sub->AddComponent<Recorder>()->tag = "copy";
  auto parent = GameObject::Create("parent");
  parent->transform()->set_position({10, 0, 0});
  Journal().clear();

  // With true the copy keeps the original's world position (1, 2, 3) although its new parent
  // stands at x = 10.
  auto kept = Instantiate(original, parent->transform(), true);
  // Both callbacks have already run when Instantiate returns, without a frame being stepped.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"copy.Awake", "copy.OnEnable"}));
  EXPECT_EQ(kept->name(), "orig(Clone)");
  EXPECT_EQ(kept->tag(), "HeroObj");
  EXPECT_EQ(kept->layer(), 8);
  EXPECT_EQ(kept->GetComponent<Payload>()->texts, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(kept->GetComponent<Payload>()->value, 7);
  EXPECT_NE(kept->GetComponent<Payload>(), p);
  EXPECT_NE(kept->GetInstanceID(), original->GetInstanceID());
  EXPECT_TRUE(kept->transform()->position() == (Vector3{1, 2, 3}));
  EXPECT_EQ(kept->transform()->Find("sub")->gameObject()->GetComponent<Recorder>()->tag, "copy");

  auto local = Instantiate(original, parent->transform(), false);
  // With false the original's local position is kept and read relative to the parent: 10 + 1 = 11
  // on x.
  EXPECT_TRUE(local->transform()->position() == (Vector3{11, 2, 3}));
  auto root = Instantiate(original);
  EXPECT_FALSE(root->transform()->parent());
  EXPECT_FALSE(Instantiate(nullptr));
}

// Awake is put off until the copy is first activated, and then it runs before OnEnable.
TEST_F(Scenes, InstantiateOfInactiveOriginalAwakensNothing) {
  auto original = GameObject::Create("orig");
  original->AddComponent<Recorder>();
  original->SetActive(false);
  Journal().clear();
  auto copy = Instantiate(original);
  EXPECT_TRUE(Journal().empty());
  copy->SetActive(true);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
}

// A reference to something inside the cloned subtree must point at the matching object of the
// copy, whatever the order in which the objects are copied. A reference to something outside the
// subtree stays as it is.
TEST_F(Scenes, InstantiateRepointsReferencesIntoTheCopy) {
  // A template whose systems simulate in a transform of its own, of another system's object, of
  // the template root, and of an object outside it.
  auto outside = GameObject::Create("outside");
  auto original = GameObject::Create("fx");
  auto anchor = Child("anchor", original);
  auto a = Child("a", original)->AddComponent<ParticleSystem>();
  auto b = Child("b", anchor)->AddComponent<ParticleSystem>();
  auto c = original->AddComponent<ParticleSystem>();
  a->set_customSimulationSpace(anchor->transform());
  b->set_customSimulationSpace(a->transform());
  c->set_customSimulationSpace(outside->transform());
  auto d = Child("d", original)->AddComponent<ParticleSystem>();
  d->set_customSimulationSpace(original->transform());
  for (auto& ps : {a, b, c, d}) ps->set_simulationSpace(ParticleSystemSimulationSpace::Custom);

  auto copy = Instantiate(original);
  auto ca = copy->transform()->Find("a")->gameObject()->GetComponent<ParticleSystem>();
  auto cb = copy->transform()->Find("anchor/b")->gameObject()->GetComponent<ParticleSystem>();
  auto cc = copy->GetComponent<ParticleSystem>();
  auto cd = copy->transform()->Find("d")->gameObject()->GetComponent<ParticleSystem>();
  EXPECT_EQ(ca->customSimulationSpace(), copy->transform()->Find("anchor"));
  EXPECT_EQ(cb->customSimulationSpace(), ca->transform());
  // "outside" is not part of the template, so the original and the copy share it.
  EXPECT_EQ(cc->customSimulationSpace(), outside->transform());
  EXPECT_EQ(cd->customSimulationSpace(), copy->transform());
  EXPECT_EQ(ca->simulationSpace(), ParticleSystemSimulationSpace::Custom);
  // The original keeps its own links.
  EXPECT_EQ(a->customSimulationSpace(), anchor->transform());
  // Playing starts the systems of active objects below, or only the one asked.
  Child("off", copy)->AddComponent<ParticleSystem>()->gameObject()->SetActive(false);
  // Passing false limits Play to this one system. The call without an argument, made on the root's
  // system, also starts the systems below it but leaves out the one on the inactive object.
  cb->Play(false);
  EXPECT_TRUE(cb->isPlaying());
  EXPECT_FALSE(ca->isPlaying());
  cc->Play();
  for (auto& ps : {ca, cb, cc, cd}) EXPECT_TRUE(ps->isPlaying());
  EXPECT_FALSE(copy->transform()->Find("off")->gameObject()->GetComponent<ParticleSystem>()->isPlaying());
  // Playback state is not cloned: the source is playing by now, yet its copy starts out stopped.
  EXPECT_FALSE(Instantiate(copy)->GetComponent<ParticleSystem>()->isPlaying());
}

TEST_F(Scenes, SingleLoadDestroysAllButKeptObjectsAndRaisesLoaded) {
  int built = 0;
  // The builder creates its object without naming a scene. The root count checked below shows that
  // the object lands in the scene being loaded.
  SceneManager::RegisterScene("SceneWithShadowMask", [&] {
    ++built;
    GameObject::Create("fromBuilder");
  });
  auto doomed = GameObject::Create("doomed");
  doomed->AddComponent<Recorder>();
  auto kept = GameObject::Create("kept");
  auto keptChild = Child("keptChild", kept);
  DontDestroyOnLoad(keptChild->transform());  // not a root: refused
  DontDestroyOnLoad(kept);
  std::vector<std::string> loaded;
  SceneManager::sceneLoaded.Add([&](Scene s, LoadSceneMode m) {
    loaded.push_back(s.name() + (m == LoadSceneMode::Single ? "/single" : "/additive"));
  });
  Journal().clear();
  EXPECT_TRUE(SceneManager::LoadScene("SceneWithShadowMask"));
  EXPECT_FALSE(doomed);
  // The unloaded object is disabled before it is destroyed, and both happen inside LoadScene.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
  EXPECT_TRUE(kept);
  // The refused call had no lasting effect on the child. It survives because its root is kept.
  EXPECT_TRUE(keptChild);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(loaded, (std::vector<std::string>{"SceneWithShadowMask/single"}));
  auto active = SceneManager::GetActiveScene();
  EXPECT_EQ(active.name(), "SceneWithShadowMask");
  ASSERT_EQ(active.rootCount(), 1);
  EXPECT_EQ(active.GetRootGameObjects()[0]->name(), "fromBuilder");
  // The scene that holds kept objects is not included in this count.
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(kept->scene(), SceneManager::GetDontDestroyOnLoadScene());
}

// The name is rejected before anything is unloaded, so a failed load leaves the current scene and
// its objects in place.
TEST_F(Scenes, UnknownSceneIsAnErrorAndChangesNothing) {
  Debug::Capture capture;
  auto go = GameObject::Create("stays");
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_TRUE(go);
  EXPECT_EQ(capture.Count(LogType::Error), 1u);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), SceneManager::kStartSceneName);
}

TEST_F(Scenes, AdditiveLoadKeepsTheActiveScene) {
  SceneManager::RegisterScene("extra", [] { GameObject::Create("inExtra"); });
  auto go = GameObject::Create("stays");
  EXPECT_TRUE(SceneManager::LoadScene("extra", LoadSceneMode::Additive));
  EXPECT_TRUE(go);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), SceneManager::kStartSceneName);
  // The builder's object belongs to the added scene although the start scene is still the active
  // one, and Find looks beyond the active scene.
  EXPECT_EQ(GameObject::Find("inExtra")->scene().name(), "extra");
}

TEST_F(Scenes, LayersTable) {
  struct Case {
    const char* name;
    int layer;
  };
  const Case cases[] = {{"Default", 0}, {"Water", 4}, {"UI", 5}, {"Hero", 8}, {"LineOfSightObstacle", 9},
                        {"FakeShadow", 10}, {"NotCastShadow", 11}, {"Nope", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(LayerMask::NameToLayer(c.name), c.layer) << c.name;
  EXPECT_EQ(LayerMask::LayerToName(5), "UI");
  EXPECT_EQ(LayerMask::LayerToName(3), "");
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  LayerMask::SetLayerName(20, "Custom");
  EXPECT_EQ(LayerMask::NameToLayer("Custom"), 20);
  // A name without a layer adds no bit: UI and Hero give 32 + 256 = 288.
  EXPECT_EQ(LayerMask::GetMask({"UI", "Hero", "Nope"}), (1 << 5) | (1 << 8));
  // Layer names are global state. The reset drops names set at run time, which keeps one test from
  // leaking into the next.
  Engine::ResetForTests();
  EXPECT_EQ(LayerMask::NameToLayer("Custom"), -1);
}

TEST_F(Scenes, ObjectBasics) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
  EXPECT_EQ(a->ToString(), "a (Engine.GameObject)");
  a->set_name("renamed");
  // A component has no name of its own and reports that of its object.
  EXPECT_EQ(a->transform()->name(), "renamed");
  Debug::Capture capture;
  // Valid layers are 0 to 31, so 32 is refused with one error and the layer keeps its old value.
  a->set_layer(32);
  EXPECT_EQ(a->layer(), 0);
  EXPECT_EQ(capture.Count(LogType::Error), 1u);
  EXPECT_TRUE(a->CompareTag("Untagged"));
  Ref<GameObject> a2 = a;
  DestroyImmediate(a);
  // Destroying through one reference makes the other copies compare equal to null as well,
  // although nobody assigned to them. A call made through such a reference returns an empty
  // result.
  EXPECT_TRUE(a2 == nullptr);
  EXPECT_TRUE(a2 == Ref<GameObject>());  // two engine-null references are equal
  EXPECT_FALSE(a->AddComponent<Payload>());
}
