// The whole exported surface in one environment, used as a script author uses it: overloads
// that refuse wrong types, constructor slots, base calls, component bases, nested enumerations,
// file names, and converters of what a slot returns.
#include <gtest/gtest.h>

#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "foundation/Hotfix.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/HttpClient.h"
#include "net/NetworkConfig.h"
#include "platform/WindowStateManager.h"

namespace {

// Runs short Lua chunks against a new environment that holds the exports, then checks the outcome
// through Lua expressions or through the text of the raised error. SetUp resets the shared engine
// and network state before it registers the exports. Run executes a chunk, and both ErrorOf and
// True go through it, so globals left by one chunk are visible to the next within the same test.
// Slots filled from Lua live outside the fixture, which is why TearDown clears them as well as the
// environment.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    QelGame::NetworkConfig::ResetForTests();
    QelGame::DownloadHelper::ResetForTests();
    env = std::make_unique<luabind::Env>();
    QelGame::RegisterAllExports(env->registry());
  }
  void TearDown() override {
    // The environment goes first, then the slots that scripts filled. ClearAll is static, so what
    // it clears would outlive this fixture and could replace methods in a later test.
    env.reset();
    QelGame::HotfixSlotBase::ClearAll();
    QelGame::WindowStateManager::ResetForTests();
    engine::Engine::ResetForTests();
  }
  void Run(const std::string& code) { env->DoString(code); }
  std::string ErrorOf(const std::string& code) {
    // An empty result means that the chunk ran without an error. Searching it for a message gives
    // npos, so a case that should have raised and did not fails its EXPECT_NE too. Exceptions of
    // other types pass through.
    try {
      Run(code);
    } catch (const luabind::LuaException& e) {
      return e.what();
    }
    return "";
  }
  bool True(const std::string& expr) {
    // The parentheses keep an expression with "and" or "or" as one operand of the comparison. Only
    // the boolean true passes: a truthy value such as 1 gives false.
    Run("__ok = (" + expr + ") == true");
    lua_getglobal(env->L(), "__ok");
    const bool ok = lua_toboolean(env->L(), -1);
    // Removes the value lua_getglobal pushed, so repeated calls leave the stack level unchanged.
    lua_pop(env->L(), 1);
    return ok;
  }
  std::unique_ptr<luabind::Env> env;
};

// An argument of the wrong type must not be replaced by a default or passed on to another
// overload. GetInt('k', 'x'), for example, has to complain about 'x' rather than treat it as
// absent. The last case calls Rotate with a dot, which puts the vector in the place of self.
TEST_F(SurfaceTest, AMatchingArgumentCountWithWrongTypesRaisesInsteadOfFallingBack) {
  struct Case {
    const char* code;
    const char* says;
  } cases[] = {
      {"return Engine.Vector3('a')", "no overload of 'Engine.Vector3.New' takes (string)"},
      {"return Engine.PlayerPrefs.GetInt('k', 'x')", "bad argument #2 to 'Engine.PlayerPrefs.GetInt' (integer expected, got string)"},
      {"local t = Engine.GameObject('g').transform; t:Rotate(Engine.Vector3(0, 1, 0), '90')",
       "bad argument #2 to 'Engine.Transform:Rotate' (number expected, got string)"},
      {"local t = Engine.GameObject('g').transform; t:Rotate(1, 2, '3')",
       "no overload of 'Engine.Transform:Rotate' takes (number, number, string); expected (Engine.Vector3, number, "
       "integer) or (number, number, number)"},
      {"return Engine.Vector3(1, 2, 3, 4, 5)", "'Engine.Vector3.New' takes 0, 2 or 3 arguments, got 5"},
      {"local t = Engine.GameObject('g').transform; t.Rotate(Engine.Vector3(0, 1, 0), 90)",
       "calling 'Engine.Transform:Rotate' on bad self (Engine.Transform expected, got Engine.Vector3); call a method with ':'"},
  };
  for (const Case& c : cases) {
    const std::string e = ErrorOf(c.code);
    EXPECT_NE(e.find(c.says), std::string::npos) << c.code << "\n" << e;
  }
  // The right types still resolve, trailing nils count as absent, and one traceback per error.
  EXPECT_TRUE(True("Engine.Vector3(1, 2).y == 2 and Engine.PlayerPrefs.GetInt('k', 4) == 4"));
  // Four arguments are passed, a count the constructor does not list, but the trailing nil is
  // dropped and the overload of three is chosen.
  EXPECT_TRUE(True("Engine.Vector3(1, 2, 3, nil).z == 3"));
  // 40 crossings Lua -> C++ -> slot -> Lua before the error.
  const std::string deep = ErrorOf(
      "QelGame.XPath.__Hotfix0_Combine = function(a, b) local n = tonumber(a) "
      "  if n == 0 then error('bottom') end return QelGame.XPath.Combine(tostring(n - 1), b) end "
      "QelGame.XPath.Combine('40', 'x')");
  EXPECT_NE(deep.find("bottom"), std::string::npos) << deep;
  // The first and the last match are at the same position when the heading occurs at most once.
  // The slot recurses with n going from 40 down to 0, so a traceback added at each level would
  // show up here.
  EXPECT_EQ(deep.find("stack traceback:"), deep.rfind("stack traceback:")) << deep.size();
}

