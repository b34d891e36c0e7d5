/*
 * Keeps a component's child list, display list and controllers in step, and builds them from a
 * package item. Children with sorting order 0 fill the front of children_ and those with a
 * positive order follow in ascending order; sortingChildCount_ is the size of that tail and limits
 * where unsorted children may go. Adding and moving end in AttachDisplay, which derives the
 * display position from children_, so that list must be changed first. ConstructFromResource makes
 * the controllers, then the children, then calls ConstructExtension.
 */
#include "ui/GComponent.h"

#include <algorithm>

#include "engine/Debug.h"
#include "ui/PackageDescription.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "ui/UIState.h"
#include "ui/XML.h"

namespace ui {
namespace {
// Components built inside components at most this deep (a description's own check keeps
// packages within it; this guards objects made by code from several packages).
constexpr int kMaxConstructDepth = 64;
}  // namespace

// ---- Controller

void Controller::set_selectedIndex(int value) {
  if (value < 0 || value >= pageCount() || value == selectedIndex_) return;
  // Both indexes are stored before the event, so a listener reads the new page and the one it
  // replaced.
  previousIndex_ = selectedIndex_;
  selectedIndex_ = value;
  DispatchEvent("onChanged");
}

std::string Controller::selectedPage() const { return GetPageName(selectedIndex_); }

void Controller::set_selectedPage(const std::string& name) {
  const int i = GetPageIndexByName(name);
  if (i >= 0) set_selectedIndex(i);
}

std::string Controller::previousPage() const { return GetPageName(previousIndex_); }

std::string Controller::GetPageName(int index) const {
  if (index < 0 || index >= pageCount()) return {};
  return pageNames_[static_cast<std::size_t>(index)];
}

int Controller::GetPageIndexByName(const std::string& name) const {
  for (std::size_t i = 0; i < pageNames_.size(); ++i)
    if (pageNames_[i] == name) return static_cast<int>(i);
  return -1;
}

void Controller::AddPage(const std::string& name) {
  pageNames_.push_back(name);
  // The first page becomes the selected one without raising "onChanged".
  if (selectedIndex_ < 0) selectedIndex_ = 0;
}

void Controller::ClearPages() {
  pageNames_.clear();
  selectedIndex_ = previousIndex_ = -1;
}

// ---- GComponent

void GComponent::CreateDisplayObject() { SetDisplayObject(UIObjectFactory::EnsureDisplayObject<Container>()); }

// Finds the first child with a higher order, so a newcomer goes behind its equals: among orders 0,
// 0, 1, 5 a target of order 1 gets index 3.
int GComponent::InsertPosForSortingChild(const GObject& target) const {
  const int n = numChildren();
  int i = 0;
  for (; i < n; ++i) {
    const GObject& c = *children_[static_cast<std::size_t>(i)];
    if (&c == &target) continue;
    if (target.sortingOrder() < c.sortingOrder()) break;
  }
  return i;
}

void GComponent::AttachDisplay(const std::shared_ptr<GObject>& child) {
  auto d = child->displayObject();
  auto c = container();
  if (!d || !c) return;
  // Appending (the common case) needs no count.
  if (children_.back() == child && d->parent() != c) {
    c->AddChild(d);
    return;
  }
  // The display list keeps the children's order.
  int displayIndex = 0;
  // Only siblings whose display object is in this container count. If A is shown, B has no display
  // object and C is being attached, C gets display index 1, not 2.
  for (auto& other : children_) {
    if (other == child) break;
    if (other->displayObject() && other->displayObject()->parent() == c) ++displayIndex;
  }
  if (d->parent() == c)
    c->SetChildIndex(d, displayIndex);
  else
    c->AddChildAt(d, displayIndex);
}

std::shared_ptr<GObject> GComponent::AddChild(const std::shared_ptr<GObject>& child) {
  return AddChildAt(child, numChildren());
}

std::shared_ptr<GObject> GComponent::AddChildAt(const std::shared_ptr<GObject>& child, int index) {
  if (!child || child.get() == this || child->isDisposed() || child->isInPool() || isDisposed() || isInPool())
    return child;
  for (auto p = parent(); p; p = p->parent())
    if (p == child) return child;  // an ancestor cannot become a child

  auto self = std::static_pointer_cast<GComponent>(selfObject());
  if (child->parent() == self) {
    SetChildIndex(child, index);
    return child;
  }
  // Checked before anything changes: the child is still with its old parent and this list is
  // untouched.
  if (auto d = child->displayObject(); d && container()) DisplayObject::RequireDepth(*container(), *d);
  child->RemoveFromParent();
  const int n = numChildren();
  index = std::clamp(index, 0, n);
  // A sorted child ignores the requested index. An unsorted one stops before the sorted tail: with
  // 5 children, 2 of them sorted, index 5 becomes 3.
  if (child->sortingOrder() != 0) {
    ++sortingChildCount_;
    index = InsertPosForSortingChild(*child);
  } else if (sortingChildCount_ > 0) {
    index = std::min(index, n - sortingChildCount_);
  }
  children_.insert(children_.begin() + index, child);
  child->parent_ = self;
  AttachDisplay(child);
  return child;
}

std::shared_ptr<GObject> GComponent::RemoveChild(const std::shared_ptr<GObject>& child, bool dispose) {
  const int i = GetChildIndex(child);
  if (i >= 0) RemoveChildAt(i, dispose);
  return child;
}

std::shared_ptr<GObject> GComponent::RemoveChildAt(int index, bool dispose) {
  if (index < 0 || index >= numChildren()) return nullptr;
  auto child = children_[static_cast<std::size_t>(index)];
  children_.erase(children_.begin() + index);
  if (child->sortingOrder() != 0) --sortingChildCount_;
  child->parent_.reset();
  if (auto d = child->displayObject(); d && d->parent() == container()) container()->RemoveChild(d);
  if (dispose) child->Dispose();
  return child;
}

void GComponent::RemoveChildren(int beginIndex, int endIndex, bool dispose) {
  if (endIndex < 0 || endIndex >= numChildren()) endIndex = numChildren() - 1;
  beginIndex = std::max(beginIndex, 0);
  // Each removal shifts the rest down, so the same index is removed again: for 1 to 3 of five
  // children, index 1 goes three times and the old 0 and 4 remain. The count test ends the loop if
  // the list shrinks meanwhile.
  for (int i = beginIndex; i <= endIndex && beginIndex < numChildren(); ++i) RemoveChildAt(beginIndex, dispose);
}

std::shared_ptr<GObject> GComponent::GetChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

std::shared_ptr<GObject> GComponent::GetChild(const std::string& name) const {
  for (auto& c : children_)
    if (c->name() == name) return c;
  return nullptr;
}

std::shared_ptr<GObject> GComponent::GetChildById(const std::string& id) const {
  for (auto& c : children_)
    if (c->id() == id) return c;
  return nullptr;
}

int GComponent::GetChildIndex(const std::shared_ptr<GObject>& child) const {
  auto it = std::find(children_.begin(), children_.end(), child);
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

void GComponent::SetChildIndex(const std::shared_ptr<GObject>& child, int index) {
  const int old = GetChildIndex(child);
  if (old < 0 || child->sortingOrder() != 0) return;  // sorted children keep their place
  const int n = numChildren();
  // n still includes the child, hence the - 1: with 5 children, 2 of them sorted, the highest
  // index is 2. AddChild relies on this clamp when it passes numChildren() for a child already
  // here.
  index = std::clamp(index, 0, std::max(0, n - sortingChildCount_ - 1));
  if (index == old) return;
  children_.erase(children_.begin() + old);
  children_.insert(children_.begin() + index, child);
  AttachDisplay(child);
}

// The child must already report newValue, because InsertPosForSortingChild reads its
// sortingOrder(). The tail count changes only when the order goes from or to 0. Example: of four
// children two are sorted and one of those drops to 0; the count becomes 1, three children are
// left after the erase, and the child goes in at index 2, just before the remaining sorted one.
void GComponent::ChildSortingOrderChanged(const std::shared_ptr<GObject>& child, int oldValue, int newValue) {
  const int old = GetChildIndex(child);
  if (old < 0) return;
  if (oldValue == 0) ++sortingChildCount_;
  if (newValue == 0) --sortingChildCount_;
  children_.erase(children_.begin() + old);
  int index;
  if (newValue == 0)
    index = numChildren() - sortingChildCount_;
  else
    index = InsertPosForSortingChild(*child);
  children_.insert(children_.begin() + std::clamp(index, 0, numChildren()), child);
  AttachDisplay(child);
}

bool GComponent::IsAncestorOf(const std::shared_ptr<GObject>& obj) const {
  for (auto p = obj ? obj->parent() : nullptr; p; p = p->parent())
    if (p.get() == this) return true;
  return false;
}

void GComponent::AddController(const std::shared_ptr<Controller>& controller) {
  if (!controller) return;
  if (std::find(controllers_.begin(), controllers_.end(), controller) != controllers_.end()) return;
  if (auto old = controller->parent()) old->RemoveController(controller);
  controller->parent_ = std::static_pointer_cast<GComponent>(selfObject());
  controllers_.push_back(controller);
}

std::shared_ptr<Controller> GComponent::GetController(const std::string& name) const {
  for (auto& c : controllers_)
    if (c->name() == name) return c;
  return nullptr;
}

std::shared_ptr<Controller> GComponent::GetControllerAt(int index) const {
  if (index < 0 || index >= static_cast<int>(controllers_.size())) return nullptr;
  return controllers_[static_cast<std::size_t>(index)];
}

void GComponent::RemoveController(const std::shared_ptr<Controller>& controller) {
  auto it = std::find(controllers_.begin(), controllers_.end(), controller);
  if (it == controllers_.end()) return;
  (*it)->parent_.reset();
  controllers_.erase(it);
}

void GComponent::ConstructFromResource() {
  auto item = packageItem();
  if (!item || item->type != PackageItemType::Component) return;
  auto pkg = item->owner();
  SetInitSize(static_cast<float>(item->width), static_cast<float>(item->height));
  SetSize(static_cast<float>(item->width), static_cast<float>(item->height));

  for (const ControllerDesc& cd : item->component.controllers) {
    auto c = std::make_shared<Controller>();
    c->set_name(cd.name);
    for (const auto& page : cd.pages) c->AddPage(page);
    // Set directly, so building raises no "onChanged" and previousIndex_ stays -1.
    if (!cd.pages.empty()) c->selectedIndex_ = cd.selected;
    AddController(c);
  }

  auto& depth = detail::State().constructDepth;
  // Size and controllers are already in place; a component past the limit keeps those but gets no
  // children and no ConstructExtension. With 64 builds still running, the 65th stops here.
  if (depth >= kMaxConstructDepth) {
    engine::Debug::LogError("Gavix: components nest too deep in '" + item->name + "'");
    return;
  }
  // Lowers the shared counter on every way out, exceptions included; otherwise later builds would
  // reach the limit too early.
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  };
  ++depth;
  DepthGuard guard{depth};

  for (const ChildDesc& cd : item->component.children) {
    std::shared_ptr<GObject> child;
    // A src the package does not know gives no child and is skipped below; cd.type is used only
    // when src is empty or the item has no package.
    if (!cd.src.empty() && pkg) {
      if (auto src = pkg->GetItem(cd.src)) child = UIObjectFactory::NewObject(src);
    } else {
      child = UIObjectFactory::NewObject(cd.type);
    }
    if (!child) continue;
    child->Setup(cd);
    // The key joins package id, item id, "-" and child name: "ab", "c1" and "title" give
    // "abc1-title". This follows Setup, so a translation replaces text set there.
    if (pkg && !cd.name.empty())
      if (const std::string* t = TranslationHelper::Find(pkg->id() + item->id + "-" + cd.name)) child->set_text(*t);
    AddChild(child);
  }
  ConstructExtension();
}

void GComponent::OnEnterPool() {
  // A pooled component keeps its container but none of its content.
  RemoveChildren(0, -1, true);
  // The component lives on in the pool, so a weak parent_ would still lock; a controller held
  // elsewhere must not lead back to it.
  for (auto& c : controllers_) c->parent_.reset();
  controllers_.clear();
  sortingChildCount_ = 0;
  GObject::OnEnterPool();
}

void GComponent::DestroyNow() {
  if (isDisposed()) return;
  while (!children_.empty()) RemoveChildAt(numChildren() - 1, true);
  for (auto& c : controllers_) c->parent_.reset();
  controllers_.clear();
  // Comes last because RemoveChildAt above still uses the container to take out the display
  // objects.
  GObject::DestroyNow();
}

}  // namespace ui
