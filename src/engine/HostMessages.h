// Messages from the host to a named scene object's operation, delivered on the main thread.
//
// The host (any thread) posts "object.method(argument)"; the queue is drained once per frame in
// the HostMessages phase of Engine::Step (after that phase's hooks), in post order. The target
// is looked up at delivery: an unknown object or method, or an argument the handler does not
// take, is logged as a warning and dropped. A handler that throws is logged (LogException) and
// the drain goes on. Messages posted while draining wait for the next frame. A handler without
// argument takes any message (the argument is ignored); the others take their own kind only.
//
// One handler per (object, method): registering again replaces it. Unregister when the object
// goes away; messages already queued for it are then dropped with the warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>

namespace engine {

class HostMessages {
 public:
  using NoArgHandler = std::function<void()>;
  using TextHandler = std::function<void(const std::string&)>;
  using DoubleHandler = std::function<void(double)>;
  using IntTextHandler = std::function<void(std::int32_t, const std::string&)>;

  // The argument of one message: none, text, double, or (int32, text).
  using Argument = std::variant<std::monostate, std::string, double, std::pair<std::int32_t, std::string>>;

  // Each returns a registration id (> 0); an empty handler registers nothing and returns 0.
  static int Register(const std::string& objectName, const std::string& methodName, NoArgHandler handler);
  static int Register(const std::string& objectName, const std::string& methodName, TextHandler handler);
  static int Register(const std::string& objectName, const std::string& methodName, DoubleHandler handler);
  static int Register(const std::string& objectName, const std::string& methodName, IntTextHandler handler);
  // Removes the registration when it is still the current one for its (object, method).
  static bool Unregister(int id);
  // Removes every handler of the object; returns how many.
  static std::size_t UnregisterObject(const std::string& objectName);
  static bool IsRegistered(const std::string& objectName, const std::string& methodName);

  // Any thread.
  static void Post(const std::string& objectName, const std::string& methodName, Argument argument = {});
  static void Post(const std::string& objectName, const std::string& methodName, const char* text);
  static void Post(const std::string& objectName, const std::string& methodName, std::int32_t type,
                   std::string text);
  static std::size_t pendingCount();

  // Delivers the messages queued so far. Main thread only (elsewhere an error is logged);
  // not re-entrant (a call from inside a handler is ignored). Engine::Step calls it.
  static void Drain();

  // Drops the queue and every handler.
  static void ResetForTests();
};

}  // namespace engine
