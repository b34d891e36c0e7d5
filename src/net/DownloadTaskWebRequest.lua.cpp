// Lua exports of DownloadTaskWebRequest: SetAssetInfo (type object, key text or nil), with
// every hotfix slot. Scripts get these tasks from the front door; they do not construct them.
#include <optional>
#include <string>

#include "luabind/Enumerator.h"
#include "net/DownloadTaskWebRequest.h"
#include "net/NetConvert.lua.h"
#include "net/NetKindsExports.h"

namespace QelGame {

void RegisterDownloadTaskWebRequestExports(luabind::Registry& r) {
  using T = DownloadTaskWebRequest;
  r.Class<T>("QelGame.DownloadTaskWebRequest")
      .Base<BaseDownloadTask>()
      .Method("SetAssetInfo", [](T& t, const engine::TypeInfo* type,
                                 std::optional<std::string> key) { t.SetAssetInfo(type, std::move(key)); })
      .Hotfix("_c__Hotfix0_ctor", &T::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_SetAssetInfo", &T::Hotfix0_SetAssetInfo)
      .Hotfix("__Hotfix0_GetRequestKind", &T::Hotfix0_GetRequestKind)
      .Hotfix("__Hotfix0_AbortCurrentWork", &T::Hotfix0_AbortCurrentWork)
      .Hotfix("__Hotfix0_Start", &T::Hotfix0_Start)
      .Hotfix("__Hotfix0_OnFinish", &T::Hotfix0_OnFinish);
}

}  // namespace QelGame
