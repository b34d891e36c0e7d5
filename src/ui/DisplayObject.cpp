/*
 * Keeps a tree of UI objects and mirrors each object's position, scale, rotation and visibility
 * onto an engine game object. Setters store a value and push it to the engine transform, turning y
 * and the rotation round because the UI counts y downwards. Containers own the child order, and
 * attaching or removing a child also reparents its engine object and, on stage, sends events
 * through the subtree. Dispose first offers an object to the pool and destroys it only if the pool
 * declines; pooled objects are stripped on entry and set back to defaults on exit. Many methods
 * call shared_from_this, so objects must be held by a shared_ptr.
 */
#include "ui/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Layers.h"
#include "ui/FObjectPool.h"
#include "ui/Stage.h"
#include "ui/UIObjectFactory.h"

namespace ui {
namespace {

// Every display object tells its stage when it arrives or leaves with its subtree.
void NotifyStage(const std::shared_ptr<DisplayObject>& obj, bool added) {
  // The whole subtree is collected before the first event goes out, so a listener may change the
  // tree without upsetting the loop, and the shared pointers keep each object alive until its
  // turn. Parents come before their children.
  std::vector<std::shared_ptr<DisplayObject>> subtree{obj};
  for (std::size_t i = 0; i < subtree.size(); ++i)
    if (auto c = std::dynamic_pointer_cast<Container>(subtree[i]))
      subtree.insert(subtree.end(), c->children().begin(), c->children().end());
  const char* type = added ? "onAddedToStage" : "onRemovedFromStage";
  for (auto& d : subtree) {
    d->DispatchEvent(type);
    if (auto owner = d->gOwner()) owner->DispatchEvent(type);
  }
}

}  // namespace

DisplayObject::~DisplayObject() {
  // A display object dropped without Dispose still takes its engine object with it.
  if (gameObject_) engine::Destroy(gameObject_);
}

void DisplayObject::CreateGameObject(const std::string& gameObjectName) {
  gameObject_ = engine::GameObject::Create(gameObjectName);
  // NameToLayer gives -1 for a layer the project does not define; the object then stays on the
  // layer it was created with.
  const int layer = engine::LayerMask::NameToLayer("UI");
  if (layer >= 0) gameObject_->set_layer(layer);
}

engine::Ref<engine::Transform> DisplayObject::cachedTransform() const {
  return gameObject_ ? gameObject_->transform() : nullptr;
}

// Pushes all three values at once, without comparing them. A position of (10, 20) becomes (10,
// -20, 0), and a rotation of 30 becomes -30 about z, since flipping y also reverses the turning
// direction.
void DisplayObject::SyncTransform() {
  auto t = cachedTransform();
  if (!t) return;
  t->set_localPosition({x_, -y_, 0});
  t->set_localScale({scaleX_, scaleY_, 1});
  t->set_localEulerAngles({0, 0, -rotation_});
}

void DisplayObject::SyncPosition() {
  if (auto t = cachedTransform()) t->set_localPosition({x_, -y_, 0});
}

void DisplayObject::SyncActive() {
  if (gameObject_) gameObject_->SetActive(visible_);
}

void DisplayObject::SetXY(float x, float y) {
  x_ = x;
  y_ = y;
  SyncPosition();
}

// Leaves the transform alone; the size is what Container::HitTest measures against.
void DisplayObject::SetSize(float w, float h) {
  width_ = w;
  height_ = h;
}

void DisplayObject::SetScale(float sx, float sy) {
  // The early return relies on the transform already matching the fields, so code that writes the
  // fields directly has to call SyncTransform afterwards.
  if (sx == scaleX_ && sy == scaleY_) return;
  scaleX_ = sx;
  scaleY_ = sy;
  if (auto t = cachedTransform()) t->set_localScale({sx, sy, 1});
}

void DisplayObject::set_rotation(float degrees) {
  if (degrees == rotation_) return;
  rotation_ = degrees;
  if (auto t = cachedTransform()) t->set_localEulerAngles({0, 0, -degrees});
}

void DisplayObject::set_visible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  SyncActive();
}

// Walks up from this object itself, so a Stage finds itself. The casts are needed because
// shared_from_this yields a const pointer in a const method. Null means the object is not on
// stage.
std::shared_ptr<Stage> DisplayObject::stage() const {
  std::shared_ptr<const DisplayObject> p = std::static_pointer_cast<const DisplayObject>(shared_from_this());
  while (p) {
    if (auto s = std::dynamic_pointer_cast<const Stage>(p)) return std::const_pointer_cast<Stage>(s);
    p = p->parent();
  }
  return nullptr;
}

