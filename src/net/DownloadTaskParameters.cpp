/*
 * Samples the default timeout once at construction, so later changes to it leave existing objects
 * as they were.
 */
#include "net/DownloadTaskParameters.h"

#include "net/NetworkConfig.h"

namespace QelGame {

DownloadTaskParameters::DownloadTaskParameters() : timeout(NetworkConfig::s_DEFAULT_TIMEOUT.load()) {
  QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this);
}


void DownloadTaskParameters::ClearCallback() {
  QEL_HOTFIX(Hotfix0_ClearCallback, this);
  callback = nullptr;
}

}  // namespace QelGame
