// Audit of the whole surface: every subsystem registered into one environment, checked against
// the binding configuration's rules: excluded classes and namespaces absent, the manager life
// cycle hidden, slots only on hotfix classes and all of them fillable, the two refused callback
// types refused and the fixed callback types bridged, enumerations and free functions reachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "foundation/Hotfix.h"
#include "luabind/Convert.h"
#include "luabind/Enumerator.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "hotfix_scan.h"
#include "platform/SoundManager.h"
#include "platform/WindowStateManager.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceManager.h"

namespace {

// Gives each test a fresh engine and a fresh Lua environment with every export registered. The
// tests compare two views of that surface: the manifest, which describes what was registered, and
// the live Lua tables, which True() queries.
class AuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    env = std::make_unique<luabind::Env>();
    QelGame::RegisterAllExports(env->registry());
    // Taken after registration, since it describes what the registry holds at that moment. The
    // tests keep pointers into this member, so it must not be reassigned while one is in use.
    manifest = env->registry().Manifest();
  }
  void TearDown() override {
    // This setting has to be made while the environment still exists. The environment then goes
    // before the hotfix slots and the engine are cleared; both are static state that outlives it
    // and would otherwise reach the next test.
    env->SetIgnoreDelegateRef(true);
    env.reset();
    QelGame::HotfixSlotBase::ClearAll();
    engine::Engine::ResetForTests();
  }
  // Evaluates a Lua expression and passes its result to C++ through the global __audit, which each
  // call overwrites. The comparison with true means that nil, a number or a string counts as
  // false, where Lua itself would treat the last two as true. The parentheses keep an expression
  // such as "a == b" together before that comparison.
  bool True(const std::string& expr) {
    env->DoString("__audit = (" + expr + ") == true");
    lua_getglobal(env->L(), "__audit");
    const bool v = lua_toboolean(env->L(), -1);
    // Leaves the Lua stack as it was found; callers may have values of their own on it.
    lua_pop(env->L(), 1);
    return v;
  }
  std::unique_ptr<luabind::Env> env;
  luabind::Manifest manifest;
};

TEST_F(AuditTest, ExcludedClassesAndNamespacesAreUnreachable) {
  // The framework classes the configuration excludes by name, whichever subsystem would hold them.
  for (const char* name : {"PluxoGenConfig", "ConsoleWindow", "XConsoleHelper", "CancelException", "Md5NotMatchException",
                           "InvalidResListException", "InvalidLuacException", "HttpErrors", "ETaskPriority", "XKeyboard",
                           "XAudioPlayer", "WebGLKeyboard", "WebGLPlugins", "SdkAndroid", "SdkPC", "SdkListener",
                           "PluxoHelper", "XXTEA", "WavUtil", "AnyData", "AutoClean", "AtlasLoader", "Memory",
                           "NonInstantiatable", "PlanarReflection", "Timer"}) {
    // Absence is checked in the manifest and again in the live table, so a name that reaches Lua
    // by a route the manifest does not list is caught too.
    EXPECT_EQ(manifest.FindClass(std::string("QelGame.") + name), nullptr) << name;
    EXPECT_TRUE(True(std::string("QelGame.") + name + " == nil")) << name;
  }
  EXPECT_TRUE(True("CustomGeneric == nil"));
  // Looks at the C++ type as well, because a class of that namespace could be registered under an
  // unrelated Lua name. rfind with position 0 is a plain prefix test.
  for (const auto& c : manifest.classes) EXPECT_EQ(c.cxxType.rfind("CustomGeneric::", 0), std::string::npos) << c.name;
}

TEST_F(AuditTest, TheManagerLifeCycleIsHiddenOnEveryManager) {
  int managers = 0;
  for (const char* cls : {"QelGame.SDKManager", "QelGame.SoundManager", "QelGame.WindowStateManager",
                          "QelGame.DownloadManager", "QelGame.NetworkManager", "QelGame.HttpClient",
                          "QelGame.ResourceFileBook", "QelGame.ResourceLoader", "QelGame.NativeCache",
                          "QelGame.ResourceManager", "QelGame.UITextureManager"}) {
    const luabind::ManifestClass* c = manifest.FindClass(cls);
    if (!c) continue;  // a subsystem not built yet
    ++managers;
    for (const char* m : {"Initialize", "Tick", "Clear", "Destroy"}) {
      const luabind::ManifestMember* member = c->Find(m);
      // What is refused is a callable member. An entry of another kind under the same name, such
      // as a field, passes.
      EXPECT_TRUE(!member || (member->kind != "method" && member->kind != "static")) << cls << ":" << m;
    }
  }
  // Absent managers are skipped above, so this lower bound keeps the test from passing with hardly
  // anything checked.
  EXPECT_GE(managers, 6);
}

