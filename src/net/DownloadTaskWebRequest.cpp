#include "net/DownloadTaskWebRequest.h"

#include <string_view>
#include <utility>

#include "engine/AudioClip.h"
#include "engine/Debug.h"
#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "net/DownloadHelper.h"

namespace QelGame {
namespace {

// The engine's bundle and texture types are known by their full names (the request kinds are
// chosen before the engine has decoders for them); audio clips by their type.
bool IsOrDerivesFrom(const engine::TypeInfo* type, std::string_view fullName) {
  for (const engine::TypeInfo* t = type; t; t = t->base)
    if (fullName == t->fullName) return true;
  return false;
}

std::shared_ptr<engine::WebRequest> MakeRequest(DownloadTaskWebRequest::RequestKind kind, const std::string& url) {
  using K = DownloadTaskWebRequest::RequestKind;
  switch (kind) {
    case K::Bundle:
      return engine::WebRequest::GetAssetBundle(url);
    case K::Texture:
      return engine::WebRequest::GetTexture(url, false);
    case K::Audio:
      return engine::WebRequest::GetAudioClip(url);
    case K::Bytes:
      break;
  }
  return engine::WebRequest::Get(url);
}

// What the request produced. The typed handlers of the engine keep the body bytes until they
// decode objects, so every kind hands over the bytes for now.
HttpResult::Value TakeResult(const engine::WebRequest& request) {
  const auto& handler = request.downloadHandler();
  if (!handler) return std::vector<std::uint8_t>();
  return handler->data();
}

}  // namespace

DownloadTaskWebRequest::DownloadTaskWebRequest() { RunCtorHotfix(); }

void DownloadTaskWebRequest::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

void DownloadTaskWebRequest::SetAssetInfo(const engine::TypeInfo* type, std::optional<std::string> key) {
  QEL_HOTFIX(Hotfix0_SetAssetInfo, this, type, key);
  assetType = type;
  xxteaKey = std::move(key);
}

DownloadTaskWebRequest::RequestKind DownloadTaskWebRequest::GetRequestKind() const {
  QEL_HOTFIX(Hotfix0_GetRequestKind, this);
  if (xxteaKey && !xxteaKey->empty()) return RequestKind::Bytes;
  if (IsOrDerivesFrom(assetType, "Engine.AssetBundle")) return RequestKind::Bundle;
  if (IsOrDerivesFrom(assetType, "Engine.Texture2D") || IsOrDerivesFrom(assetType, "Engine.Texture"))
    return RequestKind::Texture;
  if (IsOrDerivesFrom(assetType, engine::AudioClip::StaticType().fullName)) return RequestKind::Audio;
  return RequestKind::Bytes;
}

void DownloadTaskWebRequest::AbortCurrentWork() {
  QEL_HOTFIX(Hotfix0_AbortCurrentWork, this);
  if (!ennixWebRequest) return;
  auto request = std::move(ennixWebRequest);
  ennixWebRequest = nullptr;
  request->Abort();
  request->Dispose();
}

engine::Routine DownloadTaskWebRequest::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return Run();
}

engine::Routine DownloadTaskWebRequest::Run() {
  const std::uint64_t myAttempt = attempt();
  set_state(ETaskState::Running);
  startTime = engine::Time::LocalNow();
  auto param = parameters();
  const std::string relativePath = param ? param->relativePath : std::string();
  const std::string key = param ? param->key : std::string();
  const std::string address = param && !param->url.empty() ? param->url : RequestUrl();

  const RequestKind kind = GetRequestKind();
  auto request = MakeRequest(kind, address);
  request->SetRequestHeader("Accept-Encoding", "gzip, br");
  if (param && param->timeout > 0) request->set_timeout(param->timeout);
  ennixWebRequest = request;
  request->SendWebRequest();

  for (;;) {
    // A restart made a new attempt: this worker leaves the task to it.
    if (!IsCurrentAttempt(myAttempt)) co_return;
    if (request->isDone()) {
      auto now = parameters();
      if (!now || !now->callback) {
        Logger::LogWarningFormat("Requesting {0} ({1}) finished, but no callback", relativePath, key);
      } else if (request->result() == engine::WebRequestResult::Success) {
        resultObj = TakeResult(*request);
      } else {
        Logger::LogErrorFormat("Requesting {0} failed: {1}", address, request->error());
        set_error(Format("{0}: {1}", request->error(), static_cast<std::int64_t>(request->responseCode())));
        set_errorType(std::string(HttpErrors::TYPE_HTTP));
      }
      request->Dispose();
      if (ennixWebRequest == request) ennixWebRequest = nullptr;
      OnFinish();
      co_return;
    }
    if (isDone()) {
      Logger::LogWarningFormat("请求还没结束就终止了？ {0} ({1})", relativePath, key);
      AbortCurrentWork();
      OnFinish();
      co_return;
    }
    set_progress(request->downloadProgress());
    if (!hasHandledProgress) hasHandledProgress = DownloadHelper::HandleDownloadUpdate(progress());
    co_await engine::NextFrame{};
  }
}

void DownloadTaskWebRequest::OnFinish() {
  QEL_HOTFIX(Hotfix0_OnFinish, this);
  MarkCompleted();
  RecordFinishTime(3000);
  auto param = parameters();
  // The report hands the object over once; the task never keeps it past here.
  HttpResult::Value obj = std::exchange(resultObj, HttpResult::Value{});
  if (param && param->callback) {
    InvokeCallback(hasError() ? MakeFailureReport() : MakeObjectReport(std::move(obj)));
    return;
  }
  auto* held = std::get_if<engine::ObjectPtr>(&obj);
  if (!held || !*held) return;  // bytes are simply dropped
  const std::string relativePath = param ? param->relativePath : std::string();
  const std::string key = param ? param->key : std::string();
  const auto frame = engine::Time::frameCount();
  const engine::TypeInfo& type = (*held)->GetType();
  if (IsOrDerivesFrom(&type, "Engine.AssetBundle"))
    engine::Debug::LogWarning(Format("- WXUnload {0} ({1}) coz no callback,  f={2}", relativePath, key, frame));
  else if (IsOrDerivesFrom(&type, engine::AudioClip::StaticType().fullName))
    engine::Debug::LogWarning(Format("- DestroyAudioClip {0} ({1}) coz no callback,  f={2}", relativePath, key, frame));
  else
    engine::Debug::LogWarning(Format("- DestroyTexture {0} ({1}) coz no callback,  f={2}", relativePath, key, frame));
  if (auto object = std::dynamic_pointer_cast<engine::Object>(*held)) engine::Destroy(engine::Ref<engine::Object>(object));
}

}  // namespace QelGame
