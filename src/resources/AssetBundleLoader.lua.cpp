// Lua exports of the bundle loader: the manifest operations, Execute, the fields scripts read,
// s_loadAtlasAsync; base-call entries of the overridden operations; every hotfix slot.
#include "luabind/Registry.h"
#include "net/NetConvert.lua.h"
#include "resources/AssetBundleLoader.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {

// Most instance entries are lambdas that call the member normally, so virtual overrides and filled
// hotfix slots still take effect. Properties without a second lambda are read-only; only
// s_loadAtlasAsync can be set from a script. The depLoaders getter returns the list by value, so
// it does not hand out the loader's own vector.
void RegisterAssetBundleLoaderExports(luabind::Registry& r) {
  using B = AssetBundleLoader;
  // The BaseCall entries name BaseLoader explicitly, which bypasses virtual dispatch: a script
  // that has replaced OnFinish can run the base part without calling itself again. They run
  // nothing of this class's own work, though. A replacement that calls only the base OnFinish
  // skips the report to the load locker, and one that calls only the base DoDispose skips
  // cancelling the download, unloading the bundle and releasing the dependency loaders. LoadAsset
  // can be replaced through its slot but has no callable entry here.
  r.Class<B>("QelGame.AssetBundleLoader")
      .Base<BaseLoader>()
      .StaticMethod("PreloadDependenciesFromLoader", &B::PreloadDependenciesFromLoader)
      .StaticMethod("ClearDependences", &B::ClearDependences)
      .StaticMethod("GetAllDependencies", [](const std::string& p) { return B::GetAllDependencies(p); })
      .StaticMethod("EnableAsyncLoading", &B::EnableAsyncLoading)
      .StaticProperty("s_hasPreloadAssetBundleManifest", [] { return B::s_hasPreloadAssetBundleManifest; })
      .StaticProperty("s_loadAtlasAsync", [] { return B::s_loadAtlasAsync; }, [](bool v) { B::s_loadAtlasAsync = v; })
      .Property("hasDependenceFail", [](const B& l) { return l.hasDependenceFail; })
      .Property("downloadTask", [](const B& l) { return l.m_downloadTask; })
      .Property("depLoaders", [](const B& l) { return l.m_depLoaders; })
      .Property("assetBundle", [](const B& l) { return l.assetBundle(); })
      .Property("LOG_TAG", [](const B& l) { return l.LOG_TAG(); })
      .Property("progress", [](const B& l) { return l.progress(); })
      .Method("Execute", [](B& l) { l.Execute(); })
      .BaseCall("get_progress", [](const B& l) { return l.BaseLoader::progress(); })
      .BaseCall("OnFinish", [](B& l, engine::Ref<engine::Object> o) { l.BaseLoader::OnFinish(o); })
      .BaseCall("DoDispose", [](B& l) { l.BaseLoader::DoDispose(); })
      .Hotfix("_c__Hotfix0_ctor", &B::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_assetBundle", &B::Hotfix0_get_assetBundle)
      .Hotfix("__Hotfix0_set_assetBundle", &B::Hotfix0_set_assetBundle)
      .Hotfix("__Hotfix0_get_LOG_TAG", &B::Hotfix0_get_LOG_TAG)
      .Hotfix("__Hotfix0_GetAllDependencies", &B::Hotfix0_GetAllDependencies)
      .Hotfix("__Hotfix0_get_progress", &B::Hotfix0_get_progress)
      .Hotfix("__Hotfix0_Execute", &B::Hotfix0_Execute)
      .Hotfix("__Hotfix0_Start", &B::Hotfix0_Start)
      .Hotfix("__Hotfix0_LoadAsset", &B::Hotfix0_LoadAsset)
      .Hotfix("__Hotfix0_OnFinish", &B::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_DoDispose", &B::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_PreloadDependenciesFromLoader", &B::Hotfix0_PreloadDependenciesFromLoader)
      .Hotfix("__Hotfix0_ClearDependences", &B::Hotfix0_ClearDependences)
      .Hotfix("__Hotfix0_EnableAsyncLoading", &B::Hotfix0_EnableAsyncLoading);
}

}  // namespace QelGame
