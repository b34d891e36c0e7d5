// The contract of a view built from one component of a UI package: the package and component
// names, the layer component that holds it (parent) and its own component (root), and twelve
// virtual steps that a view overrides (the base does nothing in all but the font refresh).
//
// Views are shared objects (the scripts may hold them); a view keeps itself alive through
// shared_from_this while it calls out. Main thread only. Hotfix class: every operation checks
// its slot first.
#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "foundation/Hotfix.h"

namespace ui {
class GComponent;
class GObject;
class GTextField;
}  // namespace ui

namespace QelGame {

class BaseView : public engine::ObjectBase {
 public:
  QEL_TYPE(BaseView, "QelGame.BaseView", engine::ObjectBase)

  BaseView();
  BaseView(const BaseView&) = delete;
  BaseView& operator=(const BaseView&) = delete;
  ~BaseView() override = default;

  std::string packageName() const;
  void set_packageName(std::string v);
  std::string componentName() const;
  void set_componentName(std::string v);
  // The layer component that holds the view, and the view's own component (null when none).
  std::shared_ptr<ui::GComponent> parent() const;
  std::shared_ptr<ui::GComponent> root() const;

  // ---- the virtual steps, in slot order
  virtual void InitUI();
  virtual void InitEvents();
  virtual void AdaptScreen();
  virtual void AddToParent();
  // Each direct child in child order: a component through this same step (an override applies
  // at every level), a text field (rich text and inputs included) through UpdateLabelFont.
  virtual void UpdateFontAll(const std::shared_ptr<ui::GComponent>& component);
  // Assigns the field's own format again, so the toolkit resolves its font by name again.
  virtual void UpdateLabelFont(const std::shared_ptr<ui::GTextField>& field);
  virtual void SetVisible(bool visible);
  virtual engine::Routine DoCreate() = 0;
  virtual void DoDispose();
  virtual void OnDisposed();
  virtual void OnEnter();
  virtual void OnExit();

  static inline HotfixSlot<void(BaseView*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::string(const BaseView*)> Hotfix0_get_packageName;
  static inline HotfixSlot<void(BaseView*, std::string)> Hotfix0_set_packageName;
  static inline HotfixSlot<std::string(const BaseView*)> Hotfix0_get_componentName;
  static inline HotfixSlot<void(BaseView*, std::string)> Hotfix0_set_componentName;
  static inline HotfixSlot<std::shared_ptr<ui::GComponent>(const BaseView*)> Hotfix0_get_parent;
  static inline HotfixSlot<std::shared_ptr<ui::GComponent>(const BaseView*)> Hotfix0_get_root;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_InitUI;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_InitEvents;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_AdaptScreen;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_AddToParent;
  static inline HotfixSlot<void(BaseView*, const std::shared_ptr<ui::GComponent>&)> Hotfix0_UpdateFontAll;
  static inline HotfixSlot<void(BaseView*, const std::shared_ptr<ui::GTextField>&)> Hotfix0_UpdateLabelFont;
  static inline HotfixSlot<void(BaseView*, bool)> Hotfix0_SetVisible;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_DoDispose;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_OnDisposed;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_OnEnter;
  static inline HotfixSlot<void(BaseView*)> Hotfix0_OnExit;

 protected:
  // The direct child of that name when it is of kind T, else null.
  template <class T>
  static std::shared_ptr<T> ChildAs(const std::shared_ptr<ui::GComponent>& parent, const std::string& name) {
    return parent ? std::dynamic_pointer_cast<T>(ChildOf(*parent, name)) : nullptr;
  }
  // Disposes and drops the root, then the layer (each when present).
  void DisposeRootAndLayer();

  std::string _packageName;
  std::string _componentName;
  std::shared_ptr<ui::GComponent> _parent;
  std::shared_ptr<ui::GComponent> _rootGO;

 private:
  static std::shared_ptr<ui::GObject> ChildOf(const ui::GComponent& parent, const std::string& name);
};

}  // namespace QelGame