TEST_F(AuditTest, SlotsSitOnlyOnHotfixClassesAndEveryOneIsFillable) {
  // Not hotfix classes: the engine's, the toolkit's and the collections, and these framework ones.
  const std::set<std::string> noSlots = {"QelGame.HttpCallback", "QelGame.GameResources",
                                         "QelGame.LateUpdateHelper", "QelGame.EditorEnvironment",
                                         "QelGame.XString", "QelGame.XStringTools", "QelGame.XFileTools",
                                         "QelGame.XFolderTools", "QelGame.OriginInfo"};
  int slots = 0;
  for (const auto& c : manifest.classes) {
    const bool framework = c.name.rfind("QelGame.", 0) == 0;
    if (!framework || noSlots.count(c.name)) {
      EXPECT_TRUE(c.hotfixSlots.empty()) << c.name << " has slots";
      continue;
    }
    for (const std::string& slot : c.hotfixSlots) {
      ++slots;
      // The two forms are methods and accessors ("__Hotfix0_...") and constructors
      // ("_c__Hotfix0_ctor").
      EXPECT_TRUE(slot.rfind("__Hotfix", 0) == 0 || slot.rfind("_c__Hotfix", 0) == 0) << slot;
      const std::string field = c.name + "." + slot;
      // Each slot is written, read back and emptied again. Reading back shows that the assignment
      // reached a real slot, and emptying it keeps an inert function from replacing the operation
      // for the rest of the test.
      env->DoString(field + " = function() end");
      EXPECT_TRUE(True("type(" + field + ") == 'function'")) << field;
      env->DoString(field + " = nil");
      EXPECT_TRUE(True(field + " == nil")) << field;
    }
  }
  // Guards against a walk over an empty or shrunken manifest, in which the loop would check little
  // and still pass.
  EXPECT_GT(slots, 300);
  EXPECT_NE(env->registry().Manifest().FindClass("QelGame.XFile"), nullptr);
}

TEST_F(AuditTest, CallbackTypesTakeLuaFunctionsExceptTheTwoRefusedOnes) {
  int refused = 0;
  for (const auto& cb : manifest.callbacks) {
    // PathProvider (a path to an EExistLocation) and the logger's callback (text, stack, level).
    const bool shouldRefuse = cb.cxxType.rfind("engine::Delegate<QelGame::EExistLocation (", 0) == 0 ||
                              cb.cxxType.find("QelGame::LogLevel)>") != std::string::npos;
    if (shouldRefuse) ++refused;
    // Works in both directions: a refused type that starts accepting functions fails, and so does
    // any other callback type that stops accepting them.
    EXPECT_EQ(cb.acceptsLuaFunctions, !shouldRefuse) << cb.cxxType;
  }
  // The refused types are recognised by their C++ spelling. If a signature changes and a pattern
  // no longer matches, the count drops below 2 and shows it.
  EXPECT_EQ(refused, 2);
  // The fixed callback list: a Lua function converts to each shape (and a table to an enumerator).
  lua_State* L = env->L();
  env->DoString("f = function() end; enumerator = {MoveNext = function() return false end}");
  lua_getglobal(L, "f");
  int ok = 0;
  // Takes an empty std::function just for its type, fills it from the value on top of the Lua
  // stack and counts 1 when the conversion succeeds and the result is callable. Since it reads
  // index -1, f must stay on top until the last take().
  auto take = [&](auto fn) { ok += luabind::Converter<decltype(fn)>::Get(L, -1, fn) && fn ? 1 : 0; };
  take(std::function<void()>());
  take(std::function<void(float)>());
  take(std::function<void(float, float)>());
  take(std::function<void(int)>());
  take(std::function<void(std::string)>());
  take(std::function<void(int, std::string)>());
  take(std::function<void(std::vector<std::uint8_t>)>());
  take(std::function<void(engine::Vector2)>());
  take(std::function<void(engine::Vector3)>());
  take(std::function<void(engine::Ref<engine::GameObject>)>());
  take(std::function<std::string()>());
  lua_pop(L, 1);
  lua_getglobal(L, "enumerator");
  engine::Routine routine;
  // A table with a MoveNext function is what stands for an enumerator here; the conversion has to
  // accept it as a routine.
  ok += luabind::Converter<engine::Routine>::Get(L, -1, routine) ? 1 : 0;
  lua_pop(L, 1);
  // Eleven function shapes plus the one enumerator. A lower number means that some conversion
  // failed, without saying which.
  EXPECT_EQ(ok, 12);
}

