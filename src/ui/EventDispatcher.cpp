/*
 * Stores listeners per event name in small bridge records and runs them, either on one dispatcher
 * or along a chain of them. Adding and removing never edit a list in place: With and Without build
 * a new one and swap it into the bridge, so a dispatch that copied the old pointer goes on
 * undisturbed. BubbleEvent collects the chain, takes every list up front, then runs captures
 * inwards and listeners outwards with one shared context. The EventListener methods at the end
 * forward to a weakly held owner and do nothing once it is gone.
 */
#include "ui/EventDispatcher.h"

#include <algorithm>

namespace ui {
namespace {

// The kinds are compared first because std::get throws on the alternative a variant does not hold.
// A callback with a context therefore never equals one without.
bool SameListener(const std::variant<EventCallback0, EventCallback1>& a,
                  const std::variant<EventCallback0, EventCallback1>& b) {
  if (a.index() != b.index()) return false;
  if (a.index() == 0) return std::get<0>(a) == std::get<0>(b);
  return std::get<1>(a) == std::get<1>(b);
}

bool IsEmpty(const std::variant<EventCallback0, EventCallback1>& l) {
  return l.index() == 0 ? !std::get<0>(l) : !std::get<1>(l);
}

// Copies the list and appends, leaving the old list as it was for a dispatch still walking it. A
// null list counts as empty.
template <class T>
std::shared_ptr<const std::vector<T>> With(const std::shared_ptr<const std::vector<T>>& list, T item) {
  auto next = std::make_shared<std::vector<T>>(list ? *list : std::vector<T>{});
  next->push_back(std::move(item));
  return next;
}

// Removes the last element equal to `item`; the same list when there is none.
template <class T, class Eq>
std::shared_ptr<const std::vector<T>> Without(const std::shared_ptr<const std::vector<T>>& list, const T& item,
                                              Eq eq) {
  if (!list) return list;
  // The index is unsigned, so it is tested before it is decremented: a list of 3 visits 2, 1, 0
  // and stops.
  for (auto i = list->size(); i-- > 0;) {
    if (eq((*list)[i], item)) {
      auto next = std::make_shared<std::vector<T>>(*list);
      next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
      // An emptied list becomes null, which lets DispatchEvent return before it builds a context.
      if (next->empty()) return nullptr;
      return next;
    }
  }
  return list;
}

}  // namespace

// The pointer lasts only until bridges_ grows or is cleared, so it must not be kept across a call
// to a listener.
EventDispatcher::Bridge* EventDispatcher::Find(const std::string& type) {
  for (auto& b : bridges_)
    if (b.type == type) return &b;
  return nullptr;
}

const EventDispatcher::Bridge* EventDispatcher::Find(const std::string& type) const {
  for (auto& b : bridges_)
    if (b.type == type) return &b;
  return nullptr;
}

// Adding another event name can move the bridges, so use the reference before the next Ensure.
EventDispatcher::Bridge& EventDispatcher::Ensure(const std::string& type) {
  if (Bridge* b = Find(type)) return *b;
  bridges_.push_back(Bridge{type, nullptr, nullptr});
  return bridges_.back();
}

void EventDispatcher::Add(const std::string& type, Listener l) {
  // Empty callbacks stop here, before a bridge is made for them, so CallListeners can call what it
  // finds without testing it.
  if (IsEmpty(l)) return;
  Bridge& b = Ensure(type);
  // Adding a callback again moves it to the end: it is never called twice.
  auto rest = Without(b.listeners, l, SameListener);
  b.listeners = With(rest, std::move(l));
}

void EventDispatcher::Remove(const std::string& type, const Listener& l) {
  if (Bridge* b = Find(type)) b->listeners = Without(b->listeners, l, SameListener);
}

void EventDispatcher::AddEventListener(const std::string& type, EventCallback1 callback) {
  // The index names the variant's alternative outright, so the stored kind follows the overload
  // that was called.
  Add(type, Listener(std::in_place_index<1>, std::move(callback)));
}
void EventDispatcher::AddEventListener(const std::string& type, EventCallback0 callback) {
  Add(type, Listener(std::in_place_index<0>, std::move(callback)));
}
void EventDispatcher::RemoveEventListener(const std::string& type, const EventCallback1& callback) {
  Remove(type, Listener(std::in_place_index<1>, callback));
}
void EventDispatcher::RemoveEventListener(const std::string& type, const EventCallback0& callback) {
  Remove(type, Listener(std::in_place_index<0>, callback));
}
// Drops capture listeners of this event too. The bridge itself stays, with both lists null, ready
// for the next Add.
void EventDispatcher::RemoveEventListener(const std::string& type) {
  if (Bridge* b = Find(type)) {
    b->listeners.reset();
    b->captures.reset();
  }
}
void EventDispatcher::RemoveEventListeners() { bridges_.clear(); }

// Follows the same rules as Add: empty callbacks are ignored and a repeated one moves to the end.
// Only callbacks that take a context can capture.
void EventDispatcher::AddCapture(const std::string& type, EventCallback1 callback) {
  if (!callback) return;
  Bridge& b = Ensure(type);
  auto same = [](const EventCallback1& x, const EventCallback1& y) { return x == y; };
  auto rest = Without(b.captures, callback, same);
  b.captures = With(rest, std::move(callback));
}

void EventDispatcher::RemoveCapture(const std::string& type, const EventCallback1& callback) {
  if (Bridge* b = Find(type))
    b->captures = Without(b->captures, callback, [](const EventCallback1& x, const EventCallback1& y) { return x == y; });
}

bool EventDispatcher::hasEventListeners(const std::string& type) const { return listenerCount(type) > 0; }

// Counts both phases: two listeners and one capture give 3.
int EventDispatcher::listenerCount(const std::string& type) const {
  const Bridge* b = Find(type);
  if (!b) return 0;
  return static_cast<int>((b->listeners ? b->listeners->size() : 0) + (b->captures ? b->captures->size() : 0));
}

// Runs the whole list without looking at stopped_, so StopPropagation does not silence later
// listeners of the same dispatcher. The caller must hold the list for the length of the call.
void EventDispatcher::CallListeners(const std::shared_ptr<const std::vector<Listener>>& list,
                                    const std::shared_ptr<EventContext>& ctx) {
  if (!list) return;
  for (auto& l : *list) {
    if (l.index() == 0)
      std::get<0>(l)();
    else
      std::get<1>(l)(ctx);
  }
}

// Reaches only this dispatcher's plain listeners; captures belong to BubbleEvent. Returns before
// making a context when there is nothing to call.
bool EventDispatcher::DispatchEvent(const std::string& type, EventData data, const InputEvent& input) {
  const Bridge* b = Find(type);
  if (!b || !b->listeners) return false;
  // Holds the dispatcher alive should a listener release its last other owner. It must already be
  // owned by a shared_ptr, or shared_from_this throws.
  auto keep = self();
  auto ctx = std::make_shared<EventContext>();
  ctx->type_ = type;
  ctx->data_ = std::move(data);
  ctx->inputEvent_ = input;
  ctx->sender_ = keep;
  ctx->initiator_ = keep;
  auto snapshot = b->listeners;  // the bridge may move while listeners run
  CallListeners(snapshot, ctx);
  return ctx->defaultPrevented_;
}

// The plain chain is this dispatcher alone; an override decides how far an event bubbles.
void EventDispatcher::GetChainBridges(std::vector<std::shared_ptr<EventDispatcher>>& chain) {
  chain.push_back(self());
}

// For a chain of A, B, C with A the initiator, captures run C, B, A and then listeners run A, B,
// C. The chain holds shared pointers, so a dispatcher released by a listener still lives until the
// event ends.
bool EventDispatcher::BubbleEvent(const std::string& type, EventData data, const InputEvent& input) {
  std::vector<std::shared_ptr<EventDispatcher>> chain;
  GetChainBridges(chain);
  auto ctx = std::make_shared<EventContext>();
  ctx->type_ = type;
  ctx->data_ = std::move(data);
  ctx->inputEvent_ = input;
  ctx->initiator_ = self();

  // Snapshots first: listeners may add or remove others while the event travels.
  std::vector<std::shared_ptr<const std::vector<EventCallback1>>> captures(chain.size());
  std::vector<std::shared_ptr<const std::vector<Listener>>> listeners(chain.size());
  // Entry i of both vectors belongs to chain[i]; a dispatcher without a bridge for this type
  // leaves null in both.
  for (std::size_t i = 0; i < chain.size(); ++i)
    if (const Bridge* b = chain[i]->Find(type)) {
      captures[i] = b->captures;
      listeners[i] = b->listeners;
    }

  for (std::size_t i = chain.size(); i-- > 0;) {
    if (!captures[i]) continue;
    ctx->sender_ = chain[i];
    for (auto& c : *captures[i]) c(ctx);
    // Checked once a dispatcher's captures have all run. Stopping here skips the inner captures
    // and the entire bubbling phase, HandleEvent included.
    if (ctx->stopped_) return ctx->defaultPrevented_;
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    ctx->sender_ = chain[i];
    // Runs even where the dispatcher has no listeners. If it stops the event, this dispatcher's
    // own listeners still run, because the flag is read after them.
    chain[i]->HandleEvent(type, ctx);
    if (listeners[i]) CallListeners(listeners[i], ctx);
    if (ctx->stopped_) break;
  }
  return ctx->defaultPrevented_;
}

void EventDispatcher::OnEnterPool() {
  RemoveEventListeners();
  isInPool_ = true;
}
void EventDispatcher::OnExitPool() {
  // Listeners a stale holder added while the object waited go too.
  RemoveEventListeners();
  isInPool_ = false;
}
// The object leaves the pool for destruction, so it must stop reporting itself as pooled.
void EventDispatcher::OnDestroyFromPool() { isInPool_ = false; }

// ---- EventListener

void EventListener::Add(EventCallback1 callback) {
  // The lock keeps the owner alive for the length of the call; the handle alone never does.
  if (auto o = owner_.lock()) o->AddEventListener(type_, std::move(callback));
}
void EventListener::Add(EventCallback0 callback) {
  if (auto o = owner_.lock()) o->AddEventListener(type_, std::move(callback));
}
void EventListener::Remove(const EventCallback1& callback) {
  if (auto o = owner_.lock()) o->RemoveEventListener(type_, callback);
}
void EventListener::Remove(const EventCallback0& callback) {
  if (auto o = owner_.lock()) o->RemoveEventListener(type_, callback);
}
void EventListener::AddCapture(EventCallback1 callback) {
  if (auto o = owner_.lock()) o->AddCapture(type_, std::move(callback));
}
void EventListener::RemoveCapture(const EventCallback1& callback) {
  if (auto o = owner_.lock()) o->RemoveCapture(type_, callback);
}
// Clearing by type also drops the event's captures. An empty callback is then ignored by Add,
// which leaves the event cleared.
void EventListener::Set(EventCallback1 callback) {
  if (auto o = owner_.lock()) {
    o->RemoveEventListener(type_);
    o->AddEventListener(type_, std::move(callback));
  }
}
void EventListener::Set(EventCallback0 callback) {
  if (auto o = owner_.lock()) {
    o->RemoveEventListener(type_);
    o->AddEventListener(type_, std::move(callback));
  }
}
void EventListener::Clear() {
  if (auto o = owner_.lock()) o->RemoveEventListener(type_);
}
// A handle whose owner is gone reports empty.
bool EventListener::isEmpty() const {
  auto o = owner_.lock();
  return !o || !o->hasEventListeners(type_);
}
// False means either that no listener prevented the default or that the owner is gone.
bool EventListener::Call(EventData data) {
  auto o = owner_.lock();
  return o && o->DispatchEvent(type_, std::move(data));
}
bool EventListener::BubbleCall(EventData data) {
  auto o = owner_.lock();
  return o && o->BubbleEvent(type_, std::move(data));
}

}  // namespace ui
