// A Lua enumerator table run as an engine routine.
#include "core_fixture.h"
#include "engine/Debug.h"
#include "engine/TaskScheduler.h"
#include "luabind/Enumerator.h"

namespace lbcore {
namespace {

// Drives Lua tables that have a MoveNext function as engine routines and checks when each step
// runs. StartGlobal turns a global table into a routine and starts it; Frame then advances the
// engine by 0.1 s, so time passes only when a test asks for it. The scripts record each MoveNext
// call in Lua globals, which the tests read back between frames.
class EnumeratorTest : public LuaTest {
 protected:
  engine::TaskHandle StartGlobal(const char* name) {
    lua_State* L = env->L();
    lua_getglobal(L, name);
    engine::Routine r = luabind::RoutineFromLuaEnumerator(*env, -1);
    lua_pop(L, 1);
    return engine::TaskScheduler::Start(std::move(r));
  }
  static void Frame() { engine::Engine::Step(0.1f); }
};

TEST_F(EnumeratorTest, CurrentChoosesTheWait) {
  // The string 'nil' stands for a nil Current because a real nil in the list would make #currents
  // unreliable. With four entries in e the fifth MoveNext call returns false, but it has logged by
  // then, so a full run ends in e5.
  Run(R"(
    log = {}
    local function enum(name, currents)
      local i = 0
      return { MoveNext = function(self)
        i = i + 1
        log[#log + 1] = name .. i
        if i > #currents then return false end
        self.Current = currents[i]
        if self.Current == 'nil' then self.Current = nil end
        return true
      end }
    end
    child = enum('c', {'nil'})
    e = enum('e', {'nil', 0.25, child, Engine.WaitForSeconds(0.15)})
  )");
  auto task = StartGlobal("e");
  auto logText = [this] { return Eval<std::string>("table.concat(log, ',')"); };
  Frame();
  EXPECT_EQ(logText(), "e1");  // Current nil: one frame
  Frame();
  EXPECT_EQ(logText(), "e1,e2");  // 0.25 s from here
  Frame();
  Frame();
  EXPECT_EQ(logText(), "e1,e2");
  // The wait of 0.25 s ends between two 0.1 s frames, and the bound keeps a routine that never
  // resumes from hanging the test.
  for (int i = 0; i < 3 && logText() == "e1,e2"; ++i) Frame();
  EXPECT_EQ(logText(), "e1,e2,e3,c1");  // the nested enumerator starts at once
  for (int i = 0; i < 10 && task.IsRunning(); ++i) Frame();
  EXPECT_EQ(logText(), "e1,e2,e3,c1,c2,e4,e5");
  EXPECT_TRUE(task.IsDone());
}

TEST_F(EnumeratorTest, LuaErrorEndsTheRoutine) {
  Run("bad = { MoveNext = function() error('enum fails') end }");
  engine::Debug::Capture log;
  auto task = StartGlobal("bad");
  Frame();
  EXPECT_TRUE(task.IsDone());
  EXPECT_TRUE(log.Contains("enum fails"));
  lua_pushinteger(env->L(), 1);  // not a table
  EXPECT_THROW(luabind::RoutineFromLuaEnumerator(*env, -1), luabind::LuaException);
  lua_pop(env->L(), 1);
}

TEST_F(EnumeratorTest, ConvertsAsRoutineResult) {
  // A hotfixed routine method returns a Lua enumerator.
  Run("n = 0; gen = { MoveNext = function(self) n = n + 1; return n < 3 end }");
  lua_State* L = env->L();
  lua_getglobal(L, "gen");
  engine::Routine r;
  ASSERT_TRUE(luabind::Converter<engine::Routine>::Get(L, -1, r));
  lua_pop(L, 1);
  auto task = engine::TaskScheduler::Start(std::move(r));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(task.IsDone());
  // Two calls return true and the third returns false; n staying at 3 over five frames shows that
  // MoveNext is not called again after the end.
  EXPECT_EQ(Eval<int>("n"), 3);
}

}  // namespace
}  // namespace lbcore