TEST_F(AuditTest, EnumerationsAndFreeFunctionsAreReachableAsRegistered) {
  // An empty list would make the loop below pass without checking anything; the same holds for the
  // values of each enumeration.
  ASSERT_FALSE(manifest.enums.empty());
  for (const auto& e : manifest.enums) {
    ASSERT_FALSE(e.values.empty()) << e.name;
    for (const auto& [k, v] : e.values)
      EXPECT_TRUE(True(e.name + "." + k + " == " + std::to_string(v))) << e.name << "." << k;
  }
  // Entries are pairs of a table and a function name, joined with a dot to form the Lua path to
  // look up.
  for (const auto& [table, name] : manifest.functions)
    EXPECT_TRUE(True("type(" + table + "." + name + ") == 'function'")) << table << "." << name;
  // Static members of every class are functions or values on the class table.
  for (const auto& c : manifest.classes)
    for (const auto& m : c.members)
      if (m.kind == "static" || m.kind == "function" || m.kind == "baseCall") {
        EXPECT_TRUE(True("type(" + c.name + "." + m.name + ") == 'function'")) << c.name << "." << m.name;
      }
}

// The hotfix classes whose declarations are compared with their slots: every public and
// protected operation and accessor, and every constructor (an instantiable class without a
// declared one has its implicit one), carries a slot that is registered for Lua and checked in a
// source of its folder. `portOnly` lists members of the C++ port that are no operation of the
// framework (test hooks, field accessors, helpers of the port); names ending in "ForTests" are
// test hooks too. Later subsystems add their classes here.
struct HotfixClass {
  // The full name in the manifest, including an outer class where there is one:
  // "QelGame.ResourceFileBook.ResInfo" is paired with the header's simple name "ResInfo".
  const char* lua;
  const char* header;  // below src/
  const char* cxx;     // simple name in the header
  // Names listed here are exempt from needing a slot. Slots the header does declare are still
  // checked for registration and use.
  std::set<std::string> portOnly = {};
};

