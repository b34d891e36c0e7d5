// Lua exports of DownloadHelper: the fourteen script operations (hosts, retry settings,
// reachability, disk test, the three downloads, cancel, detach, dispose), with every hotfix
// slot, also those of the internal operations.
#include "net/DownloadHelper.h"
#include "net/NetConvert.lua.h"
#include "net/NetExports.h"

namespace QelGame {

// The strings registered here are what scripts look up, so odd spellings such as
// DownloadExternelFile have to stay as they are. Callable methods and slots are separate lists:
// ResolveSavePath or SetFileSaveRoot has a slot but no method entry, so a script can hook it but
// gets no function for it from this class. A new operation that scripts should call needs an entry
// in both lists, one that they should only hook needs just the second.
void RegisterDownloadHelperExports(luabind::Registry& r) {
  using H = DownloadHelper;
  // FileNames marks the parameters that hold file names, counted from zero. In DownloadFileAuto
  // the priority is 0, so 1, 2 and 6 are relativePath, md5Path and saveFileRelativePath; in
  // DownloadFile add2first is 1, which moves the three to 2, 3 and 4. Inserting a parameter shifts
  // these numbers, and the compiler need not notice. The slots are static members, so the
  // addresses handed over stay valid for the whole run. The script name of a slot has two leading
  // underscores that the C++ member lacks.
  r.Class<H>("QelGame.DownloadHelper")
      .StaticMethod("AddDownloadHost", &H::AddDownloadHost)
      .StaticMethod("ClearDownloadHost", &H::ClearDownloadHost)
      .StaticMethod("SetGlobalRetryTimes", &H::SetGlobalRetryTimes)
      .StaticMethod("SetMaxFailTimes", &H::SetMaxFailTimes)
      .StaticMethod("SetLastHostRejoinChance", &H::SetLastHostRejoinChance)
      .StaticMethod("HasNextHost", &H::HasNextHost)
      .StaticMethod("isNetworkEnable", &H::isNetworkEnable)
      .StaticMethod("CheckEnableDownload", &H::CheckEnableDownload)
      .StaticMethod("DownloadFileAuto", &H::DownloadFileAuto, luabind::FileNames<1, 2, 6>{})
      .StaticMethod("DownloadFile", &H::DownloadFile, luabind::FileNames<2, 3, 4>{})
      .StaticMethod("DownloadExternelFile", &H::DownloadExternelFile)
      .StaticMethod("CancelDownloadTask", &H::CancelDownloadTask)
      .StaticMethod("CancelButNotAbortDownloadTask", &H::CancelButNotAbortDownloadTask)
      .StaticMethod("DisposeDownloadTask", &H::DisposeDownloadTask)
      .Hotfix("__Hotfix0_AddDownloadHost", &H::Hotfix0_AddDownloadHost)
      .Hotfix("__Hotfix0_ClearDownloadHost", &H::Hotfix0_ClearDownloadHost)
      .Hotfix("__Hotfix0_SetGlobalRetryTimes", &H::Hotfix0_SetGlobalRetryTimes)
      .Hotfix("__Hotfix0_SetMaxFailTimes", &H::Hotfix0_SetMaxFailTimes)
      .Hotfix("__Hotfix0_SetLastHostRejoinChance", &H::Hotfix0_SetLastHostRejoinChance)
      .Hotfix("__Hotfix0_HasNextHost", &H::Hotfix0_HasNextHost)
      .Hotfix("__Hotfix0_isNetworkEnable", &H::Hotfix0_isNetworkEnable)
      .Hotfix("__Hotfix0_CheckEnableDownload", &H::Hotfix0_CheckEnableDownload)
      .Hotfix("__Hotfix0_DownloadFileAuto", &H::Hotfix0_DownloadFileAuto)
      .Hotfix("__Hotfix0_DownloadFile", &H::Hotfix0_DownloadFile)
      .Hotfix("__Hotfix0_DownloadExternelFile", &H::Hotfix0_DownloadExternelFile)
      .Hotfix("__Hotfix0_CancelDownloadTask", &H::Hotfix0_CancelDownloadTask)
      .Hotfix("__Hotfix0_CancelButNotAbortDownloadTask", &H::Hotfix0_CancelButNotAbortDownloadTask)
      .Hotfix("__Hotfix0_DisposeDownloadTask", &H::Hotfix0_DisposeDownloadTask)
      .Hotfix("__Hotfix0_SetFileSaveRoot", &H::Hotfix0_SetFileSaveRoot)
      .Hotfix("__Hotfix0_GetAvailableHost", &H::Hotfix0_GetAvailableHost)
      .Hotfix("__Hotfix1_GetAvailableHost", &H::Hotfix1_GetAvailableHost)
      .Hotfix("__Hotfix0_isHostAvailable", &H::Hotfix0_isHostAvailable)
      .Hotfix("__Hotfix0_CheckHost", &H::Hotfix0_CheckHost)
      .Hotfix("__Hotfix0_isUrl", &H::Hotfix0_isUrl)
      .Hotfix("__Hotfix0_HandleDownloadUpdate", &H::Hotfix0_HandleDownloadUpdate)
      .Hotfix("__Hotfix0_Clear", &H::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &H::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_LogToFile", &H::Hotfix0_LogToFile)
      .Hotfix("__Hotfix0_GetLogPath", &H::Hotfix0_GetLogPath)
      .Hotfix("__Hotfix0_CloseLogger", &H::Hotfix0_CloseLogger)
      .Hotfix("__Hotfix0_DoDownload", &H::Hotfix0_DoDownload)
      .Hotfix("__Hotfix0_ResolveSavePath", &H::Hotfix0_ResolveSavePath)
      .Hotfix("__Hotfix0_HandleDownloadResult", &H::Hotfix0_HandleDownloadResult)
      .Hotfix("__Hotfix0_IsSuccessResult", &H::Hotfix0_IsSuccessResult)
      .Hotfix("__Hotfix0_OnHostDownloadFinish", &H::Hotfix0_OnHostDownloadFinish);
}

}  // namespace QelGame
