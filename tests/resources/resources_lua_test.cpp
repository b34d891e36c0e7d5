// What scripts reach of the resource system, as a script uses it and misuses it; and the audit
// of what stays hidden (manager life cycles, the cache's operations, Lua functions as path
// resolvers).
#include <memory>

#include "foundation/FoundationExports.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "native/ProtectedBuffer.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"
#include "res_fixture.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"
#include "resources/ResourceLoader.h"

namespace restest {
namespace {

// Runs Lua chunks against the exported resource classes and checks the outcome from both sides,
// with asserts inside the chunk and expectations in C++. Each test gets its own Lua environment,
// filled by the five export registrations, and C++ objects reach a script as globals. A script
// often stores loaders or results in globals, the test then lets frames pass, and a second chunk
// judges what became of them. Other tests work the opposite way: a script fills a hotfix slot and
// C++ calls the method to see the replaced answer. Because callbacks tie loaders to the Lua state,
// the caches must be emptied before that state goes.
class ResourcesLuaTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    env = std::make_unique<luabind::Env>();
    luabind::RegisterEngineExports(env->registry());
    RegisterFoundationExports(env->registry());
    RegisterPlatformExports(env->registry());
    RegisterNetExports(env->registry());
    RegisterResourceExports(env->registry());
  }
  // Undoes SetUp from the inside out: what may still refer to Lua goes first, then the
  // environment, and the base fixture last.
  void TearDown() override {
    LoaderCache::ClearCaches();  // loaders let go of the Lua callbacks first
    ResourceFileBook::ResetForTests();
    env->SetIgnoreDelegateRef(true);
    env.reset();
    ResTest::TearDown();
  }
  // An error in the chunk, a failed Lua assert included, leaves DoString as a C++ exception and so
  // ends the test at that call. Globals set by one chunk stay visible to the later chunks of the
  // same test, which several tests rely on.
  void Lua(std::string_view chunk) { env->DoString(chunk, "test"); }
  template <class T>
  void SetGlobal(const char* name, const T& v) {
    // Push leaves one value on the Lua stack and lua_setglobal pops it, so the stack ends as it
    // began. The converter follows the static type of the argument.
    luabind::Converter<T>::Push(env->L(), v);
    lua_setglobal(env->L(), name);
  }
  std::unique_ptr<luabind::Env> env;
};

