// Lua exports of DownloadTask: the constructor and Init, with every hotfix slot.
#include "luabind/Enumerator.h"
#include "net/DownloadTask.h"
#include "net/NetConvert.lua.h"
#include "net/NetKindsExports.h"

namespace QelGame {

// Gives Lua scripts construction and Init of the blocking download task and connects its hotfix
// slots by address. The slots are static members, so a replacement put in one applies to every
// DownloadTask, not to a single instance.
void RegisterDownloadTaskExports(luabind::Registry& r) {
  using T = DownloadTask;
  // The class header gives QEL_TYPE this same string, so a rename has to change both.
  r.Class<T>("QelGame.DownloadTask")
      .Base<BaseDownloadTask>()
      .Ctor<>()
      .Method("Init", [](T& t, DownloadTaskParametersPtr param, bool useContinue) { t.Init(std::move(param), useContinue); })
      .BaseCall("Init", [](T& t, DownloadTaskParametersPtr param, bool useContinue) {
        // The qualified call bypasses virtual dispatch: it skips the override's hotfix slot, so a
        // script replacing Init can call it without re-entering itself, and also skips the
        // override's setting of the two file paths.
        t.BaseDownloadTask::Init(std::move(param), useContinue);
      })
      .Hotfix("_c__Hotfix0_ctor", &T::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Init", &T::Hotfix0_Init)
      .Hotfix("__Hotfix0_AbortCurrentWork", &T::Hotfix0_AbortCurrentWork)
      .Hotfix("__Hotfix0_Start", &T::Hotfix0_Start)
      .Hotfix("__Hotfix0_OnFinish", &T::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_MoveTempFile", &T::Hotfix0_MoveTempFile)
      .Hotfix("__Hotfix0_DeleteTempFile", &T::Hotfix0_DeleteTempFile)
      .Hotfix("__Hotfix0_DeleteFile", &T::Hotfix0_DeleteFile)
      .Hotfix("__Hotfix0_ThrottleSleepMilliseconds", &T::Hotfix0_ThrottleSleepMilliseconds)
      .Hotfix("__Hotfix0_SettingHttpWebRequest", &T::Hotfix0_SettingHttpWebRequest);
}

}  // namespace QelGame
