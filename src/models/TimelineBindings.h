// What timelines of the framework carry: the binding records stored on a timeline's root, the
// root's runtime info, the GPU-skinning track (its clip plays an action once on the bound model),
// and two components whose values a timeline animates (a rim light, a shadow size). Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/Transform.h"
#include "engine/timeline/Timeline.h"

namespace QelGame {

enum class TimelineBindingObjectType : std::int32_t {
  Undefined = -1,
  CameraBarin = 0,  // the camera-rig brain
  VirtualCamera = 1,
  Model = 2,
  Effect = 3,
  GPUModel = 4,
  Hero = 5,
};

// One binding record (shared: scripts and the runtime info hold the same record).
struct TimelineBindingInfo {
  std::int32_t trackIndex = -1;  // the director's output; -1 none
  std::int32_t clipIndex = -1;   // the clip of that track; -1 the whole track
  engine::Ref<engine::Object> bindingObject;  // set by scripts; Prepare may replace it
  std::int32_t objectType = -1;               // a TimelineBindingObjectType
  std::string assetId;                        // for scripts
  bool active = false;                        // for scripts
  std::string name;  // of the virtual-camera object made when none is bound
  engine::Vector3 position{0, 0, 0};
  engine::Vector3 eulerAngles{0, 0, 0};
  engine::Vector3 scale{1, 1, 1};
  float fov = 60;  // degrees, of a virtual camera
  engine::Ref<engine::Transform> parent;  // when parentIndex is -1
  std::int32_t parentIndex = -1;          // the record whose GPU-skinned model is the parent
  std::string bone;                       // of that parent model; empty: the parent itself
};
using TimelineBindingInfoPtr = std::shared_ptr<TimelineBindingInfo>;

class TimelineRuntimeInfo : public engine::MonoBehaviour {
 public:
  QEL_TYPE(TimelineRuntimeInfo, "QelGame.TimelineRuntimeInfo", engine::MonoBehaviour)

  TimelineRuntimeInfo() = default;
  // Instantiate copies every record (a copy's records are its own); the director is looked up
  // again.
  TimelineRuntimeInfo(const TimelineRuntimeInfo& other);

  float duration = 0;  // for scripts
  std::vector<TimelineBindingInfoPtr> bindingInfos;

  // The cached director, or when it is not alive the same object's director (cached).
  engine::Ref<timeline::PlayableDirector> director();

 private:
  engine::Ref<timeline::PlayableDirector> m_director;
};

// Every frame: "_RimLightParams" = (color.r, color.g, color.b, shininess) in the property block
// of the renderer of the child "mesh" (nothing without that child or renderer).
class TimelineModelShaderEffect : public engine::MonoBehaviour {
 public:
  QEL_TYPE(TimelineModelShaderEffect, "QelGame.TimelineModelShaderEffect", engine::MonoBehaviour)

  TimelineModelShaderEffect() = default;
  TimelineModelShaderEffect(const TimelineModelShaderEffect& other)
      : MonoBehaviour(other), color(other.color), shininess(other.shininess) {}

  engine::Color color{1, 1, 1, 1};
  float shininess = 1;

  void Update() override;

 private:
  engine::MaterialPropertyBlock block_;  // reused every frame
};

// A value the timeline animates and scripts read.
class TimelineShadowController : public engine::MonoBehaviour {
 public:
  QEL_TYPE(TimelineShadowController, "QelGame.TimelineShadowController", engine::MonoBehaviour)
  TimelineShadowController() = default;
  TimelineShadowController(const TimelineShadowController& other) : MonoBehaviour(other), size(other.size) {}
  float size = 0;
};

// Plays `action` once on the GPU-skinned model the track is bound to: a cross-fade of
// crossDuration when it is positive, else a play, both from time 0. A playable plays once in its
// life, also when the model is missing.
class TimelineGPUSkinnningPlayable : public timeline::PlayableBehaviour {
 public:
  std::string action;
  float crossDuration = 0;
  bool played = false;

  void ProcessFrame(const timeline::Playable& playable, const timeline::FrameData& info,
                    const engine::Ref<engine::Object>& playerData) override;
};

class TimelineGPUSkinnningClip : public timeline::PlayableAsset {
 public:
  QEL_TYPE(TimelineGPUSkinnningClip, "QelGame.TimelineGPUSkinnningClip", timeline::PlayableAsset)
  std::string action;
  float crossDuration = 0;

  timeline::Playable CreatePlayable(timeline::PlayableGraph& graph, const engine::Ref<engine::Object>& owner) override;
};

// Its clips are TimelineGPUSkinnningClip; it is bound to a GPUSkinning.
class TimelineGPUSkinnningTrack : public timeline::TrackAsset {
 public:
  QEL_TYPE(TimelineGPUSkinnningTrack, "QelGame.TimelineGPUSkinnningTrack", timeline::TrackAsset)
};

}  // namespace QelGame
