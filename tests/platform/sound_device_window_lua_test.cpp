// Scripts drive the small platform classes through their exports and hotfix slots.
#include <lua.hpp>

#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "misc_fixture.h"
#include "platform/DeviceUtil.h"
#include "platform/PlatformExports.h"
#include "platform/SoundManager.h"
#include "platform/WebStubs.h"
#include "platform/WindowStateManager.h"

using namespace QelGame;

namespace {

// Gives each test a Lua environment with the engine and platform exports. The two managers are
// shared state outside that environment, so they are reset before and after each test.
class MiscLuaTest : public platformtest::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    SoundManager::ResetForTests();
    WindowStateManager::ResetForTests();
    luabind::RegisterEngineExports(env_.registry());
    RegisterPlatformExports(env_.registry());
  }
  void TearDown() override {
    // Set before Dispose because hotfix slots may still hold Lua functions at this point; the
    // display test below, for example, leaves two of them filled. The managers are reset once the
    // environment is closed.
    env_.SetIgnoreDelegateRef(true);
    env_.Dispose();
    SoundManager::ResetForTests();
    WindowStateManager::ResetForTests();
    MiscTest::TearDown();
  }
  void Run(std::string_view chunk) { env_.DoString(chunk, "misc_lua_test"); }
  // Reads a global that a chunk has set. Lua turns numbers into text here, but a boolean gives
  // null and would come out as "<nil>", which is why the chunks use tostring for those. The text
  // is copied before the pop, since the pointer belongs to the value on the Lua stack.
  std::string GlobalString(const char* name) {
    lua_getglobal(env_.L(), name);
    size_t n = 0;
    const char* p = lua_tolstring(env_.L(), -1, &n);
    std::string s = p ? std::string(p, n) : "<nil>";
    lua_pop(env_.L(), 1);
    return s;
  }

  luabind::Env env_;
};

TEST_F(MiscLuaTest, ScriptsKeepTheSoundBooks) {
  Run(R"(
    local sm = QelGame.SoundManager.instance
    first = sm:PlayClipOneShot("a", 2, 1, false)
    sm.globalClipMute = true
    muted = tostring(sm.globalClipMute)
    noMusic = tostring(sm.currentBgmId)
    sm:PlayBgm("m", 5, 1, true)
    music = sm.currentBgmId
    sm:StopBgm(nil, true)
    after = tostring(sm.currentBgmId)
  )");
  // The id of a clip is its path with a number added, while background music, checked below, has
  // the bare path "m" as its id.
  EXPECT_EQ(GlobalString("first"), "a_1");
  EXPECT_EQ(GlobalString("muted"), "true");
  EXPECT_EQ(GlobalString("noMusic"), "nil");
  EXPECT_EQ(GlobalString("music"), "m");
  EXPECT_EQ(GlobalString("after"), "nil");
  // The mute set by the script is read back from the C++ instance, so both sides work on the same
  // object.
  EXPECT_TRUE(SoundManager::instance()->globalClipMute());
}

TEST_F(MiscLuaTest, HiddenMembersAndSlots) {
  const luabind::Manifest m = env_.registry().Manifest();
  const auto* sound = m.FindClass("QelGame.SoundManager");
  ASSERT_TRUE(sound);
  for (const char* hidden : {"SetBgmMute", "SetClipVolume", "Initialize", "Tick", "Clear", "Destroy"})
    EXPECT_FALSE(sound->Has(hidden)) << hidden;
  EXPECT_TRUE(sound->Has("globalBgnMute"));
  const auto* window = m.FindClass("QelGame.WindowStateManager");
  ASSERT_TRUE(window);
  // Hidden as a member, yet its hotfix slot can be filled, as the display test below does.
  EXPECT_FALSE(window->Has("GetDisplayInfoByIndex"));
  EXPECT_TRUE(window->Has("instance"));
  for (const char* cls : {"QelGame.AndroidPlugin", "QelGame.SdkPC", "QelGame.WavUtil", "QelGame.XAudioPlayer", "QelGame.XKeyboard",
                          "QelGame.WebGLKeyboard", "QelGame.WebGLPlugins"})
    EXPECT_FALSE(m.FindClass(cls)) << cls;
  EXPECT_TRUE(m.FindClass("QelGame.QelBrowser")->Has("RegisterFunction"));
}

