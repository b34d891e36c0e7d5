/*
 * Fetches one URL into memory and ends by handing the result to the callback or releasing it.
 * Start returns the Run coroutine, which sends a request of the kind GetRequestKind picks, polls
 * it once per frame, stores the body in resultObj or sets an error, and then calls OnFinish.
 * SetAssetInfo has to come before that, since the kind is read once when Run begins.
 * AbortCurrentWork takes the shared request handle away, while Run keeps its own copy and leaves
 * when the attempt number changes or the task is done.
 */
#include "net/DownloadTaskWebRequest.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Debug.h"
#include "engine/Texture.h"
#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "net/DownloadHelper.h"
#include "net/ResponseChecks.h"

namespace QelGame {
namespace {

// A null type matches nothing, so a task without an asset type falls through to bytes.
bool IsOrDerivesFrom(const engine::TypeInfo* type, const engine::TypeInfo& base) {
  return type && type->IsSubclassOf(base);
}

// A GET whose typed handler takes whole files only (this kind sends no Range header).
std::shared_ptr<engine::WebRequest> MakeRequest(DownloadTaskWebRequest::RequestKind kind, const std::string& url) {
  using K = DownloadTaskWebRequest::RequestKind;
  auto request = std::make_shared<engine::WebRequest>("GET", url);
  switch (kind) {
    case K::Bundle:
      request->set_downloadHandler(std::make_shared<WholeAnswerHandler<engine::DownloadHandlerAssetBundle>>());
      break;
    case K::Texture:
      request->set_downloadHandler(std::make_shared<WholeAnswerHandler<engine::DownloadHandlerTexture>>(false));
      break;
    case K::Audio:
      request->set_downloadHandler(std::make_shared<WholeAnswerHandler<engine::DownloadHandlerAudioClip>>());
      break;
    case K::Bytes:
      request->set_downloadHandler(std::make_shared<WholeAnswerHandler<engine::DownloadHandlerBuffer>>());
      break;
  }
  return request;
}

// What the request produced: the object its typed handler made, else the body bytes.
HttpResult::Value TakeResult(const engine::WebRequest& request, DownloadTaskWebRequest::RequestKind kind) {
  using K = DownloadTaskWebRequest::RequestKind;
  const auto& handler = request.downloadHandler();
  if (!handler) return std::vector<std::uint8_t>();
  engine::ObjectPtr object;
  if (kind == K::Bundle) {
    if (auto* h = dynamic_cast<engine::DownloadHandlerAssetBundle*>(handler.get())) object = h->assetBundle().shared();
  } else if (kind == K::Texture) {
    if (auto* h = dynamic_cast<engine::DownloadHandlerTexture*>(handler.get())) object = h->texture().shared();
  } else if (kind == K::Audio) {
    if (auto* h = dynamic_cast<engine::DownloadHandlerAudioClip*>(handler.get())) object = h->audioClip().shared();
  }
  // A Bundle, Texture or Audio request can therefore still give bytes, when its handler made no
  // object or is of another class. Receivers have to test which alternative they hold.
  if (object) return object;
  return handler->data();
}

}  // namespace

DownloadTaskWebRequest::DownloadTaskWebRequest() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }


void DownloadTaskWebRequest::SetAssetInfo(const engine::TypeInfo* type, std::optional<std::string> key) {
  QEL_HOTFIX(Hotfix0_SetAssetInfo, this, type, key);
  assetType = type;
  xxteaKey = std::move(key);
}

DownloadTaskWebRequest::RequestKind DownloadTaskWebRequest::GetRequestKind() const {
  QEL_HOTFIX(Hotfix0_GetRequestKind, this);
  // The key is tested before the type, and a present but empty key counts as none. A texture type
  // with a non-empty key gives Bytes, with an empty key Texture.
  if (xxteaKey && !xxteaKey->empty()) return RequestKind::Bytes;
  if (IsOrDerivesFrom(assetType, engine::AssetBundle::StaticType())) return RequestKind::Bundle;
  if (IsOrDerivesFrom(assetType, engine::Texture::StaticType())) return RequestKind::Texture;
  if (IsOrDerivesFrom(assetType, engine::AudioClip::StaticType())) return RequestKind::Audio;
  return RequestKind::Bytes;
}

