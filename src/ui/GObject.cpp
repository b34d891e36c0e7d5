/*
 * Keeps the state of a UI element and mirrors it into an optional display object. Setters write
 * the field first and then pass it on, so an object without a display object still holds its own
 * values. Size changes also travel through relations: a follower records its target in relations_,
 * the target records the follower in dependents_, and both lists must change together. SetSize
 * hands the size difference to the followers, which move or resize themselves by it. Dispose
 * offers the object to the pool and destroys it only when refused; OnExitPool prepares a pooled
 * object for its next use.
 */
#include "ui/GObject.h"

#include <algorithm>
#include <cmath>

#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/UIPackage.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIState.h"

namespace ui {

// Takes the next number from the shared counter: at 7 the id is "_n7" and the counter moves on to
// 8.
GObject::GObject() : id_("_n" + std::to_string(detail::State().nextObjectId++)) {}

GObject::~GObject() = default;

void GObject::Construct() { CreateDisplayObject(); }

// Needs an object already owned by a shared_ptr, because selfObject() uses shared_from_this().
// That is why Make() calls Construct after make_shared instead of leaving this to the constructor.
void GObject::SetDisplayObject(std::shared_ptr<DisplayObject> obj) {
  displayObject_ = std::move(obj);
  if (displayObject_) {
    displayObject_->set_gOwner(selfObject());
    displayObject_->SetXY(x_, y_);
    displayObject_->SetSize(width_, height_);
  }
}

engine::Ref<engine::Transform> GObject::rootTransform() const {
  return displayObject_ ? displayObject_->cachedTransform() : nullptr;
}

void GObject::SetXY(float x, float y) {
  // An unchanged position raises no event, which also ends chains of listeners that set the same
  // position again.
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  if (displayObject_) displayObject_->SetXY(x, y);
  DispatchEvent("onPositionChanged");
}

void GObject::SetSize(float w, float h) {
  if (w == width_ && h == height_) return;
  // The old size must be saved before the fields change, since followers work from the difference.
  const float oldW = width_, oldH = height_;
  width_ = w;
  height_ = h;
  HandleSizeChanged();
  // Followers adjust first, then listeners hear of the change. A cycle of relations stops at
  // the object whose change started it.
  if (!relating_) {
    struct Guard {
      bool& flag;
      ~Guard() { flag = false; }
    };
    // The guard clears the flag however the block is left, so an exception in a follower cannot
    // switch relations off for good.
    relating_ = true;
    Guard guard{relating_};
    // Works on a copy, because a follower's own events may add or drop relations and so change
    // dependents_ during the loop.
    auto followers = dependents_;
    for (auto& wp : followers)
      if (auto f = wp.lock()) f->ApplyRelations(*this, w - oldW, h - oldH, oldW, oldH);
  }
  DispatchEvent("onSizeChanged");
}

void GObject::HandleSizeChanged() {
  if (displayObject_) displayObject_->SetSize(width_, height_);
}

void GObject::SetScale(float sx, float sy) {
  scaleX_ = sx;
  scaleY_ = sy;
  if (displayObject_) displayObject_->SetScale(sx, sy);
}

void GObject::set_rotation(float degrees) {
  rotation_ = degrees;
  if (displayObject_) displayObject_->set_rotation(degrees);
}

void GObject::set_alpha(float value) {
  alpha_ = value;
  if (displayObject_) displayObject_->set_alpha(value);
}

void GObject::set_visible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  HandleVisibleChanged();
}

void GObject::HandleVisibleChanged() {
  if (displayObject_) displayObject_->set_visible(visible_);
}

void GObject::set_touchable(bool value) {
  touchable_ = value;
  if (displayObject_) displayObject_->set_touchable(value);
}

void GObject::set_sortingOrder(int value) {
  // Negative orders count as 0, so setting -3 on an object at 0 changes nothing and the parent is
  // not told.
  if (value < 0) value = 0;
  if (value == sortingOrder_) return;
  const int old = sortingOrder_;
  sortingOrder_ = value;
  // The field already holds the new order here; the parent gets the old one as an argument because
  // it can no longer read it.
  if (auto p = parent()) p->ChildSortingOrderChanged(selfObject(), old, value);
}

