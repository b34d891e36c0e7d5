// Sorting groups: a component that makes the renderers under its object sort as one, at its
// sorting order. Nothing is sorted here; order and enabled flag are kept. Main thread.
#pragma once

#include "engine/Component.h"

namespace engine {

class SortingGroup : public Behaviour {
 public:
  QEL_TYPE(SortingGroup, "Engine.SortingGroup", Behaviour)

  SortingGroup() = default;
  SortingGroup(const SortingGroup& other) = default;

  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int order) { sortingOrder_ = order; }

 private:
  int sortingOrder_ = 0;
};

}  // namespace engine
