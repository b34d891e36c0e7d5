// How the scheduler makes a task of a kind without knowing the kinds: each download kind
// registers a creator under its class name, and the scheduler asks by name. Also the seams
// through which the transport layer receives the scheduler's process-wide HTTP settings and
// the async-HTTP kind's shared client is made and disposed. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "net/BaseNetworkTask.h"

namespace QelGame {

struct DownloadTaskCreateArgs {
  // DownloadTaskEnnixWebRequest: verify the MD5 before moving the file into place.
  bool checkMd5 = true;
  // DownloadTaskWebRequest: the wanted object type (null: raw bytes).
  const engine::TypeInfo* assetType = nullptr;
};


class DownloadTaskFactory {
 public:
  static constexpr std::string_view kEnnixWebRequest = "DownloadTaskEnnixWebRequest";
  static constexpr std::string_view kWebRequest = "DownloadTaskWebRequest";
  static constexpr std::string_view kHttpClient = "DownloadTaskHttpClient";
  static constexpr std::string_view kBlocking = "DownloadTask";

  using Creator = std::function<BaseDownloadTaskPtr(const DownloadTaskCreateArgs&)>;

  // Installs (or, with an empty creator, removes) the creator of a kind; returns the one it
  // replaces, so tests can put it back.
  static Creator Register(std::string_view kind, Creator creator);
  static bool IsRegistered(std::string_view kind);
  // Null when no creator is registered or the creator gives none.
  static BaseDownloadTaskPtr Create(std::string_view kind, const DownloadTaskCreateArgs& args = {});

  // Filled by the async-HTTP kind.
  static inline std::function<void()> createSharedHttpClient;
  static inline std::function<void()> disposeSharedHttpClient;
};

}  // namespace QelGame
