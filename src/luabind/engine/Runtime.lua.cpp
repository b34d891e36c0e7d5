// Lua exports of the engine's run-time services: Time, Application, PlayerPrefs, Debug,
// LayerMask, touch input and scenes, with the RuntimePlatform, NetworkReachability, TouchPhase
// and LoadSceneMode enumerations.
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Layers.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "luabind/engine/EngineExports.h"

namespace luabind {
namespace detail {
namespace {

// A log message from Lua: any value in its Lua text form, with the Lua stack where it was
// logged (the engine would otherwise name this file).
struct LuaMessage {
  // The value as ProtectedToString gives it, so a table with a __tostring is logged through it.
  std::string text;
  // The traceback text, copied out of Lua so that it outlives the stack slot it came from.
  std::string stack;
};

}  // namespace
}  // namespace detail

// Lets a function take a LuaMessage parameter and so accept a Lua value of whatever type. It
// stands in namespace luabind, outside detail, because a specialization must be declared in a
// namespace that encloses its template. It must also come before RegisterDebug, whose lambdas use
// it.
template <>
struct Converter<detail::LuaMessage> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "value";
  // Passes the length explicitly, so text with embedded zero bytes arrives whole. The stack text
  // is not pushed.
  static void Push(lua_State* L, const detail::LuaMessage& m) { lua_pushlstring(L, m.text.data(), m.text.size()); }
  static bool Get(lua_State* L, int idx, detail::LuaMessage& out) {
    out.text = detail::ProtectedToString(L, idx);  // a failing __tostring gives ""
    // Level 0 would be the running C function, and level 1 is its caller, so the trace starts at
    // the script that logged. The null message means no extra line is put in front.
    luaL_traceback(L, L, nullptr, 1);
    // Copy before the pop: once the string is off the stack, Lua is free to collect it.
    out.stack = lua_tostring(L, -1);
    // Leaves the stack as it was found, so the indices of the other arguments still hold.
    lua_pop(L, 1);
    // Conversion has no failing case, so a nil or a table can be logged as well as a string.
    return true;
  }
};

namespace detail {
namespace {

using engine::Application;
using engine::Debug;
using engine::PlayerPrefs;
using engine::Time;

void RegisterTime(Registry& r) {
  // timeScale and fixedDeltaTime are the two entries with a setter. The rest are read only.
  r.Class<Time>("Engine.Time")
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("time", &Time::time)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticProperty("timeScale", &Time::timeScale, &Time::set_timeScale)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime);
}

void RegisterApplication(Registry& r) {
  // The values have gaps (2 is followed by 7, and 8 by 11), so each is spelled out and can't be
  // worked out from its position in the list.
  r.Enum("Engine.RuntimePlatform", {{"OSXEditor", 0},
                                    {"OSXPlayer", 1},
                                    {"WindowsPlayer", 2},
                                    {"WindowsEditor", 7},
                                    {"IPhonePlayer", 8},
                                    {"Android", 11},
                                    {"LinuxPlayer", 13},
                                    {"LinuxEditor", 16}});
  r.Enum("Engine.NetworkReachability",
         {{"NotReachable", 0}, {"ReachableViaCarrierDataNetwork", 1}, {"ReachableViaLocalAreaNetwork", 2}});
  // runInBackground, targetFrameRate and backgroundLoadingPriority can be set. Quit without an
  // argument leaves the exit code to the engine's default.
  r.Class<Application>("Engine.Application")
      .StaticProperty("isEditor", &Application::isEditor)
      .StaticProperty("isPlaying", &Application::isPlaying)
      .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
      .StaticProperty("platform", &Application::platform)
      .StaticProperty("internetReachability", &Application::internetReachability)
      .StaticProperty("version", &Application::version)
      .StaticProperty("persistentDataPath", &Application::persistentDataPath)
      .StaticProperty("temporaryCachePath", &Application::temporaryCachePath)
      .StaticProperty("dataPath", &Application::dataPath)
      .StaticProperty("streamingAssetsPath", &Application::streamingAssetsPath)
      .StaticProperty("runInBackground", &Application::runInBackground, &Application::set_runInBackground)
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::set_targetFrameRate)
      .StaticProperty("backgroundLoadingPriority", &Application::backgroundLoadingPriority,
                      &Application::set_backgroundLoadingPriority)
      .StaticMethod("OpenURL", &Application::OpenURL)
      .StaticMethod("Quit", [] { Application::Quit(); })
      .StaticMethod("Quit", [](int exitCode) { Application::Quit(exitCode); });
}