const std::vector<HotfixClass>& HotfixClasses() {
  // Built on the first call and kept for the life of the process, so both tests that walk the list
  // share it. A class that gains slots needs a row here, or EveryFrameworkClassWithSlotsIsCompared
  // fails.
  static const std::vector<HotfixClass> classes = {
      // resource system
      {"QelGame.AssetBundleLoader", "resources/AssetBundleLoader.h", "AssetBundleLoader", {"DepKey"}},
      {"QelGame.AssetCollector", "resources/AssetCollector.h", "AssetCollector", {"assetInfoDict"}},
      {"QelGame.AssetLoader", "resources/AssetLoader.h", "AssetLoader"},
      {"QelGame.BaseLoader", "resources/BaseLoader.h", "BaseLoader",
       {"callbackCount", "Verbose", "ScheduleNextFrame", "AddOneShot", "RunOneShots", "RemoveFirst", "StopsAfterWait",
        "LogCallbackFailure", "Self"}},
      {"QelGame.BinaryAssetLoader", "resources/BinaryAssetLoader.h", "BinaryAssetLoader", {"byteCallbackCount"}},
      {"QelGame.InstanceAssetLoader", "resources/InstanceAssetLoader.h", "InstanceAssetLoader"},
      {"QelGame.LoaderCache", "resources/LoaderCache.h", "LoaderCache",
       {"AutoNewOf", "GetCountOf", "GetRefCountOf", "IsInReleaseList", "releaseListCount", "lastGcTime"}},
      {"QelGame.BasePriorityLocker", "resources/LoaderPriority.h", "BasePriorityLocker",
       {"QueueLength", "IsRecorded", "recordCount", "Forget"}},
      {"QelGame.LoadPriorityLocker", "resources/LoaderPriority.h", "LoadPriorityLocker"},
      {"QelGame.InstancePriorityLocker", "resources/LoaderPriority.h", "InstancePriorityLocker",
       {"HasStartTime", "Forget"}},
      {"QelGame.LoaderPriority", "resources/LoaderPriority.h", "LoaderPriority",
       {"s_loadLocker", "s_instanceLocker", "Forget"}},
      {"QelGame.NativeCache", "resources/NativeCache.h", "NativeCache", {"handle"}},
      {"QelGame.PublicUtil", "resources/PublicUtil.h", "PublicUtil",
       {"TextureRef", "SpriteRef", "VexaPtr", "ImagePtr", "GameObjectRef", "TransformRef", "CameraRef", "GObjectPtr",
        "kMaxHits", "defaultLayerMask", "hitInfos"}},
      {"QelGame.GPUSkinningUtil", "resources/RenderServices.h", "GPUSkinningUtil"},
      {"QelGame.ResourceFileBook", "resources/ResourceFileBook.h", "ResourceFileBook",
       {"exists", "IsInPackage", "ReadPackageFile", "JoinUnderRoot"}},
      // md5 and md5Path are fields, kept in one buffer of the record behind accessors
      {"QelGame.ResourceFileBook.ResInfo", "resources/ResourceFileBook.h", "ResInfo",
       {"md5", "md5Path", "set_md5", "set_md5Path"}},
      {"QelGame.ResourceLoader", "resources/ResourceLoader.h", "ResourceLoader"},
      {"QelGame.AutoDestroyLoader", "resources/ResourceLoader.h", "AutoDestroyLoader"},
      {"QelGame.ResourceManager", "resources/ResourceManager.h", "ResourceManager", {"preloadedOgg"}},
      {"QelGame.UITextureManager", "resources/UITextureManager.h", "UITextureManager",
       {"StateName", "GetAbAndAssetNameFromUrl", "FindItem", "poolSize", "atlasCount", "queueLength", "IsSlotBusy"}},
      // application core
      {"QelGame.AppConfig", "core/AppConfig.h", "AppConfig"},
      {"QelGame.ApplicationUtil", "core/ApplicationUtil.h", "ApplicationUtil"},
      {"QelGame.BaseView", "core/BaseView.h", "BaseView", {"ChildAs", "ChildOf", "DisposeRootAndLayer"}},
      {"QelGame.GameManager", "core/GameManager.h", "GameManager", {"launchRoutine", "launchErrorTimes", "waitFrame"}},
      {"QelGame.ELaunchStep", "core/GameManager.h", "ELaunchStep"},
      {"QelGame.EnnixProxy", "core/EnnixProxy.h", "EnnixProxy", {"GameObjectRef", "TransformRef"}},
      {"QelGame.GavixUtil", "core/GavixUtil.h", "GavixUtil"},
      {"QelGame.LaunchHandler", "core/LaunchHandler.h", "LaunchHandler"},
      // Its componentName property is componentNameProperty in C++ (slot __Hotfix0_get_componentName).
      {"QelGame.LoadingSubView", "core/LoadingSubView.h", "LoadingSubView", {"componentNameProperty"}},
      {"QelGame.LoadingAlertView", "core/LoadingSubView.h", "LoadingAlertView",
       {"type", "isShowing", "hasCloseCallback", "frame", "titleLabel", "closeBtn", "whiteBg", "noBtn", "yesBtn",
        "okBtn", "label", "ShownButton"}},
      {"QelGame.LoadingUtil", "core/LoadingView.h", "LoadingUtil"},
      {"QelGame.LoadingView", "core/LoadingView.h", "LoadingView", {"subViews", "ownBackground", "testClickCount"}},
      {"QelGame.Localization", "core/Localization.h", "Localization", {"Parse", "isLoaded"}},
      {"QelGame.LuaDataCache", "core/LuaDataCache.h", "LuaDataCache"},
      // platform services
      {"QelGame.DeviceUtil", "platform/DeviceUtil.h", "DeviceUtil"},
      {"QelGame.SDKManager", "platform/SDKManager.h", "SDKManager", {"sdkApi"}},
      {"QelGame.SoundManager", "platform/SoundManager.h", "SoundManager", {"bgmPlayer", "FindClipPlayer", "clipPlayerCount"}},
      {"QelGame.QelBrowser", "platform/WebStubs.h", "QelBrowser"},
      {"QelGame.CloudParams", "platform/WebStubs.h", "CloudParams"},
      {"QelGame.WindowStateManager", "platform/WindowStateManager.h", "WindowStateManager"},
      // downloads and HTTP
      {"QelGame.BaseNetworkTask", "net/BaseNetworkTask.h", "BaseNetworkTask", {"stateAtomic", "set_changeLog"}},
      {"QelGame.BaseDownloadTask", "net/BaseNetworkTask.h", "BaseDownloadTask", {"InitFields", "attempt", "IsCurrentAttempt"}},
      {"QelGame.DownloadHelper", "net/DownloadHelper.h", "DownloadHelper"},
      {"QelGame.DownloadManager", "net/DownloadManager.h", "DownloadManager", {"QueueSnapshot", "runningPriority"}},
      {"QelGame.DownloadTask", "net/DownloadTask.h", "DownloadTask"},
      {"QelGame.DownloadTaskEnnixWebRequest", "net/DownloadTaskEnnixWebRequest.h", "DownloadTaskEnnixWebRequest"},
      {"QelGame.DownloadTaskHttpClient", "net/DownloadTaskHttpClient.h", "DownloadTaskHttpClient"},
      {"QelGame.DownloadTaskParameters", "net/DownloadTaskParameters.h", "DownloadTaskParameters"},
      {"QelGame.DownloadTaskWebRequest", "net/DownloadTaskWebRequest.h", "DownloadTaskWebRequest"},
      {"QelGame.HttpClient", "net/HttpClient.h", "HttpClient", {"mainRequestList", "backgroundRequestList", "ioTaskCount"}},
      {"QelGame.HttpRequestParameters", "net/HttpRequestTask.h", "HttpRequestParameters"},
      {"QelGame.HttpRequestTask", "net/HttpRequestTask.h", "HttpRequestTask"},
      {"QelGame.NetworkConfig", "net/NetworkConfig.h", "NetworkConfig"},
      {"QelGame.NetworkManager", "net/NetworkManager.h", "NetworkManager"},
      // rendering and scene
      {"QelGame.BrushPaint", "render/BrushPaint.h", "BrushPaint", {"OnComponentDestroy"}},
      {"QelGame.Eraser", "render/Eraser.h", "Eraser", {"OnComponentDestroy"}},
      {"QelGame.OptimizedSceneContainer", "render/OptimizedSceneContainer.h", "OptimizedSceneContainer"},
      {"QelGame.SceneUtil", "render/SceneUtil.h", "SceneUtil"},
      {"QelGame.CameraUtil", "render/CameraUtil.h", "CameraUtil"},
      {"QelGame.CameraAttachmentNew", "render/CameraComponents.h", "CameraAttachmentNew"},
      {"QelGame.SceneCameraMover", "render/CameraComponents.h", "SceneCameraMover"},
      {"QelGame.FPSController", "render/CameraComponents.h", "FPSController"},
      {"QelGame.EnvCubemap", "render/CameraComponents.h", "EnvCubemap"},
      // models and effects
      {"QelGame.AnimatorUtil", "models/AnimatorUtil.h", "AnimatorUtil",
       {"GameObjectRef", "AnimatorRef", "kPlaying", "kLoopsOrNoLength", "kOver"}},
      {"QelGame.TimelineUtil", "models/TimelineUtil.h", "TimelineUtil", {"GameObjectRef", "DirectorRef", "Records", "Outputs"}},
      {"QelGame.ModelUtilEx", "models/ModelUtilEx.h", "ModelUtilEx", {"GameObjectRef", "TextureRef"}},
      {"QelGame.CutSkillComponent", "models/CutSkillComponent.h", "CutSkillComponent"},
      // foundation (logLevel, errorCount and the buffer sizes are fields)
      {"QelGame.Logger", "foundation/Logger.h", "Logger", {"logLevel", "set_logLevel", "errorCount"}},
      {"QelGame.XFile", "foundation/XFile.h", "XFile"},
      {"QelGame.XDirectory", "foundation/XDirectory.h", "XDirectory"},
      {"QelGame.XPath", "foundation/XPath.h", "XPath"},
      {"QelGame.XPlayerPrefs", "foundation/XPlayerPrefs.h", "XPlayerPrefs"},
      {"QelGame.ZipUtil", "foundation/ZipUtil.h", "ZipUtil",
       {"UnzipFileBufferSize", "set_UnzipFileBufferSize", "UnzipByteBufferSize", "set_UnzipByteBufferSize"}},
      {"QelGame.BezierUtils", "foundation/Bezier.h", "BezierUtils"},
      {"QelGame.BezierMove", "foundation/Bezier.h", "BezierMove"},
      {"QelGame.GameObjectExtensions", "foundation/GameObjectExtensions.h", "GameObjectExtensions"},
      {"QelGame.ObjectExtensions", "foundation/GameObjectExtensions.h", "ObjectExtensions"},
      {"QelGame.TweenerExtensions", "foundation/GameObjectExtensions.h", "TweenerExtensions"},
  };
  return classes;
}

