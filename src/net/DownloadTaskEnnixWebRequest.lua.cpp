// Lua exports of DownloadTaskEnnixWebRequest: both constructors and Init, with every hotfix
// slot (the constructors' as _c__Hotfix0_ctor and _c__Hotfix1_ctor).
#include "luabind/Enumerator.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/NetConvert.lua.h"
#include "net/NetKindsExports.h"

namespace QelGame {

// Each slot registered here is a static member, shared by all instances of the class. A function
// that a script puts into one therefore applies to tasks that already exist as well as to new
// ones.
void RegisterDownloadTaskEnnixWebRequestExports(luabind::Registry& r) {
  using T = DownloadTaskEnnixWebRequest;
  r.Class<T>("QelGame.DownloadTaskEnnixWebRequest")
      .Base<BaseDownloadTask>()
      .Ctor<>()
      .Ctor<bool>()
      .Method("Init", [](T& t, DownloadTaskParametersPtr param, bool useContinue) { t.Init(std::move(param), useContinue); })
      .BaseCall("Init", [](T& t, DownloadTaskParametersPtr param, bool useContinue) {
        // The qualified name bypasses virtual dispatch. Plain t.Init would enter the derived
        // override again, so a script replacement that asks for the base version would come back
        // to itself.
        t.BaseDownloadTask::Init(std::move(param), useContinue);
      })
      .Hotfix("_c__Hotfix0_ctor", &T::c_Hotfix0_ctor)
      .Hotfix("_c__Hotfix1_ctor", &T::c_Hotfix1_ctor)
      .Hotfix("__Hotfix0_Init", &T::Hotfix0_Init)
      .Hotfix("__Hotfix0_AbortCurrentWork", &T::Hotfix0_AbortCurrentWork)
      .Hotfix("__Hotfix0_Start", &T::Hotfix0_Start)
      .Hotfix("__Hotfix0_OnFinish", &T::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_DoCheckMd5Directly", &T::Hotfix0_DoCheckMd5Directly)
      .Hotfix("__Hotfix0_MoveTempFile", &T::Hotfix0_MoveTempFile)
      .Hotfix("__Hotfix0_DeleteTempFile", &T::Hotfix0_DeleteTempFile);
}

}  // namespace QelGame