void RegisterPlayerPrefs(Registry& r) {
  // Each getter is registered twice: the lambda takes the key alone and uses the default built
  // into C++, and the function pointer takes the key and a second argument from the script. A
  // pointer alone would make that second argument compulsory, as it carries no defaults.
  r.Class<PlayerPrefs>("Engine.PlayerPrefs")
      .StaticMethod("HasKey", &PlayerPrefs::HasKey)
      .StaticMethod("DeleteKey", &PlayerPrefs::DeleteKey)
      .StaticMethod("DeleteAll", &PlayerPrefs::DeleteAll)
      .StaticMethod("Save", [] { PlayerPrefs::Save(); })
      .StaticMethod("SetInt", &PlayerPrefs::SetInt)
      .StaticMethod("GetInt", [](const std::string& key) { return PlayerPrefs::GetInt(key); })
      .StaticMethod("GetInt", &PlayerPrefs::GetInt)
      .StaticMethod("SetFloat", &PlayerPrefs::SetFloat)
      .StaticMethod("GetFloat", [](const std::string& key) { return PlayerPrefs::GetFloat(key); })
      .StaticMethod("GetFloat", &PlayerPrefs::GetFloat)
      .StaticMethod("SetString", &PlayerPrefs::SetString)
      .StaticMethod("GetString", [](const std::string& key) { return PlayerPrefs::GetString(key); })
      .StaticMethod("GetString", &PlayerPrefs::GetString);
}

void RegisterDebug(Registry& r) {
  // The three log functions differ only in the LogType they pass. They call Write with the text
  // and the Lua stack already gathered by the converter, so the entry points to the script line.
  r.Class<Debug>("Engine.Debug")
      .StaticMethod("Log",
                    [](const LuaMessage& m) { Debug::Write(engine::LogType::Log, m.text, m.stack); })
      .StaticMethod("LogWarning",
                    [](const LuaMessage& m) { Debug::Write(engine::LogType::Warning, m.text, m.stack); })
      .StaticMethod("LogError",
                    [](const LuaMessage& m) { Debug::Write(engine::LogType::Error, m.text, m.stack); })
      .StaticProperty("isDebugBuild", &Debug::isDebugBuild);
}

// LayerMask.GetMask("A", "B", ...): the mask of the named layers (unknown names add nothing).
struct GetMaskOverload final : Overload {
  // The number of names isn't fixed, so the overload is marked variadic and TryCall reads the
  // arguments itself. types lists the int result and then the repeated string.
  GetMaskOverload() {
    reads = 0;
    variadic = true;
    types = {"int", "std::string..."};
  }
  // Returns the number of Lua results, here 1, or -1 when an argument doesn't fit. Nothing has
  // been pushed by the time -1 is returned.
  int TryCall(lua_State* L, int base, int& failedArg) override {
    int mask = 0;
    // Arguments run from base to the top of the stack. With none, the loop is skipped and the mask
    // stays 0.
    for (int i = base, top = lua_gettop(L); i <= top; ++i) {
      std::string_view name;
      if (!Converter<std::string_view>::Get(L, i, name)) {
        // Turns a stack index into an argument number counted from 1: with base 2, a bad value at
        // index 3 is argument 2.
        failedArg = i - base + 1;
        return -1;
      }
      const int layer = engine::LayerMask::NameToLayer(name);
      // The range test drops unknown names and keeps the shift within 32 bits. Layers 0 and 5 give
      // 1 | 32 = 33. The shift is done unsigned so that layer 31 can use the top bit, which makes
      // the resulting int negative.
      if (layer >= 0 && layer < 32) mask |= static_cast<int>(1u << layer);
    }
    lua_pushinteger(L, mask);
    return 1;
  }
};

