/*
 * Builds, searches, activates, clones and destroys trees of game objects. Ownership runs
 * downwards: a scene holds its roots, an object its components, and its Transform the list of
 * child objects, while the links to owner, parent and scene are weak. SceneOps does the linking,
 * and the public functions build on it. Instantiate clones a detached tree, attaches it and only
 * then starts lifecycle callbacks, so these see a finished tree. Destruction disables behaviours
 * first, then removes children, components and the Transform, and unlinks the object last.
 * Searches over subtrees share one visitor, whose callback returns false to stop.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <map>

#include "engine/Debug.h"
#include "engine/SceneOps.h"

namespace engine {
namespace detail {
namespace {

// AddComponent copies the cloner onto each component it makes, so cloning later needs no lookup
// here.
struct Factory {
  std::function<std::shared_ptr<Component>()> make;
  ComponentCloner cloner;
};
// Keyed by the address of the TypeInfo, so a type must be registered and requested through the
// same TypeInfo object. The function-local static is built on first use, which lets static
// initialisers of other files register types.
std::map<const TypeInfo*, Factory>& Factories() {
  static std::map<const TypeInfo*, Factory> f;
  return f;
}

void SetSceneRecursive(GameObject& go, const std::shared_ptr<SceneData>& scene);

// Returns false when fn asked to stop.
bool VisitSubtree(const GameObject& go, bool includeInactive,
                  const std::function<bool(const std::shared_ptr<Component>&)>& fn) {
  // A skipped object returns true because the walk goes on with its siblings. Its whole subtree is
  // left out, active children included.
  if (go.IsDestroyed() || (!includeInactive && !go.activeSelf())) return true;
  // The count is read again on every pass, and c holds the component alive while fn runs, so fn
  // may change the component list.
  for (int i = 0; i < go.componentCount(); ++i) {
    auto c = SceneOps::ComponentAt(go, i);
    if (c && !c->IsDestroyed() && !fn(c)) return false;
  }
  auto t = go.transform();
  if (!t) return true;
  for (int i = 0; i < t->childCount(); ++i) {
    auto child = t->GetChild(i);
    auto childObject = child ? child->gameObject() : nullptr;
    if (childObject && !VisitSubtree(*childObject, includeInactive, fn)) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<Component> SceneOps::ComponentAt(const GameObject& go, int index) {
  if (index < 0 || index >= static_cast<int>(go.components_.size())) return nullptr;
  return go.components_[index];
}

// The new object belongs to no scene or parent until AttachRoot, AttachChild or CloneTree links
// it. Its Transform is held both in transform_ and as components_[0].
std::shared_ptr<GameObject> SceneOps::MakeObject(std::string name) {
  auto go = std::make_shared<GameObject>(GameObject::Key{}, std::move(name));
  auto t = std::make_shared<Transform>();
  t->owner_ = go;
  t->Object::set_name(go->name());
  t->cloner_ = &CloneComponent<Transform>;
  go->transform_ = t;
  go->components_.push_back(t);
  return go;
}

std::shared_ptr<GameObject> SceneOps::ParentObject(const GameObject& go) {
  if (!go.transform_) return nullptr;
  auto p = go.transform_->parent_.lock();
  return p ? p->owner_.lock() : nullptr;
}

// The parent is tried first, because a child also carries its scene and would otherwise be looked
// for among the roots. The pointer leads into the parent's or scene's own storage and is good only
// while that lives.
std::vector<std::shared_ptr<GameObject>>* SceneOps::SiblingList(const GameObject& go) {
  if (go.transform_)
    if (auto p = go.transform_->parent_.lock()) return &p->children_;
  if (auto scene = go.scene_.lock()) return &scene->roots;
  return nullptr;
}

void SceneOps::Detach(GameObject& go, bool destroyed) {
  auto* list = SiblingList(go);
  // True when DestroyEach is going through the list this object is in. The entry is then left in
  // place, and DestroyEach drops all destroyed entries in one pass.
  bool walked = false;
  if (destroyed && list) {
    if (auto p = go.transform_ ? go.transform_->parent_.lock() : nullptr)
      walked = p->destroyingChildren_;
    else if (auto scene = go.scene_.lock())
      walked = scene->destroyingRoots;
  }
  if (list && !walked) {
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == &go; });
    if (it != list->end()) list->erase(it);
  }
  if (go.transform_) go.transform_->parent_.reset();
  go.scene_.reset();
}

void SceneOps::DestroyEach(std::vector<std::shared_ptr<GameObject>>& list, bool& walking) {
  // Walks a copy, since destroy callbacks may add or remove siblings.
  const auto copy = list;
  // For a nested call on the same list, walking is already true: it restores true and leaves the
  // clean-up to the outermost call. With three children, none erases itself and one pass at the
  // end removes all three.
  const bool outer = walking;
  walking = true;
  for (const auto& go : copy) DestroyObjectNow(go.get());
  walking = outer;
  if (!outer) std::erase_if(list, [](const std::shared_ptr<GameObject>& go) { return go->IsDestroyed(); });
}

namespace {
void Insert(std::vector<std::shared_ptr<GameObject>>& list, const std::shared_ptr<GameObject>& go, int index) {
  // A negative or too large index appends; an index equal to the size also inserts at the end.
  if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
  list.insert(list.begin() + index, go);
}

// Each object stores its own scene link, so moving a root or child means updating the whole
// subtree.
void SetSceneRecursive(GameObject& go, const std::shared_ptr<SceneData>& scene) {
  SceneOps::SetScene(go, scene);
  auto t = go.transform();
  if (!t) return;
  for (int i = 0; i < t->childCount(); ++i)
    if (auto c = t->GetChild(i))
      if (auto childObject = c->gameObject()) SetSceneRecursive(*childObject, scene);
}
}  // namespace

void SceneOps::SetScene(GameObject& go, const std::shared_ptr<SceneData>& scene) { go.scene_ = scene; }

// Does not unlink go from an earlier list; it must already be detached. With a null scene nothing
// happens and the object stays unattached.
void SceneOps::AttachRoot(const std::shared_ptr<GameObject>& go, const std::shared_ptr<SceneData>& scene, int index) {
  if (!scene) return;
  Insert(scene->roots, go, index);
  SetSceneRecursive(*go, scene);
}

void SceneOps::AttachChild(const std::shared_ptr<GameObject>& go, const std::shared_ptr<Transform>& parent, int index) {
  // The parent link is set before the scene is passed down. A parent without a living owner gives
  // the subtree a null scene.
  go->transform_->parent_ = parent;
  Insert(parent->children_, go, index);
  auto parentObject = parent->owner_.lock();
  SetSceneRecursive(*go, parentObject ? parentObject->scene_.lock() : nullptr);
}

// Copies the tree without attaching it or syncing lifecycles. Each old object, Transform and
// component is recorded in remap with its copy, so that references inside the tree can be
// redirected once all of it exists.
std::shared_ptr<GameObject> SceneOps::CloneTree(const GameObject& src, ObjectRemap& remap) {
  auto go = MakeObject(src.name());
  remap.Add(&src, go);
  remap.Add(src.transform_.get(), go->transform_);
  go->set_hideFlags(src.hideFlags());
  go->tag_ = src.tag_;
  go->layer_ = src.layer_;
  go->activeSelf_ = src.activeSelf_;
  auto& t = *go->transform_;
  t.localPosition_ = src.transform_->localPosition_;
  t.localRotation_ = src.transform_->localRotation_;
  t.localScale_ = src.transform_->localScale_;
  for (std::size_t i = 0; i < src.components_.size(); ++i) {
    auto& c = src.components_[i];
    // The Transform is skipped because MakeObject has already made one. A component without a
    // cloner is missing from the copy.
    if (c == src.transform_ || c->IsDestroyed() || !c->cloner_) continue;
    auto copy = c->cloner_(*c);
    copy->cloner_ = c->cloner_;
    copy->owner_ = go;
    copy->Object::set_name(go->name());
    go->components_.push_back(copy);
    remap.Add(c.get(), copy);
    remap.components.push_back(copy);
    if (auto mb = std::dynamic_pointer_cast<MonoBehaviour>(copy)) RegisterBehaviour(mb);
  }
  for (auto& child : src.transform_->children_) {
    if (child->IsDestroyed()) continue;
    auto copy = CloneTree(*child, remap);
    // Linked by hand in source order. The scene is still unknown here; attaching the top object
    // later passes it down.
    copy->transform_->parent_ = go->transform_;
    go->transform_->children_.push_back(copy);
  }
  return go;
}

void SceneOps::SyncSubtree(GameObject& go) {
  if (go.IsDestroyed()) return;
  // Keeps the object alive should a callback drop its last owner. An object not held by a
  // shared_ptr gives null here instead of an exception.
  auto keep = go.weak_from_this().lock();
  auto comps = go.components_;  // callbacks may add or remove components
  for (auto& c : comps)
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !c->IsDestroyed()) b->SyncLifecycle();
  if (!go.transform_) return;
  auto children = go.transform_->children_;
  // An inactive child was inactive in the hierarchy before the change and still is, so it needs no
  // sync. The parent test skips children that a callback has moved elsewhere since the copy was
  // taken.
  for (auto& child : children)
    if (child->activeSelf_ && ParentObject(*child).get() == &go) SyncSubtree(*child);
}

// Copies each scene's root list, so fn may create, move or destroy roots during the walk.
void VisitAllComponents(bool includeInactive, const std::function<bool(const std::shared_ptr<Component>&)>& fn) {
  for (auto& scene : SceneOps::AllScenes()) {
    auto roots = scene->roots;
    for (auto& r : roots)
      if (!VisitSubtree(*r, includeInactive, fn)) return;
  }
}

// Walks the live lists without copying them, so fn must not add or remove scenes or roots.
void SceneOps::VisitActiveComponents(const std::function<bool(const std::shared_ptr<Component>&)>& fn) {
  for (const auto& scene : LoadedScenes())
    for (const auto& r : scene->roots)
      if (!VisitSubtree(*r, false, fn)) return;
  if (const auto& kept = KeptScene())
    for (const auto& r : kept->roots)
      if (!VisitSubtree(*r, false, fn)) return;
}

}  // namespace detail

using detail::SceneOps;

GameObject::GameObject(Key, std::string name) : Object(std::move(name)) {}

Ref<GameObject> GameObject::Create(std::string name) {
  auto go = SceneOps::MakeObject(std::move(name));
  auto scene = SceneOps::ActiveScene();
  // Without an active scene the first loaded one is used, and the kept scene when none is loaded.
  if (!scene) scene = SceneOps::LoadedScenes().empty() ? SceneOps::KeptScene() : SceneOps::LoadedScenes().front();
  SceneOps::AttachRoot(go, scene);
  return Ref<GameObject>(go);
}

// "/A/B" and "A/B" both mean a root named A and below it the path B. A name without an inner slash
// is matched at any depth, even when written "/A".
Ref<GameObject> GameObject::Find(std::string_view nameOrPath) {
  if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
  if (nameOrPath.empty()) return nullptr;
  auto slash = nameOrPath.find('/');
  if (slash != std::string_view::npos) {
    auto rootName = nameOrPath.substr(0, slash);
    for (auto& scene : SceneOps::AllScenes())
      for (auto& r : scene->roots) {
        if (r->IsDestroyed() || r->name() != rootName) continue;
        auto t = r->transform_->Find(nameOrPath.substr(slash + 1));
        // An inactive match does not end the search; a later root of the same name may still
        // supply an active one.
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
      }
    return nullptr;
  }
  Ref<GameObject> found;
  detail::VisitAllComponents(false, [&](const std::shared_ptr<Component>& c) {
    // Testing the Transform alone looks at each object once, and its name is the object's because
    // set_name keeps the two equal.
    if (std::dynamic_pointer_cast<Transform>(c) && c->name() == nameOrPath) {
      found = c->gameObject();
      return false;
    }
    return true;
  });
  return found;
}

void GameObject::set_name(std::string value) {
  Object::set_name(value);
  for (auto& c : components_) c->Object::set_name(value);
}

void GameObject::set_layer(int layer) {
  if (layer < 0 || layer > 31) {
    Debug::LogError("A game object can only be in one layer. The layer needs to be in the range [0...31]");
    return;
  }
  layer_ = layer;
}

bool GameObject::activeInHierarchy() const {
  if (IsDestroyed()) return false;
  for (const GameObject* go = this; go;) {
    if (!go->activeSelf_ || go->IsDestroyed()) return false;
    auto parent = SceneOps::ParentObject(*go);
    go = parent.get();  // parents are owned above us, so the pointer stays valid
  }
  return true;
}

void GameObject::SetActive(bool value) {
  if (IsDestroyed() || activeSelf_ == value) return;
  bool wasActive = activeInHierarchy();
  activeSelf_ = value;
  // Compares the effective state, not the flag. Below an inactive parent the flag changes but
  // nothing is synced; the subtree follows when the parent is activated.
  if (wasActive != activeInHierarchy()) SceneOps::SyncSubtree(*this);
}

Scene GameObject::scene() const { return Scene(scene_.lock()); }

bool GameObject::CanAddComponent(bool isTransform) const {
  // The object counts as destroyed as soon as its destruction has begun, so destroy callbacks
  // cannot add components to it.
  if (IsDestroyed() || destroying_ || detail::IsBeingDestroyed(this)) {
    Debug::LogError("Can't add a component to '" + name() + "': the game object is destroyed.");
    return false;
  }
  if (isTransform) {
    Debug::LogError("Can't add a second Transform to '" + name() + "'.");
    return false;
  }
  return true;
}

void GameObject::AttachComponent(const std::shared_ptr<Component>& c) {
  c->owner_ = std::static_pointer_cast<GameObject>(shared_from_this());
  c->Object::set_name(name());
  components_.push_back(c);
  if (auto mb = std::dynamic_pointer_cast<MonoBehaviour>(c)) SceneOps::RegisterBehaviour(mb);
  // Must stay last: it can run callbacks, which need the owner, the name and the component list in
  // place.
  if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->SyncLifecycle();
}

bool CanCreateComponent(const TypeInfo& type) { return detail::Factories().count(&type) != 0; }

Ref<Component> GameObject::AddComponent(const TypeInfo& type) {
  auto& factories = detail::Factories();
  auto it = factories.find(&type);
  if (it == factories.end()) {
    Debug::LogError(std::string("AddComponent: the type '") + type.fullName + "' is not registered.");
    return nullptr;
  }
  // Checked before the factory runs, so a refused call constructs nothing.
  if (!CanAddComponent(type.IsSubclassOf(Transform::StaticType()))) return nullptr;
  auto c = it->second.make();
  if (!c) return nullptr;
  // Without a cloner CloneTree would leave this component out of copies.
  c->cloner_ = it->second.cloner;
  AttachComponent(c);
  return Ref<Component>(c);
}

// Returns the first match in the order the components were added. Whether the object is active
// plays no part.
Ref<Component> GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& c : components_)
    if (!c->IsDestroyed() && c->GetType().IsSubclassOf(type)) return Ref<Component>(c);
  return nullptr;
}

std::vector<Ref<Component>> GameObject::GetComponents(const TypeInfo& type) const {
  std::vector<Ref<Component>> out;
  for (auto& c : components_)
    if (!c->IsDestroyed() && c->GetType().IsSubclassOf(type)) out.emplace_back(c);
  return out;
}

Ref<Component> GameObject::GetComponentInChildren(const TypeInfo& type, bool includeInactive) const {
  Ref<Component> found;
  VisitComponentsInChildren(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (!c->GetType().IsSubclassOf(type)) return true;
    found = Ref<Component>(c);
    return false;
  });
  return found;
}

std::vector<Ref<Component>> GameObject::GetComponentsInChildren(const TypeInfo& type, bool includeInactive) const {
  std::vector<Ref<Component>> out;
  VisitComponentsInChildren(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (c->GetType().IsSubclassOf(type)) out.emplace_back(c);
    return true;
  });
  return out;
}

Ref<Component> GameObject::GetComponentInParent(const TypeInfo& type, bool includeInactive) const {
  Ref<Component> found;
  VisitComponentsInParent(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (!c->GetType().IsSubclassOf(type)) return true;
    found = Ref<Component>(c);
    return false;
  });
  return found;
}

void GameObject::VisitComponentsInChildren(bool includeInactive,
                                           const std::function<bool(const std::shared_ptr<Component>&)>& fn) const {
  // VisitSubtree checks each object's own flag from here downwards, so an inactive ancestor has to
  // be caught here.
  if (!includeInactive && !activeInHierarchy()) return;
  detail::VisitSubtree(*this, includeInactive, fn);
}

void GameObject::VisitComponentsInParent(bool includeInactive,
                                         const std::function<bool(const std::shared_ptr<Component>&)>& fn) const {
  for (auto go = std::static_pointer_cast<const GameObject>(shared_from_this()); go;
       go = SceneOps::ParentObject(*go)) {
    // Goes on to the parent instead of stopping, since an inactive object can have active
    // ancestors.
    if (!includeInactive && !go->activeInHierarchy()) continue;
    auto comps = go->components_;
    for (auto& c : comps)
      if (!c->IsDestroyed() && !fn(c)) return;
  }
}

// Runs in a fixed order. All behaviours are disabled while children and components are still
// intact, and the Transform goes after the other components so that their destroy callbacks can
// still use it.
void GameObject::OnObjectDestroy() {
  destroying_ = true;
  auto comps = components_;  // components unlink themselves as they go
  for (auto& c : comps)
    if (auto mb = std::dynamic_pointer_cast<MonoBehaviour>(c)) SceneOps::DisableForDestroy(*mb);
  // The local t keeps the child list and its flag alive while DestroyEach works on references to
  // them.
  if (auto t = transform_) SceneOps::DestroyEach(t->children_, t->destroyingChildren_);
  for (auto& c : comps)
    if (c != transform_) DestroyObjectNow(c.get());
  if (transform_) DestroyObjectNow(transform_.get());
  SceneOps::Detach(*this, true);
}

Ref<GameObject> Instantiate(const Ref<GameObject>& original, const Ref<Transform>& parent, bool worldPositionStays) {
  if (!original) {
    Debug::LogError("The object to instantiate is null.");
    return nullptr;
  }
  // Tells a destroyed parent, which still has a pointer but tests false, from a null one. A null
  // parent is allowed and makes the copy a root.
  if (parent.get() && !parent) {
    Debug::LogError("Instantiate: the parent is destroyed.");
    return nullptr;
  }
  auto src = original->transform();
  // Comes before the cloning, so a tree that would nest too deep is turned away before anything is
  // built.
  detail::RequireDepth(parent.get(), src->SubtreeLevels());
  Vector3 worldPos = src->position();
  Quaternion worldRot = src->rotation();
  Vector3 worldScale = src->lossyScale();
  ObjectRemap remap;
  auto copy = SceneOps::CloneTree(*original, remap);
  // A second pass is needed because a component may refer to an object that is cloned after it.
  for (const auto& c : remap.components) c->RemapReferences(remap);
  // Renames the top object alone; children keep their names. The loop below passes the new name on
  // to its components.
  copy->Object::set_name(original->name() + "(Clone)");
  for (int i = 0; i < copy->componentCount(); ++i) SceneOps::ComponentAt(*copy, i)->Object::set_name(copy->name());
  auto t = copy->transform();
  if (parent) {
    SceneOps::AttachChild(copy, parent.shared());
    // Otherwise the copy keeps the original's local position, rotation and scale, which CloneTree
    // took over, and they now count relative to the new parent.
    if (worldPositionStays) {
      t->set_position(worldPos);
      t->set_rotation(worldRot);
      Vector3 ps = parent->lossyScale();
      // Turns a world scale into a local one, axis by axis: 2 under a parent scale of 4 gives 0.5.
      // Where the parent's scale is 0 the world value is kept, which avoids a division by zero.
      auto div = [](float a, float b) { return b != 0 ? a / b : a; };
      t->set_localScale({div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)});
    }
  } else {
    auto scene = SceneOps::ActiveScene();
    if (!scene) scene = SceneOps::KeptScene();
    SceneOps::AttachRoot(copy, scene);
    // The original may have a parent, so its local values would put a root in the wrong place; the
    // world values taken before cloning are set instead.
    t->set_position(worldPos);
    t->set_rotation(worldRot);
    t->set_localScale(worldScale);
  }
  SceneOps::SyncSubtree(*copy);
  return Ref<GameObject>(copy);
}

std::vector<Ref<Component>> FindObjectsOfType(const TypeInfo& type, bool includeInactive) {
  std::vector<Ref<Component>> out;
  detail::VisitAllComponents(includeInactive, [&](const std::shared_ptr<Component>& c) {
    if (c->GetType().IsSubclassOf(type)) out.emplace_back(c);
    return true;
  });
  return out;
}

void RegisterComponentFactory(const TypeInfo& type, std::function<std::shared_ptr<Component>()> make,
                              ComponentCloner cloner) {
  // Registering a type again replaces its entry. Components already made keep the cloner they were
  // given.
  detail::Factories()[&type] = {std::move(make), cloner};
}

}  // namespace engine
