// Lua exports of DownloadManager: EnableLog, blockHighTaskQueue, reservedFreeDiskSize and the
// two speed settings (read and write); instance, freeDiskSize, the limits and runningTaskCount
// (read only). No operation is exported (scripts use DownloadHelper); every slot is fillable.
#include "net/DownloadManager.h"
#include "net/NetConvert.lua.h"
#include "net/NetExports.h"

namespace QelGame {

// Builds the script view of the download scheduler by handing member pointers and script names to
// the registry. Data members are bound directly, so a script write lands in the member with no
// method of the class in between, while accessor pairs route reads and writes through the class's
// own functions. Hotfix slots are static, so filling one affects the class as a whole and not a
// single instance; slots of instance methods therefore take the manager as their first argument,
// and those of static methods do not.
void RegisterDownloadManagerExports(luabind::Registry& r) {
  using M = DownloadManager;
  // Script names are plain strings that the compiler cannot check against the members beside them,
  // so a renamed member needs its string kept or its scripts changed too. A property given one
  // accessor has no setter, which is what keeps the limits and counts read only. The digit in a
  // slot name tells overloads apart: __Hotfix0_AddDownloadTask takes the separate host, path and
  // key arguments, __Hotfix1_AddDownloadTask the ready parameter record. Swapping the two would
  // pair a script with the wrong argument list.
  r.Class<M>("QelGame.DownloadManager")
      .Base<engine::MonoBehaviour>()
      .StaticField("EnableLog", &M::EnableLog)
      .Field("blockHighTaskQueue", &M::blockHighTaskQueue)
      .StaticProperty("reservedFreeDiskSize", &M::reservedFreeDiskSize, &M::set_reservedFreeDiskSize)
      .Field("sleepDownloadSpeedLimit", &M::sleepDownloadSpeedLimit)
      .Field("totalDownloadSpeedLimit", &M::totalDownloadSpeedLimit)
      .StaticProperty("instance", &M::instance)
      .StaticProperty("freeDiskSize", &M::freeDiskSize)
      .Property("maxTaskCount", &M::maxTaskCount)
      .Property("maxNormalTaskCount", &M::maxNormalTaskCount)
      .Property("maxBgTaskCount", &M::maxBgTaskCount)
      .Property("runningTaskCount", &M::runningTaskCount)
      .Hotfix("_c__Hotfix0_ctor", &M::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &M::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_get_reservedFreeDiskSize", &M::Hotfix0_get_reservedFreeDiskSize)
      .Hotfix("__Hotfix0_set_reservedFreeDiskSize", &M::Hotfix0_set_reservedFreeDiskSize)
      .Hotfix("__Hotfix0_get_freeDiskSize", &M::Hotfix0_get_freeDiskSize)
      .Hotfix("__Hotfix0_SetFreeDiskSize", &M::Hotfix0_SetFreeDiskSize)
      .Hotfix("__Hotfix0_AddDiskWillFullCallback", &M::Hotfix0_AddDiskWillFullCallback)
      .Hotfix("__Hotfix0_RemoveDiskWillFullCallback", &M::Hotfix0_RemoveDiskWillFullCallback)
      .Hotfix("__Hotfix0_get_maxTaskCount", &M::Hotfix0_get_maxTaskCount)
      .Hotfix("__Hotfix0_get_maxNormalTaskCount", &M::Hotfix0_get_maxNormalTaskCount)
      .Hotfix("__Hotfix0_get_maxBgTaskCount", &M::Hotfix0_get_maxBgTaskCount)
      .Hotfix("__Hotfix0_get_runningTaskCount", &M::Hotfix0_get_runningTaskCount)
      .Hotfix("__Hotfix0_Awake", &M::Hotfix0_Awake)
      .Hotfix("__Hotfix0_OnDestroy", &M::Hotfix0_OnDestroy)
      .Hotfix("__Hotfix0_Initialize", &M::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &M::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &M::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &M::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_AddDownloadTask", &M::Hotfix0_AddDownloadTask)
      .Hotfix("__Hotfix1_AddDownloadTask", &M::Hotfix1_AddDownloadTask)
      .Hotfix("__Hotfix0_AddExternelTask", &M::Hotfix0_AddExternelTask)
      .Hotfix("__Hotfix0_CancelDownloadTask", &M::Hotfix0_CancelDownloadTask)
      .Hotfix("__Hotfix0_CancelButNotAbortDownloadTask", &M::Hotfix0_CancelButNotAbortDownloadTask)
      .Hotfix("__Hotfix0_DisposeDownloadTask", &M::Hotfix0_DisposeDownloadTask)
      .Hotfix("__Hotfix0_CheckTasks", &M::Hotfix0_CheckTasks)
      .Hotfix("__Hotfix0_CheckExternelTasks", &M::Hotfix0_CheckExternelTasks)
      .Hotfix("__Hotfix0_CheckEnableDownload", &M::Hotfix0_CheckEnableDownload)
      .Hotfix("__Hotfix0_SetMaxTaskCount", &M::Hotfix0_SetMaxTaskCount)
      .Hotfix("__Hotfix0_UnlimitConnectionCount", &M::Hotfix0_UnlimitConnectionCount)
      .Hotfix("__Hotfix0_CheckFinishedTasks", &M::Hotfix0_CheckFinishedTasks)
      .Hotfix("__Hotfix0_CheckNewTasks", &M::Hotfix0_CheckNewTasks)
      .Hotfix("__Hotfix0_CheckDisk", &M::Hotfix0_CheckDisk)
      .Hotfix("__Hotfix0_AdjustDownloadTaskInQueues", &M::Hotfix0_AdjustDownloadTaskInQueues)
      .Hotfix("__Hotfix0_CreateDownloadTask", &M::Hotfix0_CreateDownloadTask)
      .Hotfix("__Hotfix0_EnqueueTask", &M::Hotfix0_EnqueueTask);
  // The name repeats the one given to Class above and to QEL_TYPE in the header; keep all three
  // the same when renaming.
  luabind::ExportComponentType<M>(r, "QelGame.DownloadManager");
}

}  // namespace QelGame
