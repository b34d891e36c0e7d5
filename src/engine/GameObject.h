// Scene objects: a name, a tag, a layer, an active flag, a Transform and more components.
//
// Components are searched by C++ type (dynamic cast, so base classes match) or by type
// descriptor (for the binding). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

namespace engine {

class GameObject : public Object {
  struct Key {
    explicit Key() = default;
  };

 public:
  QEL_TYPE(GameObject, "Engine.GameObject", Object)

  // A new root object with a Transform, in the active scene.
  static Ref<GameObject> Create(std::string name = "New Game Object");
  // The first active object with this name (or "/"-separated path from a root).
  static Ref<GameObject> Find(std::string_view nameOrPath);

  GameObject(Key, std::string name);

  Ref<Transform> transform() const { return Ref<Transform>(transform_); }
  // Renames the object and its components.
  void set_name(std::string value) override;
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  // Values outside 0..31 are refused (error logged).
  void set_layer(int layer);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool value);
  Scene scene() const;

  // Awake (and OnEnable) run inside the call when the object is active. Null (error logged) on
  // a destroyed object, or for a second Transform.
  template <class T>
  Ref<T> AddComponent();
  // By descriptor, for types registered with RegisterComponentType.
  Ref<Component> AddComponent(const TypeInfo& type);

  template <class T>
  Ref<T> GetComponent() const;
  template <class T>
  std::vector<Ref<T>> GetComponents() const;
  template <class T>
  Ref<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
  // This object first, then its ancestors.
  template <class T>
  Ref<T> GetComponentInParent(bool includeInactive = false) const;

  Ref<Component> GetComponent(const TypeInfo& type) const;
  std::vector<Ref<Component>> GetComponents(const TypeInfo& type) const;
  Ref<Component> GetComponentInChildren(const TypeInfo& type, bool includeInactive = false) const;
  std::vector<Ref<Component>> GetComponentsInChildren(const TypeInfo& type, bool includeInactive = false) const;
  Ref<Component> GetComponentInParent(const TypeInfo& type, bool includeInactive = false) const;

  int componentCount() const { return static_cast<int>(components_.size()); }

  // Visits components of this subtree (pre-order, own components first) until fn returns false.
  // Inactive objects (and their subtrees) are skipped unless includeInactive.
  void VisitComponentsInChildren(bool includeInactive,
                                 const std::function<bool(const std::shared_ptr<Component>&)>& fn) const;
  void VisitComponentsInParent(bool includeInactive,
                               const std::function<bool(const std::shared_ptr<Component>&)>& fn) const;

 protected:
  void OnObjectDestroy() override;

 private:
  friend struct detail::SceneOps;
  friend class Transform;
  friend class Component;

  // Adds a made component: links it, then runs its lifecycle as the object's state says.
  void AttachComponent(const std::shared_ptr<Component>& c);
  // False (error logged) when the object cannot take this component now.
  bool CanAddComponent(bool isTransform) const;

  std::shared_ptr<Transform> transform_;          // also components_[0]
  std::vector<std::shared_ptr<Component>> components_;
  std::weak_ptr<detail::SceneData> scene_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroying_ = false;
};

// ---- free functions of the object model

// Copies the subtree with its components (fields copied by each type's copy constructor).
// The root copy is named "<name>(Clone)" and placed under `parent` (scene root when null):
// worldPositionStays keeps the original's world pose, otherwise its local pose. Awake and
// OnEnable of the copies run as on creation.
Ref<GameObject> Instantiate(const Ref<GameObject>& original, const Ref<Transform>& parent = nullptr,
                            bool worldPositionStays = true);

// Components of type T on active objects of the loaded scenes and of the kept-objects scene.
template <class T>
std::vector<Ref<T>> FindObjectsOfType(bool includeInactive = false);
template <class T>
Ref<T> FindObjectOfType(bool includeInactive = false);
std::vector<Ref<Component>> FindObjectsOfType(const TypeInfo& type, bool includeInactive = false);

// Makes AddComponent(const TypeInfo&) able to create T.
template <class T>
void RegisterComponentType();
void RegisterComponentFactory(const TypeInfo& type, std::function<std::shared_ptr<Component>()> make,
                              ComponentCloner cloner);
// Whether AddComponent(const TypeInfo&) can create the type (it was registered).
bool CanCreateComponent(const TypeInfo& type);

namespace detail {
// Visits every component of the loaded scenes (and the kept-objects scene) until fn returns false.
void VisitAllComponents(bool includeInactive, const std::function<bool(const std::shared_ptr<Component>&)>& fn);

template <class T>
std::shared_ptr<Component> CloneComponent(const Component& c) {
  if constexpr (std::is_copy_constructible_v<T>) {
    return std::make_shared<T>(static_cast<const T&>(c));
  } else {
    return std::make_shared<T>();
  }
}
}  // namespace detail

// ---- templates

template <class T>
Ref<T> GameObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent<T>: T must be a Component");
  if (!CanAddComponent(std::is_base_of_v<Transform, T>)) return nullptr;
  auto c = std::make_shared<T>();
  static_cast<Component&>(*c).cloner_ = &detail::CloneComponent<T>;
  AttachComponent(c);
  return Ref<T>(c);
}

template <class T>
Ref<T> GameObject::GetComponent() const {
  for (auto& c : components_)
    if (auto t = std::dynamic_pointer_cast<T>(c); t && !c->IsDestroyed()) return Ref<T>(t);
  return nullptr;
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponents() const {
  std::vector<Ref<T>> out;
  for (auto& c : components_)
    if (auto t = std::dynamic_pointer_cast<T>(c); t && !c->IsDestroyed()) out.emplace_back(t);
  return out;
}

template <class T>
Ref<T> GameObject::GetComponentInChildren(bool includeInactive) const {
  Ref<T> found;
  VisitComponentsInChildren(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (auto t = std::dynamic_pointer_cast<T>(c)) {
      found = Ref<T>(t);
      return false;
    }
    return true;
  });
  return found;
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<Ref<T>> out;
  VisitComponentsInChildren(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (auto t = std::dynamic_pointer_cast<T>(c)) out.emplace_back(t);
    return true;
  });
  return out;
}

template <class T>
Ref<T> GameObject::GetComponentInParent(bool includeInactive) const {
  Ref<T> found;
  VisitComponentsInParent(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (auto t = std::dynamic_pointer_cast<T>(c)) {
      found = Ref<T>(t);
      return false;
    }
    return true;
  });
  return found;
}

template <class T>
std::vector<Ref<T>> FindObjectsOfType(bool includeInactive) {
  std::vector<Ref<T>> out;
  detail::VisitAllComponents(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (auto t = std::dynamic_pointer_cast<T>(c)) out.emplace_back(t);
    return true;
  });
  return out;
}

template <class T>
Ref<T> FindObjectOfType(bool includeInactive) {
  Ref<T> found;
  detail::VisitAllComponents(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (auto t = std::dynamic_pointer_cast<T>(c)) {
      found = Ref<T>(t);
      return false;
    }
    return true;
  });
  return found;
}

template <class T>
void RegisterComponentType() {
  RegisterComponentFactory(
      T::StaticType(), [] { return std::shared_ptr<Component>(std::make_shared<T>()); },
      &detail::CloneComponent<T>);
}

}  // namespace engine