bool DisplayObject::onStage() const { return stage() != nullptr; }

void DisplayObject::RemoveFromParent() {
  if (auto p = parent()) p->RemoveChild(std::static_pointer_cast<DisplayObject>(shared_from_this()));
}

// Flips y before the engine transform, and WorldToLocal flips it back after the inverse. Without
// an engine object the flip alone is applied, so the two still undo each other.
engine::Vector3 DisplayObject::LocalToWorld(engine::Vector3 local) const {
  auto t = cachedTransform();
  const engine::Vector3 p{local.x, -local.y, local.z};
  return t ? t->TransformPoint(p) : p;
}

engine::Vector3 DisplayObject::WorldToLocal(engine::Vector3 world) const {
  auto t = cachedTransform();
  engine::Vector3 p = t ? t->InverseTransformPoint(world) : world;
  return {p.x, -p.y, p.z};
}

// Works from the stored position and scale, not from the engine, and stops below the Stage. The
// point (5, 5) in a child at (10, 0) with scale 2 gives (20, 10); a parent at (100, 50) with scale
// 1 makes that (120, 60).
engine::Vector2 DisplayObject::LocalToGlobal(engine::Vector2 local) const {
  engine::Vector2 p = local;
  for (const DisplayObject* d = this; d && !dynamic_cast<const Stage*>(d); d = d->parent().get()) {
    p = {p.x * d->scaleX_ + d->x_, p.y * d->scaleY_ + d->y_};
  }
  return p;
}

// Undoes LocalToGlobal, so the steps run from the outermost object inwards, which is why the chain
// is gathered first and read backwards: (120, 60) becomes (20, 10), then (5, 5). A scale of 0
// counts as 1 to avoid a division by zero.
engine::Vector2 DisplayObject::GlobalToLocal(engine::Vector2 global) const {
  std::vector<const DisplayObject*> chain;
  for (const DisplayObject* d = this; d && !dynamic_cast<const Stage*>(d); d = d->parent().get()) chain.push_back(d);
  engine::Vector2 p = global;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const DisplayObject* d = *it;
    p = {(p.x - d->x_) / (d->scaleX_ != 0 ? d->scaleX_ : 1), (p.y - d->y_) / (d->scaleY_ != 0 ? d->scaleY_ : 1)};
  }
  return p;
}

// Moves the four corners through world space and returns the upright box around them, so a 10 by
// 20 rectangle turned by 90 degrees comes back as 20 by 10. With no target the stage's space is
// used, and off stage the world point with y flipped back.
engine::Rect DisplayObject::TransformRect(const engine::Rect& rect,
                                          const std::shared_ptr<DisplayObject>& targetSpace) const {
  const engine::Vector3 corners[4] = {{rect.xMin(), rect.yMin(), 0},
                                      {rect.xMax(), rect.yMin(), 0},
                                      {rect.xMax(), rect.yMax(), 0},
                                      {rect.xMin(), rect.yMax(), 0}};
  float xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
  for (const auto& c : corners) {
    engine::Vector3 w = LocalToWorld(c);
    engine::Vector3 l;
    if (targetSpace) {
      l = targetSpace->WorldToLocal(w);
    } else {
      auto s = stage();
      l = s ? s->WorldToLocal(w) : engine::Vector3{w.x, -w.y, w.z};
    }
    xmin = std::min(xmin, l.x);
    ymin = std::min(ymin, l.y);
    xmax = std::max(xmax, l.x);
    ymax = std::max(ymax, l.y);
  }
  return engine::Rect::MinMaxRect(xmin, ymin, xmax, ymax);
}

// Lists this object, its owner, the parent, the parent's owner and so on outwards to the root.
void DisplayObject::GetChainBridges(std::vector<std::shared_ptr<EventDispatcher>>& chain) {
  std::shared_ptr<DisplayObject> d = std::static_pointer_cast<DisplayObject>(shared_from_this());
  while (d) {
    chain.push_back(d);
    if (auto owner = d->gOwner()) chain.push_back(std::static_pointer_cast<EventDispatcher>(owner));
    d = d->parent();
  }
}

// An object already in the pool or destroyed is left alone, so a second call does nothing. The
// local pointer keeps the object alive while the pool or DestroyNow lets go of it.
void DisplayObject::Dispose() {
  if (disposed_ || isInPool()) return;
  auto keep = std::static_pointer_cast<DisplayObject>(shared_from_this());
  if (UIObjectFactory::ReturnDisplayObject(keep)) return;
  DestroyNow();
}

