// Lua exports of HttpRequestTask (construction, parameters, Cancel, ClearCallback, OnComplete;
// the rest through BaseNetworkTask) and HttpRequestParameters (construction, the seven fields,
// Clear), with every hotfix slot.
#include "net/HttpRequestTask.h"
#include "net/NetConvert.lua.h"

namespace QelGame {

// Binds both classes by member pointer, so the strings are the names scripts use and renaming a
// C++ member does not change them. Slot names differ from the C++ ones: c_Hotfix0_ctor becomes
// _c__Hotfix0_ctor, and the others gain two leading underscores.
void RegisterHttpRequestTaskExports(luabind::Registry& r) {
  using P = HttpRequestParameters;
  r.Class<P>("QelGame.HttpRequestParameters")
      .Ctor()
      .Field("url", &P::url)
      .Field("md5", &P::md5)
      .Field("saveFileFullPath", &P::saveFileFullPath)
      .Field("timeout", &P::timeout)
      .Field("needUnZip", &P::needUnZip)
      .Field("callback", &P::callback)
      .Field("isDownload", &P::isDownload)
      .Method("Clear", &P::Clear)
      .Hotfix("_c__Hotfix0_ctor", &P::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Clear", &P::Hotfix0_Clear);

  using T = HttpRequestTask;
  // The parameters property has a getter only, though the fields of the object it returns are
  // writable. The request, the pool job and the start time have no property here, just the slots
  // of their getters. The BaseCall lambdas name BaseNetworkTask explicitly, which bypasses virtual
  // dispatch: a Lua replacement of OnDispose or ClearCallback can run the base step without
  // entering the override again.
  r.Class<T>("QelGame.HttpRequestTask")
      .Base<BaseNetworkTask>()
      .Ctor()
      .Property("parameters", &T::parameters)
      .Method("Cancel", &T::Cancel)
      .Method("ClearCallback", &T::ClearCallback)
      .Method("OnComplete", &T::OnComplete)
      .BaseCall("OnDispose", [](T& t) { t.BaseNetworkTask::OnDispose(); })
      .BaseCall("ClearCallback", [](T& t) { t.BaseNetworkTask::ClearCallback(); })
      .Hotfix("_c__Hotfix0_ctor", &T::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_parameters", &T::Hotfix0_get_parameters)
      .Hotfix("__Hotfix0_get_request", &T::Hotfix0_get_request)
      .Hotfix("__Hotfix0_get_ioTask", &T::Hotfix0_get_ioTask)
      .Hotfix("__Hotfix0_set_ioTask", &T::Hotfix0_set_ioTask)
      .Hotfix("__Hotfix0_get_startTime", &T::Hotfix0_get_startTime)
      .Hotfix("__Hotfix0_Init", &T::Hotfix0_Init)
      .Hotfix("__Hotfix0_Start", &T::Hotfix0_Start)
      .Hotfix("__Hotfix0_OnFinish", &T::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_OnComplete", &T::Hotfix0_OnComplete)
      .Hotfix("__Hotfix0_Cancel", &T::Hotfix0_Cancel)
      .Hotfix("__Hotfix0_OnDispose", &T::Hotfix0_OnDispose)
      .Hotfix("__Hotfix0_ClearCallback", &T::Hotfix0_ClearCallback)
      .Hotfix("__Hotfix0_Reset", &T::Hotfix0_Reset);
}

}  // namespace QelGame
