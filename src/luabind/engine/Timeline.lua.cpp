// Lua exports of the timeline package's pieces that bindings touch: the director (asset, generic
// bindings, reference values), assets and their outputs, tracks, and the camera-rig shot clip.
#include "engine/rig/CameraShot.h"
#include "engine/timeline/Timeline.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

void RegisterTimelineExports(Registry& r) {
  using namespace timeline;
  r.Class<PlayableBinding>("Timeline.PlayableBinding")
      .Field("sourceObject", &PlayableBinding::sourceObject)
      .Field("streamName", &PlayableBinding::streamName);
  r.Class<PlayableAsset>("Timeline.PlayableAsset")
      .Base<engine::Object>()
      .Property("outputs", [](PlayableAsset& a) { return a.outputs(); });
  r.Class<TrackAsset>("Timeline.TrackAsset").Base<PlayableAsset>();
  r.Class<TimelineAsset>("Timeline.TimelineAsset").Base<PlayableAsset>();
  r.Class<ControlPlayableAsset>("Timeline.ControlPlayableAsset").Base<PlayableAsset>();
  r.Class<rig::CameraShot>("Rig.CameraShot").Base<PlayableAsset>();
  r.Class<PlayableDirector>("Timeline.PlayableDirector")
      .Base<engine::Behaviour>()
      .Field("playableAsset", &PlayableDirector::playableAsset)
      .Method("SetGenericBinding", &PlayableDirector::SetGenericBinding)
      .Method("GetGenericBinding", &PlayableDirector::GetGenericBinding)
      .Method("SetReferenceValue", &PlayableDirector::SetReferenceValue)
      .Method("GetReferenceValue", &PlayableDirector::GetReferenceValue);
  ExportComponentType<PlayableDirector>(r, "Timeline.PlayableDirector");
}

}  // namespace luabind::detail
