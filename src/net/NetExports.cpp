#include "net/NetExports.h"

namespace QelGame {

void RegisterNetExports(luabind::Registry& r) {
  RegisterHttpResultExports(r);
  RegisterDownloadTaskParametersExports(r);
  RegisterBaseNetworkTaskExports(r);
  RegisterNetworkConfigExports(r);
  RegisterDownloadManagerExports(r);
  RegisterDownloadHelperExports(r);
}

}  // namespace QelGame
