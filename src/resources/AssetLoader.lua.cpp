// Lua exports of the asset and instance loaders: Execute, the fields scripts read, base-call
// entries of the overridden operations; every hotfix slot.
#include "luabind/Registry.h"
#include "resources/InstanceAssetLoader.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {

// Registers both loader classes with the Lua registry, each on top of BaseLoader, so members the
// base exports need not be repeated here. Every hotfix entry passes the address of a static slot,
// so filling one changes the behaviour of all instances of that class, including loaders already
// running. The slot names are plain strings that scripts must match exactly.
void RegisterAssetLoaderExports(luabind::Registry& r) {
  using A = AssetLoader;
  // Base-call entries use the qualified BaseLoader:: form to bypass virtual dispatch; a plain
  // l.progress() would land in the override again instead of reaching the base. AssetLoader
  // declares its own slots under the names the base uses, so its get_progress slot and the base's
  // are filled separately. The asset property gets a getter only, although set_asset has a slot.
  r.Class<A>("QelGame.AssetLoader")
      .Base<BaseLoader>()
      .Property("assetBundleLoader", [](const A& l) { return l.m_bundleLoader; })
      .Property("asset", [](const A& l) { return l.asset(); })
      .Property("LOG_TAG", [](const A& l) { return l.LOG_TAG(); })
      .Property("progress", [](const A& l) { return l.progress(); })
      .Property("hasDownloaded", [](const A& l) { return l.hasDownloaded(); }, [](A& l, bool v) { l.set_hasDownloaded(v); })
      .Method("Execute", [](A& l) { l.Execute(); })
      .BaseCall("get_progress", [](const A& l) { return l.BaseLoader::progress(); })
      .BaseCall("get_hasDownloaded", [](const A& l) { return l.BaseLoader::hasDownloaded(); })
      .BaseCall("DoDispose", [](A& l) { l.BaseLoader::DoDispose(); })
      .Hotfix("_c__Hotfix0_ctor", &A::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_LOG_TAG", &A::Hotfix0_get_LOG_TAG)
      .Hotfix("__Hotfix0_get_asset", &A::Hotfix0_get_asset)
      .Hotfix("__Hotfix0_set_asset", &A::Hotfix0_set_asset)
      .Hotfix("__Hotfix0_get_progress", &A::Hotfix0_get_progress)
      .Hotfix("__Hotfix0_get_hasDownloaded", &A::Hotfix0_get_hasDownloaded)
      .Hotfix("__Hotfix0_set_hasDownloaded", &A::Hotfix0_set_hasDownloaded)
      .Hotfix("__Hotfix0_Execute", &A::Hotfix0_Execute)
      .Hotfix("__Hotfix0_Start", &A::Hotfix0_Start)
      .Hotfix("__Hotfix0_DoDispose", &A::Hotfix0_DoDispose);

  using I = InstanceAssetLoader;
  // A script that replaces OnFinish or DoDispose normally has to go through the base-call entry.
  // BaseLoader::OnFinish moves the state to Finished and runs the callbacks, and
  // BaseLoader::DoDispose sets isDisposed and clears the request; without them waiters stay
  // pending or the loader still looks alive. As with asset above, instanceAsset is exported for
  // reading only.
  r.Class<I>("QelGame.InstanceAssetLoader")
      .Base<BaseLoader>()
      .Property("assetLoader", [](const I& l) { return l.m_assetLoader; })
      .Property("instanceAsset", [](const I& l) { return l.instanceAsset(); })
      .Property("enableFlag", [](const I& l) { return l.enableFlag(); }, [](I& l, bool v) { l.set_enableFlag(v); })
      .Property("LOG_TAG", [](const I& l) { return l.LOG_TAG(); })
      .Property("progress", [](const I& l) { return l.progress(); })
      .Property("hasDownloaded", [](const I& l) { return l.hasDownloaded(); }, [](I& l, bool v) { l.set_hasDownloaded(v); })
      .Method("Execute", [](I& l) { l.Execute(); })
      .BaseCall("get_progress", [](const I& l) { return l.BaseLoader::progress(); })
      .BaseCall("OnFinish", [](I& l, engine::Ref<engine::Object> o) { l.BaseLoader::OnFinish(o); })
      .BaseCall("DoDispose", [](I& l) { l.BaseLoader::DoDispose(); })
      .Hotfix("_c__Hotfix0_ctor", &I::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_LOG_TAG", &I::Hotfix0_get_LOG_TAG)
      .Hotfix("__Hotfix0_get_instanceAsset", &I::Hotfix0_get_instanceAsset)
      .Hotfix("__Hotfix0_set_instanceAsset", &I::Hotfix0_set_instanceAsset)
      .Hotfix("__Hotfix0_get_progress", &I::Hotfix0_get_progress)
      .Hotfix("__Hotfix0_get_hasDownloaded", &I::Hotfix0_get_hasDownloaded)
      .Hotfix("__Hotfix0_set_hasDownloaded", &I::Hotfix0_set_hasDownloaded)
      .Hotfix("__Hotfix0_Execute", &I::Hotfix0_Execute)
      .Hotfix("__Hotfix0_Start", &I::Hotfix0_Start)
      .Hotfix("__Hotfix0_OnFinish", &I::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_DoDispose", &I::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_get_enableFlag", &I::Hotfix0_get_enableFlag)
      .Hotfix("__Hotfix0_set_enableFlag", &I::Hotfix0_set_enableFlag);
}

}  // namespace QelGame
