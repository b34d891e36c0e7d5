// Lua exports of the timeline package's pieces that bindings and scripts touch: the director
// (asset, generic bindings, reference values, its clock and evaluation), assets and their outputs,
// timelines and tracks made and filled by scripts, and the camera-rig shot clip.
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
  r.Class<TrackAsset>("Timeline.TrackAsset")
      .Base<PlayableAsset>()
      .CtorWith([] { return engine::New<TrackAsset>(); })
      .Property("clipCount", [](const TrackAsset& t) { return static_cast<int>(t.clips.size()); })
      .Method("AddClip", &TrackAsset::AddClip);
  r.Class<TimelineAsset>("Timeline.TimelineAsset")
      .Base<PlayableAsset>()
      .CtorWith([] { return engine::New<TimelineAsset>(); })
      .Property("trackCount", [](const TimelineAsset& t) { return static_cast<int>(t.tracks.size()); })
      .Method("AddTrack", [](TimelineAsset& t, const engine::Ref<TrackAsset>& track) {
        if (track) t.tracks.push_back(track);
      });
  r.Class<ControlPlayableAsset>("Timeline.ControlPlayableAsset").Base<PlayableAsset>();
  r.Class<rig::CameraShot>("Rig.CameraShot").Base<PlayableAsset>();
  r.Class<PlayableDirector>("Timeline.PlayableDirector")
      .Base<engine::Behaviour>()
      .Field("playableAsset", &PlayableDirector::playableAsset)
      .Field("time", &PlayableDirector::time)
      .Method("Evaluate", &PlayableDirector::Evaluate)
      .Method("SetGenericBinding", &PlayableDirector::SetGenericBinding)
      .Method("GetGenericBinding", &PlayableDirector::GetGenericBinding)
      .Method("SetReferenceValue", &PlayableDirector::SetReferenceValue)
      .Method("GetReferenceValue", &PlayableDirector::GetReferenceValue);
  ExportComponentType<PlayableDirector>(r, "Timeline.PlayableDirector");
}

}  // namespace luabind::detail