// Every operation that takes a file path relative to one of the game's roots from a script
// refuses a path that leaves its root: "..", absolute, NUL and backslash forms, on the Android
// host and on the desktop. The file outside the roots exists, so a join that escapes would find it.
TEST_F(ResourcesLuaTest, EveryOperationNamingAFileFromAScriptStaysUnderItsRoot) {
  // The same valid picture goes outside and inside the package, so a refused path cannot be
  // explained by a file that would not decode.
  auto png = engine::Texture2D::Create(2, 2)->EncodeToPNG();
  WriteFile(root_ / "outside.png", std::string(png.begin(), png.end()));
  WriteFile(Package() / "inside.png", std::string(png.begin(), png.end()));
  // The scripts reach the loader through its instance, which needs this component to exist first.
  auto front = driver_->gameObject()->AddComponent<ResourceLoader>();
  ASSERT_TRUE(ResourceLoader::instance());
  // The absolute form is known only at run time, so it enters the script's list of forms as a
  // global.
  SetGlobal("outsideAbs", (root_ / "outside.png").string());
  DownloadHelper::AddDownloadHost("http://127.0.0.1:9/");
  // Drops earlier log lines, so that the count after the loop covers the refusals of the loop
  // alone.
  TakeLogLines();
  for (const auto platform : {engine::RuntimePlatform::Android, engine::RuntimePlatform::LinuxPlayer}) {
    SCOPED_TRACE(static_cast<int>(platform));
    engine::Application::SetPlatform(platform);
    // The direct operations must answer nil, false or None at once. The two asynchronous ones may
    // hand out a loader, so their results are gathered in a global and judged after some frames; a
    // nil result simply adds no entry. The NUL form starts with the name of a file that exists, so
    // a check that stopped reading at the NUL would wrongly accept it.
    Lua(R"(
      local R, B = QelGame.ResourceLoader.instance, QelGame.ResourceFileBook.instance
      -- The control: a file inside the package is found through the same operations.
      assert(R:IsLocalAssetExist("inside.png") and R:LoadLocalTexture("inside.png", nil) ~= nil)
      local forms = {"../../outside.png", "../outside.png", "a/../../../outside.png", outsideAbs,
                     "..\\..\\outside.png", "inside.png\0../../outside.png", "", "."}
      loaders = {}
      for _, p in ipairs(forms) do
        local shown = p:gsub("%z", "\\0")
        assert(R:IsLocalAssetExist(p) == false, "IsLocalAssetExist " .. shown)
        assert(R:LoadLocalAssetString(p, nil) == nil, "LoadLocalAssetString " .. shown)
        assert(R:LoadLocalTexture(p, nil) == nil, "LoadLocalTexture " .. shown)
        assert(R:LoadLocalTextureAsync(p, function() end) == false, "LoadLocalTextureAsync " .. shown)
        assert(R:LoadBinaryAssetData(p) == nil, "LoadBinaryAssetData " .. shown)
        assert(R:CreateLuaPackLoader(p) == nil, "CreateLuaPackLoader " .. shown)
        assert(B:IsResourceExist(p) == false, "IsResourceExist " .. shown)
        assert(B:GetAssetFullPath(p) == QelGame.EExistLocation.None, "GetAssetFullPath " .. shown)
        -- A download's save path (the binding itself refuses a NUL in a file name).
        local ok, task = pcall(QelGame.DownloadHelper.DownloadFile, 1, false, "x.bin", "x.bin", p, "", 0, 5, nil)
        assert(not ok or task == nil, "DownloadFile " .. shown)
        loaders[#loaders + 1] = R:LoadBinaryAssetAsync(p, nil, 1, nil)
        loaders[#loaders + 1] = R:LoadAssetBundleAsync(p, nil, 1, nil)
      end
    )");
    // Gives the gathered loaders time to finish, since the next chunk wants them completed without
    // success and not merely pending.
    Frames(5);
    Lua(R"(
      for i, l in ipairs(loaders) do
        assert(l == nil or (l.isCompleted and not l.isSuccess), "loader " .. i)
      end
      loaders = nil
    )");
  }
  // A refused asynchronous texture load must leave no pending entry behind.
  EXPECT_EQ(ResourceLoader::s_localTexLoadingMap.size(), 0u);
  // Six forms per platform reach the save path's check (a NUL is refused by the binding, "" names
  // no save path).
  EXPECT_EQ(CountLogged(TakeLogLines(), "refused to save x.bin outside the download folder"), 12);
  front->Clear();
}

TEST_F(ResourcesLuaTest, ScriptsResolvePathsAndReadTheEntries) {
  WriteFile(Update() / "cfg/u.txt", "u");
  // The file lies in the update folder but the book has no entry for it. It is therefore found
  // only while ForceUseIOFullPath is true, and the md5 and size lookups answer nil and -1
  // throughout. The failed full lookup still hands back the relative name beside None. The script
  // puts the flag back to true before it goes on to Add.
  Lua(R"(
    local B = QelGame.ResourceFileBook.instance
    local L = QelGame.EExistLocation
    local where, full = B:GetAssetFullPath("cfg/u.txt")
    assert(where == L.Update and full:sub(-9) == "cfg/u.txt", tostring(where) .. " " .. tostring(full))
    where, full = B:GetAssetFullPathFully("cfg/none.txt")
    assert(where == L.None and full == "cfg/none.txt")
    local p, md5, size = B:GetFileMd5PathAndSize("cfg/u.txt")
    assert(p == nil and md5 == nil and size == -1)
    assert(B:GetFileMd5Path("x") == nil and B:GetRawResInfo("x") == nil)
    assert(B.ForceUseIOFullPath == true and B.isPublishVer == true and B.resListLoader == nil)
    B.ForceUseIOFullPath = false
    assert(B:GetAssetFullPath("cfg/u.txt") == L.None)
    B.ForceUseIOFullPath = true
    B:Add("cfg/u.txt")
    assert(B:IsResourceExist("cfg/u.txt") and B:IsResourceExistUpdateIO("cfg/u.txt"))
    assert(B:GetSupportTextureFormat() == "astc" and B:IsInMobile() and not B:IsInPC())
    local info = QelGame.ResourceFileBook.ResInfo()
    info.md5Path = "GameAssets/ab/x"; info.size = 12
    assert(info:ToString() == "md5Path=GameAssets/ab/x, size=12")
    -- misuse: wrong types are binding errors, not crashes
    assert(not pcall(B.GetAssetFullPath, B, 42))
    assert(not pcall(B.Add, B, nil))
    assert(not pcall(function() B.isPublishVer = false end))
    -- The game-resources lookup is filled from scripts too.
    local G = QelGame.GameResources
    G.Init({["assets/x.prefab"] = Engine.GameObject("x")})
    assert(G.HasInited() and G.LoadPrefab("assets/x.prefab").name == "x")
    assert(not pcall(G.Init, 42))
    G.Clear()
    assert(not G.HasInited())
  )");
}

TEST_F(ResourcesLuaTest, LoadersFromScriptsCallbacksArgumentsAndCustomData) {
  WriteFile(Update() / "cfg/u.txt", "bytes\0more");
  // Empty arguments read back as nil in Lua, which leaves holes in the table. The script therefore
  // looks at positions 1, 2 and 3 directly instead of asking for a length.
  auto loader = LoaderCache::AutoNew<BinaryAssetLoader>("", "cfg/u.txt", 3, false, LoaderArgs{std::monostate{}, std::monostate{}, std::string("save/x")});
  SetGlobal("loader", loader);
  // All of this happens before a frame runs, while the loader is still in Init, so the callbacks
  // wait for the load. A nil callback is accepted, and the third one fails on purpose ahead of a
  // fourth that would add "after".
  Lua(R"(
    got = {}
    loader:AddCallback(function(b) got[#got + 1] = b end, true)
    loader:AddCallback(nil, true)
    loader:AddCallback(function(b) error("script failure") end, true)
    loader:AddCallback(function(b) got[#got + 1] = "after" end, true)
    local a = loader.args
    assert(a[1] == nil and a[2] == nil and a[3] == "save/x", tostring(a[3]))
    loader.customData = { tag = "kept" }
    disposed = 0
    loader.DisposeEvent = function() disposed = disposed + 1 end
    assert(loader.loadingState == QelGame.BaseLoader.EState.Init)
    assert(QelGame.BaseLoader.GenerateKey("a", "b") == "a|b")
    assert(QelGame.BaseLoader.ErrorType() ~= nil)
  )");
  TakeLogLines();
  Frames(2);
  EXPECT_TRUE(Logged("script failure"));
  // An AddCallback with false on the finished loader runs inside the call, so "sync" is there on
  // the next line. Release takes the count from 1 to 0, which only marks the loader as ready to be
  // disposed; its data goes later.
  Lua(R"(
    assert(#got == 1 and got[1] == "bytes", tostring(got[1]))  -- the failure stopped the run
    assert(loader.isSuccess and loader.isCompleted and loader.rawData == "bytes")
    assert(loader.decodeAsUtf8String == "bytes" and loader.LOG_TAG == "BinaryAssetLoader")
    assert(loader.customData.tag == "kept")
    assert(loader.refCount == 1 and loader.uniqueKey == "cfg/u.txt" and loader.progress == 1)
    loader:AddCallback(function(b) got[#got + 1] = "sync" end, false)
    assert(got[2] == "sync")
    loader:Release()
    assert(loader.isReadyDisposed)
  )");
  // This collection does the actual disposal: it fires DisposeEvent once and clears both rawData
  // and customData.
  LoaderCache::ForceGcCollect();
  Lua(R"(
    assert(disposed == 1 and loader.isDisposed and loader.rawData == nil)
    assert(loader.customData == nil)
    loader:Execute()            -- a kept, disposed loader does nothing
    loader:Release(); loader:ForceRelease(); loader:AddRef(); loader:Revive()
  )");
}

// Checks that a Lua function is refused as a path provider, alone or inside loader arguments,
// while a provider written in C++ can still be handed to a script and called there.
TEST_F(ResourcesLuaTest, PathProvidersRefuseLuaFunctions) {
  const std::string type = luabind::detail::TypeName<PathProvider>();
  lua_State* L = env->L();
  env->DoString("provider = function(rel) return 1, rel end", "audit");
  lua_getglobal(L, "provider");
  PathProvider p;
  EXPECT_THROW(luabind::Converter<PathProvider>::Get(L, -1, p), luabind::LuaException);
  // The failed conversion leaves the function on the stack, so the test removes it itself.
  lua_pop(L, 1);
  EXPECT_FALSE(p);
  // Nor inside request arguments.
  lua_getglobal(L, "provider");
  // Builds the table {nil, provider}. The function is pushed first, lua_insert moves the new table
  // below it, and lua_rawseti pops the function into position 2, which leaves the table alone on
  // top.
  lua_createtable(L, 2, 0);
  lua_insert(L, -2);
  lua_rawseti(L, -2, 2);
  LoaderArgs args;
  EXPECT_THROW(luabind::Converter<LoaderArgs>::Get(L, -1, args), luabind::LuaException);
  lua_pop(L, 1);
  // A refusal must not keep a reference to the function it refused.
  EXPECT_EQ(env->heldFunctionCount(), 0u);
  // A C++ provider reads back as a callable that returns the location and the full path.
  SetGlobal("cpp", LoaderArgs{std::monostate{}, PathProvider([](const std::string& rel, std::string& full) {
                                full = "/root/" + rel;
                                return EExistLocation::Local;
                              })});
  // The provider sits at position 2 because the first argument is empty. The call with "x.bin"
  // writes "/root/x.bin" to the C++ output parameter, which Lua receives as its second result.
  Lua(R"(
    local where, full = cpp[2]("x.bin")
    assert(where == QelGame.EExistLocation.Local and full == "/root/x.bin")
  )");
}

TEST_F(ResourcesLuaTest, HotfixSlotsReplaceTheRulesAndTheLifeCyclesStayHidden) {
  // The slots are set on the classes, not on the instance, and each function that replaces an
  // instance method gets the object as self.
  Lua(R"(
    local B = QelGame.ResourceFileBook
    B.__Hotfix0_GetAssetFullPath = function(self, path) return QelGame.EExistLocation.Server, "cdn/" .. path end
    B.__Hotfix0_QuickFixClient = function(self) repaired = true end
    QelGame.AssetCollector.__Hotfix0_get_isCollectingMode = function() return true end
    QelGame.AssetCollector.SetLuaInfoProvider(function() return "note" end)
  )");
  std::string full;
  // The slot's first result becomes the return value and its second one fills the output
  // parameter, so "a/b" gives Server and "cdn/a/b".
  EXPECT_EQ(ResourceFileBook::instance()->GetAssetFullPath("a/b", full), EExistLocation::Server);
  EXPECT_EQ(full, "cdn/a/b");
  // The platform hook ends in the book's slot, which sets the global "repaired" that the next
  // chunk asserts.
  PlatformHooks::QuickFixClient();
  // The entry is recorded under the replaced collecting mode, and its text comes from the Lua info
  // provider.
  AssetCollector::Collecting("x/y");
  ASSERT_NE(AssetCollector::assetInfoDict(), nullptr);
  EXPECT_EQ(AssetCollector::assetInfoDict()->Item("x/y"), "note");
  // Hidden members must read as nil, while an unknown slot name or a slot value that is no
  // function must raise an error. The last search is a plain one because the parentheses in the
  // message would otherwise act as pattern characters.
  Lua(R"(
    assert(repaired)
    local B = QelGame.ResourceFileBook.instance
    for _, name in ipairs({"Initialize", "Tick", "Clear", "Destroy", "InitializeAsync", "ScanLocalResList",
                           "LoadResourceMapFromStrings", "DoDeleteUnuseFiles", "TraverseFiles"}) do
      assert(B[name] == nil, name)
    end
    for _, name in ipairs({"Initialize", "Tick", "Clear", "Destroy", "ClearConfigCache"}) do
      assert(QelGame.NativeCache.instance[name] == nil, name)
    end
    assert(QelGame.LoaderCache() ~= nil and QelGame.LoaderCache.AutoNew == nil)
    assert(QelGame.LoaderCache.ClearCaches == nil and QelGame.LoaderPriority.Tick == nil)
    assert(QelGame.LoaderPriority.FixTaskPriority(0) == 7)
    assert(not pcall(function() QelGame.ResourceFileBook.__Hotfix0_Unknown = function() end end))
    assert(not pcall(function() QelGame.ResourceFileBook.__Hotfix0_Add = 5 end))
    QelGame.ResourceFileBook.__Hotfix0_get_instance = function() return nil end
    assert(QelGame.ResourceFileBook.instance == B)  -- a nil answer leaves the own book
    QelGame.ResourceFileBook.__Hotfix0_get_instance = nil
    local ok, err = pcall(B.UnzipFileAsync2, B, "a", "b", nil, nil)
    assert(not ok and err:find("UnzipFileAsync2()废弃了", 1, true), err)
  )");
}

// The book's launch map and a loader class's map go out by reference: a slot answers with a table
// of the map's kind, which the book or the cache keeps, in the keys' ordinal order.
TEST_F(ResourcesLuaTest, TheMapSlotsAnswerWithTablesOfTheirKind) {
  auto book = ResourceFileBook::instance();
  // This entry marks the book's own map. It must be back, alone, once the slot has been removed.
  book->m_launchResDict.Add("own", std::make_shared<ResInfo>());
  // The two infos are globals because later chunks build wrong answers out of them.
  Lua(R"(
    local B, I = QelGame.ResourceFileBook, QelGame.ResourceFileBook.ResInfo
    local function info(md5, md5Path)
      local i = I()
      i.md5, i.md5Path = md5, md5Path
      return i
    end
    second, first = info("m2", "GameAssets/m2"), info("m1", "GameAssets/m1")
    B.__Hotfix0_GetLaunchResInfoDict = function(self)
      asked = self
      return {["z/second.png"] = second, ["a/first.png"] = first}
    end
  )");
  // Held as a reference on purpose: the checks below look through it again after the slot has
  // given another answer.
  const ResourceFileBook::ResDict& answer = book->GetLaunchResInfoDict();
  ASSERT_EQ(answer.Count(), 2);
  std::vector<std::string> keys;
  for (const auto& kv : answer) keys.push_back(std::string(kv.key) + "=" + std::string(kv.value->md5()));
  // The script lists the "z" key first, and Lua promises no table order, so this order can come
  // only from sorting the keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"a/first.png=m1", "z/second.png=m2"}));
  Lua("assert(asked == QelGame.ResourceFileBook.instance)");
  // The reference stays valid while the slot answers again, with the new answer.
  Lua("QelGame.ResourceFileBook.__Hotfix0_GetLaunchResInfoDict = function() return {} end");
  // The same address with a count that went from 2 to 0 shows that the answer is refilled in
  // place.
  EXPECT_EQ(&book->GetLaunchResInfoDict(), &answer);
  EXPECT_EQ(answer.Count(), 0);
  // Wrong answers raise an error that names the expected table; the book's own map is untouched.
  for (const char* wrong : {"42", "nil", "{['a'] = 'text'}", "{first}", "{[first] = first}", "{a = Engine.GameObject('x')}"}) {
    SCOPED_TRACE(wrong);
    // The wrong answers cover a number, nil, a text as value, an integer key (the list form), an
    // object as key and an object of another class.
    Lua(std::string("QelGame.ResourceFileBook.__Hotfix0_GetLaunchResInfoDict = function() return ") + wrong + " end");
    try {
      book->GetLaunchResInfoDict();
      ADD_FAILURE() << "accepted";
    } catch (const luabind::LuaException& e) {
      EXPECT_NE(std::string(e.what()).find("where table of texts to QelGame.ResourceFileBook.ResInfo was expected"),
                std::string::npos)
          << e.what();
    }
  }
  // Assigning nil empties the slot, so calls reach the book's own method again.
  Lua("QelGame.ResourceFileBook.__Hotfix0_GetLaunchResInfoDict = nil");
  ASSERT_EQ(book->GetLaunchResInfoDict().Count(), 1);
  EXPECT_TRUE(book->GetLaunchResInfoDict().ContainsKey("own"));

  // The loader cache's map: AutoNew finds and enters loaders in the script's answer, so a request
  // from Lua gets the loader that the answer holds under its key.
  WriteFile(Update() / "cfg/a.txt", "a");
  WriteFile(Update() / "cfg/b.txt", "b");
  auto front = driver_->gameObject()->AddComponent<ResourceLoader>();
  // The slot builds a fresh table on each call that maps cfg/b.txt to the loader of cfg/a.txt. A
  // request for b thus returns "kept" and raises its count from 1 to 2. The loader for cfg/new.txt
  // is entered in such an answer and not in the cache's own map, so the same request makes a
  // different loader once the slot is gone.
  Lua(R"(
    local R, C = QelGame.ResourceLoader.instance, QelGame.LoaderCache
    kept = R:LoadBinaryAssetAsync("cfg/a.txt", nil, 1, nil)
    C.__Hotfix0_GetTypeDict = function(className)
      asked = className
      return {["cfg/b.txt"] = kept}
    end
    assert(R:LoadBinaryAssetAsync("cfg/b.txt", nil, 1, nil) == kept)
    assert(asked == "QelGame.BinaryAssetLoader" and kept.refCount == 2)
    made = R:LoadBinaryAssetAsync("cfg/new.txt", nil, 1, nil)  -- entered in the answer only
    assert(made ~= nil and made ~= kept)
    for _, wrong in ipairs({42, {["cfg/c.txt"] = "text"}, {kept}, {x = QelGame.ResourceFileBook.ResInfo()}}) do
      C.__Hotfix0_GetTypeDict = function() return wrong end
      local ok, err = pcall(R.LoadBinaryAssetAsync, R, "cfg/c.txt", nil, 1, nil)
      assert(not ok and err:find("where table of texts to QelGame.BaseLoader was expected", 1, true), err)
    end
    C.__Hotfix0_GetTypeDict = nil
    local own = R:LoadBinaryAssetAsync("cfg/b.txt", nil, 1, nil)
    assert(own ~= kept and own.uniqueKey == "cfg/b.txt")
    assert(R:LoadBinaryAssetAsync("cfg/new.txt", nil, 1, nil) ~= made)
  )");
  EXPECT_EQ(LoaderCache::GetCount<BinaryAssetLoader>(), 3);  // cfg/a, cfg/b, cfg/new of the own map
  Frames(2);
  // The loader still carries the content of cfg/a.txt, although it was also handed out for
  // cfg/b.txt.
  Lua("assert(kept.isSuccess and kept.rawData == 'a')");
  front->Clear();
}

TEST_F(ResourcesLuaTest, NativeConfigurationTablesFromScripts) {
  WriteFile(Update() / "cfg/t.bin", "table bytes");
  auto loader = LoaderCache::AutoNew<BinaryAssetLoader>("", "cfg/t.bin", 1, false, std::nullopt);
  // The loader must have finished before its bytes can be added as configuration data.
  Frames(2);
  // Called from C++ because scripts cannot reach the cache's life cycle methods.
  NativeCache::instance()->Initialize();
  SetGlobal("loader", loader);
  // The first add answers 0 and a second one under the same name -1. A nil loader answers -101 yet
  // still records the name, so HasAddedConfig is true while HasConfigData is false. With the last
  // argument true the bytes must be a zlib stream, and plain text gives -100.
  Lua(R"(
    local N = QelGame.NativeCache.instance
    assert(N:AddConfigDataFromLoader(loader, "t", false) == 0)
    assert(N:AddConfigDataFromLoader(loader, "t", false) == -1)
    assert(N:AddConfigDataFromLoader(nil, "none", false) == -101)
    assert(N:HasAddedConfig("none") and not N:HasConfigData("none"))
    assert(N:HasConfigData("t"))
    assert(N:AddConfigDataFromLoader(loader, "z", true) == -100)  -- not a zlib stream
  )");
}

}  // namespace
}  // namespace restest