TEST_F(SurfaceTest, ConstructorSlotsRunInsteadOfTheBodyWithTheInstanceAndArguments) {
  // The first slot keeps self in a global and also tries to hand it to Init. Dropping p and
  // collecting leaves only saved naming the object. The second slot checks that the constructor's
  // own argument follows self.
  Run(R"(
    P = QelGame.DownloadTaskParameters
    P._c__Hotfix0_ctor = function(self) seenTimeout = self.timeout; saved = self
      ok, keepError = pcall(function() QelGame.DownloadTaskEnnixWebRequest():Init(self, false) end)
    end
    local p = P()
    p = nil
    collectgarbage() collectgarbage()
    T = QelGame.DownloadTaskEnnixWebRequest
    T._c__Hotfix1_ctor = function(self, check) args = {self ~= nil, check} end
    local t = T(false)
  )");
  EXPECT_TRUE(True("seenTimeout == 20"));  // the field's initialiser ran before the slot
  EXPECT_TRUE(True("ok == false and keepError:find('was lent to Lua for one call') ~= nil"));
  EXPECT_NE(ErrorOf("return saved.url").find("expired QelGame.DownloadTaskParameters"), std::string::npos);
  // The false must really have arrived: a missing argument would be nil, and nil == false is false
  // in Lua.
  EXPECT_TRUE(True("args[1] == true and args[2] == false"));
}

TEST_F(SurfaceTest, BaseCallsReachTheInheritedBodyFromAHotfixOfTheOverride) {
  // The replacement counts its runs and then calls __Base_Init. If that call led back into the
  // slot, calls would go past 1.
  Run(R"(
    T = QelGame.DownloadTaskEnnixWebRequest
    calls = 0
    T.__Hotfix0_Init = function(self, p, c) calls = calls + 1; T.__Base_Init(self, p, c) end
    local p = QelGame.DownloadTaskParameters(); p.relativePath = 'a/b.bin'
    task = T(); task:Init(p, false)
  )");
  EXPECT_TRUE(True("calls == 1 and task.parameters.relativePath == 'a/b.bin' and task.retryTimes == 0"));
  // These entries are only looked up, not called.
  for (const char* entry : {"QelGame.DownloadTaskHttpClient.__Base_Init", "QelGame.DownloadTask.__Base_Init",
                            "QelGame.BaseDownloadTask.__Base_OnDispose", "QelGame.BaseDownloadTask.__Base_ClearCallback",
                            "QelGame.HttpRequestTask.__Base_OnDispose", "QelGame.HttpRequestTask.__Base_ClearCallback"})
    EXPECT_TRUE(True(std::string("type(") + entry + ") == 'function'")) << entry;
}

