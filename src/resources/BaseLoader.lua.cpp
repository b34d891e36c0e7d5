// Lua exports of the loader base: the twelve operations, the request, state and result as
// read-only properties, customData (any Lua value), DisposeEvent and enableLoaderLog; EState
// and the member-less ErrorType; every hotfix slot.
#include "luabind/Registry.h"
#include "resources/BaseLoader.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {
namespace {
// customData as Lua sees it: any Lua value, kept by registry reference (nil clears). A C++
// object stored there reads as that object; other C++ values read as nil.
struct ScriptValue {
  // Holds whatever BaseLoader::customData holds. Push recognises two exact stored types, a shared
  // HeldRef and an engine::ObjectPtr; an empty any matches neither and reads as nil.
  std::any value;
};
}  // namespace
}  // namespace QelGame

namespace luabind {
// Gives the customData property a conversion of its own, so that the registry's typed getter and
// setter can carry a std::any. A value written by a script goes in through Get and comes back out
// through Push.
template <>
struct Converter<QelGame::ScriptValue> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "value";
  using Held = std::shared_ptr<detail::HeldRef>;
  // The pointer form of any_cast gives null on a mismatch instead of throwing, so the types are
  // tried in turn. The match is exact: a shared pointer to a derived class, stored without
  // conversion to engine::ObjectPtr, would read as nil, and so does an int. A null Held also falls
  // through to nil.
  static void Push(lua_State* L, const QelGame::ScriptValue& v) {
    if (const auto* held = std::any_cast<Held>(&v.value); held && *held)
      (*held)->Push(L);
    else if (const auto* obj = std::any_cast<engine::ObjectPtr>(&v.value))
      Converter<engine::ObjectPtr>::Push(L, *obj);
    else
      lua_pushnil(L);
  }
  // Returns true for every input, so no Lua value is refused here. What HoldValue returns has to
  // sit in the any as exactly Held, or Push will not find it again.
  static bool Get(lua_State* L, int idx, QelGame::ScriptValue& out) {
    // Emptied first, so a nil argument leaves an empty any. The property setter then copies that
    // over customData, which drops the loader's share of the value kept before.
    out.value.reset();
    if (!detail::IsNil(L, idx)) out.value = detail::HoldValue(L, idx, detail::HoldKind::Table, "customData");
    return true;
  }
};
}  // namespace luabind

