// The facade as the scripts use it: callbacks made from Lua functions receive the host's
// answers on the main thread, overloads resolve as method groups, hotfix slots are filled from
// Lua, and what is hidden stays out of reach.
#include "lua_facade_fixture.h"

namespace platformtest {
namespace {

// The callbacks write to the global table got, which the second chunk reads. The expected list is
// in delivery order, so it checks the order as well as the values.
TEST_F(LuaFacadeTest, LuaCallbacksReceiveHostAnswers) {
  MakeFacade();
  Lua(R"(
    local sdk = QelGame.SDKManager.instance
    got = {}
    sdk:RegisterLogin(function(r) got[#got + 1] = "login:" .. r end)
    sdk:RegisterGeneralCallback(function(t, d) got[#got + 1] = "general:" .. t .. ":" .. d end)
    sdk:RegisterLowMemeryCallback(function(l) got[#got + 1] = "low:" .. l end)
    sdk:RegisterApplicationFocusCallback(function(f) got[#got + 1] = "focus:" .. tostring(f) end)
    sdk:OpenAlbum("", 3, 4, function(r) got[#got + 1] = "album:" .. r end)
    sdk:CaptureScreen("", 5, 6, function(r) got[#got + 1] = "capture:" .. r end)
  )");
  EXPECT_EQ(Calls().Last("openAlbum")->args,
            (std::vector<host::JValue>{host::JValue(""), host::JValue(3), host::JValue(4)}));
  host::AndroidHost::Deliver("OnLogin", "ok");
  host::AndroidHost::DeliverGeneralCallback(5, "five");
  // The flag is the text "9" and arrives as the number 9, together with the untouched JSON. It
  // goes to the same callback as the general answer before it.
  host::AndroidHost::Deliver("OnGeneralCallback0", R"({"flag":"9"})");
  host::AndroidHost::DeliverLowMemery(0.5);
  host::AndroidHost::Deliver("OnOpenAlbumResult", "pic");
  // The album slot was used up by "pic", so "pic2" must not appear in the list.
  host::AndroidHost::Deliver("OnOpenAlbumResult", "pic2");
  host::AndroidHost::Deliver("OnCaptureScreenResult", "shot");
  // Lets the answers handed over by the host run on the main thread before the script looks at
  // them.
  Frame();
  // The focus change comes after the frame and is checked without another one, so it must reach
  // the callback directly. That is why it stands last in the list.
  engine::Engine::SetFocus(true);
  Lua(R"(
    local want = { "login:ok", "general:5:five", 'general:9:{"flag":"9"}', "low:0.5", "album:pic",
                   "capture:shot", "focus:true" }
    assert(#got == #want, "got " .. #got .. ": " .. table.concat(got, ", "))
    for i = 1, #want do assert(got[i] == want[i], got[i] .. " ~= " .. want[i]) end
  )");
}

TEST_F(LuaFacadeTest, OverloadsResolveByArgumentCount) {
  MakeFacade();
  Lua(R"(
    local sdk = QelGame.SDKManager.instance
    sdk:OpenAlbum("", 1, 2)
    sdk:StopRecord()
    stopped = 0
    sdk:StopRecord(function() stopped = stopped + 1 end)
    sdk:StartRecord("", true)
    sdk:StartRecord("", function(r) end, function(r) end, false)
    sdk:GoToCleanDisk()
    sdk:OnStopRecordCallBack()
    assert(stopped == 1)
  )");
  // The counts follow from the chunk: both forms of StopRecord and of StartRecord ask the host,
  // giving 2 each, while the other two methods were called once. OnStopRecordCallBack was called
  // by the script itself, so stopped is 1 without a frame.
  EXPECT_EQ(Calls().Count("openAlbum"), 1u);
  EXPECT_EQ(Calls().Count("stopRecord"), 2u);
  EXPECT_EQ(Calls().Count("startRecord"), 2u);
  EXPECT_EQ(Calls().Count("goToCleanDisk"), 1u);
}

TEST_F(LuaFacadeTest, QueriesAndDefaultsReadFromLua) {
  auto facade = MakeFacade();
  Lua(R"(
    local sdk = QelGame.SDKManager.instance
    assert(sdk.sdkType == 4)
    assert(sdk:GetConfigValue("QEL_BRANCH") == "Base")
    assert(sdk:GetDefaultLanguage() == "cn")
    assert(sdk:GetSDKVersion() == "1.0.0")
    assert(sdk:GetFreeDiskSpace("/x") > 0)
    assert(sdk:GetRealPlatform() == "android")
  )");
  // The script can still get the instance after this, but its queries now give fixed defaults: nil
  // for the language, which was "cn" before, "No SDKAPI" for the channel and 1 for the battery
  // level.
  facade->Destroy();
  Lua(R"(
    local sdk = QelGame.SDKManager.instance
    assert(sdk:GetDefaultLanguage() == nil)
    assert(sdk:GetChannel() == "No SDKAPI")
    assert(sdk:GetBatteryLevel() == 1)
    assert(sdk:GetSDKVersion() == nil)
  )");
}

TEST_F(LuaFacadeTest, HotfixSlotsAreFilledAndClearedFromLua) {
  auto facade = MakeFacade();
  Lua(R"(
    QelGame.SDKManager.__Hotfix0_GetConfigValue = function(self, key) return "lua:" .. key end
    QelGame.SDKManager.__Hotfix0_OnLogin = function(self, r) hotLogin = r end
  )");
  // The call comes from C++, so this shows that a slot filled by a script also changes what native
  // callers get.
  EXPECT_EQ(facade->GetConfigValue("k"), "lua:k");
  host::AndroidHost::Deliver("OnLogin", "via-hotfix");
  Frame();
  Lua(R"(
    assert(hotLogin == "via-hotfix")
    QelGame.SDKManager.__Hotfix0_GetConfigValue = nil
    QelGame.SDKManager.__Hotfix0_OnLogin = nil
  )");
  // Setting the slot to nil brings back the built-in method, and the answer comes from the host
  // again.
  EXPECT_EQ(facade->GetConfigValue("QEL_BRANCH"), "Base");
}

TEST_F(LuaFacadeTest, ScriptsCanSimulateAnswersAndReadTheCodes) {
  MakeFacade();
  Lua(R"(
    local sdk = QelGame.SDKManager.instance
    sdk:RegisterExtraCallback(function(r) extra = r end)
    sdk:OnExtraAPI("simulated")
    assert(extra == "simulated")
    local codes = QelGame.AgentConfigCodes
    assert(codes.SDK_OPEN_CUSTOMER_SERVICE == 110 and codes.WX_LOGIN == 1021)
    assert(codes.GCALLBACK_ON_TOUCH_END == 10003)
    sdk:ExtraAPI(codes.EXTRA_KEY_GET_SETTING, "info")
  )");
  // The script passed the constant by name, and 1029 is the value that must arrive at the host.
  EXPECT_EQ(Calls().Last("extraAPI")->args, (std::vector<host::JValue>{host::JValue(1029), host::JValue("info")}));
}

TEST_F(LuaFacadeTest, HiddenMembersAndClassesAreUnreachable) {
  MakeFacade();
  Lua(R"(
    local sdk = QelGame.SDKManager.instance
    for _, name in ipairs({ "Initialize", "Tick", "Clear", "Destroy", "CreateSdkApi", "LowMemoryCallback",
                            "ReadyToUpload", "OnApplicationFocus", "Awake" }) do
      local ok = pcall(function() return sdk[name](sdk) end)
      assert(not ok, name .. " is reachable")
    end
    assert(not pcall(function() return QelGame.SDKManager.CreateFolder("a/b") end))
    assert(not pcall(function() return QelGame.SDKManager.sdkListener end) or QelGame.SDKManager.sdkListener == nil)
    assert(QelGame.SdkListener == nil and QelGame.SdkAndroid == nil and QelGame.SdkPC == nil)
  )");
  // In the chunk, pcall also fails when a method was reached and then raised an error, so the loop
  // alone does not prove that nothing ran. A Destroy that got through would show up here.
  EXPECT_NE(QelGame::SDKManager::sdkApi(), nullptr);  // the life cycle did not run
}

}  // namespace
}  // namespace platformtest
