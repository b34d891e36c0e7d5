// The container scene "SceneWithShadowMask": loaded in single mode, its root kept, a fresh root
// for a scene without one, the listener waiting through other loads; and SceneUtil.
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "render/OptimizedSceneContainer.h"
#include "render/SceneUtil.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::GameObject;
using engine::SceneManager;

class SceneHelpersTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    OptimizedSceneContainer::ResetForTests();
  }
  void TearDown() override {
    OptimizedSceneContainer::ResetForTests();
    RenderTest::TearDown();
  }
  // Registers the container scene with these roots; counts its loads.
  void RegisterContainer(std::vector<std::string> roots) {
    SceneManager::RegisterScene(OptimizedSceneContainer::SceneWithShadowMask, [this, roots] {
      ++loads;
      for (const auto& name : roots) GameObject::Create(name);
    });
  }
  int loads = 0;
};

TEST_F(SceneHelpersTest, LoadDefaultLoadsTheContainerOnceAndKeepsItsFirstRoot) {
  RegisterContainer({"ShadowMaskRoot", "Second"});
  auto kept = GameObject::Create("Kept");
  engine::DontDestroyOnLoad(kept);
  auto lost = GameObject::Create("Lost");
  EXPECT_FALSE(OptimizedSceneContainer::scene().IsValid());

  OptimizedSceneContainer::LoadDefault(false);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(OptimizedSceneContainer::scene().name(), "SceneWithShadowMask");
  EXPECT_EQ(OptimizedSceneContainer::scene(), SceneManager::GetActiveScene());
  ASSERT_TRUE(OptimizedSceneContainer::root());
  EXPECT_EQ(OptimizedSceneContainer::root()->name(), "ShadowMaskRoot");
  EXPECT_TRUE(kept);   // kept across loads
  EXPECT_FALSE(lost);  // single mode replaced the start scene
  EXPECT_TRUE(SceneManager::sceneLoaded.empty());  // the listener went

  OptimizedSceneContainer::LoadDefault(false);  // the root lives: nothing
  EXPECT_EQ(loads, 1);
  auto firstRoot = OptimizedSceneContainer::root();
  OptimizedSceneContainer::LoadDefault(true);
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(firstRoot);
  EXPECT_TRUE(OptimizedSceneContainer::root());
  engine::DestroyImmediate(OptimizedSceneContainer::root());
  OptimizedSceneContainer::LoadDefault(false);  // a dead root loads again
  EXPECT_EQ(loads, 3);
}

TEST_F(SceneHelpersTest, AContainerWithoutRootsGetsAFreshOneAndOtherScenesLeaveTheListenerWaiting) {
  engine::Debug::Capture log;
  OptimizedSceneContainer::LoadDefault(false);  // not registered yet: the load fails, the listener waits
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "SceneWithShadowMask"));
  OptimizedSceneContainer::LoadDefault(false);
  EXPECT_EQ(SceneManager::sceneLoaded.size(), 1u);  // subscribed once
  SceneManager::RegisterScene("Other", [] { GameObject::Create("OtherRoot"); });
  SceneManager::LoadScene("Other");
  EXPECT_FALSE(OptimizedSceneContainer::scene().IsValid());
  EXPECT_EQ(SceneManager::sceneLoaded.size(), 1u);

  RegisterContainer({});
  SceneManager::LoadScene(OptimizedSceneContainer::SceneWithShadowMask);  // loaded by someone else: still heard
  auto root = OptimizedSceneContainer::root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name(), "NewOptimizedSceneContainer");
  EXPECT_EQ(root->scene(), OptimizedSceneContainer::scene());
  EXPECT_TRUE(SceneManager::sceneLoaded.empty());
}

TEST_F(SceneHelpersTest, SetSceneRootsActiveShowsAndHidesEveryRootOfAValidScene) {
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B");
  auto child = GameObject::Create("Child");
  child->transform()->SetParent(a->transform());
  child->SetActive(false);
  const engine::Scene scene = SceneManager::GetActiveScene();
  SceneUtil::SetSceneRootsActive(scene, false);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  SceneUtil::SetSceneRootsActive(engine::Scene(), true);  // invalid: nothing
  EXPECT_FALSE(a->activeSelf());
  SceneUtil::SetSceneRootsActive(scene, true);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
  EXPECT_FALSE(child->activeSelf());  // roots only
  SceneUtil::ShowDepthTextureEffectInSceneView(a);
  SceneUtil::TestShadowShaderInEditor(nullptr);
}

}  // namespace
}  // namespace rendertest
