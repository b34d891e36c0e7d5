/*
 * Keeps a table of handlers keyed by object and method name and a queue of posted messages, both
 * in one State behind one mutex. Drain takes the whole queue in one swap and passes each message
 * to Deliver, which looks the handler up under the lock but calls it with the lock released.
 * Handlers may therefore register, unregister or post from inside their own call.
 */
#include "engine/HostMessages.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/Debug.h"
#include "engine/Threading.h"

namespace engine {
namespace {

using Handler = std::variant<HostMessages::NoArgHandler, HostMessages::TextHandler, HostMessages::DoubleHandler,
                             HostMessages::IntTextHandler>;

// Never changed once stored: registering again puts a new object in the table, so Deliver can read
// its copy of the pointer after releasing the lock.
struct Registration {
  int id;
  Handler handler;
};

struct Message {
  std::string object;
  std::string method;
  HostMessages::Argument argument;
};

struct State {
  std::mutex mutex;  // guards everything below
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const Registration>> handlers;
  std::deque<Message> queue;
  // Starts at 1 because Register returns 0 for an empty handler.
  int nextId = 1;
  bool draining = false;  // main thread only
};

State& S() {
  static State s;
  return s;
}

// A replaced handler takes its id with it. If the first Add for a pair returns 1 and the second
// returns 2, Unregister(1) finds nothing and the newer handler stays.
int Add(const std::string& object, const std::string& method, Handler handler) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.handlers[{object, method}] = std::make_shared<const Registration>(Registration{id, std::move(handler)});
  return id;
}

// The case numbers follow the order of the alternatives in HostMessages::Argument, so a change
// there must be made here too.
const char* ArgumentKind(const HostMessages::Argument& a) {
  switch (a.index()) {
    case 0: return "no argument";
    case 1: return "a text";
    case 2: return "a double";
    default: return "an int and a text";
  }
}

// Calls the handler when it takes the argument; false when it does not.
bool Call(const Handler& handler, const HostMessages::Argument& arg) {
  if (auto* h = std::get_if<HostMessages::NoArgHandler>(&handler)) {
    (*h)();
    return true;
  }
  if (auto* h = std::get_if<HostMessages::TextHandler>(&handler)) {
    auto* text = std::get_if<std::string>(&arg);
    if (!text) return false;
    (*h)(*text);
    return true;
  }
  if (auto* h = std::get_if<HostMessages::DoubleHandler>(&handler)) {
    // get_if compares the stored kind and converts nothing: the text "1.5" posted to a double
    // handler makes Call return false.
    auto* d = std::get_if<double>(&arg);
    if (!d) return false;
    (*h)(*d);
    return true;
  }
  auto& h = std::get<HostMessages::IntTextHandler>(handler);
  auto* p = std::get_if<std::pair<std::int32_t, std::string>>(&arg);
  if (!p) return false;
  h(p->first, p->second);
  return true;
}

void Deliver(const Message& m) {
  std::shared_ptr<const Registration> reg;
  {
    // The inner scope ends the lock before the handler runs. The mutex is not recursive, so a
    // handler that posts would otherwise lock it a second time on the same thread.
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.handlers.find({m.object, m.method});
    if (it != s.handlers.end()) reg = it->second;  // kept alive through its own call
  }
  if (!reg) {
    Debug::LogWarning("Host message to unknown target " + m.object + "." + m.method + "; dropped.");
    return;
  }
  // An exception has to stop here: if it left Drain, draining would stay true and later calls
  // would return at once.
  try {
    if (!Call(reg->handler, m.argument))
      Debug::LogWarning("Host message " + m.object + "." + m.method + " with " + ArgumentKind(m.argument) +
                        " does not fit its handler; dropped.");
  } catch (const std::exception& e) {
    Debug::LogException(e);
  } catch (...) {
    Debug::LogError("Host message " + m.object + "." + m.method + " raised an unknown exception.");
  }
}

}  // namespace

int HostMessages::Register(const std::string& objectName, const std::string& methodName, NoArgHandler handler) {
  return handler ? Add(objectName, methodName, std::move(handler)) : 0;
}

int HostMessages::Register(const std::string& objectName, const std::string& methodName, TextHandler handler) {
  return handler ? Add(objectName, methodName, std::move(handler)) : 0;
}

int HostMessages::Register(const std::string& objectName, const std::string& methodName, DoubleHandler handler) {
  return handler ? Add(objectName, methodName, std::move(handler)) : 0;
}

int HostMessages::Register(const std::string& objectName, const std::string& methodName, IntTextHandler handler) {
  return handler ? Add(objectName, methodName, std::move(handler)) : 0;
}

bool HostMessages::Unregister(int id) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  for (auto it = s.handlers.begin(); it != s.handlers.end(); ++it)
    if (it->second->id == id) {
      // The loop must not go on after this, since erase invalidates the iterator. Ids are unique,
      // so there is no second match to look for.
      s.handlers.erase(it);
      return true;
    }
  return false;
}

std::size_t HostMessages::UnregisterObject(const std::string& objectName) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return std::erase_if(s.handlers, [&](const auto& entry) { return entry.first.first == objectName; });
}

bool HostMessages::IsRegistered(const std::string& objectName, const std::string& methodName) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return s.handlers.count({objectName, methodName}) != 0;
}

// The target is not checked here, so a message may be posted before its handler is registered, as
// long as that happens before delivery.
void HostMessages::Post(const std::string& objectName, const std::string& methodName, Argument argument) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.queue.push_back(Message{objectName, methodName, std::move(argument)});
}

void HostMessages::Post(const std::string& objectName, const std::string& methodName, const char* text) {
  // A null pointer still becomes a text argument, so it fits a text handler.
  Post(objectName, methodName, Argument(std::string(text ? text : "")));
}

void HostMessages::Post(const std::string& objectName, const std::string& methodName, std::int32_t type,
                        std::string text) {
  Post(objectName, methodName, Argument(std::pair<std::int32_t, std::string>(type, std::move(text))));
}

std::size_t HostMessages::pendingCount() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return s.queue.size();
}

void HostMessages::Drain() {
  if (!IsMainThread()) {
    Debug::LogError("HostMessages::Drain called off the main thread; ignored.");
    return;
  }
  auto& s = S();
  // A nested drain would deliver newly posted messages ahead of the rest of the batch. The flag
  // has no lock, which is why the thread check comes first.
  if (s.draining) return;
  {
    // An empty deque allocates: a frame without messages makes none.
    std::lock_guard lock(s.mutex);
    if (s.queue.empty()) return;
  }
  std::deque<Message> batch;
  {
    std::lock_guard lock(s.mutex);
    batch.swap(s.queue);  // what handlers post now waits for the next frame
  }
  s.draining = true;
  // Each message is looked up on its own, so a handler that unregisters a target also affects
  // later messages of the same batch.
  for (const auto& m : batch) Deliver(m);
  s.draining = false;
}

// nextId keeps counting, so an id from before the reset cannot match a later registration.
void HostMessages::ResetForTests() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.queue.clear();
  s.handlers.clear();
}

}  // namespace engine
