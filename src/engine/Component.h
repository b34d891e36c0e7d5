// Components: what a scene object is made of. Owned by their GameObject; a component keeps only
// a weak link back to it.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"

namespace engine {

class GameObject;
class Transform;
class Component;
namespace detail {
struct SceneOps;
}

// Makes a copy of a component of one concrete type (Instantiate).
using ComponentCloner = std::shared_ptr<Component> (*)(const Component&);

// What Instantiate copied: each object of the original subtree (objects, transforms,
// components) with its copy. A copied component re-points its references to objects of the
// original subtree through it, so a template's inner links lead into the copy.
class ObjectRemap {
 public:
  // Re-points ref to the copy of its target; a target outside the copied subtree stays.
  template <class T>
  void operator()(Ref<T>& ref) const {
    auto it = copies_.find(ref.get());
    if (it == copies_.end()) return;
    if (auto copy = std::dynamic_pointer_cast<T>(it->second)) ref = Ref<T>(std::move(copy));
  }
  void Add(const Object* original, std::shared_ptr<Object> copy) { copies_[original] = std::move(copy); }
  // The copied components, in the order they were made.
  std::vector<std::shared_ptr<Component>> components;

 private:
  std::unordered_map<const Object*, std::shared_ptr<Object>> copies_;
};

class Component : public Object {
 public:
  QEL_TYPE(Component, "Engine.Component", Object)

  Component() = default;
  // Copies the fields of a component (Instantiate); the copy belongs to no object yet.
  Component(const Component& other) : Object(other) {}
  Component& operator=(const Component&) = delete;

  // Null once the component or its object is gone.
  Ref<GameObject> gameObject() const;
  Ref<Transform> transform() const;
  bool CompareTag(std::string_view tag) const;
  // A component's name is its object's name.
  void set_name(std::string value) override;
  // Instantiate calls it on each copy once the whole subtree is copied (before Awake), for the
  // references the copy holds to objects of the original subtree.
  virtual void RemapReferences(const ObjectRemap& remap) {}

 protected:
  void OnObjectDestroy() override;
  // Called when the component is destroyed (alone or with its object), before it reads null.
  virtual void OnComponentDestroy() {}

 private:
  friend class GameObject;
  friend struct detail::SceneOps;
  std::weak_ptr<GameObject> owner_;
  ComponentCloner cloner_ = nullptr;
};

class Behaviour : public Component {
 public:
  QEL_TYPE(Behaviour, "Engine.Behaviour", Component)

  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

  bool enabled() const { return enabled_; }
  // Delivers OnEnable/OnDisable when the change takes effect on an active object.
  void set_enabled(bool value);
  // Enabled, on an object active in the hierarchy, and not destroyed.
  bool isActiveAndEnabled() const;

 protected:
  // Lifecycle plumbing for subclasses (MonoBehaviour); plain behaviours ignore it.
  virtual void SyncLifecycle() {}

 private:
  friend struct detail::SceneOps;
  friend class GameObject;
  bool enabled_ = true;
};

}  // namespace engine
