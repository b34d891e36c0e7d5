// Structures scripts nest without bound, walked recursively by C++: nested tween sequences,
// object and display hierarchies, nested enumerator routines. A build step past the documented
// limit is a Lua error; a structure at the limit is stepped, copied, moved and destroyed without
// running out of native stack.
#include "engine/Engine.h"
#include "engine/TaskScheduler.h"
#include "engine/Transform.h"
#include "engine/Tween.h"
#include "exports_fixture.h"
#include "luabind/Enumerator.h"
#include "ui/DisplayObject.h"

namespace lbcore {
namespace {

class DepthTest : public ExportsTest {
 protected:
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Step(0.1f);
  }
};

TEST_F(DepthTest, NestedSequencesStopAtTheLimit) {
  Run(R"(
    local s = Engine.Tween.Sequence():AppendInterval(0.1)
    ok, err = pcall(function()
      for i = 1, 100000 do levels = i; local p = Engine.Tween.Sequence(); p:Append(s); s = p end
    end)
    outer = s
  )");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_NE(Eval<std::string>("err").find("cannot nest more than 64 sequences deep"), std::string::npos);
  EXPECT_EQ(Eval<int>("levels"), engine::Sequence::kMaxNesting);  // 63 appends made 64 levels
  Frames(3);
  Run("outer:Kill(true); outer = nil; collectgarbage()");
  Frames(1);
}

TEST_F(DepthTest, ObjectChainsStopAtTheLimit) {
  Run(R"(
    root = Engine.GameObject("root")
    local t = root.transform
    ok, err = pcall(function()
      for i = 1, 12000 do levels = i; local g = Engine.GameObject("n" .. i); g.transform:SetParent(t); t = g.transform end
    end)
    leaf = t
  )");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_NE(Eval<std::string>("err").find("cannot be more than 512 levels deep"), std::string::npos);
  EXPECT_EQ(Eval<int>("levels"), engine::Transform::kMaxDepth);
  EXPECT_EQ(Eval<int>("select(2, pcall(function() return #tostring(leaf.position) end)) > 0 and 1"), 1);
  // The chain at the limit: world matrices, activation, a copy, a scene move, a refused copy
  // under its own leaf and a refused new root, then destruction.
  Run(R"(
    local p = leaf.position
    leaf:TransformPoint(Engine.Vector3(1, 2, 3))
    root:SetActive(false); root:SetActive(true)
    copy = Engine.Object.Instantiate(root)
    Engine.Object.DontDestroyOnLoad(copy)
    under = select(2, pcall(Engine.Object.Instantiate, root, leaf))
    reparent = select(2, pcall(function() root.transform:SetParent(Engine.GameObject("top").transform) end))
    Engine.Object.Destroy(copy)
    Engine.Object.DestroyImmediate(root)
  )");
  EXPECT_NE(Eval<std::string>("under").find("levels deep"), std::string::npos);
  EXPECT_NE(Eval<std::string>("reparent").find("levels deep"), std::string::npos);
  Frames(2);
  EXPECT_TRUE(Eval<bool>("luabind.IsNull(leaf)"));
}

TEST_F(DepthTest, DisplayTreesStopAtTheLimit) {
  Run(R"(
    top = Gavix.GComponent()
    local c = top
    ok, err = pcall(function()
      for i = 1, 12000 do levels = i; local n = Gavix.GComponent(); c:AddChild(n); c = n end
    end)
    leaf = c
    box = Gavix.Container()
    local d = box
    dok, derr = pcall(function()
      for i = 1, 12000 do dlevels = i; local n = Gavix.Container(); d:AddChild(n); d = n end
    end)
  )");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_NE(Eval<std::string>("err").find("cannot be more than 256 levels deep"), std::string::npos);
  EXPECT_EQ(Eval<int>("levels"), ui::DisplayObject::kMaxDepth);
  EXPECT_FALSE(Eval<bool>("dok"));
  EXPECT_EQ(Eval<int>("dlevels"), ui::DisplayObject::kMaxDepth);
  // Too deep for the stage as a whole; half of it goes there, is moved, then disposed.
  EXPECT_NE(ErrorOf("Gavix.GRoot.inst:AddChild(top)").find("levels deep"), std::string::npos);
  Run(R"(
    local half = top
    for i = 1, 128 do half = half:GetChildAt(0) end
    half:RemoveFromParent()
    Gavix.GRoot.inst:AddChild(half)
    local x = leaf:LocalToGlobal(Engine.Vector2(1, 1))
    half:RemoveFromParent()
    Gavix.GRoot.inst:AddChild(half)
    half:Dispose(); top:Dispose(); box:Dispose()
  )");
  Frames(2);
}

// Enumerators nest without a limit: each nested one runs inside the same routine.
TEST_F(DepthTest, NestedEnumeratorsRunToTheirEnd) {
  reg().Function("Test", "Start", [](engine::Routine r) { return engine::TaskScheduler::Start(std::move(r)).IsRunning(); });
  Run(R"(
    deepest, ended = 0, 0
    local function nest(n)
      return {MoveNext = function(self)
        if self.done then ended = ended + 1; return false end
        self.done = true
        deepest = math.max(deepest, n)
        if n < 200000 then self.Current = nest(n + 1) end
        return true
      end}
    end
    Test.Start(nest(1))
  )");
  Frames(3);
  EXPECT_EQ(Eval<int>("deepest"), 200000);
  EXPECT_EQ(Eval<int>("ended"), 200000);
}

}  // namespace
}  // namespace lbcore
