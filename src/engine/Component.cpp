/*
 * Components reach their scene object through a weak link locked at each use, so without a living
 * object the queries here return null or false. Enabling and destruction pass through virtual
 * hooks that subclasses override.
 */
#include "engine/Component.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/SceneOps.h"

namespace engine {

Ref<GameObject> Component::gameObject() const { return Ref<GameObject>(owner_.lock()); }

Ref<Transform> Component::transform() const {
  auto go = owner_.lock();
  return go ? go->transform() : nullptr;
}

bool Component::CompareTag(std::string_view tag) const {
  auto go = owner_.lock();
  return go && go->CompareTag(tag);
}

void Component::set_name(std::string value) {
  if (auto go = owner_.lock())
    go->set_name(std::move(value));
  else
    Object::set_name(std::move(value));
}

void Component::OnObjectDestroy() {
  // Runs while the component is still in its object's list.
  OnComponentDestroy();
  if (auto go = owner_.lock()) {
    auto& list = go->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == this; });
    if (it != list.end()) list.erase(it);
  }
}

void Behaviour::set_enabled(bool value) {
  if (enabled_ == value) return;
  // Stored first so that SyncLifecycle sees the new value.
  enabled_ = value;
  if (!IsDestroyed()) SyncLifecycle();
}

bool Behaviour::isActiveAndEnabled() const {
  if (IsDestroyed() || !enabled_) return false;
  auto go = gameObject();
  return go && go->activeInHierarchy();
}

}  // namespace engine