void DownloadTaskWebRequest::AbortCurrentWork() {
  QEL_HOTFIX(Hotfix0_AbortCurrentWork, this);
  if (!ennixWebRequest) return;
  // The member is emptied before Abort, so a nested call stops at the check above and cannot
  // dispose the request twice. The local handle keeps the request alive through both calls.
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
  // Read before the first suspension, so that after a restart this coroutine can tell that the
  // task is no longer its own.
  const std::uint64_t myAttempt = attempt();
  set_state(ETaskState::Running);
  startTime = engine::Time::LocalNow();
  auto param = parameters();
  // Copies, so the log lines below name the request as it was sent even if the parameters change
  // during the download.
  const std::string relativePath = param ? param->relativePath : std::string();
  const std::string key = param ? param->key : std::string();
  const std::string address = param && !param->url.empty() ? param->url : RequestUrl();

  const RequestKind kind = GetRequestKind();
  auto request = MakeRequest(kind, address);
  request->SetRequestHeader("Accept-Encoding", "gzip, br");
  // A timeout of 0 or less leaves the request's own default in place.
  if (param && param->timeout > 0) request->set_timeout(param->timeout);
  // The member lets AbortCurrentWork reach the request. The loop polls the local handle, which
  // stays valid when the member is cleared.
  ennixWebRequest = request;
  request->SendWebRequest();

  for (;;) {
    // A restart made a new attempt: this worker leaves the task to it.
    if (!IsCurrentAttempt(myAttempt)) co_return;
    if (request->isDone()) {
      // The parameters are read again because they or their callback may have changed while the
      // coroutine was suspended.
      auto now = parameters();
      if (!now || !now->callback) {
        Logger::LogWarningFormat("Requesting {0} ({1}) finished, but no callback", relativePath, key);
      } else if (request->result() == engine::WebRequestResult::Success) {
        resultObj = TakeResult(*request, kind);
      } else {
        Logger::LogErrorFormat("Requesting {0} failed: {1}", address, request->error());
        auto [text, type] = RequestFailure(*request);
        set_error(std::move(text));
        set_errorType(std::string(type));
      }
      // Dispose has to follow TakeResult and the reading of the error text, since both come from
      // the request. The member is cleared only if it still names this request, so another one
      // stored there is kept.
      request->Dispose();
      if (ennixWebRequest == request) ennixWebRequest = nullptr;
      OnFinish();
      co_return;
    }
    // The task was ended from outside with its request still in flight. The request is stopped
    // first, then OnFinish closes the task as usual.
    if (isDone()) {
      Logger::LogWarningFormat("请求还没结束就终止了？ {0} ({1})", relativePath, key);
      AbortCurrentWork();
      OnFinish();
      co_return;
    }
    // The request says -1 while the length is unknown; the task's progress stays in 0..1.
    set_progress(std::clamp(request->downloadProgress(), 0.0f, 1.0f));
    // Once HandleDownloadUpdate has returned true it is not called again for this task, as the
    // flag stays set.
    if (!hasHandledProgress) hasHandledProgress = DownloadHelper::HandleDownloadUpdate(progress());
    co_await engine::NextFrame{};
  }
}

// Both endings of Run come through here. Completion and finish time are recorded before the
// callback runs, so a callback that looks at this task finds them in place.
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
  // The first test fails for bytes and for an empty result, the second for a null object; neither
  // needs a release.
  auto* held = std::get_if<engine::ObjectPtr>(&obj);
  if (!held || !*held) return;  // bytes are simply dropped
  const std::string relativePath = param ? param->relativePath : std::string();
  const std::string key = param ? param->key : std::string();
  const auto frame = engine::Time::frameCount();
  // The release goes by the object's own runtime type and not by assetType, which can be changed
  // at any time.
  const engine::TypeInfo& type = (*held)->GetType();
  auto object = std::dynamic_pointer_cast<engine::Object>(*held);
  if (IsOrDerivesFrom(&type, engine::AssetBundle::StaticType())) {
    engine::Debug::LogWarning(Format("- WXUnload {0} ({1}) coz no callback,  f={2}", relativePath, key, frame));
    // A bundle is released by Unload and leaves here, so Destroy below only meets clips, textures
    // and other objects.
    engine::RefCast<engine::AssetBundle>(engine::Ref<engine::Object>(object))->Unload(true);
    return;
  }
  // This test only picks the log text; both cases are released by the same Destroy.
  if (IsOrDerivesFrom(&type, engine::AudioClip::StaticType()))
    engine::Debug::LogWarning(Format("- DestroyAudioClip {0} ({1}) coz no callback,  f={2}", relativePath, key, frame));
  else
    engine::Debug::LogWarning(Format("- DestroyTexture {0} ({1}) coz no callback,  f={2}", relativePath, key, frame));
  if (object) engine::Destroy(engine::Ref<engine::Object>(object));
}

}  // namespace QelGame
