// The start scene and what the layers above the core compose into it: the camera rig comes
// through the composition hook that the rendering library fills, before the application object.
#include <gmock/gmock.h>

#include "core_fixture.h"
#include "engine/Camera.h"
#include "engine/RecordingDevice.h"
#include "engine/rig/CameraBrain.h"
#include "render/CameraManager.h"
#include "render/RenderHooks.h"
#include "render/ShaderManager.h"
#include "resources/RenderServices.h"

namespace coretest {
namespace {

class StartSceneTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    GameManager::Hotfix0_Start.Set([](GameManager*) {});  // no launch: the scene alone
  }
  void TearDown() override {
    CoreTest::TearDown();
    // What InstallRenderHooks filled, for the tests after this one in the same process.
    ShaderManager::ResetForTests();
    ShaderRegistryHooks::ResetForTests();
    NavMeshFactory::create = nullptr;
    rig::CameraBrain::pushState = nullptr;
  }
  static std::vector<std::string> RootNames() {
    std::vector<std::string> names;
    for (const auto& go : engine::SceneManager::GetActiveScene().GetRootGameObjects()) names.push_back(go->name());
    return names;
  }
};

TEST_F(StartSceneTest, TheRenderHooksComposeTheCameraRigBeforeTheApplicationObject) {
  InstallRenderHooks();
  InstallRenderHooks();  // idempotent: one composer
  ASSERT_EQ(CoreHooks::startSceneComposers.size(), 1u);
  // A composer set after the rig's runs after it, and both before the application object.
  bool rigFirst = false, beforeApplication = false;
  CoreHooks::SetStartSceneComposer("Probe", [&] {
    rigFirst = static_cast<bool>(CameraManager::instance());
    beforeApplication = !engine::GameObject::Find("GameManager");
  });
  ASSERT_TRUE(StartScene::Load(false));
  EXPECT_TRUE(rigFirst);
  EXPECT_TRUE(beforeApplication);
  const auto rig = CameraManager::instance();
  ASSERT_TRUE(rig);
  // The application object keeps itself across scene loads (not a root of the start scene).
  EXPECT_THAT(RootNames(), testing::ElementsAre("SDKManager", "Timer", "ResourceLoader", "UITextureManager",
                                                "DownloadManager", "HttpClient", "CameraManager"));
  ASSERT_TRUE(engine::GameObject::Find("GameManager"));
  EXPECT_EQ(engine::Camera::main(), rig->sceneCamera());
  Frame();
  std::vector<std::string> renders;
  for (const auto& l : engine::RecordingDevice::Current()->Lines())
    if (l.rfind("render ", 0) == 0) renders.push_back(l);
  EXPECT_THAT(renders, testing::ElementsAre("render 'SceneCamera' into screen", "render 'UICamera' into screen"));
}

TEST_F(StartSceneTest, WithoutTheRenderHooksTheSceneHasNoRigAndAComposerCanBeReplacedOrRemoved) {
  std::vector<std::string> calls;
  CoreHooks::SetStartSceneComposer("A", [&] { calls.push_back("A1"); });
  CoreHooks::SetStartSceneComposer("B", [&] { calls.push_back("B"); });
  CoreHooks::SetStartSceneComposer("A", [&] { calls.push_back("A2"); });
  ASSERT_TRUE(StartScene::Load(false));
  EXPECT_THAT(calls, testing::ElementsAre("A2", "B"));
  EXPECT_FALSE(CameraManager::instance());
  CoreHooks::SetStartSceneComposer("A", nullptr);
  CoreHooks::ComposeStartScene();
  EXPECT_THAT(calls, testing::ElementsAre("A2", "B", "B"));
}

}  // namespace
}  // namespace coretest
