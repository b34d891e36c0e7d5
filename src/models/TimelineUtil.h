// Binding a timeline before it plays: the records of the root's TimelineRuntimeInfo are turned
// into runtime objects (virtual cameras made or found, the rig's brain, GPU-skinned models),
// hung on their parents or on resident bone nodes, and bound to the director's tracks (generic
// bindings) or clips (exposed references under "exposedName_<track>_<clip>").
//
// Records are walked in order: a record naming another as its parent must come after it.
// Missing or out-of-range indices, parents and bones, and unbound tracks are skipped. Hotfix
// class: every operation carries a slot. Main thread.
#pragma once

#include <vector>

#include "engine/GameObject.h"
#include "engine/timeline/Timeline.h"
#include "foundation/Hotfix.h"
#include "models/TimelineBindings.h"

namespace QelGame {

class TimelineUtil {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;
  using DirectorRef = engine::Ref<timeline::PlayableDirector>;
  using Records = std::vector<TimelineBindingInfoPtr>;
  using Outputs = std::vector<timeline::PlayableBinding>;

  // Binds every record of the timeline on the object. An object without a TimelineRuntimeInfo,
  // a director or a playable asset is an error (std::invalid_argument), before anything changes.
  static void Prepare(const GameObjectRef& gameObject);
  // The same for the Hero records only; no camera is touched.
  static void PrepareHeroOnly(const GameObjectRef& gameObject);
  // Parents the record's object (a live scene object only) and sets its local pose.
  static void Hang(const Records& bindingInfos, const TimelineBindingInfoPtr& info);
  // Binds the record to its track or clip.
  static void Binding(const DirectorRef& director, const Outputs& outputs, const TimelineBindingInfoPtr& info);

  // ---- hotfix slots
  static inline HotfixSlot<void(const GameObjectRef&)> Hotfix0_Prepare;
  static inline HotfixSlot<void(const GameObjectRef&)> Hotfix0_PrepareHeroOnly;
  static inline HotfixSlot<void(const Records&, const TimelineBindingInfoPtr&)> Hotfix0_Hang;
  static inline HotfixSlot<void(const DirectorRef&, const Outputs&, const TimelineBindingInfoPtr&)> Hotfix0_Binding;
};

}  // namespace QelGame
