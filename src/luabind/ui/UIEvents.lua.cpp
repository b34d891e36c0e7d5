// Lua exports of the toolkit's events: EventContext, InputEvent, EventListener and
// EventDispatcher. Lua functions are listeners that receive the event context.
#include "luabind/ui/UIConvert.lua.h"
#include "luabind/ui/UIExports.h"

namespace luabind::detail {

using ui::EventCallback1;
using ui::EventContext;
using ui::EventDispatcher;
using ui::EventListener;

// The listener lambdas name EventCallback1 as their parameter type, which selects the callback
// form that is given the context. UIEventData stands wherever event data crosses to or from Lua,
// so its converter decides which Lua values can be sent.
void RegisterUIEventExports(Registry& r) {
  // These are data members and not accessor functions, hence Field where the classes below use
  // Property.
  r.Class<ui::InputEvent>("Gavix.InputEvent")
      .Field("x", &ui::InputEvent::x)
      .Field("y", &ui::InputEvent::y)
      .Field("touchId", &ui::InputEvent::touchId)
      .Field("keyCode", &ui::InputEvent::keyCode)
      .Field("clickCount", &ui::InputEvent::clickCount);

  // Wrapping data in UIEventData gives Lua the plain value: an empty variant arrives as nil, a
  // double 3.5 as the number 3.5. The inputEvent lambda returns by value, since its deduced return
  // type drops a reference.
  r.Class<EventContext>("Gavix.EventContext")
      .Property("sender", &EventContext::sender)
      .Property("initiator", &EventContext::initiator)
      .Property("type", &EventContext::type)
      .Property("data", [](const EventContext& c) { return UIEventData{c.data()}; })
      .Property("inputEvent", [](const EventContext& c) { return c.inputEvent(); })
      .Property("isDefaultPrevented", &EventContext::isDefaultPrevented)
      .Method("StopPropagation", &EventContext::StopPropagation)
      .Method("PreventDefault", &EventContext::PreventDefault);

  // Removal is by the callback itself, so a script must keep the function it added; a second
  // function literal with the same body is a different Lua value. Call and BubbleCall have a form
  // with data and one without, and both hand the C++ result back to Lua.
  r.Class<EventListener>("Gavix.EventListener")
      .Property("type", &EventListener::type)
      .Property("isEmpty", &EventListener::isEmpty)
      .Method("Add", [](EventListener& l, EventCallback1 cb) { l.Add(std::move(cb)); })
      .Method("Remove", [](EventListener& l, const EventCallback1& cb) { l.Remove(cb); })
      .Method("AddCapture", [](EventListener& l, EventCallback1 cb) { l.AddCapture(std::move(cb)); })
      .Method("RemoveCapture", [](EventListener& l, const EventCallback1& cb) { l.RemoveCapture(cb); })
      .Method("Set", [](EventListener& l, EventCallback1 cb) { l.Set(std::move(cb)); })
      .Method("Clear", &EventListener::Clear)
      .Method("Call", [](EventListener& l) { return l.Call(); })
      .Method("Call", [](EventListener& l, const UIEventData& d) { return l.Call(d.value); })
      .Method("BubbleCall", [](EventListener& l) { return l.BubbleCall(); })
      .Method("BubbleCall", [](EventListener& l, const UIEventData& d) { return l.BubbleCall(d.value); });

  // The same operations as on a listener, but with the event type given by name on each call.
  // RemoveEventListener goes by the argument count: with a callback it passes both on, without one
  // just the type. Numbers sent as data become doubles, so 3 is dispatched as 3.0.
  r.Class<EventDispatcher>("Gavix.EventDispatcher")
      .Property("isInPool", &EventDispatcher::isInPool)
      .Method("AddEventListener",
              [](EventDispatcher& d, const std::string& type, EventCallback1 cb) { d.AddEventListener(type, std::move(cb)); })
      .Method("RemoveEventListener",
              [](EventDispatcher& d, const std::string& type, const EventCallback1& cb) { d.RemoveEventListener(type, cb); })
      .Method("RemoveEventListener", [](EventDispatcher& d, const std::string& type) { d.RemoveEventListener(type); })
      .Method("RemoveEventListeners", &EventDispatcher::RemoveEventListeners)
      .Method("AddCapture", [](EventDispatcher& d, const std::string& type, EventCallback1 cb) { d.AddCapture(type, std::move(cb)); })
      .Method("RemoveCapture",
              [](EventDispatcher& d, const std::string& type, const EventCallback1& cb) { d.RemoveCapture(type, cb); })
      .Method("hasEventListeners", &EventDispatcher::hasEventListeners)
      .Method("DispatchEvent", [](EventDispatcher& d, const std::string& type) { return d.DispatchEvent(type); })
      .Method("DispatchEvent",
              [](EventDispatcher& d, const std::string& type, const UIEventData& data) { return d.DispatchEvent(type, data.value); })
      .Method("BubbleEvent", [](EventDispatcher& d, const std::string& type) { return d.BubbleEvent(type); })
      .Method("BubbleEvent",
              [](EventDispatcher& d, const std::string& type, const UIEventData& data) { return d.BubbleEvent(type, data.value); });
}

}  // namespace luabind::detail
