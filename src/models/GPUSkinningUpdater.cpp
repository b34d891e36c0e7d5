#include "models/GPUSkinningUpdater.h"

#include "engine/Time.h"
#include "models/GPUSkinning.h"

namespace QelGame {
namespace {

std::weak_ptr<GPUSkinningUpdater>& Instance() {
  static std::weak_ptr<GPUSkinningUpdater> instance;  // main thread only
  return instance;
}

}  // namespace

engine::Ref<GPUSkinningUpdater> GPUSkinningUpdater::instance() {
  auto p = Instance().lock();
  return p && p->IsAlive() ? engine::Ref<GPUSkinningUpdater>(p) : nullptr;
}

void GPUSkinningUpdater::Add(const engine::Ref<GPUSkinning>& model) {
  auto updater = instance();
  if (!updater || !model) return;
  updater->hashSet.TryAdd(model.shared(), nullptr);
}

void GPUSkinningUpdater::Remove(const engine::Ref<GPUSkinning>& model) {
  auto updater = instance();
  if (!updater || !model.get()) return;
  updater->hashSet.Remove(model.shared());
}

void GPUSkinningUpdater::Awake() { Instance() = std::static_pointer_cast<GPUSkinningUpdater>(shared_from_this()); }

void GPUSkinningUpdater::LateUpdate() { Advance(engine::Time::deltaTime()); }

void GPUSkinningUpdater::Advance(float delta) {
  // The snapshot is taken whole before any model runs, and released at the end of the pass.
  snapshot_.clear();
  for (const auto& pair : hashSet) snapshot_.push_back(pair.key);
  struct PassScope {
    std::int64_t outer;
    PassScope() : outer(s_pass) { s_pass = s_passCount++; }
    ~PassScope() { s_pass = outer; }
  } scope;
  // By index: a model's callback may start a pass of its own (a script calling Advance is not
  // possible, but UpdateAnimator is), which does not touch this snapshot.
  const std::size_t n = snapshot_.size();
  for (std::size_t i = 0; i < n && i < snapshot_.size(); ++i) {
    const engine::ObjectPtr key = snapshot_[i];
    auto model = std::static_pointer_cast<GPUSkinning>(key);
    if (!model || !model->IsAlive() || !hashSet.ContainsKey(key)) continue;
    model->UpdateAnimator(delta);
  }
  snapshot_.clear();
}

void GPUSkinningUpdater::OnDestroy() {
  hashSet.Clear();
  snapshot_.clear();
  if (Instance().lock().get() == this) Instance().reset();
}

}  // namespace QelGame
