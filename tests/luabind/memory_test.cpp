// Scripts that run out of memory: a request beyond the environment's limit is Lua's "not
// enough memory", which pcall catches, wherever it comes from (the string and io libraries, a
// growing table, Lua called from C++); C++ bodies of the binding finish what they push, and a
// C++ bad_alloc reads as the same error.
#include <unistd.h>

#include <new>

#include "exports_fixture.h"

namespace lbcore {
namespace {

constexpr std::size_t kHeadroom = std::size_t{16} << 20;

class MemoryTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    env->SetMemoryLimit(env->memoryInUse() + kHeadroom);
    reg().Function("Test", "Big", [](std::size_t n) { return std::string(n, 'x'); });
    reg().Function("Test", "NoMemory", [] {
      Tracker t;
      throw std::bad_alloc();
    });
    reg().Function("Test", "Call", [](const std::function<void()>& f) {
      Tracker t;
      f();
    });
    file = ::testing::TempDir() + "/qel_memory_" + std::to_string(::getpid()) + ".txt";
    Run("FILE = '" + file + "'; local f = io.open(FILE, 'w'); f:write('abc'); f:close()");
  }
  void TearDown() override {
    std::remove(file.c_str());
    ExportsTest::TearDown();
  }
  std::string file;
};

TEST_F(MemoryTest, ARequestBeyondTheLimitIsACatchableError) {
  const char* grow[] = {
      "local f = io.open(FILE); local ok, e = pcall(f.read, f, 1 << 40); f:close(); return ok, e",
      "return pcall(function() local t = {} for i = 1, math.huge do t[i] = i end end)",
      "return pcall(function() local t = {} for i = 1, math.huge do t[i] = {} end end)",
      "return pcall(function() local s = 'x' while true do s = s .. s end end)",
      "return pcall(string.rep, 'x', 1 << 30)",
      "return pcall(Test.Call, function() local t = {} while true do t[#t + 1] = tostring(#t) end end)",
      "return pcall(coroutine.wrap(function() local t = {} while true do t[#t + 1] = {} end end))",
  };
  for (const char* code : grow) {
    SCOPED_TRACE(code);
    Run(std::string("ok, err = (function() ") + code + " end)()");
    EXPECT_FALSE(Eval<bool>("ok"));
    EXPECT_NE(Eval<std::string>("tostring(err)").find("not enough memory"), std::string::npos)
        << Eval<std::string>("tostring(err)");
    Run("ok, err = nil, nil; collectgarbage()");
    EXPECT_LT(env->memoryInUse(), env->memoryLimit());
    EXPECT_EQ(Eval<int>("#{1, 2, 3}"), 3);  // the state goes on
  }
  EXPECT_EQ(Tracker::alive, 0);  // C++ frames under the failing call unwound
  // Out of the outermost call, the error reaches C++ as that text.
  const std::string e = ErrorOf("local t = {} while true do t[#t + 1] = {} end");
  EXPECT_NE(e.find("not enough memory"), std::string::npos) << e;
}

TEST_F(MemoryTest, CxxBodiesFinishTheirPushesAndABadAllocIsTheSameError) {
  // 48 MiB pushed by C++ past the 16 MiB left: the push completes (no longjmp over the body).
  EXPECT_EQ(Eval<int>("select(2, pcall(function() return #Test.Big(48 << 20) end))"), 48 << 20);
  Run("collectgarbage()");
  Run("ok, err = pcall(Test.NoMemory)");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<std::string>("err"), "not enough memory");
  EXPECT_EQ(Tracker::alive, 0);
}

}  // namespace
}  // namespace lbcore