TEST_F(SurfaceTest, SceneComponentsCarryTheirEngineBaseAndEnumerationsSitUnderTheirClass) {
  // The components must exist before Lua reads instance. The object's name then shows that it is
  // the one made here, reached through a member of the engine base.
  engine::GameObject::Create("DownloadManager")->AddComponent<QelGame::DownloadManager>();
  engine::GameObject::Create("HttpClient")->AddComponent<QelGame::HttpClient>();
  EXPECT_TRUE(True("QelGame.DownloadManager.instance.gameObject.name == 'DownloadManager'"));
  EXPECT_TRUE(True("QelGame.HttpClient.instance.gameObject.name == 'HttpClient'"));
  EXPECT_TRUE(True("QelGame.HttpClient.instance.enabled == true"));
  EXPECT_TRUE(True("QelGame.BaseNetworkTask.ETaskState.Running == 1"));
  EXPECT_TRUE(True("QelGame.BaseNetworkTask.ETaskState.Canceled == 3"));
}

TEST_F(SurfaceTest, FileNamesHoldingNulBytesAreRefused) {
  // The doubled backslash leaves \0 for Lua to decode, so the NUL exists only in the Lua string.
  // The cases put it in the middle or at the end, and in first or second arguments.
  for (const char* code : {"QelGame.XFile.Exists('/etc/passwd\\0.png')", "QelGame.XFile.ReadAllText('a\\0b')",
                           "QelGame.XFile.CopyFile('a', 'b\\0', true)", "QelGame.XDirectory.Exists('/\\0')",
                           "QelGame.XFileTools.GetMD5('x\\0')", "QelGame.ZipUtil.UnZip('a.zip', 'o\\0')",
                           "QelGame.XStringTools.FileToMd5('/etc/passwd\\0.x')",
                           "Engine.AssetBundle.LoadFromFile('/etc/passwd\\0.ab')",
                           "Engine.AssetBundle.LoadFromFileAsync('/etc/passwd\\0.ab')",
                           "QelGame.ApplicationUtil.GetAllFilesName('/etc\\0x', '*', true)"}) {
    const std::string e = ErrorOf(code);
    EXPECT_NE(e.find("a file name cannot hold a NUL byte"), std::string::npos) << code << "\n" << e;
  }
  // The refusal is reported as an argument error, with the position and the function's full name.
  EXPECT_NE(ErrorOf("QelGame.XFile.Exists('/etc/passwd\\0.png')").find("bad argument #1 to 'QelGame.XFile.Exists'"),
            std::string::npos);
  EXPECT_TRUE(True("QelGame.XFile.Exists('/etc/passwd') == true"));
  EXPECT_TRUE(True("QelGame.XPath.GetExtension('a\\0.png') == '.png'"));  // text work stays allowed
}

TEST_F(SurfaceTest, ATableASlotReturnsIsReadWithoutItsMetamethods) {
  Run(R"(
    QelGame.WindowStateManager.__Hotfix0_GetDisplayInfoByIndex = function(self, i)
      return setmetatable({width = 7}, {__index = function() error('must not run') end})
    end
  )");
  // Called from C++ outside any Lua call: a metamethod error here would abort the process.
  const engine::DisplayInfo d = QelGame::WindowStateManager::instance()->GetDisplayInfoByIndex(0);
  // Only width is in the table. A raw read finds no height and leaves it at 0, while an ordinary
  // read would run __index and raise.
  EXPECT_EQ(d.width, 7);
  EXPECT_EQ(d.height, 0);
  EXPECT_TRUE(True("1 + 1 == 2"));
}

TEST_F(SurfaceTest, ASlotResultOfTheWrongTypeIsNamedAsAScriptAuthorReadsIt) {
  Run("QelGame.XPath.__Hotfix0_GetExtension = function(p) return {} end");
  // The call goes from Lua through the export into the slot, so the failed conversion comes back
  // as a Lua error that ErrorOf can catch.
  const std::string e = ErrorOf("return QelGame.XPath.GetExtension('a.png')");
  EXPECT_NE(e.find("returned table where string was expected"), std::string::npos) << e;
  EXPECT_EQ(e.find("std::"), std::string::npos) << e;
}

}  // namespace
