// Audit of the whole surface: every subsystem registered into one environment, checked against
// the binding configuration's rules: excluded classes and namespaces absent, the manager life
// cycle hidden, slots only on hotfix classes and all of them fillable, the two refused callback
// types refused and the fixed callback types bridged, enumerations and free functions reachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "foundation/Hotfix.h"
#include "luabind/Convert.h"
#include "luabind/Enumerator.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"

namespace {

class AuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    env = std::make_unique<luabind::Env>();
    QelGame::RegisterAllExports(env->registry());
    manifest = env->registry().Manifest();
  }
  void TearDown() override {
    env->SetIgnoreDelegateRef(true);
    env.reset();
    QelGame::HotfixSlotBase::ClearAll();
    engine::Engine::ResetForTests();
  }
  bool True(const std::string& expr) {
    env->DoString("__audit = (" + expr + ") == true");
    lua_getglobal(env->L(), "__audit");
    const bool v = lua_toboolean(env->L(), -1);
    lua_pop(env->L(), 1);
    return v;
  }
  std::unique_ptr<luabind::Env> env;
  luabind::Manifest manifest;
};

TEST_F(AuditTest, ExcludedClassesAndNamespacesAreUnreachable) {
  // The framework classes the configuration excludes by name (AnyData stays: its Part has the
  // scripts read it), whichever subsystem would hold them.
  for (const char* name : {"PluxoGenConfig", "ConsoleWindow", "XConsoleHelper", "CancelException", "Md5NotMatchException",
                           "InvalidResListException", "InvalidLuacException", "HttpErrors", "ETaskPriority", "XKeyboard",
                           "XAudioPlayer", "WebGLKeyboard", "WebGLPlugins", "SdkAndroid", "SdkPC", "SdkListener",
                           "PluxoHelper", "XXTEA", "WavUtil", "AutoClean", "AtlasLoader", "Memory",
                           "NonInstantiatable", "PlanarReflection", "Timer"}) {
    EXPECT_EQ(manifest.FindClass(std::string("QelGame.") + name), nullptr) << name;
    EXPECT_TRUE(True(std::string("QelGame.") + name + " == nil")) << name;
  }
  EXPECT_TRUE(True("CustomGeneric == nil"));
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
      EXPECT_TRUE(!member || (member->kind != "method" && member->kind != "static")) << cls << ":" << m;
    }
  }
  EXPECT_GE(managers, 6);
}

TEST_F(AuditTest, SlotsSitOnlyOnHotfixClassesAndEveryOneIsFillable) {
  // Not hotfix classes: the engine's, the toolkit's and the collections, and these framework ones.
  const std::set<std::string> noSlots = {"QelGame.HttpCallback", "QelGame.GameResources", "QelGame.AnyData",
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
      EXPECT_TRUE(slot.rfind("__Hotfix", 0) == 0 || slot.rfind("_c__Hotfix", 0) == 0) << slot;
      const std::string field = c.name + "." + slot;
      env->DoString(field + " = function() end");
      EXPECT_TRUE(True("type(" + field + ") == 'function'")) << field;
      env->DoString(field + " = nil");
      EXPECT_TRUE(True(field + " == nil")) << field;
    }
  }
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
    EXPECT_EQ(cb.acceptsLuaFunctions, !shouldRefuse) << cb.cxxType;
  }
  EXPECT_EQ(refused, 2);
  // The fixed callback list: a Lua function converts to each shape (and a table to an enumerator).
  lua_State* L = env->L();
  env->DoString("f = function() end; enumerator = {MoveNext = function() return false end}");
  lua_getglobal(L, "f");
  int ok = 0;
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
  ok += luabind::Converter<engine::Routine>::Get(L, -1, routine) ? 1 : 0;
  lua_pop(L, 1);
  EXPECT_EQ(ok, 12);
}

TEST_F(AuditTest, EnumerationsAndFreeFunctionsAreReachableAsRegistered) {
  ASSERT_FALSE(manifest.enums.empty());
  for (const auto& e : manifest.enums) {
    ASSERT_FALSE(e.values.empty()) << e.name;
    for (const auto& [k, v] : e.values)
      EXPECT_TRUE(True(e.name + "." + k + " == " + std::to_string(v))) << e.name << "." << k;
  }
  for (const auto& [table, name] : manifest.functions)
    EXPECT_TRUE(True("type(" + table + "." + name + ") == 'function'")) << table << "." << name;
  // Static members of every class are functions or values on the class table.
  for (const auto& c : manifest.classes)
    for (const auto& m : c.members)
      if (m.kind == "static" || m.kind == "function" || m.kind == "baseCall") {
        EXPECT_TRUE(True("type(" + c.name + "." + m.name + ") == 'function'")) << c.name << "." << m.name;
      }
}

}  // namespace
