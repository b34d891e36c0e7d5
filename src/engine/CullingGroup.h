// Visibility groups: bounding spheres tested against one camera's view, with a callback when a
// sphere's visibility changes. The headless engine draws nothing and tests no view itself: the
// visibility of each sphere is reported to the group (ReportVisibility, by tests or a device that
// culls), and the group calls back as the engine would. Not an engine object: held by shared
// pointer; Dispose (or destruction) ends it. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "engine/Camera.h"
#include "engine/Math.h"

namespace engine {

struct BoundingSphere {
  Vector3 position;
  float radius = 0;
};

struct CullingGroupEvent {
  int index = 0;
  bool isVisible = false;
  bool wasVisible = false;
  bool hasBecomeVisible() const { return isVisible && !wasVisible; }
  bool hasBecomeInvisible() const { return !isVisible && wasVisible; }
};

class CullingGroup {
 public:
  using StateChanged = std::function<void(const CullingGroupEvent&)>;

  CullingGroup();
  ~CullingGroup();
  CullingGroup(const CullingGroup&) = delete;
  CullingGroup& operator=(const CullingGroup&) = delete;

  Ref<Camera> targetCamera() const { return targetCamera_; }
  void set_targetCamera(Ref<Camera> camera) { targetCamera_ = std::move(camera); }
  bool enabled() const { return enabled_; }
  void set_enabled(bool v) { enabled_ = v; }
  void set_onStateChanged(StateChanged fn) { onStateChanged_ = std::move(fn); }

  // The spheres (copied); spheres beyond `count` are not tested (count clamped to the spheres).
  void SetBoundingSpheres(std::vector<BoundingSphere> spheres);
  void SetBoundingSphereCount(int count);
  int boundingSphereCount() const { return count_; }
  const std::vector<BoundingSphere>& boundingSpheres() const { return spheres_; }
  // Whether sphere `index` was last reported visible (false out of range).
  bool IsVisible(int index) const;

  // Reports the visibility of sphere `index` to the group's camera. Ignored while disabled,
  // disposed, without a live target camera, or for an index out of the tested spheres;
  // otherwise a change is stored and then called back.
  void ReportVisibility(int index, bool visible);

  void Dispose();
  bool disposed() const { return disposed_; }
  // Groups not disposed, in creation order (for drivers of visibility).
  static const std::vector<CullingGroup*>& live();

 private:
  Ref<Camera> targetCamera_;
  bool enabled_ = true;
  bool disposed_ = false;
  StateChanged onStateChanged_;
  std::vector<BoundingSphere> spheres_;
  std::vector<bool> visible_;
  int count_ = 0;
};

}  // namespace engine
