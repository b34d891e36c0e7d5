// Helpers on the engine's object model: child lookup with the bone-node shortcut of skinned
// models, parenting, layers by name, the engine null test, tween helpers for scripts, and
// hierarchy paths and traversals. GameObjectExtensions, ObjectExtensions and TweenerExtensions
// are hotfix classes. Every helper takes null (or destroyed) objects and callbacks without
// failing: it does nothing, or answers null or "". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "foundation/Hotfix.h"
#include "foundation/SmallComponents.h"

namespace QelGame {

class GameObjectExtensions {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;

  // A skinned model that drives bones answers with its bone node of that name (or null, with no
  // child search); any other object with its descendant at the "/"-separated path `name`.
  static GameObjectRef FindChildGameObject(const GameObjectRef& go, const std::string& name);
  // A child of parent's transform, or a root object when parent is null.
  static void SetParentGameObject(const GameObjectRef& go, const GameObjectRef& parent, bool worldPositionStays);
  // An unknown layer name leaves the layers as they are and logs a warning.
  static void SetLayerName(const GameObjectRef& go, const std::string& layerName, bool changeChildren);
  static std::string GetLayerName(const GameObjectRef& go);

  static inline HotfixSlot<GameObjectRef(const GameObjectRef&, const std::string&)> Hotfix0_FindChildGameObject;
  static inline HotfixSlot<void(const GameObjectRef&, const GameObjectRef&, bool)> Hotfix0_SetParentGameObject;
  static inline HotfixSlot<void(const GameObjectRef&, const std::string&, bool)> Hotfix0_SetLayerName;
  static inline HotfixSlot<std::string(const GameObjectRef&)> Hotfix0_GetLayerName;

 private:
  static void ApplyLayer(const GameObjectRef& go, int layer, bool changeChildren);
};

class ObjectExtensions {
 public:
  // The engine null test: true for null and for destroyed objects.
  static bool IsNull(const engine::Ref<engine::Object>& obj);

  static inline HotfixSlot<bool(const engine::Ref<engine::Object>&)> Hotfix0_IsNull;
};

class TweenerExtensions {
 public:
  using TweenerPtr = std::shared_ptr<engine::Tweener>;

  // Replaces the tween's completion callback with one that calls action.
  static void OnComplete(const TweenerPtr& tweener, std::function<void()> action);
  // A float tween from startValue to endValue over duration seconds, calling actionFloat with
  // each value. The component is not used.
  static TweenerPtr ToDo(const engine::Ref<engine::Component>& tween, ActionFloat actionFloat, float startValue,
                         float endValue, float duration);

  static inline HotfixSlot<void(const TweenerPtr&, std::function<void()>)> Hotfix0_OnComplete;
  static inline HotfixSlot<TweenerPtr(const engine::Ref<engine::Component>&, ActionFloat, float, float, float)>
      Hotfix0_ToDo;
};

class XGameObjectTools {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;
  using Visitor = std::function<void(const GameObjectRef&)>;
  using Condition = std::function<bool(const GameObjectRef&)>;

  // The path of obj below root, root's name not included; when root is not an ancestor the path
  // runs up to the top-level object, whose name is included. "" for a null obj.
  static std::string GetPathByGameObject(const GameObjectRef& obj, const GameObjectRef& root);
  // The descendant of go at the relative path; with isExceptLeafNode the path is first cut
  // before its last "/" (a path without "/" throws std::invalid_argument).
  static GameObjectRef GetGameObjectByPath(const GameObjectRef& go, std::string_view path, bool isExceptLeafNode);
  // obj and every descendant, depth first in hierarchy order, obj first; objects inactive in
  // the hierarchy only with includeinactive. The objects are gathered before the first call.
  static void Traverse(const GameObjectRef& obj, const Visitor& action, bool includeinactive);
  // A stack walk: a node's children are pushed in child order before its action runs, so the
  // last child is visited first.
  static void TraverseDFS(const GameObjectRef& obj, const Visitor& action);
  // Level by level, children in child order.
  static void TraverseBFS(const GameObjectRef& obj, const Visitor& action);
  // Copies into dest the parts of src's hierarchy that dest lacks (those cndtFunc accepts), and
  // calls action with the matching node of dest for every node below src (null when none).
  static void UnionGameObject(const GameObjectRef& dest, const GameObjectRef& src, const Visitor& action,
                              const Condition& cndtFunc);
};

class XMiscTools {
 public:
  // The same path as XGameObjectTools::GetPathByGameObject; "" for a null go.
  static std::string GetGameObjectPath(const engine::Ref<engine::GameObject>& go,
                                       const engine::Ref<engine::GameObject>& root);
};

}  // namespace QelGame