TEST_F(MiscLuaTest, LuaHotfixReplacesAndRestores) {
  Run(R"(QelGame.SoundManager.__Hotfix0_PlayBgm = function(self, path, length, volume, loop)
           return "lua:" .. path .. ":" .. tostring(loop)
         end)");
  // The Lua function gets the manager first and then the four arguments in order, and its result
  // takes the place of the method's own.
  EXPECT_EQ(SoundManager::instance()->PlayBgm("m", 1, 1, true), "lua:m:true");
  Run("QelGame.SoundManager.__Hotfix0_PlayBgm = nil");
  EXPECT_EQ(SoundManager::instance()->PlayBgm("m", 1, 1, true), "m");
}

TEST_F(MiscLuaTest, DisplayDescriptionsCrossAsTables) {
  Run(R"(
    QelGame.WindowStateManager.__Hotfix0_GetIndexByDisplayInfo = function(self, info)
      return info.refreshRate.denominator + info.workArea.height + #info.name
    end
    QelGame.WindowStateManager.__Hotfix0_GetDisplayInfoByIndex = function(self, index)
      return {handle = 7, width = 10, height = 20, refreshRate = {numerator = 30, denominator = 1},
              workArea = {x = 1, y = 2, width = 3, height = 4}, name = "lua" .. index}
    end
  )");
  auto wsm = WindowStateManager::instance();
  // The struct arrives in Lua as nested tables with named fields. The slot adds the denominator
  // 1001, the work area's height 6 and the length 3 of "abc", which makes 1010.
  EXPECT_EQ(wsm->GetIndexByDisplayInfo(engine::DisplayInfo{1, 2, 3, {4, 1001}, {0, 0, 5, 6}, "abc"}), 1001 + 6 + 3);
  const engine::DisplayInfo d = wsm->GetDisplayInfoByIndex(2);
  // The other direction: the returned table is turned back into the struct, nested parts included.
  // Index 2 crosses as an integer, so the name ends in "2" and not "2.0".
  EXPECT_EQ(d, (engine::DisplayInfo{7, 10, 20, {30, 1}, {1, 2, 3, 4}, "lua2"}));
}

TEST_F(MiscLuaTest, CloudParamsAndDeviceUtilFromLua) {
  Run(R"(
    local p = QelGame.CloudParams("k", "/f", "m", QelGame.EState.Varifying)
    fields = p.key .. p.filePath .. p.msg .. p.state .. p.reason .. tostring(p.isUsing)
    p:Set("k2", "/g", "n", QelGame.EState.Uploading)
    p.reason = 9
    later = p.key .. p.state .. p.reason
    local q = QelGame.CloudParams()
    empty = tostring(q.isUsing) .. q.state
    score = QelGame.DeviceUtil.GetPhoneScore() .. "/" .. QelGame.DeviceUtil.GetScreenScaleFactor()
    report = QelGame.DeviceUtil.GetSupportedTextureFormatInfo()
  )");
  // Joined from key "k", path "/f", message "m", state 3 for Varifying, reason 0 and isUsing
  // false. The constructor takes no reason, so the 0 is its starting value.
  EXPECT_EQ(GlobalString("fields"), "k/fm30false");
  // After Set, the key is "k2", the state 1 for Uploading, and the reason the 9 assigned by the
  // script.
  EXPECT_EQ(GlobalString("later"), "k219");
  EXPECT_EQ(GlobalString("empty"), "false0");
  // Both values reach Lua as floats, so they keep their ".0" when joined into text.
  EXPECT_EQ(GlobalString("score"), "100.0/1.0");
  EXPECT_EQ(GlobalString("report"), DeviceUtil::GetSupportedTextureFormatInfo());
}

}  // namespace