namespace QelGame {

// The strings are the names scripts use, so renaming one breaks the scripts that mention it. The
// lambdas call through a BaseLoader reference, so virtual members reach the override: Execute or
// progress on a BinaryAssetLoader runs that class's version.
void RegisterBaseLoaderExports(luabind::Registry& r) {
  using S = BaseLoader::EState;
  // The numbers are cast from the C++ enumerators and follow any renumbering, but a new state has
  // to be added here by hand. A raw file fetched from a server passes through Init, Start,
  // Downloading, Loading and Finished; one already on the device skips Downloading.
  r.Enum("QelGame.BaseLoader.EState", {{"Init", static_cast<std::int64_t>(S::Init)},
                                       {"Start", static_cast<std::int64_t>(S::Start)},
                                       {"Downloading", static_cast<std::int64_t>(S::Downloading)},
                                       {"Loading", static_cast<std::int64_t>(S::Loading)},
                                       {"Finished", static_cast<std::int64_t>(S::Finished)},
                                       {"Canceled", static_cast<std::int64_t>(S::Canceled)}});
  // Constants such as NotFound and GC, which loaders assign in C++, are not exported with this
  // type. Scripts meet them as the value of the error property.
  r.Class<BaseLoader::ErrorType>("QelGame.BaseLoader.ErrorType").Ctor<>();

  using B = BaseLoader;
  // customData is the one property here with a setter. Hotfix slots are registered by the address
  // of a static member, so a slot serves all instances. BinaryAssetLoader declares slots of its
  // own under many of the same names: its progress() consults its own slot and not the one listed
  // here, while its ClearAllCallbacks also calls the base version.
  r.Class<B>("QelGame.BaseLoader")
      .StaticField("enableLoaderLog", &B::enableLoaderLog)
      .Property("args", [](const B& l) { return l.args; })
      .Property("assetBundlePath", [](const B& l) { return l.assetBundlePath; })
      .Property("assetPath", [](const B& l) { return l.assetPath; })
      .Property("costTime", [](const B& l) { return l.costTime(); })
      .Property("error", [](const B& l) { return l.error; })
      .Property("hasDownloaded", [](const B& l) { return l.hasDownloaded(); })
      .Property("hasError", [](const B& l) { return l.hasError(); })
      .Property("isCompleted", [](const B& l) { return l.isCompleted(); })
      .Property("isDisposed", [](const B& l) { return l.isDisposed; })
      .Property("isReadyDisposed", [](const B& l) { return l.isReadyDisposed; })
      .Property("isSuccess", [](const B& l) { return l.isSuccess(); })
      .Property("loadingState", [](const B& l) { return l.loadingState; })
      .Property("priority", [](const B& l) { return l.priority(); })
      .Property("progress", [](const B& l) { return l.progress(); })
      .Property("refCount", [](const B& l) { return l.refCount; })
      .Property("resultObject", [](const B& l) { return l.resultObject; })
      .Property("uniqueKey", [](const B& l) { return l.uniqueKey(); })
      .Property(
          "customData", [](const B& l) { return ScriptValue{l.customData}; },
          [](B& l, const ScriptValue& v) { l.customData = v.value; })
      .Event("DisposeEvent", &B::DisposeEvent)
      .Method("Execute", [](B& l) { l.Execute(); })
      .StaticMethod("GenerateKey", &B::GenerateKey)
      .Method("MarkAsPersistent", [](B& l) { l.MarkAsPersistent(); })
      .Method("ClearPersistent", [](B& l) { l.ClearPersistent(); })
      .Method("GetIsPersistent", &B::GetIsPersistent)
      .Method("AddRef", [](B& l) { l.AddRef(); })
      .Method("Revive", [](B& l) { l.Revive(); })
      .Method("AddCallback", &B::AddCallback)
      .Method("RemoveCallback", &B::RemoveCallback)
      .Method("ClearAllCallbacks", [](B& l) { l.ClearAllCallbacks(); })
      .Method("Release", [](B& l) { l.Release(); })
      .Method("ForceRelease", [](B& l) { l.ForceRelease(); })
      .Hotfix("_c__Hotfix0_ctor", &B::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_uniqueKey", &B::Hotfix0_get_uniqueKey)
      .Hotfix("__Hotfix0_get_priority", &B::Hotfix0_get_priority)
      .Hotfix("__Hotfix0_get_progress", &B::Hotfix0_get_progress)
      .Hotfix("__Hotfix0_set_progress", &B::Hotfix0_set_progress)
      .Hotfix("__Hotfix0_get_hasDownloaded", &B::Hotfix0_get_hasDownloaded)
      .Hotfix("__Hotfix0_set_hasDownloaded", &B::Hotfix0_set_hasDownloaded)
      .Hotfix("__Hotfix0_get_isSuccess", &B::Hotfix0_get_isSuccess)
      .Hotfix("__Hotfix0_get_isCompleted", &B::Hotfix0_get_isCompleted)
      .Hotfix("__Hotfix0_get_hasError", &B::Hotfix0_get_hasError)
      .Hotfix("__Hotfix0_get_costTime", &B::Hotfix0_get_costTime)
      .Hotfix("__Hotfix0_Init", &B::Hotfix0_Init)
      .Hotfix("__Hotfix0_Reset", &B::Hotfix0_Reset)
      .Hotfix("__Hotfix0_GetCoroutineCaller", &B::Hotfix0_GetCoroutineCaller)
      .Hotfix("__Hotfix0_MarkAsPersistent", &B::Hotfix0_MarkAsPersistent)
      .Hotfix("__Hotfix0_ClearPersistent", &B::Hotfix0_ClearPersistent)
      .Hotfix("__Hotfix0_AddRef", &B::Hotfix0_AddRef)
      .Hotfix("__Hotfix0_Revive", &B::Hotfix0_Revive)
      .Hotfix("__Hotfix0_OnFinish", &B::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_ClearAllCallbacks", &B::Hotfix0_ClearAllCallbacks)
      .Hotfix("__Hotfix0_DoCallbacks", &B::Hotfix0_DoCallbacks)
      .Hotfix("__Hotfix0_DoCallbackDelay", &B::Hotfix0_DoCallbackDelay)
      .Hotfix("__Hotfix0_GetCallbackDetails", &B::Hotfix0_GetCallbackDetails)
      .Hotfix("__Hotfix0_Release", &B::Hotfix0_Release)
      .Hotfix("__Hotfix0_OnReadyDisposed", &B::Hotfix0_OnReadyDisposed)
      .Hotfix("__Hotfix0_DoDispose", &B::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_ForceRelease", &B::Hotfix0_ForceRelease)
      .Hotfix("__Hotfix0_SetUniqueKey", &B::Hotfix0_SetUniqueKey)
      .Hotfix("__Hotfix0_GenerateKey", &B::Hotfix0_GenerateKey)
      .Hotfix("__Hotfix0_GetIsPersistent", &B::Hotfix0_GetIsPersistent)
      .Hotfix("__Hotfix0_AddCallback", &B::Hotfix0_AddCallback)
      .Hotfix("__Hotfix0_RemoveCallback", &B::Hotfix0_RemoveCallback)
      .Hotfix("__Hotfix0_Dispose", &B::Hotfix0_Dispose);
}

}  // namespace QelGame
