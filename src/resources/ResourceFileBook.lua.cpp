// Lua exports of the resource book: roots, the location rules (full paths as extra results),
// the in-use entries, the existence tests, the list update and the update-folder jobs, with
// every hotfix slot; ResInfo with its three fields; EExistLocation.
#include "luabind/Registry.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"
#include "resources/ResourceFileBook.h"

namespace QelGame {

// Binds the resource book, its entry record and its location enum to the script names that Lua
// uses, by filling the registry passed in. Registering runs none of the book's own work: member
// pointers and small lambdas are stored here and act later, when a script reaches for them. Calls
// go in through the methods, while hotfix slots work the other way: a book method that starts with
// QEL_HOTFIX offers the call to its slot before its own body. The quoted names are what scripts
// look up, so renaming a C++ member must leave its string as it is.
void RegisterResourceFileBookExports(luabind::Registry& r) {
  using L = EExistLocation;
  // The numbers come from the C++ enumerators by cast, so reordering them there changes what Lua
  // sees without an edit here, while a new enumerator stays unknown to scripts until it gets its
  // own line. The book's own code shows the values at work: files named by the package list are
  // entered as Local, an installed resource list is recognised by Update, and a newer list is
  // requested with Server.
  r.Enum("QelGame.EExistLocation", {{"None", static_cast<std::int64_t>(L::None)},
                                    {"Local", static_cast<std::int64_t>(L::Local)},
                                    {"Update", static_cast<std::int64_t>(L::Update)},
                                    {"LocalAndUpdate", static_cast<std::int64_t>(L::LocalAndUpdate)},
                                    {"Server", static_cast<std::int64_t>(L::Server)}});

  using I = ResInfo;
  // The two strings sit behind accessor functions and so need lambda pairs, while size is a plain
  // member bound by pointer. Scripts can construct only an empty record and then fill it in. A
  // size of 0 need not mean an empty file: entries made from the package list carry 0, and only
  // resource list records bring a real size. In C++ one record can be shared by several maps,
  // since the package scan stores the same pointer in the raw map and, for first-section assets,
  // the launch map, so a change to it shows in both.
  r.Class<I>("QelGame.ResourceFileBook.ResInfo")
      .Ctor<>()
      .Property("md5", [](const I& i) { return i.md5(); },
                [](I& i, const std::string& v) { i.set_md5(v); })
      .Property("md5Path", [](const I& i) { return i.md5Path(); },
                [](I& i, const std::string& v) { i.set_md5Path(v); })
      .Field("size", &I::size)
      .Method("ToString", [](const I& i) { return i.ToString(); })
      .Hotfix("_c__Hotfix0_ctor", &I::c_Hotfix0_ctor)
      .Hotfix("_c__Hotfix1_ctor", &I::c_Hotfix1_ctor)
      .Hotfix("__Hotfix0_ToString", &I::Hotfix0_ToString);

  using B = ResourceFileBook;
  // No constructor is bound, so scripts reach the book through instance; properties given only a
  // getter cannot be assigned. To update the list, a script calls LoadResList, waits for the
  // loader, then passes it to LoadAllResourceMap, which empties the game map first and throws if
  // the loader yields no text. RenameResList moves the ".temp" file over the installed list: 0 on
  // success, -1 if that file is absent, -2 if the move fails. Read resListLoader afresh, as
  // LoadResList may release the old one. Some slots, such as ScanLocalResList, have no matching
  // method: scripts can replace that step but not call it here.
  r.Class<B>("QelGame.ResourceFileBook")
      .StaticProperty("instance", [] { return B::instance(); })
      .Property("isPublishVer", [](const B& b) { return b.isPublishVer; })
      .Field("ForceUseIOFullPath", &B::ForceUseIOFullPath)
      .Property("resListLoader", [](const B& b) { return b.resListLoader; })
      .Property("launchResMd5", [](const B& b) { return b.launchResMd5; })
      .Property("launchResInfo", [](const B& b) { return b.launchResInfo; })
      .Property("enableResPackCache", [](const B& b) { return b.enableResPackCache; })
      .Method("RecordVersion", &B::RecordVersion)
      .Method("QuickFixClient", &B::QuickFixClient)
      .Method("GetUpdateStorePath", &B::GetUpdateStorePath)
      .Method("GetLocalStorePath", &B::GetLocalStorePath)
      .Method("GetProductPath", &B::GetProductPath)
      .Method("GetLocalCachePath", &B::GetLocalCachePath)
      .Method("GetLocalUIPath", &B::GetLocalUIPath)
      .Method("IsInMobile", &B::IsInMobile)
      .Method("IsInPC", &B::IsInPC)
      .Method("GetSupportTextureFormat", &B::GetSupportTextureFormat)
      .Method("GetAssetFullPath", &B::GetAssetFullPath)
      .Method("GetAssetFullPathFully", &B::GetAssetFullPathFully)
      .Method("GetFileMd5Path", &B::GetFileMd5Path)
      .Method("GetFileMd5PathAndSize", &B::GetFileMd5PathAndSize)
      .Method("GetRawResInfo", &B::GetRawResInfo)
      .Method("IsResourceExist", &B::IsResourceExist)
      .Method("IsResourceExistGame", &B::IsResourceExistGame)
      .Method("IsResourceExistUpdateIO", &B::IsResourceExistUpdateIO)
      .Method("IsResourceExistIO", &B::IsResourceExistIO)
      .Method("CompareMd5", &B::CompareMd5)
      .Method("Add", &B::Add)
      .Method("Remove", &B::Remove)
      .Method("LoadResList", &B::LoadResList)
      .Method("GetResListString", &B::GetResListString)
      .Method("LoadAllResourceMap", &B::LoadAllResourceMap)
      .Method("RenameResList", &B::RenameResList)
      .Method("ClearResListContent", &B::ClearResListContent)
      .Method("ScanUpdateResListAsync", &B::ScanUpdateResListAsync)
      .Method("UnzipFileAsync", &B::UnzipFileAsync)
      .Method("UnzipFileAsync2", &B::UnzipFileAsync2)
      .Method("DeleteUnuseFiles", &B::DeleteUnuseFiles)
      .Hotfix("_c__Hotfix0_ctor", &B::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &B::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Initialize", &B::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &B::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &B::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &B::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_CheckVersion", &B::Hotfix0_CheckVersion)
      .Hotfix("__Hotfix0_RecordVersion", &B::Hotfix0_RecordVersion)
      .Hotfix("__Hotfix0_QuickFixClient", &B::Hotfix0_QuickFixClient)
      .Hotfix("__Hotfix0_UpdateFreeDiskSize", &B::Hotfix0_UpdateFreeDiskSize)
      .Hotfix("__Hotfix0_GetUpdateStorePath", &B::Hotfix0_GetUpdateStorePath)
      .Hotfix("__Hotfix0_GetLocalStorePath", &B::Hotfix0_GetLocalStorePath)
      .Hotfix("__Hotfix0_GetProductPath", &B::Hotfix0_GetProductPath)
      .Hotfix("__Hotfix0_GetLocalCachePath", &B::Hotfix0_GetLocalCachePath)
      .Hotfix("__Hotfix0_GetLocalUIPath", &B::Hotfix0_GetLocalUIPath)
      .Hotfix("__Hotfix0_IsInMobile", &B::Hotfix0_IsInMobile)
      .Hotfix("__Hotfix0_IsInPC", &B::Hotfix0_IsInPC)
      .Hotfix("__Hotfix0_GetSupportTextureFormat", &B::Hotfix0_GetSupportTextureFormat)
      .Hotfix("__Hotfix0_DoFilePathCaseCheck", &B::Hotfix0_DoFilePathCaseCheck)
      .Hotfix("__Hotfix0_GetAssetFullPath", &B::Hotfix0_GetAssetFullPath)
      .Hotfix("__Hotfix0_GetAssetFullPathFully", &B::Hotfix0_GetAssetFullPathFully)
      .Hotfix("__Hotfix0_GetFileMd5Path", &B::Hotfix0_GetFileMd5Path)
      .Hotfix("__Hotfix0_GetFileMd5PathAndSize", &B::Hotfix0_GetFileMd5PathAndSize)
      .Hotfix("__Hotfix0_GetRawResInfo", &B::Hotfix0_GetRawResInfo)
      .Hotfix("__Hotfix0_GetLaunchResInfoDict", &B::Hotfix0_GetLaunchResInfoDict)
      .Hotfix("__Hotfix0_IsResourceExist", &B::Hotfix0_IsResourceExist)
      .Hotfix("__Hotfix0_IsResourceExistGame", &B::Hotfix0_IsResourceExistGame)
      .Hotfix("__Hotfix0_IsResourceExistUpdateIO", &B::Hotfix0_IsResourceExistUpdateIO)
      .Hotfix("__Hotfix0_IsResourceExistIO", &B::Hotfix0_IsResourceExistIO)
      .Hotfix("__Hotfix0_CompareMd5", &B::Hotfix0_CompareMd5)
      .Hotfix("__Hotfix0_Add", &B::Hotfix0_Add)
      .Hotfix("__Hotfix0_Remove", &B::Hotfix0_Remove)
      .Hotfix("__Hotfix0_SetAsideUpdateFile", &B::Hotfix0_SetAsideUpdateFile)
      .Hotfix("__Hotfix0_SetAsideDamagedFile", &B::Hotfix0_SetAsideDamagedFile)
      .Hotfix("__Hotfix0_LoadResourceMapFromStrings", &B::Hotfix0_LoadResourceMapFromStrings)
      .Hotfix("__Hotfix0_InitializeAsync", &B::Hotfix0_InitializeAsync)
      .Hotfix("__Hotfix0_ScanLocalResList", &B::Hotfix0_ScanLocalResList)
      .Hotfix("__Hotfix0_LoadResList", &B::Hotfix0_LoadResList)
      .Hotfix("__Hotfix0_GetResListString", &B::Hotfix0_GetResListString)
      .Hotfix("__Hotfix0_LoadAllResourceMap", &B::Hotfix0_LoadAllResourceMap)
      .Hotfix("__Hotfix0_RenameResList", &B::Hotfix0_RenameResList)
      .Hotfix("__Hotfix0_ClearResListContent", &B::Hotfix0_ClearResListContent)
      .Hotfix("__Hotfix0_GetResListFilePath", &B::Hotfix0_GetResListFilePath)
      .Hotfix("__Hotfix0_GetResListUrl", &B::Hotfix0_GetResListUrl)
      .Hotfix("__Hotfix0_GetTempResListPath", &B::Hotfix0_GetTempResListPath)
      .Hotfix("__Hotfix0_GetMd5RelativePath", &B::Hotfix0_GetMd5RelativePath)
      .Hotfix("__Hotfix0_ScanUpdateResListAsync", &B::Hotfix0_ScanUpdateResListAsync)
      .Hotfix("__Hotfix0_DoScanAsync", &B::Hotfix0_DoScanAsync)
      .Hotfix("__Hotfix0_TraverseFiles", &B::Hotfix0_TraverseFiles)
      .Hotfix("__Hotfix0_UnzipFileAsync", &B::Hotfix0_UnzipFileAsync)
      .Hotfix("__Hotfix0_DoUnzipFileAsync", &B::Hotfix0_DoUnzipFileAsync)
      .Hotfix("__Hotfix0_UnzipFileAsync2", &B::Hotfix0_UnzipFileAsync2)
      .Hotfix("__Hotfix0_DeleteUnuseFiles", &B::Hotfix0_DeleteUnuseFiles)
      .Hotfix("__Hotfix0_DoDeleteUnuseFiles", &B::Hotfix0_DoDeleteUnuseFiles);
}

}  // namespace QelGame
