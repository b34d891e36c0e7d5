// The scene component that advances every enabled GPU-skinned model once per frame, in the late
// phase, by the engine's frame time. One lives in the start scene (InstallModelsHooks puts it
// there); models register when enabled and unregister when disabled.
//
// The pass walks a snapshot of the registered models taken when it starts, and skips a model that
// is unregistered or destroyed by the time its turn comes, so callbacks run from the pass (clip
// ends) may enable, disable or destroy models: a model registered during the pass is first
// advanced in the next frame. Inside a pass each model is advanced once, also when it is a part
// of another model (GPUSkinning::UpdateAnimator). Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/MonoBehaviour.h"
#include "foundation/collections/Dictionary.h"

namespace QelGame {

class GPUSkinning;

class GPUSkinningUpdater : public engine::MonoBehaviour {
 public:
  QEL_TYPE(GPUSkinningUpdater, "QelGame.GPUSkinningUpdater", engine::MonoBehaviour)

  GPUSkinningUpdater() = default;
  GPUSkinningUpdater(const GPUSkinningUpdater& other) : engine::MonoBehaviour(other) {}

  // The component made last (null once destroyed).
  static engine::Ref<GPUSkinningUpdater> instance();
  // Register or unregister a model with the instance; nothing without one (or for null).
  static void Add(const engine::Ref<GPUSkinning>& gpuSkinning);
  static void Remove(const engine::Ref<GPUSkinning>& gpuSkinning);
  // The pass in progress (a number that grows by one per pass), or -1 outside one.
  static std::int64_t currentPass() { return s_pass; }

  // The registered models as keys (values are null).
  CustomGeneric::DictionaryObject2Object hashSet;

  // One pass over the registered models (what the late phase runs).
  void Advance(float delta);

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  std::vector<engine::ObjectPtr> snapshot_;  // reused by every pass
  static inline std::int64_t s_pass = -1;
  static inline std::int64_t s_passCount = 0;
};

}  // namespace QelGame