void DisplayObject::DestroyNow() {
  if (disposed_) return;
  // Set before anything else, because leaving the parent can run listeners that dispose this
  // object again.
  disposed_ = true;
  // Must come before the listeners and the owner are cleared, or neither would receive
  // onRemovedFromStage. The parent may hold the last reference, so callers need one of their own.
  RemoveFromParent();
  RemoveEventListeners();
  ResetGraphics();
  gOwner_.reset();
  if (gameObject_) engine::Destroy(gameObject_);
  gameObject_ = nullptr;
}

// Leaves the parent first for the same reason as DestroyNow, but keeps the engine object, which is
// reused when the object comes out again.
void DisplayObject::OnEnterPool() {
  RemoveFromParent();
  EventDispatcher::OnEnterPool();
  ResetGraphics();
  gOwner_.reset();
}

// Writes the defaults straight into the fields and then pushes them together. The setters would
// skip values that look unchanged, while this brings the engine object in line whatever state it
// was left in.
void DisplayObject::OnExitPool() {
  EventDispatcher::OnExitPool();
  name_.clear();
  x_ = y_ = width_ = height_ = 0;
  scaleX_ = scaleY_ = 1;
  rotation_ = 0;
  alpha_ = 1;
  visible_ = true;
  touchable_ = true;
  SyncTransform();
  SyncActive();
}

void DisplayObject::OnDestroyFromPool() {
  EventDispatcher::OnDestroyFromPool();
  // Calls DestroyNow and not Dispose, which would return early for a pooled object or offer it to
  // the pool again.
  DestroyNow();
}

// Counts the root as level 1. A parent with two ancestors is on level 3, so the child would be on
// 4 and its own children on 5. The whole subtree is checked, and the exception comes before Attach
// has changed anything.
void DisplayObject::RequireDepth(const DisplayObject& parent, const DisplayObject& child) {
  int levels = 1;
  for (auto p = parent.parent(); p; p = p->parent()) ++levels;
  std::vector<std::pair<const DisplayObject*, int>> open{{&child, levels + 1}};  // iterative: any depth
  while (!open.empty()) {
    auto [d, level] = open.back();
    open.pop_back();
    if (level > kMaxDepth)
      throw std::length_error("a display tree cannot be more than " + std::to_string(kMaxDepth) + " levels deep");
    if (auto* c = dynamic_cast<const Container*>(d))
      for (auto& grandchild : c->children()) open.emplace_back(grandchild.get(), level + 1);
  }
}

// ---- Container

void Container::Attach(const std::shared_ptr<DisplayObject>& child, int index) {
  if (!child || child.get() == this || child->isDisposed()) return;
  // A container never becomes its own descendant.
  for (auto p = std::static_pointer_cast<DisplayObject>(shared_from_this()); p; p = p->parent())
    if (p == child) return;
  // A child that is already here keeps its depth, so only a new one is measured.
  if (child->parent().get() != this) RequireDepth(*this, *child);

  auto self = std::static_pointer_cast<Container>(shared_from_this());
  if (child->parent() == self) {
    SetChildIndex(child, index);
    return;
  }
  child->RemoveFromParent();
  // Clamped only after the child has left its old parent, since listeners run by that removal may
  // change this list. The upper end is numChildren(), which appends: with 3 children an index of
  // 10 becomes 3.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, child);
  child->parent_ = self;
  // Passing false keeps the local position, scale and rotation, so the child takes its place
  // relative to the new parent.
  if (auto t = child->cachedTransform(); t && cachedTransform()) t->SetParent(cachedTransform(), false);
  // Comes last, so that listeners already find the child in the list and on the stage.
  if (onStage()) NotifyStage(child, true);
}

void Container::AddChild(const std::shared_ptr<DisplayObject>& child) {
  // A child that is already here moves to the end; the last valid index is then one less than the
  // count, as nothing is added.
  if (child && child->parent().get() == this)
    SetChildIndex(child, numChildren() - 1);
  else
    Attach(child, numChildren());
}

void Container::AddChildAt(const std::shared_ptr<DisplayObject>& child, int index) { Attach(child, index); }

bool Container::Contains(const std::shared_ptr<DisplayObject>& child) const {
  return std::find(children_.begin(), children_.end(), child) != children_.end();
}

std::shared_ptr<DisplayObject> Container::GetChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

std::shared_ptr<DisplayObject> Container::GetChild(const std::string& name) const {
  for (auto& c : children_)
    if (c->name() == name) return c;
  return nullptr;
}

