// The string table, the application settings and the script data cache.
#include "core_fixture.h"

#include "core/AppConfig.h"
#include "core/ApplicationUtil.h"
#include "core/LuaDataCache.h"
#include "engine/Resources.h"

namespace coretest {
namespace {

// Checks static state that outlives single objects: the text table of Localization, the id map of
// AppConfig and the values of LuaDataCache, from C++ and then from a script. The first tests set a
// text asset, load it with Initialize and read it with GetString, which takes the language from
// the GameManager. A test that fills the id map or the cache empties it at its end, as the next
// test would see the leftovers. The last test launches a package and relaunches it to see what
// survives.
class SettingsTest : public CoreTest {};

TEST_F(SettingsTest, TheStringTable) {
  engine::Resources::SetBuiltinText(
      Localization::kAssetPath,
      R"({"100003": {"cn": "包", "en": "packs"}, "100004": {"cn": "only cn"}, "100005": 7, "100006": {"fr": "x"},
          "100007": {"cn": 12, "en": true}, "100008": null})");
  EXPECT_EQ(Localization::GetString("100003", false), std::nullopt);  // not loaded yet
  ASSERT_TRUE(Localization::Initialize());
  const auto lines = TakeLogLines();
  EXPECT_TRUE(Has(lines, "kv in json is invalid: key=100005, valueType=number"));
  EXPECT_TRUE(Has(lines, "kv in json is invalid: key=100008, valueType=null"));

  auto go = engine::GameObject::Create("GameManager");
  auto gm = go->AddComponent<GameManager>();
  struct Case {
    std::optional<std::string> language;
    const char* id;
    // True puts the id in brackets before a text that was found; an unknown id still gives
    // nullopt.
    bool asError;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {std::nullopt, "100003", false, "包"},  // no language yet: "cn"
      {"en", "100003", false, "packs"},
      {"en", "100003", true, "[100003] packs"},
      {"en", "100004", false, "only cn"},  // the fallback language
      {"cn", "100007", false, "12"},
      {"en", "100007", false, "True"},
      {"en", "100005", false, std::nullopt},  // skipped member
      {"en", "999999", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    gm->set_language(c.language);
    EXPECT_EQ(Localization::GetString(c.id, c.asError), c.text);
  }
  gm->set_language("en");
  // 100006 is in the table with only "fr", so neither the asked language nor the fallback is
  // there. That throws, while an id that is not in the table gives nullopt.
  EXPECT_THROW(Localization::GetString("100006", false), std::out_of_range);  // neither en nor cn