void GObject::RemoveFromParent() {
  if (auto p = parent()) p->RemoveChild(selfObject());
}

// The walk starts at the object itself, so a GRoot returns itself. An object whose parent chain
// ends before a GRoot gets null.
std::shared_ptr<GRoot> GObject::root() const {
  for (auto p = std::const_pointer_cast<GObject>(std::static_pointer_cast<const GObject>(shared_from_this())); p;
       p = p->parent())
    if (auto r = std::dynamic_pointer_cast<GRoot>(p)) return r;
  return nullptr;
}

bool GObject::onStage() const { return displayObject_ && displayObject_->onStage(); }

std::string GObject::resourceURL() const {
  auto item = packageItem();
  if (!item) return {};
  auto pkg = item->owner();
  // The two ids are joined without a separator. An item whose package is gone gives an empty
  // string, as does an object without an item.
  return pkg ? std::string(UIPackage::URL_PREFIX) + pkg->id() + item->id : std::string{};
}

// ---- relations

void GObject::AddRelation(const std::shared_ptr<GObject>& target, RelationType type) {
  if (!target || target.get() == this) return;
  for (auto& r : relations_)
    if (r.target.lock() == target && r.type == type) return;
  // One target may have several relations of different types, but the same pair of target and type
  // is stored once.
  relations_.push_back({target, type});
  auto self = selfObject();
  bool known = false;
  for (auto& d : target->dependents_)
    if (d.lock() == self) known = true;
  // One entry per follower, however many relations it has. ApplyRelations handles every relation
  // to the target in one call, so a second entry would apply each difference twice.
  if (!known) target->dependents_.push_back(self);
}

void GObject::RemoveRelation(const std::shared_ptr<GObject>& target, RelationType type) {
  if (!target) return;
  std::erase_if(relations_, [&](const RelationItem& r) { return r.target.lock() == target && r.type == type; });
  // The back link must stay while a relation of another type to the same target remains, or that
  // one would stop working.
  const bool stillFollows =
      std::any_of(relations_.begin(), relations_.end(), [&](const RelationItem& r) { return r.target.lock() == target; });
  if (!stillFollows) target->DropDependent(this);
}

// Also sweeps out entries whose object no longer exists.
void GObject::DropDependent(const GObject* dependent) {
  std::erase_if(dependents_, [&](const std::weak_ptr<GObject>& w) {
    auto p = w.lock();
    return !p || p.get() == dependent;
  });
}

void GObject::ClearRelations() {
  for (auto& r : relations_)
    if (auto t = r.target.lock()) t->DropDependent(this);
  relations_.clear();
  // Objects that follow this one follow nothing here any more.
  auto followers = std::move(dependents_);
  dependents_.clear();
  for (auto& wp : followers)
    if (auto f = wp.lock())
      std::erase_if(f->relations_, [&](const RelationItem& r) {
        auto t = r.target.lock();
        return !t || t.get() == this;
      });
}

// Adds up the effects of all relations to this target in local values, then sets position and size
// once each. If the target grows from 100 to 120 wide, dw is 20: Width makes this object 20 wider,
// Right_Right moves it by 20 and Center_Center by 10. Types without a case change nothing.
void GObject::ApplyRelations(GObject& target, float dw, float dh, float, float) {
  float x = x_, y = y_, w = width_, h = height_;
  for (auto& r : relations_) {
    if (r.target.lock().get() != &target) continue;
    switch (r.type) {
      case RelationType::Width: w += dw; break;
      case RelationType::Height: h += dh; break;
      case RelationType::Size: w += dw; h += dh; break;
      case RelationType::Left_Center:
      case RelationType::Center_Center:
      case RelationType::Right_Center: x += dw / 2; break;
      case RelationType::Left_Right:
      case RelationType::Right_Right: x += dw; break;
      case RelationType::Top_Middle:
      case RelationType::Middle_Middle:
      case RelationType::Bottom_Middle: y += dh / 2; break;
      case RelationType::Top_Bottom:
      case RelationType::Bottom_Bottom: y += dh; break;
      default: break;
    }
  }
  SetXY(x, y);
  SetSize(w, h);
}