void RegisterLayerMask(Registry& r) {
  // The class handle is kept because AddStatic below needs its info. GetMask is an Overload object
  // and not a function, so it can't join the chain.
  auto cls = r.Class<engine::LayerMask>("Engine.LayerMask");
  cls.Ctor<>()
      .Field("value", &engine::LayerMask::value)
      .StaticMethod("NameToLayer", &engine::LayerMask::NameToLayer)
      .StaticMethod("LayerToName", &engine::LayerMask::LayerToName);
  // The registry takes ownership of the overload through the unique_ptr.
  r.AddStatic(cls.info(), "GetMask", std::make_unique<GetMaskOverload>(), "static");
}

// Touches as scripts read them (the host reports them, Input.h).
void RegisterInput(Registry& r) {
  r.Enum("Engine.TouchPhase", {{"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}});
  r.Class<engine::Touch>("Engine.Touch")
      .Field("fingerId", &engine::Touch::fingerId)
      .Field("position", &engine::Touch::position)
      .Field("deltaPosition", &engine::Touch::deltaPosition)
      .Field("phase", &engine::Touch::phase)
      .Field("tapCount", &engine::Touch::tapCount);
  // GetTouch fetches a single touch, while touches returns them together. Neither touches nor
  // touchCount has a setter.
  r.Class<engine::Input>("Engine.Input")
      .StaticProperty("touchCount", &engine::Input::touchCount)
      .StaticMethod("GetTouch", &engine::Input::GetTouch)
      .StaticProperty("touches", [] { return engine::Input::touches(); });
}

// Scene handles and the queries of loaded scenes (loading stays with the framework's code).
void RegisterScenes(Registry& r) {
  using engine::Scene;
  using engine::SceneManager;
  r.Enum("Engine.LoadSceneMode", {{"Single", 0}, {"Additive", 1}});
  // Equality uses the C++ operator, so two userdata for the same scene can compare equal. Without
  // __eq, Lua would compare the userdata by identity.
  r.Class<Scene>("Engine.Scene")
      .Ctor<>()
      .Property("name", [](const Scene& s) { return s.name(); })
      .Property("handle", &Scene::handle)
      .Property("isLoaded", &Scene::isLoaded)
      .Property("rootCount", &Scene::rootCount)
      .Method("IsValid", &Scene::IsValid)
      .Method("GetRootGameObjects", &Scene::GetRootGameObjects)
      .MetaMethod("__eq", [](const Scene& a, const Scene& b) { return a == b; });
  // Offers lookups only. Their results are Scene values, whose class is described just above.
  r.Class<SceneManager>("Engine.SceneManager")
      .StaticProperty("sceneCount", &SceneManager::sceneCount)
      .StaticMethod("GetActiveScene", &SceneManager::GetActiveScene)
      .StaticMethod("GetSceneAt", &SceneManager::GetSceneAt)
      .StaticMethod("GetSceneByName", &SceneManager::GetSceneByName);
}

}  // namespace

// Runs the groups on one registry. None of them names a base class, so no group has to wait for
// another. A new service needs a call here to reach scripts.
void RegisterRuntimeExports(Registry& r) {
  RegisterTime(r);
  RegisterApplication(r);
  RegisterPlayerPrefs(r);
  RegisterDebug(r);
  RegisterLayerMask(r);
  RegisterInput(r);
  RegisterScenes(r);
}

}  // namespace detail
}  // namespace luabind
