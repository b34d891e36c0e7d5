/*
 * Connects the four download kinds to the rest of the program in two independent steps: creators
 * go into DownloadTaskFactory, and class exports go into the Lua registry. Each creator returns a
 * new task as a BaseDownloadTaskPtr, so whoever asks for one need not name the concrete class.
 */
#include "net/NetKindsExports.h"

#include <memory>

#include "net/DownloadTask.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/DownloadTaskFactory.h"
#include "net/DownloadTaskHttpClient.h"
#include "net/DownloadTaskWebRequest.h"

namespace QelGame {

void RegisterDownloadTaskKinds() {
  using F = DownloadTaskFactory;
  // Of the creation arguments, this kind reads only checkMd5 and the next only assetType; the last
  // two ignore them.
  F::Register(F::kEnnixWebRequest, [](const DownloadTaskCreateArgs& a) -> BaseDownloadTaskPtr {
    return std::make_shared<DownloadTaskEnnixWebRequest>(a.checkMd5);
  });
  F::Register(F::kWebRequest, [](const DownloadTaskCreateArgs& a) -> BaseDownloadTaskPtr {
    auto task = std::make_shared<DownloadTaskWebRequest>();
    task->SetAssetInfo(a.assetType, std::nullopt);
    return task;
  });
  F::Register(F::kHttpClient,
              [](const DownloadTaskCreateArgs&) -> BaseDownloadTaskPtr { return std::make_shared<DownloadTaskHttpClient>(); });
  F::Register(F::kBlocking,
              [](const DownloadTaskCreateArgs&) -> BaseDownloadTaskPtr { return std::make_shared<DownloadTask>(); });
  // These hooks let the shared client be made and disposed through the factory.
  F::createSharedHttpClient = [] { DownloadTaskHttpClient::CreateHttpClient(); };
  F::disposeSharedHttpClient = [] { DownloadTaskHttpClient::DisposeHttpClient(); };
}

void RegisterNetKindsExports(luabind::Registry& r) {
  RegisterDownloadTaskEnnixWebRequestExports(r);
  RegisterDownloadTaskWebRequestExports(r);
  RegisterDownloadTaskHttpClientExports(r);
  RegisterDownloadTaskExports(r);
}

}  // namespace QelGame