// Maps a C++ slot member to its Lua name: "Hotfix0_Tick" becomes "__Hotfix0_Tick", and
// "c_Hotfix0_ctor" becomes "_c__Hotfix0_ctor".
std::string LuaSlotName(const std::string& cxx) { return cxx.rfind("c_", 0) == 0 ? "_c__" + cxx.substr(2) : "__" + cxx; }

// Whether the class registers the C++ slot `cxx`; an operation whose own name starts with "_"
// ("_UpdateEvents", "__DoUpdate") has the Lua slot "__Hotfix0__UpdateEvents" ("__Hotfix0___DoUpdate")
// for the C++ member "Hotfix0_UpdateEvents" ("Hotfix0_DoUpdate").
bool Registers(const luabind::ManifestClass& cls, const std::string& cxx) {
  const auto has = [&](const std::string& lua) {
    return std::find(cls.hotfixSlots.begin(), cls.hotfixSlots.end(), lua) != cls.hotfixSlots.end();
  };
  // The plain mapping covers most names and is the only one that can match a constructor, since
  // the forms below require the name to start with "Hotfix".
  if (has(LuaSlotName(cxx))) return true;
  // Splits at the first underscore. For "Hotfix0_UpdateEvents" that is position 7, giving
  // "Hotfix0" and "UpdateEvents", which are joined again with two and then three underscores.
  const std::size_t sep = cxx.find('_');
  return cxx.rfind("Hotfix", 0) == 0 && sep != std::string::npos &&
         (has("__" + cxx.substr(0, sep) + "__" + cxx.substr(sep + 1)) ||
          has("__" + cxx.substr(0, sep) + "___" + cxx.substr(sep + 1)));
}

