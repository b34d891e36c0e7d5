/*
 * Runs the download layer's Lua registrations in a fixed order, with the HTTP client last because
 * it builds on the task base.
 */
#include "net/NetExports.h"

#include "net/HttpClientExports.h"

namespace QelGame {

void RegisterNetExports(luabind::Registry& r) {
  RegisterHttpResultExports(r);
  RegisterDownloadTaskParametersExports(r);
  RegisterBaseNetworkTaskExports(r);
  RegisterNetworkConfigExports(r);
  RegisterDownloadManagerExports(r);
  RegisterDownloadHelperExports(r);
  RegisterHttpClientExports(r);
}

}  // namespace QelGame
