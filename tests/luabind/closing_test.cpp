// Disposal is final: the finalizers that closing the state runs cannot fill a hotfix slot again,
// make objects or step the engine (each attempt is a Lua error, reported as a warning), and a
// hotfixed method called from a destructor does not throw.
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "exports_fixture.h"
#include "net/NetworkManager.h"

namespace lbcore {
namespace {

class ClosingTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    env->SetWarningHandler([this](const std::string& m) { warnings.push_back(m); });
    reg().Function("Test", "Step", [] { engine::Engine::Step(0.1f); });
  }
  std::vector<std::string> warnings;
};

TEST_F(ClosingTest, FinalizersRunByTheCloseReachNoCxx) {
  Run(R"(
    keep = setmetatable({}, {__gc = function()
      QelGame.NetworkManager.__Hotfix0_Destroy = function() error("from a closed environment") end
    end})
    keep2 = setmetatable({}, {__gc = function() Engine.GameObject("made at close") end})
    keep3 = setmetatable({}, {__gc = function() Test.Step() end})
  )");
  const int frames = engine::Time::frameCount();
  env->Dispose();
  EXPECT_FALSE(QelGame::NetworkManager::Hotfix0_Destroy.filled());
  EXPECT_NO_THROW(QelGame::NetworkManager::instance()->Destroy());  // the body runs
  EXPECT_FALSE(engine::GameObject::Find("made at close"));
  EXPECT_EQ(engine::Time::frameCount(), frames);
  ASSERT_EQ(warnings.size(), 3u);
  for (const auto& w : warnings) EXPECT_NE(w.find("the Lua environment is closing"), std::string::npos) << w;
  // A new environment fills the slot as before.
  env = std::make_unique<luabind::Env>();
  QelGame::RegisterAllExports(reg());
  Run("QelGame.NetworkManager.__Hotfix0_Destroy = function() end");
  EXPECT_TRUE(QelGame::NetworkManager::Hotfix0_Destroy.filled());
}

TEST_F(ClosingTest, AHotfixedMethodCalledFromADestructorDoesNotThrow) {
  Run("QelGame.NetworkManager.__Hotfix0_Destroy = function() error('refused') end");
  engine::Debug::Capture log;
  auto manager = std::make_shared<QelGame::NetworkManager>();
  EXPECT_THROW(manager->Destroy(), luabind::LuaException);
  EXPECT_NO_FATAL_FAILURE(manager.reset());  // ~NetworkManager calls Destroy: logged instead
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "refused"));
}

}  // namespace
}  // namespace lbcore