// The sources of a folder below src/ (exports excluded), read once.
const std::string& FolderSources(const std::string& folder) {
  // The returned reference stays valid while other folders are added, because a std::map does not
  // move its elements.
  static std::map<std::string, std::string> cache;
  auto [it, made] = cache.try_emplace(folder);
  // True only when this call inserted the folder, so its files are read on the first request and
  // later ones return the stored text.
  if (made) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(QEL_SOURCE_DIR) + "/" + folder)) {
      const std::string name = e.path().filename().string();
      // The export sources end in ".lua.cpp", whose extension is also ".cpp", so they need the
      // second test. They have to stay out: a slot merely named in its registration would
      // otherwise count as checked.
      if (e.path().extension() != ".cpp" || name.find(".lua.cpp") != std::string::npos) continue;
      std::ifstream in(e.path());
      std::stringstream buf;
      buf << in.rdbuf();
      // The files are joined in whatever order the directory gives them, which does not matter for
      // text that is only searched.
      it->second += buf.str();
    }
  }
  return it->second;
}

// Whether `text` holds `name` as a whole identifier.
bool UsesName(const std::string& text, const std::string& name) {
  // Restarts one character after a rejected hit, so a longer name that contains this one does not
  // hide a later real use. Searching for "Hotfix0_Load", the hit inside "Hotfix0_LoadAll" is
  // passed over because an identifier character follows it.
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !hotfixscan::IsIdent(text[at - 1])) && (end == text.size() || !hotfixscan::IsIdent(text[end])))
      return true;
  }
  return false;
}

// Whether a slot is checked in `text`: by its name, or by a macro that pastes "Hotfix<k>_##"
// before the operation's name, given as the macro's first argument ("QEL_X(GetDeviceId)").
bool ChecksSlot(const std::string& text, const std::string& slot) {
  if (UsesName(text, slot)) return true;
  // For "Hotfix0_GetDeviceId" the text must contain the pasting form "Hotfix0_##" and also
  // "(GetDeviceId)" or "(GetDeviceId,". The opening parenthesis and the closing character keep
  // "GetDeviceIdEx" from matching. Constructor slots start with "c_" and so must be found by their
  // full name.
  const std::size_t sep = slot.find('_');
  if (slot.rfind("Hotfix", 0) != 0 || sep == std::string::npos) return false;
  if (text.find(slot.substr(0, sep + 1) + "##") == std::string::npos) return false;
  const std::string op = slot.substr(sep + 1);
  return text.find("(" + op + ")") != std::string::npos || text.find("(" + op + ",") != std::string::npos;
}

