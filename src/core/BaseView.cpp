/*
 * Supplies the shared part of a view: the two names, the layer and root components, and mostly
 * empty steps for derived views to override. There are no setters for the components; a derived
 * view assigns the protected fields itself.
 */
#include "core/BaseView.h"

#include "ui/GComponent.h"
#include "ui/GObjects.h"

namespace QelGame {

// The slot runs while only the base part exists, so a virtual call made from it does not reach the
// derived view's override.
BaseView::BaseView() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

std::string BaseView::packageName() const {
  QEL_HOTFIX(Hotfix0_get_packageName, this);
  return _packageName;
}

void BaseView::set_packageName(std::string v) {
  QEL_HOTFIX(Hotfix0_set_packageName, this, v);
  _packageName = std::move(v);
}

std::string BaseView::componentName() const {
  QEL_HOTFIX(Hotfix0_get_componentName, this);
  return _componentName;
}

void BaseView::set_componentName(std::string v) {
  QEL_HOTFIX(Hotfix0_set_componentName, this, v);
  _componentName = std::move(v);
}

std::shared_ptr<ui::GComponent> BaseView::parent() const {
  QEL_HOTFIX(Hotfix0_get_parent, this);
  return _parent;
}

std::shared_ptr<ui::GComponent> BaseView::root() const {
  QEL_HOTFIX(Hotfix0_get_root, this);
  return _rootGO;
}

std::shared_ptr<ui::GObject> BaseView::ChildOf(const ui::GComponent& parent, const std::string& name) {
  return parent.GetChild(name);
}

// The base DoDispose does not call this, so a view that owns components must do so in its own
// override. Clearing each pointer makes a second call harmless.
void BaseView::DisposeRootAndLayer() {
  if (_rootGO) {
    _rootGO->Dispose();
    _rootGO = nullptr;
  }
  if (_parent) {
    _parent->Dispose();
    _parent = nullptr;
  }
}

void BaseView::InitUI() { QEL_HOTFIX(Hotfix0_InitUI, this); }
void BaseView::InitEvents() { QEL_HOTFIX(Hotfix0_InitEvents, this); }
void BaseView::AdaptScreen() { QEL_HOTFIX(Hotfix0_AdaptScreen, this); }
void BaseView::AddToParent() { QEL_HOTFIX(Hotfix0_AddToParent, this); }

void BaseView::UpdateFontAll(const std::shared_ptr<ui::GComponent>& component) {
  QEL_HOTFIX(Hotfix0_UpdateFontAll, this, component);
  if (!component) return;
  // A copy: a refresh may change the children.
  const auto children = component->GetChildren();
  for (const auto& child : children) {
    // Components recurse and text fields are refreshed; other kinds are passed over. For a panel
    // holding a label and a button component, the label is refreshed, then the button's own
    // children are visited.
    if (auto com = child->asCom())
      UpdateFontAll(com);
    else if (auto field = child->asTextField())
      UpdateLabelFont(field);
  }
}

void BaseView::UpdateLabelFont(const std::shared_ptr<ui::GTextField>& field) {
  QEL_HOTFIX(Hotfix0_UpdateLabelFont, this, field);
  // The assignment looks redundant, but it is what triggers the font lookup.
  if (field) field->set_textFormat(field->textFormat());
}

void BaseView::SetVisible(bool visible) { QEL_HOTFIX(Hotfix0_SetVisible, this, visible); }
void BaseView::DoDispose() { QEL_HOTFIX(Hotfix0_DoDispose, this); }
void BaseView::OnDisposed() { QEL_HOTFIX(Hotfix0_OnDisposed, this); }
void BaseView::OnEnter() { QEL_HOTFIX(Hotfix0_OnEnter, this); }
void BaseView::OnExit() { QEL_HOTFIX(Hotfix0_OnExit, this); }

}  // namespace QelGame
