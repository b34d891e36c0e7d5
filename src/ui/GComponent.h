// Components: UI objects that hold children and controllers, built from a package's
// component item or by code. A component's display object is a Container holding the display
// objects of its children in child order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/GObject.h"

namespace ui {

class GComponent;

// A set of named pages with one selected; objects of a component switch with it.
class Controller : public EventDispatcher {
 public:
  QEL_TYPE(Controller, "Gavix.Controller", EventDispatcher)

  const std::string& name() const { return name_; }
  void set_name(std::string v) { name_ = std::move(v); }
  std::shared_ptr<GComponent> parent() const { return parent_.lock(); }

  int pageCount() const { return static_cast<int>(pageNames_.size()); }
  // -1 when there is no page.
  int selectedIndex() const { return selectedIndex_; }
  // Out of range (or the same page) changes nothing; a change raises "onChanged".
  void set_selectedIndex(int value);
  // "" when nothing is selected.
  std::string selectedPage() const;
  // An unknown name selects nothing new.
  void set_selectedPage(const std::string& name);
  int previsousIndex() const { return previousIndex_; }
  std::string previousPage() const;
  std::string GetPageName(int index) const;
  int GetPageIndexByName(const std::string& name) const;
  bool HasPage(const std::string& name) const { return GetPageIndexByName(name) >= 0; }
  void AddPage(const std::string& name);
  void ClearPages();
  std::shared_ptr<EventListener> onChanged() {
    return std::make_shared<EventListener>(weakSelf(), "onChanged");
  }

 private:
  friend class GComponent;
  std::string name_;
  std::weak_ptr<GComponent> parent_;
  std::vector<std::string> pageNames_;
  int selectedIndex_ = -1;
  int previousIndex_ = -1;
};

class GComponent : public GObject {
 public:
  QEL_TYPE(GComponent, "Gavix.GComponent", GObject)

  std::shared_ptr<Container> container() const { return std::static_pointer_cast<Container>(displayObject()); }

  int numChildren() const { return static_cast<int>(children_.size()); }
  const std::vector<std::shared_ptr<GObject>>& GetChildren() const { return children_; }
  // A child already here moves to the end (as its sort order allows); one of another parent
  // leaves it first. Refused for null, disposed or pooled objects and for this component's
  // own ancestors.
  std::shared_ptr<GObject> AddChild(const std::shared_ptr<GObject>& child);
  std::shared_ptr<GObject> AddChildAt(const std::shared_ptr<GObject>& child, int index);
  std::shared_ptr<GObject> RemoveChild(const std::shared_ptr<GObject>& child, bool dispose = false);
  std::shared_ptr<GObject> RemoveChildAt(int index, bool dispose = false);
  void RemoveChildren(int beginIndex = 0, int endIndex = -1, bool dispose = false);
  std::shared_ptr<GObject> GetChildAt(int index) const;
  // The first child of that name, or null.
  std::shared_ptr<GObject> GetChild(const std::string& name) const;
  std::shared_ptr<GObject> GetChildById(const std::string& id) const;
  int GetChildIndex(const std::shared_ptr<GObject>& child) const;
  void SetChildIndex(const std::shared_ptr<GObject>& child, int index);
  bool IsAncestorOf(const std::shared_ptr<GObject>& obj) const;

  const std::vector<std::shared_ptr<Controller>>& controllers() const { return controllers_; }
  void AddController(const std::shared_ptr<Controller>& controller);
  std::shared_ptr<Controller> GetController(const std::string& name) const;
  std::shared_ptr<Controller> GetControllerAt(int index) const;
  void RemoveController(const std::shared_ptr<Controller>& controller);

  // Children and controllers from the component's package item.
  void ConstructFromResource() override;

  void OnEnterPool() override;

 protected:
  friend class GObject;
  void CreateDisplayObject() override;
  void DestroyNow() override;
  // The kind's own parts once the children exist (a button's title, a slider's bar).
  virtual void ConstructExtension() {}
  void ChildSortingOrderChanged(const std::shared_ptr<GObject>& child, int oldValue, int newValue);

 private:
  int InsertPosForSortingChild(const GObject& target) const;
  void AttachDisplay(const std::shared_ptr<GObject>& child);
  std::vector<std::shared_ptr<GObject>> children_;
  std::vector<std::shared_ptr<Controller>> controllers_;
  int sortingChildCount_ = 0;
};

}  // namespace ui