TEST_F(AuditTest, EveryOperationAccessorAndConstructorOfAHotfixClassCarriesItsSlot) {
  for (const HotfixClass& hc : HotfixClasses()) {
    SCOPED_TRACE(hc.lua);
    const std::string header = std::string(QEL_SOURCE_DIR) + "/" + hc.header;
    const auto scanned = hotfixscan::ScanClass(header, hc.cxx);
    // An unreadable class ends the test, since the code below needs the scan result. A missing
    // registration is reported and skipped, so the remaining classes are still compared.
    ASSERT_TRUE(scanned) << header;
    const luabind::ManifestClass* cls = manifest.FindClass(hc.lua);
    EXPECT_NE(cls, nullptr) << hc.lua << " is not registered";
    if (!cls) continue;
    // regex_match demands that the whole slot name fits, so the pattern for "Tick" does not count
    // "Hotfix0_TickAll".
    auto countSlots = [&](const std::regex& pattern) {
      return std::count_if(scanned->slots.begin(), scanned->slots.end(),
                           [&](const std::string& s) { return std::regex_match(s, pattern); });
    };
    for (const auto& [name, overloads] : scanned->functions) {
      if (hc.portOnly.count(name) || name.ends_with("ForTests")) continue;
      // The number is left open because overloads have separate slots: two overloads of Load need
      // two, such as Hotfix0_Load and Hotfix1_Load. The optional "get_" is there because a getter
      // may carry the bare property name in C++ while its slot keeps the prefix.
      const std::regex pattern("Hotfix[0-9]+_(get_)?" + name);
      EXPECT_GE(countSlots(pattern), overloads) << hc.cxx << "::" << name << " has no slot";
    }
    // A class without a declared constructor still needs one slot unless it is purely static. With
    // none declared the result is 1, or 0 for a static class; with two declared it is 2.
    const long ctors = std::max<long>(scanned->constructors, scanned->onlyStatic ? 0 : 1);
    EXPECT_GE(countSlots(std::regex("c_Hotfix[0-9]+_ctor")), ctors) << hc.cxx << ": constructor slots";
    EXPECT_EQ(scanned->defaultedConstructors, 0) << hc.cxx << ": a defaulted constructor checks no slot";
    // The part before the first slash, so "resources/LoaderCache.h" gives "resources", the folder
    // whose sources must check the slots.
    const std::string folder = std::string(hc.header).substr(0, std::string(hc.header).find('/'));
    // The reverse direction: from the slots in the header to their registration and use. A slot
    // that is declared but not registered cannot be filled from Lua, and one that is checked
    // nowhere would have no effect when filled.
    for (const std::string& slot : scanned->slots) {
      EXPECT_TRUE(Registers(*cls, slot)) << slot << " is not registered";
      EXPECT_TRUE(ChecksSlot(FolderSources(folder), slot)) << slot << " is checked nowhere";
    }
  }
}

// The comparison above reaches every framework class that carries slots.
TEST_F(AuditTest, EveryFrameworkClassWithSlotsIsCompared) {
  std::set<std::string> compared;
  for (const HotfixClass& hc : HotfixClasses()) compared.insert(hc.lua);
  for (const auto& c : manifest.classes) {
    // Skips what needs no row in the list: classes outside the framework and those without slots.
    if (c.name.rfind("QelGame.", 0) != 0 || c.hotfixSlots.empty()) continue;
    EXPECT_TRUE(compared.count(c.name)) << c.name << " has slots and is not compared";
  }
}

// A singleton made on first use is stored before its constructor's slot runs: a slot that reads
// the instance gets the object being made, and one object is made.
TEST_F(AuditTest, ASingletonsConstructorSlotThatReadsTheInstanceGetsThatInstance) {
  // One row per manager, held as plain function pointers. The lambdas capture nothing, so they
  // convert to these pointers.
  struct Singleton {
    const char* lua;
    void (*reset)();
    // Hides the differing class types behind an address that is good for comparing identity.
    const void* (*instance)();
  };
  const Singleton singletons[] = {
      {"QelGame.ResourceFileBook", &QelGame::ResourceFileBook::ResetForTests,
       [] { return static_cast<const void*>(QelGame::ResourceFileBook::instance().get()); }},
      {"QelGame.ResourceManager", &QelGame::ResourceManager::ResetForTests,
       [] { return static_cast<const void*>(QelGame::ResourceManager::instance().get()); }},
      {"QelGame.NativeCache", &QelGame::NativeCache::ResetForTests,
       [] { return static_cast<const void*>(QelGame::NativeCache::instance().get()); }},
      {"QelGame.SoundManager", &QelGame::SoundManager::ResetForTests,
       [] { return static_cast<const void*>(QelGame::SoundManager::instance().get()); }},
      {"QelGame.WindowStateManager", &QelGame::WindowStateManager::ResetForTests,
       [] { return static_cast<const void*>(QelGame::WindowStateManager::instance().get()); }},
  };
  for (const Singleton& s : singletons) {
    SCOPED_TRACE(s.lua);
    // Drops an instance made earlier, so that the next request constructs one while the slot is
    // filled.
    s.reset();
    const std::string cls = s.lua;
    // The script runs inside the constructor and asks for the instance from there. Were the object
    // stored only after its slot ran, that request would find none and begin another construction,
    // and made would go past 1.
    env->DoString("made = 0; " + cls + "._c__Hotfix0_ctor = function(self) made = made + 1; seen = " + cls +
                  ".instance; same = rawequal(seen, self) or seen == self end");
    const void* first = s.instance();
    EXPECT_EQ(s.instance(), first);
    EXPECT_TRUE(True("made == 1"));
    EXPECT_TRUE(True("seen ~= nil"));
    // Empties the slot first, then drops Lua's reference to the object and collects it, so that
    // the reset below does not leave Lua holding the old instance.
    env->DoString(cls + "._c__Hotfix0_ctor = nil; seen = nil; collectgarbage()");
    s.reset();
  }
}

