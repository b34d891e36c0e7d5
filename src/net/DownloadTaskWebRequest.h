// The external download kind: one URL into memory through the engine's web request, handed to
// the requester as "resultObj" (a bundle archive, a texture, an audio clip, or the body bytes).
// A requester that dropped its callback gets nothing: the object is released, not kept.
// Hotfix class. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/WebRequest.h"
#include "foundation/Hotfix.h"
#include "net/BaseNetworkTask.h"

namespace QelGame {

class DownloadTaskWebRequest : public BaseDownloadTask {
 public:
  QEL_TYPE(DownloadTaskWebRequest, "QelGame.DownloadTaskWebRequest", BaseDownloadTask)

  // Which engine request fetches the body.
  enum class RequestKind { Bundle, Texture, Audio, Bytes };

  DownloadTaskWebRequest();

  std::shared_ptr<engine::WebRequest> ennixWebRequest;
  // Held from the end of the request until the report.
  HttpResult::Value resultObj;
  // The engine's bundle archive, texture or audio clip type; anything else (or null): bytes.
  const engine::TypeInfo* assetType = nullptr;
  // Set for a protected download: the body is fetched as bytes whatever the type.
  std::optional<std::string> xxteaKey;

  void SetAssetInfo(const engine::TypeInfo* type, std::optional<std::string> key);
  // The request kind for assetType and xxteaKey.
  RequestKind GetRequestKind() const;

  void AbortCurrentWork() override;
  engine::Routine Start() override;
  void OnFinish() override;

  static inline HotfixSlot<void(DownloadTaskWebRequest*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(DownloadTaskWebRequest*, const engine::TypeInfo*, std::optional<std::string>)>
      Hotfix0_SetAssetInfo;
  static inline HotfixSlot<RequestKind(const DownloadTaskWebRequest*)> Hotfix0_GetRequestKind;
  static inline HotfixSlot<void(DownloadTaskWebRequest*)> Hotfix0_AbortCurrentWork;
  static inline HotfixSlot<engine::Routine(DownloadTaskWebRequest*)> Hotfix0_Start;
  static inline HotfixSlot<void(DownloadTaskWebRequest*)> Hotfix0_OnFinish;

 private:
  engine::Routine Run();
};

}  // namespace QelGame
