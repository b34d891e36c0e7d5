// Events of the UI toolkit: named events on any UI object or display object, listeners with
// and without an event context, a capture phase for bubbling events, and the poolable
// contract every dispatcher fulfils.
//
// Listener lists are copied on write: a listener added or removed while its event is being
// dispatched takes effect from the next dispatch, and a dispatch never reads freed storage.
// A throwing listener stops the dispatch and the exception reaches the dispatcher's caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace ui {

class EventDispatcher;
class EventContext;

// Listener kinds: one that receives the event context and one that receives nothing.
using EventCallback0 = engine::Delegate<void()>;
using EventCallback1 = engine::Delegate<void(const std::shared_ptr<EventContext>&)>;

// Touch and key data of an input event.
struct InputEvent {
  float x = 0;
  float y = 0;
  int touchId = -1;
  int keyCode = 0;
  int clickCount = 0;
};

// What an event carries besides its type: nothing, a flag, a number, a text (a link's href)
// or an object.
using EventData = std::variant<std::monostate, bool, double, std::string, engine::ObjectPtr>;

class EventContext : public engine::ObjectBase {
 public:
  QEL_TYPE(EventContext, "Gavix.EventContext", engine::ObjectBase)

  // The dispatcher whose listener is running, and the one the event started at.
  std::shared_ptr<EventDispatcher> sender() const { return sender_.lock(); }
  std::shared_ptr<EventDispatcher> initiator() const { return initiator_.lock(); }
  const std::string& type() const { return type_; }
  const EventData& data() const { return data_; }
  const InputEvent& inputEvent() const { return inputEvent_; }

  // Stops a bubbling event after the current dispatcher's listeners.
  void StopPropagation() { stopped_ = true; }
  void PreventDefault() { defaultPrevented_ = true; }
  bool isDefaultPrevented() const { return defaultPrevented_; }

 private:
  friend class EventDispatcher;
  std::weak_ptr<EventDispatcher> sender_;
  std::weak_ptr<EventDispatcher> initiator_;
  std::string type_;
  EventData data_;
  InputEvent inputEvent_;
  bool stopped_ = false;
  bool defaultPrevented_ = false;
};

// The poolable contract (the object pool calls these; scripts do not see the hooks).
class IPoolable {
 public:
  virtual ~IPoolable() = default;
  virtual bool isInPool() const = 0;
  // The engine transform of the object's engine object, or null.
  virtual engine::Ref<engine::Transform> rootTransform() const = 0;
  virtual void OnEnterPool() = 0;
  virtual void OnExitPool() = 0;
  virtual void OnDestroyFromPool() = 0;
};

class EventDispatcher : public engine::ObjectBase, public IPoolable {
 public:
  QEL_TYPE(EventDispatcher, "Gavix.EventDispatcher", engine::ObjectBase)

  EventDispatcher() = default;
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  void AddEventListener(const std::string& type, EventCallback1 callback);
  void AddEventListener(const std::string& type, EventCallback0 callback);
  void RemoveEventListener(const std::string& type, const EventCallback1& callback);
  void RemoveEventListener(const std::string& type, const EventCallback0& callback);
  void RemoveEventListener(const std::string& type);
  // Every listener of every event, capture listeners included.
  void RemoveEventListeners();
  // Capture-phase listeners run before the bubbling ones, outermost dispatcher first.
  void AddCapture(const std::string& type, EventCallback1 callback);
  void RemoveCapture(const std::string& type, const EventCallback1& callback);
  bool hasEventListeners(const std::string& type) const;
  int listenerCount(const std::string& type) const;

  // Calls this dispatcher's listeners of `type`; true when a listener prevented the default.
  bool DispatchEvent(const std::string& type, EventData data = {}, const InputEvent& input = {});
  // Capture listeners from the outermost dispatcher of the chain inwards, then bubbling
  // listeners from this one outwards, until a listener stops propagation.
  bool BubbleEvent(const std::string& type, EventData data = {}, const InputEvent& input = {});

  // ---- IPoolable: a dispatcher entering the pool loses its listeners.
  // Also true while the object is entering the pool (its hooks may run listeners).
  bool isInPool() const override { return isInPool_ || enteringPool_; }
  engine::Ref<engine::Transform> rootTransform() const override { return nullptr; }
  void OnEnterPool() override;
  void OnExitPool() override;
  void OnDestroyFromPool() override;

  // The dispatchers an event bubbles through, this one first.
  virtual void GetChainBridges(std::vector<std::shared_ptr<EventDispatcher>>& chain);

 protected:
  // The dispatcher's own handling of a bubbling event, before its listeners.
  virtual void HandleEvent(const std::string& type, const std::shared_ptr<EventContext>& ctx) {}
  std::weak_ptr<EventDispatcher> weakSelf() { return self(); }
  std::shared_ptr<EventDispatcher> self() {
    return std::static_pointer_cast<EventDispatcher>(shared_from_this());
  }

 private:
  using Listener = std::variant<EventCallback0, EventCallback1>;
  struct Bridge {
    std::string type;
    std::shared_ptr<const std::vector<Listener>> listeners;
    std::shared_ptr<const std::vector<EventCallback1>> captures;
  };
  Bridge* Find(const std::string& type);
  const Bridge* Find(const std::string& type) const;
  Bridge& Ensure(const std::string& type);
  void Add(const std::string& type, Listener l);
  void Remove(const std::string& type, const Listener& l);
  static void CallListeners(const std::shared_ptr<const std::vector<Listener>>& list,
                            const std::shared_ptr<EventContext>& ctx);

  friend class FObjectPool;
  std::vector<Bridge> bridges_;
  bool isInPool_ = false;
  bool enteringPool_ = false;
};

// A handle on one event of one dispatcher (obj.onClick): add, remove, set, clear, call.
class EventListener : public engine::ObjectBase {
 public:
  QEL_TYPE(EventListener, "Gavix.EventListener", engine::ObjectBase)

  EventListener(std::weak_ptr<EventDispatcher> owner, std::string type)
      : owner_(std::move(owner)), type_(std::move(type)) {}

  const std::string& type() const { return type_; }
  void Add(EventCallback1 callback);
  void Add(EventCallback0 callback);
  void Remove(const EventCallback1& callback);
  void Remove(const EventCallback0& callback);
  void AddCapture(EventCallback1 callback);
  void RemoveCapture(const EventCallback1& callback);
  // Every listener replaced by this one (null: cleared).
  void Set(EventCallback1 callback);
  void Set(EventCallback0 callback);
  void Clear();
  bool isEmpty() const;
  bool Call(EventData data = {});
  bool BubbleCall(EventData data = {});

 private:
  std::weak_ptr<EventDispatcher> owner_;
  std::string type_;
};

}  // namespace ui
