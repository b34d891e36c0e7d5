/*
 * Stores the last reported visibility of each sphere and calls back only when a report changes it.
 * Groups list themselves while undisposed, so whatever drives visibility can find them.
 */
#include "engine/CullingGroup.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<CullingGroup*>& Live() {
  // Never freed, so a group destroyed during static teardown can still remove itself.
  static auto* live = new std::vector<CullingGroup*>;  // main thread only
  return *live;
}
}  // namespace

CullingGroup::CullingGroup() { Live().push_back(this); }

CullingGroup::~CullingGroup() { Dispose(); }

const std::vector<CullingGroup*>& CullingGroup::live() { return Live(); }

void CullingGroup::SetBoundingSpheres(std::vector<BoundingSphere> spheres) {
  spheres_ = std::move(spheres);
  // New spheres all start invisible, without a callback for those that were visible before.
  visible_.assign(spheres_.size(), false);
  count_ = static_cast<int>(spheres_.size());
}

void CullingGroup::SetBoundingSphereCount(int count) {
  // With 5 spheres, 9 becomes 5 and -1 becomes 0. Stored flags are kept, so raising the count
  // again brings back their old values.
  count_ = std::clamp(count, 0, static_cast<int>(spheres_.size()));
}

bool CullingGroup::IsVisible(int index) const {
  return index >= 0 && index < count_ && visible_[static_cast<std::size_t>(index)];
}

void CullingGroup::ReportVisibility(int index, bool visible) {
  if (disposed_ || !enabled_ || !targetCamera_ || index < 0 || index >= count_) return;
  const bool was = visible_[static_cast<std::size_t>(index)];
  if (was == visible) return;
  visible_[static_cast<std::size_t>(index)] = visible;
  if (onStateChanged_) {
    const StateChanged fn = onStateChanged_;  // the callback may dispose the group
    fn(CullingGroupEvent{index, visible, was});
  }
}

void CullingGroup::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  onStateChanged_ = nullptr;
  targetCamera_ = nullptr;
  std::erase(Live(), this);
}

}  // namespace engine
