// Lua exports of DownloadTaskParameters: constructible, every field read and write,
// ClearCallback, with its hotfix slots.
#include "net/DownloadTaskParameters.h"
#include "net/NetConvert.lua.h"
#include "net/NetExports.h"

namespace QelGame {

// Fields are bound as bare member pointers with no range check here, so code that reads them has
// to cope with odd values, as DownloadTaskWebRequest does by setting a timeout only above 0.
void RegisterDownloadTaskParametersExports(luabind::Registry& r) {
  using P = DownloadTaskParameters;
  // A callback with several handlers reads back in Lua as one function.
  r.Class<P>("QelGame.DownloadTaskParameters")
      .Ctor<>()
      .Field("key", &P::key)
      .Field("host", &P::host)
      .Field("relativePath", &P::relativePath)
      .Field("url", &P::url)
      .Field("md5", &P::md5)
      .Field("saveFileFullPath", &P::saveFileFullPath)
      .Field("size", &P::size)
      .Field("timeout", &P::timeout)
      .Field("callback", &P::callback)
      .Field("ext", &P::ext)
      .Method("ClearCallback", &P::ClearCallback)
      .Hotfix("_c__Hotfix0_ctor", &P::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_ClearCallback", &P::Hotfix0_ClearCallback);
}

}  // namespace QelGame