// A parent 101 wide and an object 50 wide give 25.5, so x becomes 25. With restraint, relations
// keep the object centred when the parent is resized later; an object without a parent is placed
// once against the root and gets no relation.
void GObject::Center(bool restraint) {
  float pw, ph;
  if (auto p = parent()) {
    pw = p->width();
    ph = p->height();
  } else {
    auto r = GRoot::inst();
    pw = r->width();
    ph = r->height();
  }
  // Whole units, as the toolkit places things (trunc keeps infinities and NaN out of int casts).
  SetXY(std::trunc((pw - width_) / 2), std::trunc((ph - height_) / 2));
  if (restraint) {
    if (auto p = parent()) {
      AddRelation(p, RelationType::Center_Center);
      AddRelation(p, RelationType::Middle_Middle);
    }
  }
}

// Changes the size only, once: the position stays and later changes of the root's size are not
// followed.
void GObject::MakeFullScreen() {
  auto r = GRoot::inst();
  SetSize(r->width(), r->height());
}

engine::Vector3 GObject::LocalToWorld(engine::Vector3 local) const {
  return displayObject_ ? displayObject_->LocalToWorld(local) : engine::Vector3{local.x, -local.y, local.z};
}

engine::Vector2 GObject::LocalToGlobal(engine::Vector2 local) const {
  if (displayObject_) return displayObject_->LocalToGlobal(local);
  auto p = parent();
  // Without a display object the own offset is added and the parent does the rest: at (10, 5) the
  // point (1, 2) becomes (11, 7) in the parent's space. GlobalToLocal undoes this in reverse
  // order, parent first.
  return p ? p->LocalToGlobal({local.x + x_, local.y + y_}) : engine::Vector2{local.x + x_, local.y + y_};
}

engine::Vector2 GObject::GlobalToLocal(engine::Vector2 global) const {
  if (displayObject_) return displayObject_->GlobalToLocal(global);
  auto p = parent();
  engine::Vector2 l = p ? p->GlobalToLocal(global) : global;
  return {l.x - x_, l.y - y_};
}

void GObject::GetChainBridges(std::vector<std::shared_ptr<EventDispatcher>>& chain) {
  if (displayObject_) {
    auto d = displayObject_;
    // The display chain names this object (its owner) right after its display object.
    d->GetChainBridges(chain);
    return;
  }
  chain.push_back(selfObject());
  if (auto p = parent()) p->GetChainBridges(chain);
}

// ---- disposal and the pool

void GObject::Dispose() {
  if (disposed_ || isInPool()) return;
  // Holds a reference for the whole call, since leaving the parent may release the last other one.
  auto keep = selfObject();
  if (UIObjectFactory::ReturnObject(keep)) return;
  DestroyNow();
}

void GObject::DestroyNow() {
  if (disposed_) return;
  // Set before any clean-up, so a nested call from a listener or the parent returns at once.
  disposed_ = true;
  auto keep = selfObject();
  ClearRelations();
  RemoveFromParent();
  RemoveEventListeners();
  data_.reset();
  // Empties the field before disposing, so code that runs meanwhile finds no display object and
  // skips it.
  if (auto d = std::move(displayObject_)) {
    d->set_gOwner(nullptr);
    d->Dispose();
  }
}

// Writes the fields directly instead of using the setters, so a reset raises no position or size
// events and moves no followers. The display object therefore has to be reset by hand below, and a
// new mirrored property needs a line in both places.
void GObject::ResetState() {
  name_.clear();
  data_.reset();
  x_ = y_ = 0;
  width_ = height_ = 0;
  initWidth_ = initHeight_ = 0;
  scaleX_ = scaleY_ = 1;
  rotation_ = 0;
  alpha_ = 1;
  visible_ = true;
  touchable_ = true;
  grayed_ = false;
  sortingOrder_ = 0;
  if (displayObject_) {
    displayObject_->SetXY(0, 0);
    displayObject_->SetSize(0, 0);
    displayObject_->SetScale(1, 1);
    displayObject_->set_rotation(0);
    displayObject_->set_alpha(1);
    displayObject_->set_visible(true);
    displayObject_->set_touchable(true);
    displayObject_->set_name({});
  }
}

