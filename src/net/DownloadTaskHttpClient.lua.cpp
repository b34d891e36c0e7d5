// Lua exports of DownloadTaskHttpClient: the constructor and Init, with every hotfix slot.
#include "luabind/Enumerator.h"
#include "net/DownloadTaskHttpClient.h"
#include "net/NetConvert.lua.h"
#include "net/NetKindsExports.h"

namespace QelGame {

// The slot names are plain strings, so the compiler cannot check that a name and the slot beside
// it belong together; they have to be kept in step by hand. C++ reserves identifiers with a double
// underscore, so "__Hotfix0_Start" for scripts is T::Hotfix0_Start here.
void RegisterDownloadTaskHttpClientExports(luabind::Registry& r) {
  using T = DownloadTaskHttpClient;
  r.Class<T>("QelGame.DownloadTaskHttpClient")
      .Base<BaseDownloadTask>()
      .Ctor<>()
      .Method("Init", [](T& t, DownloadTaskParametersPtr param, bool useContinue) { t.Init(std::move(param), useContinue); })
      .BaseCall("Init", [](T& t, DownloadTaskParametersPtr param, bool useContinue) {
        // The qualified name turns off virtual dispatch and runs the base class's Init. With a
        // plain t.Init this entry would do the same as the "Init" method above, and a replacement
        // that calls its base could end up calling itself.
        t.BaseDownloadTask::Init(std::move(param), useContinue);
      })
      .Hotfix("_c__Hotfix0_ctor", &T::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Init", &T::Hotfix0_Init)
      .Hotfix("__Hotfix0_AbortCurrentWork", &T::Hotfix0_AbortCurrentWork)
      .Hotfix("__Hotfix0_Start", &T::Hotfix0_Start)
      .Hotfix("__Hotfix0_OnFinish", &T::Hotfix0_OnFinish)
      .Hotfix("__Hotfix0_DisposeHttpClient", &T::Hotfix0_DisposeHttpClient)
      .Hotfix("__Hotfix0_get_readChunkPoolSize", &T::Hotfix0_get_readChunkPoolSize)
      .Hotfix("__Hotfix0_MoveTempFile", &T::Hotfix0_MoveTempFile)
      .Hotfix("__Hotfix0_DeleteTempFile", &T::Hotfix0_DeleteTempFile)
      .Hotfix("__Hotfix0_get_httpClient", &T::Hotfix0_get_httpClient)
      .Hotfix("__Hotfix0_CreateHttpClient", &T::Hotfix0_CreateHttpClient)
      .Hotfix("__Hotfix0_GetReadChunk", &T::Hotfix0_GetReadChunk)
      .Hotfix("__Hotfix0_ReturnReadChunk", &T::Hotfix0_ReturnReadChunk)
      .Hotfix("__Hotfix0_ToMD5", &T::Hotfix0_ToMD5)
      .Hotfix("__Hotfix0_DownloadAsync", &T::Hotfix0_DownloadAsync);
}

}  // namespace QelGame
