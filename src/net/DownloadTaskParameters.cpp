#include "net/DownloadTaskParameters.h"

#include "net/NetworkConfig.h"

namespace QelGame {

DownloadTaskParameters::DownloadTaskParameters() : timeout(NetworkConfig::s_DEFAULT_TIMEOUT.load()) { RunCtorHotfix(); }

void DownloadTaskParameters::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

void DownloadTaskParameters::ClearCallback() {
  QEL_HOTFIX(Hotfix0_ClearCallback, this);
  callback = nullptr;
}

}  // namespace QelGame