  // Loaded once: a changed asset is not read again.
  engine::Resources::SetBuiltinText(Localization::kAssetPath, "{}");
  EXPECT_TRUE(Localization::Initialize());
  EXPECT_EQ(Localization::GetString("100004", false), "only cn");
}

TEST_F(SettingsTest, AMissingOrMalformedTableIsTriedAgainByTheNextLaunch) {
  EXPECT_FALSE(Localization::Initialize());
  EXPECT_TRUE(Has(TakeLogLines(), "Load strings.txt failed"));
  // An array or a string is well-formed JSON but has no object at its root, so it fails like the
  // cut-off and empty texts.
  for (const char* text : {"[1, 2]", "{\"a\":", "", "\"text\"",
                           "{\"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}"}) {
    SCOPED_TRACE(text);
    engine::Resources::SetBuiltinText(Localization::kAssetPath, text);
    EXPECT_FALSE(Localization::Initialize());
    EXPECT_TRUE(Has(TakeLogLines(), "Deserialize strings.txt failed: "));
    // A failed attempt must leave the table unloaded: a set flag would make the next Initialize
    // return early and never read the good text below.
    EXPECT_FALSE(Localization::isLoaded());
  }
  engine::Resources::SetBuiltinText(Localization::kAssetPath, R"({"1": {"cn": "one"}})");
  EXPECT_TRUE(Localization::Initialize());
  EXPECT_EQ(Localization::GetString("1", true), "[1] one");
}

TEST_F(SettingsTest, AppConfigApplicationUtilAndTheDataCache) {
  EXPECT_EQ(AppConfig::GetQuirnAppId(), "");  // project 6 has no id
  // The id is looked up by project, then by the current platform. That is Android until the switch
  // to IPhonePlayer below, which has no entry and gives "" again.
  AppConfig::quirnConfig[AppConfig::PROJECT_ID][engine::RuntimePlatform::Android] = "0123456789";
  EXPECT_EQ(AppConfig::GetQuirnAppId(), "0123456789");
  engine::Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(AppConfig::GetQuirnAppId(), "");
  AppConfig::quirnConfig.clear();

  EXPECT_EQ(ApplicationUtil::GetAllFilesName("/", "*", true), std::nullopt);
  EXPECT_EQ(ApplicationUtil::GetPlatform(), 8);
  EXPECT_EQ(ApplicationUtil::GetEngineVersion(), 314);
  EXPECT_EQ(ApplicationUtil::GetEngineMinVersion(), 64);
  EXPECT_EQ(ApplicationUtil::GetFileNameWithoutExtension("a/b/c.tar.gz"), "c.tar");
  EXPECT_GT(ApplicationUtil::GetMonoMemory(false), 0);
  EXPECT_FALSE(ApplicationUtil::GetMapRoot());
  ApplicationUtil::SetLoadingPriority(1);
  EXPECT_EQ(engine::Application::backgroundLoadingPriority(), 1);

  LuaDataCache::SetValueByKey("k", "v");
  // A key stored with nullopt reads back like a key that was never set.
  LuaDataCache::SetValueByKey("n", std::nullopt);
  EXPECT_EQ(LuaDataCache::GetValueByKey("k"), "v");
  EXPECT_EQ(LuaDataCache::GetValueByKey("n"), std::nullopt);
  LuaDataCache::RemoveValueByKey("absent");
  LuaDataCache::RemoveValueByKey("k");
  EXPECT_EQ(LuaDataCache::GetValueByKey("k"), std::nullopt);
  LuaDataCache::Clear();
}

// The scripts' side: the exports, a value kept across a relaunch, hotfix slots of the core.
TEST_F(SettingsTest, TheScriptsReachTheCoreAndKeepValuesAcrossARelaunch) {
  // The two pcall lines require an error from the script: Managers_Initialize and
  // PluxoHelper.instance must stay out of its reach. The launch count comes from the cache: no
  // value gives 0 + 1 = 1, and a stored "1" gives 2.
  MakePackage("",
              "local G = QelGame.GameManager\n"
              "assert(G.ENGINE_VERSION == 314 and G.ENGINE_MIN_VERSION == 64)\n"
              "assert(QelGame.ELaunchStep.LaunchLua == 3 and QelGame.GameManager.EGameRunState.Running == 2)\n"
              "local gm = G.instance\n"
              "assert(gm.launchStep == 3 and gm.runState == 0 and gm.enableLaunch and gm.minigameType == 0)\n"
              "assert(QelGame.ApplicationUtil.GetMapRoot().name == 'MapRoot')\n"
              "assert(not pcall(function() gm:Managers_Initialize() end))\n"
              "assert(not pcall(function() return QelGame.PluxoHelper.instance end))\n"
              "launches = (tonumber(QelGame.LuaDataCache.GetValueByKey('launches')) or 0) + 1\n"
              "QelGame.LuaDataCache.SetValueByKey('launches', tostring(launches))\n"
              "QelGame.Localization.__Hotfix0_GetString = function(id, asError) return 'patched ' .. id end\n"
              "gm:SetCustomerErrorFunc('__G_TRACKBACK__')\n");
  Launch();
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  EXPECT_EQ(Global("launches"), "1");
  // The text comes from the Lua function the script put in __Hotfix0_GetString, so a call made by
  // the core reaches the script.
  EXPECT_EQ(Desc(), "patched 100007");
  GameManager::instance()->Relaunch();
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  // It would be 1 again if the relaunch emptied the cache.
  EXPECT_EQ(Global("launches"), "2");
  LuaDataCache::Clear();
}

}  // namespace
}  // namespace coretest