void GObject::OnEnterPool() {
  RemoveFromParent();
  EventDispatcher::OnEnterPool();
  // The display object is a dispatcher with listeners of its own and stays with the pooled object,
  // so they must be removed separately.
  if (displayObject_) displayObject_->RemoveEventListeners();
  ClearRelations();
  data_.reset();
  packageItem_.reset();
}

void GObject::OnExitPool() {
  EventDispatcher::OnExitPool();
  // A fresh id keeps the reused object from being taken for its earlier self by anyone who kept
  // the old id.
  id_ = "_n" + std::to_string(detail::State().nextObjectId++);
  ResetState();
}

void GObject::OnDestroyFromPool() {
  EventDispatcher::OnDestroyFromPool();
  // Calls DestroyNow directly, because Dispose returns early for a pooled object and otherwise
  // offers it to the pool again.
  DestroyNow();
}

void GObject::Setup(const ChildDesc& desc) {
  name_ = desc.name;
  if (displayObject_) displayObject_->set_name(desc.name);
  SetXY(desc.x, desc.y);
  if (desc.hasSize) {
    // Stored before SetSize, so a listener for the size change can already read the initial size.
    SetInitSize(desc.width, desc.height);
    SetSize(desc.width, desc.height);
  }
  // Scale, rotation and alpha are set only when they differ from the defaults. This relies on the
  // object starting at those defaults, which ResetState ensures for reused ones.
  if (desc.scaleX != 1 || desc.scaleY != 1) SetScale(desc.scaleX, desc.scaleY);
  if (desc.rotation != 0) set_rotation(desc.rotation);
  if (desc.alpha != 1) set_alpha(desc.alpha);
  set_visible(desc.visible);
  set_touchable(desc.touchable);
  set_grayed(desc.grayed);
  set_sortingOrder(desc.sortingOrder);
}

// ---- typed views

std::shared_ptr<GComponent> GObject::asCom() { return std::dynamic_pointer_cast<GComponent>(selfObject()); }
std::shared_ptr<GButton> GObject::asButton() { return std::dynamic_pointer_cast<GButton>(selfObject()); }
std::shared_ptr<GLoader> GObject::asLoader() { return std::dynamic_pointer_cast<GLoader>(selfObject()); }
// The cast accepts derived classes, so rich text fields and text inputs also come back from here.
std::shared_ptr<GTextField> GObject::asTextField() { return std::dynamic_pointer_cast<GTextField>(selfObject()); }
// Null for a GTextInput, which derives from GTextField directly.
std::shared_ptr<GRichTextField> GObject::asRichTextField() {
  return std::dynamic_pointer_cast<GRichTextField>(selfObject());
}
std::shared_ptr<GImage> GObject::asImage() { return std::dynamic_pointer_cast<GImage>(selfObject()); }
std::shared_ptr<GGraph> GObject::asGraph() { return std::dynamic_pointer_cast<GGraph>(selfObject()); }
std::shared_ptr<GGroup> GObject::asGroup() { return std::dynamic_pointer_cast<GGroup>(selfObject()); }
std::shared_ptr<GSlider> GObject::asSlider() { return std::dynamic_pointer_cast<GSlider>(selfObject()); }
std::shared_ptr<GProgressBar> GObject::asProgress() { return std::dynamic_pointer_cast<GProgressBar>(selfObject()); }
std::shared_ptr<GLabel> GObject::asLabel() { return std::dynamic_pointer_cast<GLabel>(selfObject()); }
std::shared_ptr<GMovieClip> GObject::asMovieClip() { return std::dynamic_pointer_cast<GMovieClip>(selfObject()); }
std::shared_ptr<GList> GObject::asList() { return std::dynamic_pointer_cast<GList>(selfObject()); }

}  // namespace ui
