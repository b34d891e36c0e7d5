// The platform export manifest against the binding configuration: SDKManager's 118 members and
// every hotfix slot, the hidden life cycle, and the classes kept out of Lua.
#include <algorithm>
#include <set>

#include "lua_facade_fixture.h"

namespace platformtest {
namespace {

// Reads the export manifest of the fixture's Lua environment, so the tests here check what is
// registered without running a script.
class PlatformAuditTest : public LuaFacadeTest {
 protected:
  luabind::Manifest manifest() { return env().registry().Manifest(); }
  // The result points into the manifest that was passed in, so callers keep that manifest in a
  // local variable while they use it. A missing class throws and does not give a null reference.
  const luabind::ManifestClass& Cls(const luabind::Manifest& m, const std::string& name) {
    const auto* c = m.FindClass(name);
    if (!c) throw std::runtime_error("missing class " + name);
    return *c;
  }
};

TEST_F(PlatformAuditTest, SdkManagerExportsItsHundredAndEighteenMembers) {
  auto m = manifest();
  const auto& sdk = Cls(m, "QelGame.SDKManager");
  std::set<std::string> exported;
  // Hotfix slots are listed among the members too. They are skipped here and counted in their own
  // test below.
  for (const auto& member : sdk.members)
    if (member.kind != "hotfix") exported.insert(member.name);
  // Members, overloads counted once.
  EXPECT_EQ(exported.size(), 118u);
  for (const char* name : {"instance", "sdkType", "OnLowMemery", "OnGeneralCallback", "OnGeneralCallback0",
                           "QuickFixClient", "OnPushNotifedCallback", "LogToNative", "ClearCallbacks", "InitQuirn",
                           "GetSDKVersion", "OpenAlbumAndUpload", "RegisterLowMemeryCallback",
                           "RegisterPushNotifedCallback", "EnableVarify", "ShakePhone", "OpenExternalURL"})
    EXPECT_TRUE(exported.count(name)) << name;
  // The set above counts a name once, so a lost overload would not change the 118. The two forms,
  // with and without a callback, are therefore counted here.
  EXPECT_EQ(sdk.Find("OpenAlbum")->overloads.size(), 2u);
  EXPECT_EQ(sdk.Find("GoToCleanDisk")->overloads.size(), 2u);
}

TEST_F(PlatformAuditTest, SdkManagerLifeCycleAndInternalsAreHidden) {
  auto m = manifest();
  const auto& sdk = Cls(m, "QelGame.SDKManager");
  // Hidden means absent from the members; several of these names, such as Initialize and
  // CreateFolder, still have a hotfix slot, as the next test shows.
  for (const char* name : {"Initialize", "Tick", "Clear", "Destroy", "CreateSdkApi", "LowMemoryCallback",
                           "OnApplicationFocus", "ReadyToUpload", "CreateFolder", "sdkListener", "Awake", "OnDestroy"})
    EXPECT_FALSE(sdk.Has(name)) << name;
}

TEST_F(PlatformAuditTest, EveryFacadeSlotIsFillableIncludingHiddenMembers) {
  auto m = manifest();
  const auto& sdk = Cls(m, "QelGame.SDKManager");
  const std::set<std::string> slots(sdk.hotfixSlots.begin(), sdk.hotfixSlots.end());
  // There are more slots than the 118 exported names because the constructor, the hidden methods
  // and each further overload have slots of their own. OpenAlbum, for example, has
  // __Hotfix0_OpenAlbum and __Hotfix1_OpenAlbum.
  EXPECT_EQ(slots.size(), 138u);
  for (const char* name : {"_c__Hotfix0_ctor", "__Hotfix0_get_instance", "__Hotfix0_get_sdkType",
                           "__Hotfix0_get_sdkListener", "__Hotfix0_Initialize", "__Hotfix0_Destroy",
                           "__Hotfix0_OnApplicationFocus", "__Hotfix0_CreateFolder", "__Hotfix0_OnLowMemery",
                           "__Hotfix0_OpenAlbum", "__Hotfix1_OpenAlbum", "__Hotfix1_GoToCleanDisk",
                           "__Hotfix0_OpenAlbumAndUpload", "__Hotfix0_OpenExternalURL"})
    EXPECT_TRUE(slots.count(name)) << name;
  // Every exported method has a slot.
  for (const auto& member : sdk.members) {
    // Properties are left out because their slots are named differently, as in
    // __Hotfix0_get_instance. For an overloaded method the loop asks for the first slot only.
    if (member.kind != "method") continue;
    EXPECT_TRUE(slots.count("__Hotfix0_" + member.name)) << member.name;
  }
}

TEST_F(PlatformAuditTest, BridgesAndRegistryAreNotExported) {
  auto m = manifest();
  for (const char* name : {"QelGame.SdkAndroid", "QelGame.SdkPC", "QelGame.SdkListener", "QelGame.WavUtil",
                           "QelGame.XAudioPlayer", "QelGame.XKeyboard", "QelGame.WebGLKeyboard",
                           "QelGame.WebGLPlugins", "ISdkCallback", "QelGame.ISdkApi", "QelGame.ICloud"})
    EXPECT_EQ(m.FindClass(name), nullptr) << name;
  // The lookup by name above would miss a class exported under another name, so this goes by the
  // C++ type. It is a substring search and also catches longer type names that contain these
  // words.
  for (const auto& c : m.classes) {
    EXPECT_EQ(c.cxxType.find("SdkListener"), std::string::npos) << c.name;
    EXPECT_EQ(c.cxxType.find("SdkAndroid"), std::string::npos) << c.name;
  }
}

TEST_F(PlatformAuditTest, ManagersHideTheirLifeCycle) {
  auto m = manifest();
  for (const char* cls : {"QelGame.SDKManager", "QelGame.SoundManager", "QelGame.WindowStateManager"}) {
    // Looked up directly and not with Cls, so a missing manager is reported by the assertion with
    // its name.
    const auto* c = m.FindClass(cls);
    ASSERT_NE(c, nullptr) << cls;
    for (const char* name : {"Initialize", "Tick", "Clear", "Destroy"}) EXPECT_FALSE(c->Has(name)) << cls << name;
  }
}

TEST_F(PlatformAuditTest, AgentConfigCodesHasItsThirtyFourConstants) {
  auto m = manifest();
  const auto& codes = Cls(m, "QelGame.AgentConfigCodes");
  auto constants = std::count_if(codes.members.begin(), codes.members.end(),
                                 [](const luabind::ManifestMember& mm) { return mm.kind == "constant"; });
  // Counts by kind, so a member of another kind would not be included. A constant added or removed
  // on purpose means changing this number too.
  EXPECT_EQ(constants, 34);
  EXPECT_TRUE(codes.hotfixSlots.empty());
}

TEST_F(PlatformAuditTest, FacadeCallbackTypesAcceptLuaFunctions) {
  auto m = manifest();
  // Goes over the callback types of the whole manifest, so a newly exported one that cannot take a
  // Lua function fails here, with its C++ type in the message.
  for (const auto& cb : m.callbacks) EXPECT_TRUE(cb.acceptsLuaFunctions) << cb.cxxType;
}

}  // namespace
}  // namespace platformtest
