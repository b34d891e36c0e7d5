// Lua exports of the clip player: its speed, names, clips, play states and its Play, CrossFade and
// GetNormalizedTime (the time may be left out, as on the model). Its frame step and the frame
// conversions are the model's to call.
#include "luabind/Registry.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningAnimator.h"
#include "models/ModelsExports.h"

namespace QelGame {

void RegisterGPUSkinningAnimatorExports(luabind::Registry& r) {
  using S = GPUSkinningAnimatorPlayState;
  using A = GPUSkinningAnimator;
  r.Class<S>("QelGame.GPUSkinningAnimatorPlayState")
      .Field("finish", &S::finish)
      .Field("startPlayTime", &S::startPlayTime)
      .Field("lastElapsedTime", &S::lastElapsedTime)
      .Field("elapsedTime", &S::elapsedTime)
      .Field("normalizedTime", &S::normalizedTime)
      .Field("normalizedPlayTime", &S::normalizedPlayTime)
      .Field("duration", &S::duration)
      .Field("playEventIndex", &S::playEventIndex)
      .Field("lastIsFront", &S::lastIsFront)
      .Method("ResetPlayState", &S::ResetPlayState)
      .Method("CloneTo", &S::CloneTo);
  r.Class<A>("QelGame.GPUSkinningAnimator")
      .Field("speed", &A::speed)
      .Property("currentState", [](const A& a) { return a.currentState; })
      .Property("crossState", [](const A& a) { return a.crossState; })
      .Property("currentClipInfo", [](const A& a) { return a.currentClipInfo; })
      .Property("crossClipInfo", [](const A& a) { return a.crossClipInfo; })
      .Property("playStateInfo", [](const A& a) { return a.playStateInfo; })
      .Property("crossPlayStateInfo", [](const A& a) { return a.crossPlayStateInfo; })
      .Property("crossDuration", [](const A& a) { return a.crossDuration; })
      .Property("playType", [](const A& a) { return a.playType; })
      .Method("Play", [](A& a, const GPUSkinningClipInfoPtr& clip) { a.Play(clip, GPUSkinning::kNoTime); })
      .Method("Play", [](A& a, const GPUSkinningClipInfoPtr& clip, float t) { a.Play(clip, t); })
      .Method("CrossFade", [](A& a, const GPUSkinningClipInfoPtr& clip, float d) { a.CrossFade(clip, d, GPUSkinning::kNoTime); })
      .Method("CrossFade", [](A& a, const GPUSkinningClipInfoPtr& clip, float d, float t) { a.CrossFade(clip, d, t); })
      .Method("GetNormalizedTime", &A::GetNormalizedTime);
}

}  // namespace QelGame
