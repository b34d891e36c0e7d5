// Two edges of what scripts hand the exports: a Lua enumerator returned by the web task's start
// slot, and a package path holding a NUL byte.
#include "engine/Engine.h"
#include "engine/TaskScheduler.h"
#include "exports_fixture.h"
#include "net/HttpRequestTask.h"
#include "ui/UIPackage.h"

namespace lbcore {
namespace {

class ScriptEdgesTest : public ExportsTest {};

TEST_F(ScriptEdgesTest, TheWebTaskStartSlotTakesALuaEnumerator) {
  reg().Function("Test", "Start", [](QelGame::HttpRequestTask* t) {
    return engine::TaskScheduler::Start(t->Start()).IsRunning();
  });
  Run(R"(
    steps = 0
    QelGame.HttpRequestTask.__Hotfix0_Start = function(self)
      return {MoveNext = function() steps = steps + 1; return steps < 3 end}
    end
    task = QelGame.HttpRequestTask()
    assert(Test.Start(task))
  )");
  for (int i = 0; i < 4; ++i) engine::Engine::Step(0.1f);
  EXPECT_EQ(Eval<int>("steps"), 3);
}

TEST_F(ScriptEdgesTest, APackagePathWithANulByteIsRefused) {
  for (const char* add : {"AddPackage", "AddPackageEx"}) {
    SCOPED_TRACE(add);
    Run("asked = nil");
    const std::string e =
        ErrorOf(std::string("Gavix.UIPackage.") + add + "('ui/Main\\0../../x', function(name) asked = name end)");
    EXPECT_NE(e.find("a file name cannot hold a NUL byte"), std::string::npos) << e;
    EXPECT_EQ(Eval<bool>("asked == nil"), true);
  }
  EXPECT_TRUE(ui::UIPackage::GetPackages().empty());
}

}  // namespace
}  // namespace lbcore