int Container::GetChildIndex(const std::shared_ptr<DisplayObject>& child) const {
  auto it = std::find(children_.begin(), children_.end(), child);
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

// The index is the child's final place, counted after it was taken out: moving A to 2 in A, B, C,
// D gives B, C, A, D. Only the list changes, and no events are sent.
void Container::SetChildIndex(const std::shared_ptr<DisplayObject>& child, int index) {
  const int old = GetChildIndex(child);
  if (old < 0) return;
  index = std::clamp(index, 0, numChildren() - 1);
  if (index == old) return;
  children_.erase(children_.begin() + old);
  children_.insert(children_.begin() + index, child);
}

void Container::RemoveChild(const std::shared_ptr<DisplayObject>& child, bool dispose) {
  const int index = GetChildIndex(child);
  if (index >= 0) RemoveChildAt(index, dispose);
}

void Container::RemoveChildAt(int index, bool dispose) {
  if (index < 0 || index >= numChildren()) return;
  // This copy keeps the child alive once the list lets go of it. The events go out after the
  // unlinking, so listeners see the child off stage, and disposal follows last.
  auto child = children_[static_cast<std::size_t>(index)];
  const bool wasOnStage = onStage();
  children_.erase(children_.begin() + index);
  child->parent_.reset();
  if (auto t = child->cachedTransform()) t->SetParent(nullptr, false);
  if (wasOnStage) NotifyStage(child, false);
  if (dispose) child->Dispose();
}

// An end below 0 or past the list means the last child, so (0, -1) removes them all. Each pass
// removes at beginIndex because the rest slide down: (1, 3) on five children leaves the first and
// the fifth. The extra test on the count covers listeners that remove children themselves.
void Container::RemoveChildren(int beginIndex, int endIndex, bool dispose) {
  if (endIndex < 0 || endIndex >= numChildren()) endIndex = numChildren() - 1;
  beginIndex = std::max(beginIndex, 0);
  for (int i = beginIndex; i <= endIndex && beginIndex < numChildren(); ++i) RemoveChildAt(beginIndex, dispose);
}

// Goes from the last child to the first, so the later one wins where two overlap. A container's
// children are asked before its own rectangle, even when the point lies outside it. The rectangle
// leaves out its far edges: a width of 100 takes x from 0 to just under 100. The container never
// returns itself.
std::shared_ptr<DisplayObject> Container::HitTest(engine::Vector2 stagePoint) {
  if (!visible() || !touchable()) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    auto child = *it;  // a listener may not run here, but keep the child alive regardless
    if (!child->visible() || !child->touchable()) continue;
    if (auto c = std::dynamic_pointer_cast<Container>(child)) {
      if (auto hit = c->HitTest(stagePoint)) return hit;
    }
    engine::Vector2 local = child->GlobalToLocal(stagePoint);
    if (local.x >= 0 && local.y >= 0 && local.x < child->width() && local.y < child->height()) return child;
  }
  return nullptr;
}

void Container::OnEnterPool() {
  // Children that are not UI objects' own display objects go with the container's state.
  RemoveChildren(0, -1, true);
  DisplayObject::OnEnterPool();
}

// Each child is detached from the engine parent before it is disposed, as destroying a game object
// takes its children with it, even one the pool has just accepted. Looping until the list is empty
// also catches children that listeners add meanwhile.
void Container::DestroyNow() {
  if (isDisposed()) return;
  // Children leave first (they may be pooled); the engine object then goes with the rest.
  while (!children_.empty()) {
    auto child = children_.back();
    RemoveChildAt(numChildren() - 1, false);
    child->Dispose();
  }
  DisplayObject::DestroyNow();
}

// ---- kinds

void Shape::DrawRect(float lineSize, engine::Color lineColor, engine::Color fillColor) {
  isEmpty_ = false;
  lineSize_ = lineSize;
  lineColor_ = lineColor;
  fillColor_ = fillColor;
}

// Called on destruction and on entering the pool, so a reused object shows nothing of its previous
// drawing.
void Shape::ResetGraphics() {
  isEmpty_ = true;
  lineSize_ = 0;
  lineColor_ = fillColor_ = {};
}

void Image::ResetGraphics() {
  texture_.reset();
  scale9Grid_.reset();
  color_ = engine::Color::white();
}

void TextField::ResetGraphics() {
  text_.clear();
  font_.reset();
}

void MovieClip::set_frame(int value) {
  const int n = static_cast<int>(frames_.size());
  // With no frames the result is 0, as clamp needs an upper bound that is not below the lower one.
  // With 5 frames, 9 becomes 4 and -1 becomes 0.
  frame_ = n == 0 ? 0 : std::clamp(value, 0, n - 1);
}

void MovieClip::ResetGraphics() {
  frames_.clear();
  frame_ = 0;
  // A clip taken from the pool starts out playing, even if its last user had stopped it.
  playing_ = true;
}

}  // namespace ui
