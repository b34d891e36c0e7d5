// The Lua host: pack additions and their records, the update folder's packs and their
// signatures, the preload's failure text, the relaunch's clear when the environment refuses
// disposal, and development-mode script lookup.
#include "core_fixture.h"

#include "luabind/Convert.h"
#include "resources/ResourceLoader.h"

namespace coretest {
namespace {

class LuaHostTest : public CoreTest {
 protected:
  // A raw-file loader holding these bytes (null: none), as the resource loader hands it over.
  static BinaryAssetLoaderPtr LoaderWith(const std::string& name, std::optional<std::string> bytes) {
    auto l = std::make_shared<BinaryAssetLoader>();
    l->assetPath = name;
    if (bytes) l->rawData = std::make_shared<Bytes>(bytes->begin(), bytes->end());
    return l;
  }
  // A pack made for `name` (the signature covers the name it is added under).
  std::string PackFor(const std::string& name, const TestPackage::Modules& modules, const fs::path& key = {}) {
    const fs::path out = root_ / "named" / name;
    package_->MakePack(out, modules, key);
    return ReadText(out);
  }
};

TEST_F(LuaHostTest, PackAdditionsAndWhatIsRecorded) {
  MakePackage();
  UsePackage();
  auto* host = PluxoHelper::instance();

  // Taken: recorded; asked again, true with 0 chunks and the native library not called.
  {
    const std::string bytes = PackFor("s1.txt", {{"a", "return 1"}, {"b", "return 2"}});
    std::int32_t count = -1;
    // The host has no cache before its Lua start: a refused pack raises.
    EXPECT_THROW(host->AddLuaPack(LoaderWith("s1.txt", bytes), count), InvalidLuacException);
    EXPECT_FALSE(host->HasAddedLuaPack("s1.txt"));
  }
  ASSERT_TRUE(StartScene::Load(false));
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    bool throws;
    std::int32_t count;
    bool recorded;
    bool added = true;  // the answer when nothing raises
  };
  const std::string good = PackFor("x1.txt", {{"x.one", "return 'one'"}, {"x.two", "return 'two'"}});
  const fs::path otherKey = root_ / "other.key";
  Qelpack({"keygen", otherKey.string(), (root_ / "other.pub").string()});
  const Case cases[] = {
      {"x1.txt", good, false, 2, true},
      {"x1.txt", good, false, 0, true},  // again: skipped
      {"x2.txt", std::nullopt, false, 0, false, false},  // no bytes: false, not recorded, may come later
      {"x3.txt", std::string(), false, 0, false},  // empty (-2): accepted, not recorded
      {"x4.txt", std::string("not a pack"), true, 0, false},  // refused: raises, not recorded
      {"x5.txt", PackFor("x5.txt", {{"x.five", "return 5"}}, otherKey), true, 0, false},  // another key
      {"u9.txt", std::string("broken"), false, 0, false, false},  // tolerated: false, logged, not recorded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t count = -1;
    if (c.throws) {
      EXPECT_THROW(host->AddLuaPack(LoaderWith(c.name, c.bytes), count), InvalidLuacException);
    } else {
      EXPECT_EQ(host->AddLuaPack(LoaderWith(c.name, c.bytes), count), c.added);
      EXPECT_EQ(count, c.count);
    }
    EXPECT_EQ(host->HasAddedLuaPack(c.name), c.recorded);
  }
  EXPECT_TRUE(Has(TakeLogLines(), "已经加载过 x1.txt"));
  // A corrected pack under a name that failed before goes in.
  std::int32_t count = 0;
  EXPECT_TRUE(host->AddLuaPack(LoaderWith("x4.txt", PackFor("x4.txt", {{"x.four", "return 4"}})), count));
  EXPECT_EQ(count, 1);
  host->LuaEnv()->DoString("assert(require('x.two') == 'two' and require('x.four') == 4)", "check");
}

// The scripts' entry: a refused or missing pack is a false answer, and the log names the pack and
// the cause.
TEST_F(LuaHostTest, TheScriptsLoadLuaPackAnswersFalseForAPackThatIsRefused) {
  MakePackage();
  Launch();
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  const fs::path otherKey = root_ / "other.key";
  Qelpack({"keygen", otherKey.string(), (root_ / "other.pub").string()});
  package_->MakePack(root_ / "data/persistent/x7.txt", {{"x.seven", "return 7"}}, otherKey);
  package_->MakePack(root_ / "data/persistent/x8.txt", {{"x.eight", "return 8"}});
  TakeLogLines();
  PluxoHelper::instance()->LuaEnv()->DoString(R"(
    local R, U = QelGame.ResourceLoader.instance, QelGame.EExistLocation.Update
    local bad, good = R:CreateDebugLuaPackLoader("x7.txt", U), R:CreateDebugLuaPackLoader("x8.txt", U)
    pending = {bad, good}
  )", "probe");
  FramesUntil([] {
    PluxoHelper::instance()->LuaEnv()->DoString("allDone = pending[1].isCompleted and pending[2].isCompleted", "probe");
    return Global("allDone") == "true";
  });
  PluxoHelper::instance()->LuaEnv()->DoString(R"(
    local R = QelGame.ResourceLoader.instance
    badOk, badCount = R:LoadLuaPack(pending[1], 0)
    goodOk, goodCount = R:LoadLuaPack(pending[2], 0)
    pending = nil
  )", "probe");
  EXPECT_EQ(Global("badOk"), "false");
  EXPECT_EQ(Global("badCount"), "0");
  EXPECT_EQ(Global("goodOk"), "true");
  EXPECT_EQ(Global("goodCount"), "1");
  const auto lines = TakeLogLines();
  EXPECT_TRUE(Has(lines, "x7.txt was refused: pack signature does not verify"));
  EXPECT_TRUE(Has(lines, "LoadLuaPack(x7.txt) failed: [PluxoHelper] AddLuacZip() failed! x7.txt-"));
  EXPECT_FALSE(PluxoHelper::instance()->HasAddedLuaPack("x7.txt"));
}

TEST_F(LuaHostTest, TheUpdateFoldersU8IsASignedPackVerifiedBeforeItRuns) {
  struct Case {
    const char* name;
    bool sameKey;
    bool runs;
  };
  for (const Case& c : {Case{"signed with the package key", true, true}, Case{"signed with another key", false, false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MakePackage("", "mainRan = true");
    const fs::path update = root_ / "data/persistent";
    fs::path key;
    if (!c.sameKey) {
      key = root_ / "evil.key";
      Qelpack({"keygen", key.string(), (root_ / "evil.pub").string()});
    }
    package_->MakePack(update / "u8.txt", {{"Extra", "return 'extra'"}, {"Main", "mainRan = 'replaced'"}}, key);
    Launch();
    FramesUntil([] { return Running(); });
    ASSERT_TRUE(Running());  // a refused u8.txt is tolerated
    EXPECT_EQ(Global("mainRan"), c.runs ? "replaced" : "true");
    EXPECT_EQ(PluxoHelper::instance()->HasAddedLuaPack("u8.txt"), c.runs);
    if (!c.runs) {
      EXPECT_TRUE(Has(TakeLogLines(), "小程序平台 0，下载不存在的文件(u8.txt)"));
    }
  }
}

TEST_F(LuaHostTest, PackLoadersForALocationStayUnderTheirRoot) {
  MakePackage();
  Launch();
  FramesUntil([] { return Running(); });
  auto* host = PluxoHelper::instance();
  package_->MakePack(root_ / "data/persistent/u9.txt", {{"nine", "return 9"}});
  EXPECT_EQ(host->CreateDebugLoader("missing.txt", EExistLocation::Update), nullptr);
  for (const char* name : {"../package/StreamingAssets/s1.txt", "/etc/passwd", "a/../../x.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(host->CreateDebugLoader(name, EExistLocation::Update), nullptr);
    EXPECT_EQ(host->CreateDebugLoader(name, EExistLocation::Server), nullptr);
    auto local = host->CreateDebugLoader(name, EExistLocation::Local);
    if (local) {
      FramesUntil([&] { return local->isCompleted(); });
      EXPECT_FALSE(local->isSuccess());
    }
  }
  auto loader = host->CreateDebugLoader("u9.txt", EExistLocation::Update);
  ASSERT_TRUE(loader);
  FramesUntil([&] { return loader->isCompleted(); });
  std::int32_t count = 0;
  ASSERT_TRUE(ResourceLoader::instance()->LoadLuaPack(loader, count));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(ResourceLoader::instance()->HasLoadedLuaPack("u9.txt"));
}

TEST_F(LuaHostTest, ThePreloadShowsTheFirstHostAndOneLinePerFailedPack) {
  MakePackage();
  fs::remove(package_->assets() / "s1.txt");
  fs::remove(package_->assets() / "u1.txt");
  UsePackage();
  DownloadHelper::AddDownloadHost("https://user:secret@cdn1.example/game/");
  DownloadHelper::AddDownloadHost("https://cdn2.example/");
  ASSERT_TRUE(StartScene::Load(false));
  FramesUntil([this] { return alerts_.size() >= 2; });
  ASSERT_TRUE(LoadingView::instance());
  // The user name and password of a host are not shown.
  EXPECT_EQ(Desc(),
            "https://cdn1.example/game/\ns1.txt:NotFound\nu1.txt:NotFound\n");
  const auto lines = TakeLogLines();
  EXPECT_TRUE(Has(lines, "启动文件加载/下载失败：s1.txt(NotFound)"));
  EXPECT_TRUE(Has(lines, "启动文件加载/下载失败：u1.txt(NotFound)"));
}

TEST_F(LuaHostTest, ARelaunchGoesOnWhenTheEnvironmentRefusesDisposal) {
  MakePackage("", "held = function() return 'still here' end");
  Launch();
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  // A framework object keeps a script function past the clear.
  auto* env = PluxoHelper::instance()->LuaEnv();
  lua_getglobal(env->L(), "held");
  engine::Delegate<std::string()> kept;
  ASSERT_TRUE(luabind::Converter<engine::Delegate<std::string()>>::Get(env->L(), -1, kept));
  lua_pop(env->L(), 1);
  ASSERT_GT(env->heldFunctionCount(), 0u);

  auto gm = GameManager::instance();
  gm->Relaunch();
  FramesUntil([] { return Running(); }, 200);
  EXPECT_TRUE(Running());
  EXPECT_NE(PluxoHelper::instance()->LuaEnv(), nullptr);
  EXPECT_EQ(Global("held").rfind("function", 0), 0u);  // the new environment ran the entry modules
  EXPECT_THROW(kept(), luabind::LuaException);         // the old function is gone, safely
}

TEST_F(LuaHostTest, DevelopmentModeLooksUpScriptFolders) {
  fs::create_directories(root_);
  fs::current_path(root_);
  WriteText(root_ / "Scripts/Main.lua", "");
  WriteText(root_ / "Scripts_c/Base/a/b/c.lua", "");
  WriteText(root_ / "Scripts/Base/x.lua", "");
  auto gm = engine::GameObject::Create("GameManager");
  EXPECT_EQ(PluxoHelper::GetLuaFullPath("Main"), "Scripts/Main.lua");
  EXPECT_EQ(PluxoHelper::GetLuaFullPath("Agent"), "");
  EXPECT_EQ(PluxoHelper::GetLuaFullPath("a.b.c"), "Scripts_c/Base/a/b/c.lua");
  EXPECT_EQ(PluxoHelper::GetLuaFullPath("x"), "Scripts/Base/x.lua");
  EXPECT_EQ(PluxoHelper::GetLuaFullPath("nothing.here"), "");
  fs::current_path(fs::temp_directory_path());
}

// In publish mode code comes from the packs only: a script pointing package.path or
// package.cpath at files beside the program loads neither, and cannot reach a shell.
TEST_F(LuaHostTest, PublishModeRequiresOnlyFromThePacks) {
  const fs::path files = root_ / "files";
  WriteText(files / "evil.lua", "evilRan = true return 'evil'");
  WriteText(files / "native.so", "not a library");
  MakePackage("", "mainRan = true");
  Launch();
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  auto* env = PluxoHelper::instance()->LuaEnv();
  ASSERT_TRUE(env);
  env->DoString("package.path = '" + files.string() + "/?.lua'; package.cpath = '" + files.string() + "/?.so'");
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      {"local ok, e = pcall(require, 'evil') return tostring(ok) .. ' ' .. tostring(evilRan) .. ' ' .. "
       "tostring(e:find('module .evil. not found') ~= nil) .. ' ' .. tostring(e:find('evil.lua', 1, true))",
       "false nil true nil"},
      {"local ok, e = pcall(require, 'native') return tostring(ok) .. ' ' .. tostring(e:find('native.so', 1, true))",
       "false nil"},
      {"return tostring(package.loadlib) .. ' ' .. tostring(io.popen) .. ' ' .. tostring(os.execute)", "nil nil nil"},
      {"return type(os.remove) .. ' ' .. type(io.open) .. ' ' .. #package.searchers", "function function 6"},
      {"return tostring(require('Main') ~= nil and mainRan)", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    env->DoString(std::string("result = (function() ") + c.code + " end)()");
    EXPECT_EQ(Global("result"), c.result);
  }
}

TEST_F(LuaHostTest, RemoveOnRequireActsOnlyOnAnExistingCache) {
  auto* host = PluxoHelper::instance();
  host->SetRemoveOnRequire(true);
  EXPECT_EQ(host->luaCache(), nullptr);
  EXPECT_TRUE(Has(TakeLogLines(), "PluxoHelper.SetRemoveOnRequire(True)"));
}

}  // namespace
}  // namespace coretest
