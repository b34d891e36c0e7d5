// Lua exports of the engine-object helpers: the extension methods as methods of scene objects
// (FindChildGameObject, SetLayerName), engine objects (IsNull), tweeners (OnComplete) and
// components (ToDo), the same as static functions of their classes with the hotfix slots, and
// XGameObjectTools and XMiscTools.
#include "engine/Tween.h"
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/GameObjectExtensions.h"

namespace QelGame {
namespace {

// Makes the helpers callable as static functions and opens their hotfix slots to Lua.
// SetParentGameObject and GetLayerName get only a slot here: Lua can replace them, but this class
// does not offer them as calls.
void RegisterExtensionClasses(luabind::Registry& r) {
  r.Class<GameObjectExtensions>("QelGame.GameObjectExtensions")
      .StaticMethod("FindChildGameObject", &GameObjectExtensions::FindChildGameObject)
      .StaticMethod("SetLayerName", &GameObjectExtensions::SetLayerName)
      .Hotfix("__Hotfix0_FindChildGameObject", &GameObjectExtensions::Hotfix0_FindChildGameObject)
      .Hotfix("__Hotfix0_SetParentGameObject", &GameObjectExtensions::Hotfix0_SetParentGameObject)
      .Hotfix("__Hotfix0_SetLayerName", &GameObjectExtensions::Hotfix0_SetLayerName)
      .Hotfix("__Hotfix0_GetLayerName", &GameObjectExtensions::Hotfix0_GetLayerName);

  r.Class<ObjectExtensions>("QelGame.ObjectExtensions")
      .StaticMethod("IsNull", &ObjectExtensions::IsNull)
      .Hotfix("__Hotfix0_IsNull", &ObjectExtensions::Hotfix0_IsNull);

  r.Class<TweenerExtensions>("QelGame.TweenerExtensions")
      .StaticMethod("OnComplete", &TweenerExtensions::OnComplete)
      .StaticMethod("ToDo", &TweenerExtensions::ToDo)
      .Hotfix("__Hotfix0_OnComplete", &TweenerExtensions::Hotfix0_OnComplete)
      .Hotfix("__Hotfix0_ToDo", &TweenerExtensions::Hotfix0_ToDo);
}

// Binds the same C++ functions once more, now as methods, with the first parameter as the
// receiver. Since the slot check sits inside each function, one Lua replacement answers both the
// static form and the method form.
void RegisterExtensionMethods(luabind::Registry& r) {
  r.Class<engine::GameObject>("Engine.GameObject")
      .ExtensionMethod("FindChildGameObject", &GameObjectExtensions::FindChildGameObject)
      .ExtensionMethod("SetLayerName", &GameObjectExtensions::SetLayerName);
  // Each helper goes on the class its first parameter refers to: IsNull takes any engine object,
  // so it belongs to the base type rather than to GameObject.
  r.Class<engine::Object>("Engine.Object").ExtensionMethod("IsNull", &ObjectExtensions::IsNull);
  r.Class<engine::Tweener>("Engine.Tweener").ExtensionMethod("OnComplete", &TweenerExtensions::OnComplete);
  r.Class<engine::Component>("Engine.Component").ExtensionMethod("ToDo", &TweenerExtensions::ToDo);
}

// These two classes have no hotfix slots, so Lua can call them but not replace them.
void RegisterTools(luabind::Registry& r) {
  r.Class<XGameObjectTools>("QelGame.XGameObjectTools")
      .StaticMethod("GetPathByGameObject", &XGameObjectTools::GetPathByGameObject)
      .StaticMethod("GetGameObjectByPath", &XGameObjectTools::GetGameObjectByPath)
      .StaticMethod("Traverse", &XGameObjectTools::Traverse)
      .StaticMethod("TraverseDFS", &XGameObjectTools::TraverseDFS)
      .StaticMethod("TraverseBFS", &XGameObjectTools::TraverseBFS)
      .StaticMethod("UnionGameObject", &XGameObjectTools::UnionGameObject);
  r.Class<XMiscTools>("QelGame.XMiscTools").StaticMethod("GetGameObjectPath", &XMiscTools::GetGameObjectPath);
}

}  // namespace

// The three steps share nothing but the registry; the middle one adds to engine classes, while the
// others register classes of this namespace.
void RegisterGameObjectExtensionsExports(luabind::Registry& r) {
  RegisterExtensionClasses(r);
  RegisterExtensionMethods(r);
  RegisterTools(r);
}

}  // namespace QelGame
