/*
 * Finds, reparents, relayers, walks and merges objects of the engine's hierarchy, and wraps tween
 * callbacks for scripts. The hotfix classes check their slot before anything else, so a Lua
 * replacement also receives null arguments. The walks take a node's children as a copied list,
 * which lets visitors change the hierarchy while it is being visited. UnionGameObject builds on
 * the other tools: it walks the source level by level, turns each node into a relative path and
 * looks that path up in the destination.
 */
#include "foundation/GameObjectExtensions.h"

#include <deque>
#include <stdexcept>
#include <vector>

#include "engine/Layers.h"
#include "engine/Transform.h"
#include "foundation/BoneNodes.h"
#include "foundation/Logger.h"
#include "foundation/XPath.h"

namespace QelGame {

using engine::GameObject;
using engine::Ref;
using engine::Transform;

namespace {

Ref<GameObject> ObjectOf(const Ref<Transform>& t) { return t ? t->gameObject() : nullptr; }

// Children in child order, taken before any visitor runs.
std::vector<Ref<GameObject>> ChildrenOf(const Ref<GameObject>& go) {
  // Holding the children in a list keeps the indices of GetChild from shifting when a caller moves
  // or destroys a child later.
  std::vector<Ref<GameObject>> children;
  Ref<Transform> t = go->transform();
  if (!t) return children;
  const int count = t->childCount();
  children.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (Ref<GameObject> child = ObjectOf(t->GetChild(i))) children.push_back(child);
  return children;
}

void GatherDepthFirst(const Ref<GameObject>& go, bool includeInactive, std::vector<Ref<GameObject>>& out) {
  // An object inactive in the hierarchy has only inactive descendants.
  if (!includeInactive && !go->activeInHierarchy()) return;
  out.push_back(go);
  for (const Ref<GameObject>& child : ChildrenOf(go)) GatherDepthFirst(child, includeInactive, out);
}

}  // namespace

// ---- GameObjectExtensions

Ref<GameObject> GameObjectExtensions::FindChildGameObject(const GameObjectRef& go, const std::string& name) {
  QEL_HOTFIX(Hotfix0_FindChildGameObject, go, name);
  if (!go) return nullptr;
  BoneNodeResult bone = BoneNodes::GetBoneNode(go, name);
  // Only NoBoneDriver reaches the path search below; a model that drives bones but lacks this one
  // answers null even if a child has that name.
  switch (bone.status) {
    case BoneNodeLookup::Found:
      return ObjectOf(bone.node);
    case BoneNodeLookup::Missing:
      return nullptr;
    case BoneNodeLookup::NoBoneDriver:
      break;
  }
  Ref<Transform> t = go->transform();
  return t ? ObjectOf(t->Find(name)) : nullptr;
}

void GameObjectExtensions::SetParentGameObject(const GameObjectRef& go, const GameObjectRef& parent,
                                               bool worldPositionStays) {
  QEL_HOTFIX(Hotfix0_SetParentGameObject, go, parent, worldPositionStays);
  if (!go) return;
  Ref<Transform> t = go->transform();
  if (!t) return;
  t->SetParent(parent ? parent->transform() : Ref<Transform>(), worldPositionStays);
}

void GameObjectExtensions::SetLayerName(const GameObjectRef& go, const std::string& layerName, bool changeChildren) {
  QEL_HOTFIX(Hotfix0_SetLayerName, go, layerName, changeChildren);
  if (!go) return;
  const int layer = engine::LayerMask::NameToLayer(layerName);
  if (layer < 0) {
    Logger::LogWarning("SetLayerName: unknown layer \"" + layerName + "\" for " + go->name());
    return;
  }
  ApplyLayer(go, layer, changeChildren);
}

// Recurses without passing a hotfix slot, so the layer name is resolved once and a replaced
// SetLayerName is not called again for each child. The caller must pass a non-null go.
void GameObjectExtensions::ApplyLayer(const GameObjectRef& go, int layer, bool changeChildren) {
  go->set_layer(layer);
  if (!changeChildren) return;
  for (const Ref<GameObject>& child : ChildrenOf(go)) ApplyLayer(child, layer, true);
}

std::string GameObjectExtensions::GetLayerName(const GameObjectRef& go) {
  QEL_HOTFIX(Hotfix0_GetLayerName, go);
  if (!go) return {};
  return engine::LayerMask::LayerToName(go->layer());
}

// ---- ObjectExtensions

bool ObjectExtensions::IsNull(const engine::Ref<engine::Object>& obj) {
  QEL_HOTFIX(Hotfix0_IsNull, obj);
  return !obj;
}

// ---- TweenerExtensions

void TweenerExtensions::OnComplete(const TweenerPtr& tweener, std::function<void()> action) {
  QEL_HOTFIX(Hotfix0_OnComplete, tweener, action);
  if (!tweener) return;
  // Moving action is fine after the slot check, because the slot's function type takes its
  // callback by value and so got a copy. The inner test lets an empty action complete quietly.
  tweener->OnComplete([action = std::move(action)] {
    if (action) action();
  });
}

TweenerExtensions::TweenerPtr TweenerExtensions::ToDo(const engine::Ref<engine::Component>& tween,
                                                      ActionFloat actionFloat, float startValue, float endValue,
                                                      float duration) {
  QEL_HOTFIX(Hotfix0_ToDo, tween, actionFloat, startValue, endValue, duration);
  return engine::Tween::To(
      [actionFloat = std::move(actionFloat)](float value) {
        if (actionFloat) actionFloat(value);
      },
      startValue, endValue, duration);
}

// ---- XGameObjectTools

std::string XGameObjectTools::GetPathByGameObject(const GameObjectRef& obj, const GameObjectRef& root) {
  if (!obj) return {};
  std::string path = obj->name();
  Ref<Transform> t = obj->transform();
  // Climbs from the parent and puts each name in front: for root/A/B the path grows from "B" to
  // "A/B" and stops at root. Only parents are compared, so when obj is root itself the climb goes
  // on to the top-level object.
  for (Ref<Transform> parent = t ? t->parent() : nullptr; parent; parent = parent->parent()) {
    Ref<GameObject> parentObject = parent->gameObject();
    if (parentObject.get() == root.get()) break;
    path = parentObject->name() + "/" + path;
  }
  return path;
}

Ref<GameObject> XGameObjectTools::GetGameObjectByPath(const GameObjectRef& go, std::string_view path,
                                                      bool isExceptLeafNode) {
  if (isExceptLeafNode) {
    // "A/B/C" is cut to "A/B". This comes before the null test, so a path without "/" throws even
    // when go is null.
    const std::size_t cut = path.rfind('/');
    if (cut == std::string_view::npos)
      throw std::invalid_argument("GetGameObjectByPath: path has no \"/\" to cut before its leaf: " +
                                  std::string(path));
    path = path.substr(0, cut);
  }
  if (!go) return nullptr;
  Ref<Transform> t = go->transform();
  return t ? ObjectOf(t->Find(path)) : nullptr;
}

void XGameObjectTools::Traverse(const GameObjectRef& obj, const Visitor& action, bool includeinactive) {
  if (!obj || !action) return;
  std::vector<Ref<GameObject>> nodes;
  // The whole list is fixed here, so objects that action adds are not visited. An inactive obj
  // without includeinactive gives an empty list, and action never runs.
  GatherDepthFirst(obj, includeinactive, nodes);
  for (const Ref<GameObject>& node : nodes) action(node);
}

void XGameObjectTools::TraverseDFS(const GameObjectRef& obj, const Visitor& action) {
  if (!obj || !action) return;
  std::vector<Ref<GameObject>> stack{obj};
  while (!stack.empty()) {
    Ref<GameObject> node = std::move(stack.back());
    stack.pop_back();
    if (!node) continue;  // destroyed by an earlier action
    // For a root with children A and B, where B has child C, the visits run root, B, C, A.
    // Children are read before action, so those it adds to this node are not visited.
    for (const Ref<GameObject>& child : ChildrenOf(node)) stack.push_back(child);
    action(node);
  }
}

void XGameObjectTools::TraverseBFS(const GameObjectRef& obj, const Visitor& action) {
  if (!obj || !action) return;
  std::deque<Ref<GameObject>> queue{obj};
  while (!queue.empty()) {
    Ref<GameObject> node = std::move(queue.front());
    queue.pop_front();
    if (!node) continue;  // destroyed by an earlier action
    // The same root, A, B and C come out as root, A, B, C, since new children wait behind the
    // nodes already queued.
    for (const Ref<GameObject>& child : ChildrenOf(node)) queue.push_back(child);
    action(node);
  }
}

void XGameObjectTools::UnionGameObject(const GameObjectRef& dest, const GameObjectRef& src, const Visitor& action,
                                       const Condition& cndtFunc) {
  if (!dest || !src) return;
  // Level order matters: a parent is handled before its children, so a copy made for it can
  // already be found in dest when their paths are looked up.
  TraverseBFS(src, [&](const Ref<GameObject>& node) {
    if (node.get() == src.get()) return;
    const std::string path = GetPathByGameObject(node, src);
    Ref<GameObject> target = GetGameObjectByPath(dest, path, false);
    if (!target) {
      // The folder part of a top-level path is "", which finds dest itself.
      Ref<GameObject> parent = GetGameObjectByPath(dest, XPath::GetDirectoryName(path), false);
      // When cndtFunc rejects a missing node, nodes below it find no parent in dest either, so
      // they are not copied and action gets null for them.
      if (parent && (!cndtFunc || cndtFunc(node))) {
        target = engine::Instantiate(node, parent->transform(), false);
        // Paths are built from names, so the copy must carry the source node's name for later
        // lookups to match it.
        if (target) target->set_name(node->name());
      }
    }
    if (action) action(target);
  });
}

// ---- XMiscTools

std::string XMiscTools::GetGameObjectPath(const engine::Ref<engine::GameObject>& go,
                                          const engine::Ref<engine::GameObject>& root) {
  if (!go) return {};
  std::vector<std::string> names;
  // Names are collected from the leaf upwards and joined in reverse below: B, then A, becomes
  // "A/B". An object without a transform gives just its own name.
  for (Ref<GameObject> node = go; node;) {
    names.push_back(node->name());
    Ref<Transform> t = node->transform();
    Ref<Transform> parent = t ? t->parent() : nullptr;
    if (!parent) break;
    Ref<GameObject> parentObject = parent->gameObject();
    if (parentObject.get() == root.get()) break;
    node = parentObject;
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) path += '/';
    path += *it;
  }
  return path;
}

}  // namespace QelGame
