// Lua exports of the task bases: state and errors (read only), Cancel, ClearCallback, Dispose;
// for downloads TotalSize, parameters, retryTimes (read only), CancelButNotAbort and Init;
// with every hotfix slot and the base calls of the overrides whose base has a body.
// ETaskState is reached under its class, QelGame.BaseNetworkTask.ETaskState (also as
// QelGame.BaseNetworkTask_ETaskState, the name scripts used before).
#include <optional>
#include <string>

#include "net/BaseNetworkTask.h"
#include "net/NetConvert.lua.h"
#include "net/NetExports.h"

namespace QelGame {
namespace {
using OptText = std::optional<std::string>;
// An absent reason becomes an empty view, so the tasks' Cancel methods get a string_view either
// way. The view points into the caller's string without copying it, so it is valid only while that
// optional lives; the lambdas below use it within one call, which keeps to that.
std::string_view ReasonOf(const OptText& reason) { return reason ? std::string_view(*reason) : std::string_view(); }
}  // namespace

// Properties are given a getter alone, so scripts can read them but not assign them;
// set_retryTimes exists in C++ and is left out here. Methods go through small lambdas where an
// argument has to be converted first, as with the optional cancel reason.
void RegisterBaseNetworkTaskExports(luabind::Registry& r) {
  using N = BaseNetworkTask;
  using S = N::ETaskState;
  // The numbers are taken from the C++ enumerators, so a reordering there carries over by itself.
  // A new state does not: it has to be added by hand to this list and to the one below, or the two
  // script names would disagree.
  r.Enum("QelGame.BaseNetworkTask_ETaskState",
         {{"Created", static_cast<std::int64_t>(S::Created)},
          {"Running", static_cast<std::int64_t>(S::Running)},
          {"Completed", static_cast<std::int64_t>(S::Completed)},
          {"Canceled", static_cast<std::int64_t>(S::Canceled)}});
  // The same four pairs under the nested name. Both tables hold plain integers from one enum, so a
  // value read through one name equals the value read through the other.
  r.Enum("QelGame.BaseNetworkTask.ETaskState",
         {{"Created", static_cast<std::int64_t>(S::Created)},
          {"Running", static_cast<std::int64_t>(S::Running)},
          {"Completed", static_cast<std::int64_t>(S::Completed)},
          {"Canceled", static_cast<std::int64_t>(S::Canceled)}});
  // Each Hotfix line ties a script-side name to one static slot of the class. The texts are plain
  // strings that the compiler cannot check against the member beside them, so a slot renamed in
  // C++ needs its text looked at as well.
  r.Class<N>("QelGame.BaseNetworkTask")
      .Property("state", &N::state)
      .Property("error", &N::error)
      .Property("errorType", &N::errorType)
      .Property("hasError", &N::hasError)
      .Property("isDone", &N::isDone)
      .Property("progress", &N::progress)
      .Method("Cancel", [](N& t, const OptText& reason) { t.Cancel(ReasonOf(reason)); })
      .Method("ClearCallback", [](N& t) { t.ClearCallback(); })
      .Method("Dispose", [](N& t) { t.Dispose(); })
      .Hotfix("_c__Hotfix0_ctor", &N::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_state", &N::Hotfix0_get_state)
      .Hotfix("__Hotfix0_set_state", &N::Hotfix0_set_state)
      .Hotfix("__Hotfix0_get_errorType", &N::Hotfix0_get_errorType)
      .Hotfix("__Hotfix0_set_errorType", &N::Hotfix0_set_errorType)
      .Hotfix("__Hotfix0_get_error", &N::Hotfix0_get_error)
      .Hotfix("__Hotfix0_set_error", &N::Hotfix0_set_error)
      .Hotfix("__Hotfix0_get_progress", &N::Hotfix0_get_progress)
      .Hotfix("__Hotfix0_set_progress", &N::Hotfix0_set_progress)
      .Hotfix("__Hotfix0_get_hasError", &N::Hotfix0_get_hasError)
      .Hotfix("__Hotfix0_get_isDone", &N::Hotfix0_get_isDone)
      .Hotfix("__Hotfix0_Dispose", &N::Hotfix0_Dispose)
      .Hotfix("__Hotfix0_OnDispose", &N::Hotfix0_OnDispose)
      .Hotfix("__Hotfix0_ClearCallback", &N::Hotfix0_ClearCallback);

  using D = BaseDownloadTask;
  // The BaseCall entries name BaseNetworkTask explicitly, which switches off virtual dispatch. A
  // plain t.OnDispose() would land in the most derived override again, so a script replacement
  // that wants the base behaviour would re-enter what it replaced. Cancel and ClearCallback are
  // registered again with a D&, so the call is resolved from the download class. Init takes its
  // parameters by value and moves that handle on, which spares one more reference count change.
  r.Class<D>("QelGame.BaseDownloadTask")
      .Base<N>()
      .Property("TotalSize", &D::TotalSize)
      .Property("parameters", &D::parameters)
      .Property("retryTimes", &D::retryTimes)
      .Method("Cancel", [](D& t, const OptText& reason) { t.Cancel(ReasonOf(reason)); })
      .Method("CancelButNotAbort", [](D& t, const OptText& reason) { t.CancelButNotAbort(ReasonOf(reason)); })
      .Method("ClearCallback", [](D& t) { t.ClearCallback(); })
      .Method("Init", [](D& t, DownloadTaskParametersPtr param, bool useContinue) { t.Init(std::move(param), useContinue); })
      .BaseCall("OnDispose", [](D& t) { t.BaseNetworkTask::OnDispose(); })
      .BaseCall("ClearCallback", [](D& t) { t.BaseNetworkTask::ClearCallback(); })
      .Hotfix("_c__Hotfix0_ctor", &D::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_parameters", &D::Hotfix0_get_parameters)
      .Hotfix("__Hotfix0_set_parameters", &D::Hotfix0_set_parameters)
      .Hotfix("__Hotfix0_get_TotalSize", &D::Hotfix0_get_TotalSize)
      .Hotfix("__Hotfix0_set_TotalSize", &D::Hotfix0_set_TotalSize)
      .Hotfix("__Hotfix0_get_retryTimes", &D::Hotfix0_get_retryTimes)
      .Hotfix("__Hotfix0_set_retryTimes", &D::Hotfix0_set_retryTimes)
      .Hotfix("__Hotfix0_Cancel", &D::Hotfix0_Cancel)
      .Hotfix("__Hotfix0_OnDispose", &D::Hotfix0_OnDispose)
      .Hotfix("__Hotfix0_ClearCallback", &D::Hotfix0_ClearCallback)
      .Hotfix("__Hotfix0_Init", &D::Hotfix0_Init)
      .Hotfix("__Hotfix0_Reset", &D::Hotfix0_Reset)
      .Hotfix("__Hotfix0_ChangeHostAndRestart", &D::Hotfix0_ChangeHostAndRestart)
      .Hotfix("__Hotfix0_Restart", &D::Hotfix0_Restart)
      .Hotfix("__Hotfix0_CancelButNotAbort", &D::Hotfix0_CancelButNotAbort)
      .Hotfix("__Hotfix0_MarkCompleted", &D::Hotfix0_MarkCompleted)
      .Hotfix("__Hotfix0_RecordFinishTime", &D::Hotfix0_RecordFinishTime)
      .Hotfix("__Hotfix0_MakeFileReport", &D::Hotfix0_MakeFileReport)
      .Hotfix("__Hotfix0_MakeObjectReport", &D::Hotfix0_MakeObjectReport)
      .Hotfix("__Hotfix0_MakeFailureReport", &D::Hotfix0_MakeFailureReport)
      .Hotfix("__Hotfix0_InvokeCallback", &D::Hotfix0_InvokeCallback)
      .Hotfix("__Hotfix0_RequestUrl", &D::Hotfix0_RequestUrl);
}

}  // namespace QelGame
