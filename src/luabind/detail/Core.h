// Binding internals shared by the conversion and registration templates: object boxes, type
// descriptors, held Lua values and protected calls. Not for use outside src/luabind.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <vector>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "engine/Delegate.h"
#include "engine/Object.h"
#include "luabind/Env.h"

namespace luabind::detail {

// What the non-template core needs to know of a C++ class.
struct TypeOps {
  std::type_index type;
  const char* cxxName;                                  // mangled; demangled for messages
  engine::ObjectBase* (*toObjectBase)(void*) = nullptr;  // null unless T derives ObjectBase
  void* (*fromObjectBase)(engine::ObjectBase*) = nullptr;
  const engine::TypeInfo* (*staticType)() = nullptr;
};

template <class T>
constexpr bool kIsObjectBase = std::is_base_of_v<engine::ObjectBase, T>;

template <class T>
const TypeOps& OpsOf() {
  using U = std::remove_cv_t<T>;
  static const TypeOps ops = [] {
    TypeOps o{std::type_index(typeid(U)), typeid(U).name()};
    if constexpr (kIsObjectBase<U>) {
      o.toObjectBase = [](void* p) -> engine::ObjectBase* { return static_cast<U*>(p); };
      o.fromObjectBase = [](engine::ObjectBase* b) -> void* { return dynamic_cast<U*>(b); };
      o.staticType = []() -> const engine::TypeInfo* { return &U::StaticType(); };
    }
    return o;
  }();
  return ops;
}

struct ClassInfo;  // owned by the Registry

// The payload of every object userdata. `ptr` points at the object as `cls`'s C++ type;
// `owner` keeps it alive (empty for non-owning boxes of objects C++ owns plainly).
struct Box {
  ClassInfo* cls;
  void* ptr;
  std::shared_ptr<void> owner;
  const engine::Object* engineObject;  // for the engine-null test; null for other objects
};

ClassInfo* ClassFor(lua_State* L, const TypeOps& ops);
template <class T>
ClassInfo* ClassFor(lua_State* L) {
  return ClassFor(L, OpsOf<T>());
}
std::string ClassName(const ClassInfo* cls);

// Pushes a box. Owning boxes are cached per object, so one object is one userdata while Lua
// holds it (usable as a table key).
void PushInstance(lua_State* L, ClassInfo* cls, void* ptr, std::shared_ptr<void> owner);
// Pushes an ObjectBase as its most derived registered class (fallback when none is).
void PushObject(lua_State* L, engine::ObjectBase* obj, std::shared_ptr<void> owner, ClassInfo* fallback);
// Null unless the value is an object userdata of this binding.
Box* ToBox(lua_State* L, int idx);
// The object as `target`'s type through registered bases; null when it is not one.
void* CastTo(const Box* box, ClassInfo* target);
engine::ObjectBase* AsObjectBase(const Box* box);
bool IsDead(const Box* box);
// Throws LuaException("... destroyed ...") for a box whose engine object died.
void RequireAlive(lua_State* L, const Box* box);

template <class T>
T* CastBox(lua_State* L, const Box* box) {
  using U = std::remove_cv_t<T>;
  if constexpr (kIsObjectBase<U>) {
    engine::ObjectBase* ob = AsObjectBase(box);
    if (ob) return dynamic_cast<U*>(ob);
  }
  return static_cast<U*>(CastTo(box, ClassFor<U>(L)));
}

// ---- Lua values held by C++ (registry references released through the deferred queue)

enum class HoldKind { Delegate, Hotfix, Table };

class HeldRef {
 public:
  HeldRef(std::shared_ptr<Hub> hub, int ref, HoldKind kind, std::string what);
  ~HeldRef();
  HeldRef(const HeldRef&) = delete;
  HeldRef& operator=(const HeldRef&) = delete;

  // Pushes the value; only inside a CallFrame (or another locked main-thread scope).
  void Push(lua_State* L) const;
  const std::shared_ptr<Hub>& hub() const { return hub_; }
  HoldKind kind() const { return kind_; }
  const std::string& what() const { return what_; }
  const void* key = nullptr;  // lua_topointer of the value (delegate identity)

 private:
  std::shared_ptr<Hub> hub_;
  int ref_;
  HoldKind kind_;
  std::string what_;
};

// A function held for a callback type: one bridge per (environment, Lua function) while it is
// cached, so conversions share one registry reference. `what` names the C++ callback type.
std::shared_ptr<HeldRef> HoldFunction(lua_State* L, int idx, HoldKind kind, const char* what);
std::shared_ptr<HeldRef> HoldValue(lua_State* L, int idx, HoldKind kind, const char* what);
engine::DelegateIdentity IdentityOf(const HeldRef& ref);
// Pushes the Lua function behind a delegate made by this environment; false when it is not one.
bool PushLuaDelegate(lua_State* L, const engine::DelegateIdentity& id);

// One protected call from C++ into Lua. The constructor refuses a disposed environment and
// other threads (LuaException), takes the lock and pushes the message handler and `fn`; the
// caller pushes the arguments and calls Call. The destructor restores the stack.
class CallFrame {
 public:
  explicit CallFrame(const HeldRef& fn);
  // Calls a function kept by registry reference in the environment of `hub`.
  CallFrame(const std::shared_ptr<Hub>& hub, int registryRef);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  lua_State* L() const { return L_; }
  // Calls with `nargs` pushed arguments. Objects pushed as arguments without an owner (an
  // object still under construction, a borrowed reference) are valid in Lua only during the
  // call: their userdata reads as no object once the frame ends, so a script that keeps one
  // never reaches freed memory., keeping `nresults` results (LUA_MULTRET allowed);
  // a Lua error raises LuaException. Returns the stack index of the first result.
  int Call(int nargs, int nresults);
  int resultCount() const;

 private:
  std::shared_ptr<Hub> hub_;
  lua_State* L_;
  int top_;
  int first_ = 0;
  std::vector<Box*> borrowed_;  // unowned boxes pushed as arguments
};

// Boxes pushed without an owner are recorded by the innermost CallFrame pushing arguments.
void NoteUnownedBox(Box* box);
void ForgetBox(Box* box);  // a collected box leaves every record

// ---- trampolines: C functions whose C++ body runs guarded

// Runs `body`; a C++ exception is stored (thread-local) and -1 returned. Never raises.
int RunGuarded(lua_State* L, int (*body)(lua_State*)) noexcept;
// Pushes the stored message and raises it. Call only from a frame without C++ locals.
[[noreturn]] void RaiseStored(lua_State* L);

template <int (*Body)(lua_State*)>
int Trampoline(lua_State* L) {
  const int n = RunGuarded(L, Body);
  if (n < 0) RaiseStored(L);
  return n;
}

std::string Demangle(const char* name);

}  // namespace luabind::detail