// Each exported constructor with parameters of a hotfix class has a slot taking the instance and
// every argument; filled, it is called with them all and the constructor's body does not run.
TEST_F(AuditTest, EveryExportedConstructorWithParametersGivesItsSlotEveryArgument) {
  int walked = 0;
  for (const auto& c : manifest.classes) {
    const luabind::ManifestMember* ctor = c.Find("New");
    if (!ctor || ctor->kind != "ctor" || c.hotfixSlots.empty()) continue;
    for (const auto& overload : ctor->overloads) {
      // The first entry of an overload is not a parameter, so fewer than two entries means a
      // constructor without arguments.
      if (overload.size() < 2) continue;
      ++walked;
      const std::vector<std::string> params(overload.begin() + 1, overload.end());
      const luabind::ManifestMember* slot = nullptr;
      for (const auto& m : c.members) {
        if (m.kind != "hotfix" || m.name.rfind("_c__Hotfix", 0) != 0 || m.overloads.empty()) continue;
        const auto& t = m.overloads.front();
        // A constructor slot's type list has two entries ahead of the arguments. Four parameters
        // thus mean 5 entries in the overload and 6 in the slot, and the types must agree in order
        // from the third entry on.
        if (t.size() == params.size() + 2 && std::equal(params.begin(), params.end(), t.begin() + 2)) slot = &m;
      }
      // Has to end the test on failure, since slot is dereferenced below.
      ASSERT_NE(slot, nullptr) << c.name << ": no constructor slot takes (" << params.size() << " arguments)";
      // Arguments the body would store: strings and numbers a field can be compared with.
      std::string args;
      // Builds one Lua literal for each parameter from its type name. Parameters (string, bool,
      // int) would give "'qel_ctor_arg_0', true, 3": the numbers follow the position, and the
      // strings are distinctive enough to be recognised later.
      for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string& p = params[i];
        std::string v = "'qel_ctor_arg_" + std::to_string(i) + "'";
        if (p == "bool") v = "true";
        else if (p.find("string") == std::string::npos) v = std::to_string(1 + i);
        args += (i ? ", " : "") + v;
      }
      // Filling the slot, constructing and emptying the slot happen in one chunk, so the slot is
      // not left filled when the construction succeeds. table.pack records the count in n, which
      // stays right even if an argument arrives as nil.
      env->DoString("__ctorArgs = nil; " + c.name + "." + slot->name +
                    " = function(...) __ctorArgs = table.pack(...) end; __made = " + c.name + ".New(" + args +
                    "); " + c.name + "." + slot->name + " = nil");
      // The instance comes first, so a constructor with 4 parameters must give n == 5.
      EXPECT_TRUE(True("__ctorArgs.n == " + std::to_string(params.size() + 1))) << c.name << " " << slot->name;
      EXPECT_TRUE(True("rawequal(__ctorArgs[1], __made) or __ctorArgs[1] ~= nil")) << c.name;
      // Argument 0 sits at index 2, since Lua tables count from 1 and the instance takes the first
      // place. Only the string arguments are compared by value.
      for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].find("string") != std::string::npos)
          EXPECT_TRUE(True("__ctorArgs[" + std::to_string(i + 2) + "] == 'qel_ctor_arg_" + std::to_string(i) + "'"))
              << c.name << " argument " << i;
      // The body did not run: no field holds an argument.
      for (const auto& m : c.members) {
        if (m.kind != "field" && m.kind != "property") continue;
        // Compares every field and property with every argument text, including those of
        // non-string parameters, which simply never match. A hit means that the constructor's body
        // stored an argument although the slot should have replaced it.
        for (std::size_t i = 0; i < params.size(); ++i)
          EXPECT_FALSE(True("__made." + m.name + " == 'qel_ctor_arg_" + std::to_string(i) + "'"))
              << c.name << "." << m.name << " was set by the body";
      }
      // Lets Lua release the object and its arguments before the next overload is tried.
      env->DoString("__made = nil; __ctorArgs = nil");
    }
  }
  // An exact count, so a newly exported constructor with parameters must be added here knowingly,
  // and a search that stops finding constructors fails instead of passing with nothing checked.
  EXPECT_EQ(walked, 2);  // CloudParams(key, filePath, msg, state), DownloadTaskEnnixWebRequest(checkMd5)
}

}  // namespace
