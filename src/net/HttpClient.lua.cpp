// Lua exports of HttpClient: instance, UploadFile, DownloadFile, DownloadFileInBackground and
// CancelDownload, with every hotfix slot.
#include "net/HttpClient.h"
#include "net/HttpClientExports.h"
#include "net/NetConvert.lua.h"

namespace QelGame {

// Builds the Lua view of the HTTP client in a single pass over the registry it is given. The
// request task exports go in first, then the client class with its base, its static instance
// property, its request methods and its hotfix slots, and last the component type. It keeps no
// state of its own.
void RegisterHttpRequestTaskExports(luabind::Registry& r);

void RegisterHttpClientExports(luabind::Registry& r) {
  // DownloadFile and DownloadFileInBackground return an HttpRequestTaskPtr and CancelDownload
  // takes one back, so scripts need that type's exports along with the client's.
  RegisterHttpRequestTaskExports(r);
  using C = HttpClient;
  // Both Post overloads share one Lua name; the casts are required because &C::Post alone is
  // ambiguous. Their slots stay apart: Hotfix0_Post belongs to the string body, Hotfix1_Post to
  // the form map. FileNames<1> counts from zero: url is 0, the file path is 1, so moving that
  // parameter means changing the index. Internal steps such as SaveFile have a slot but no Method
  // entry, so they can be patched without being bound as methods here.
  r.Class<C>("QelGame.HttpClient")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", &C::instance)
      .Method("Get", &C::Get)
      .Method("Post", static_cast<C::RequestPtr (C::*)(const std::string&, const std::string&, bool, std::int32_t,
                                                        const HttpCallback&, bool)>(&C::Post))
      .Method("Post", static_cast<C::RequestPtr (C::*)(const std::string&, const std::map<std::string, std::string>&,
                                                        bool, std::int32_t, const HttpCallback&, bool)>(&C::Post))
      .Method("PostJson", &C::PostJson)
      .Method("UploadFile", &C::UploadFile, luabind::FileNames<1>{})
      .Method("DownloadFile", &C::DownloadFile, luabind::FileNames<1>{})
      .Method("DownloadFileInBackground", &C::DownloadFileInBackground, luabind::FileNames<1>{})
      .Method("CancelDownload", &C::CancelDownload)
      .Hotfix("_c__Hotfix0_ctor", &C::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &C::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Get", &C::Hotfix0_Get)
      .Hotfix("__Hotfix0_Post", &C::Hotfix0_Post)
      .Hotfix("__Hotfix1_Post", &C::Hotfix1_Post)
      .Hotfix("__Hotfix0_PostJson", &C::Hotfix0_PostJson)
      .Hotfix("__Hotfix0_UploadFile", &C::Hotfix0_UploadFile)
      .Hotfix("__Hotfix0_DownloadFile", &C::Hotfix0_DownloadFile)
      .Hotfix("__Hotfix0_DownloadFileInBackground", &C::Hotfix0_DownloadFileInBackground)
      .Hotfix("__Hotfix0_CancelDownload", &C::Hotfix0_CancelDownload)
      .Hotfix("__Hotfix0_AddRequestTask", &C::Hotfix0_AddRequestTask)
      .Hotfix("__Hotfix0_CreateRequestTask", &C::Hotfix0_CreateRequestTask)
      .Hotfix("__Hotfix0_AddDownloadRequestTask", &C::Hotfix0_AddDownloadRequestTask)
      .Hotfix("__Hotfix0_OnRequestTaskComplete", &C::Hotfix0_OnRequestTaskComplete)
      .Hotfix("__Hotfix0_GenHttpReturnJson", &C::Hotfix0_GenHttpReturnJson)
      .Hotfix("__Hotfix0_GetHttpData", &C::Hotfix0_GetHttpData)
      .Hotfix("__Hotfix0_HttpDataUnzip", &C::Hotfix0_HttpDataUnzip)
      .Hotfix("__Hotfix0_SaveFile", &C::Hotfix0_SaveFile)
      .Hotfix("__Hotfix0_Awake", &C::Hotfix0_Awake)
      .Hotfix("__Hotfix0_OnDestroy", &C::Hotfix0_OnDestroy)
      .Hotfix("__Hotfix0_Initialize", &C::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &C::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &C::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &C::Hotfix0_Destroy);
  // Repeats the name given to r.Class above and to QEL_TYPE in the header; rename all three
  // together.
  luabind::ExportComponentType<C>(r, "QelGame.HttpClient");
}

}  // namespace QelGame
