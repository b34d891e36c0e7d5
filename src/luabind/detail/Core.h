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
#include "engine/Math.h"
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
  // Bytes of a value type kept inside its userdata (see kInlineValue); 0 for other classes.
  std::size_t inlineSize = 0;
};

template <class T>
constexpr bool kIsObjectBase = std::is_base_of_v<engine::ObjectBase, T>;

// The engine's value types: a box holds its own copy inside the userdata, with no owner, no
// finalizer and no entry in the object cache (every push is a new copy).
template <class T>
constexpr bool kInlineValue =
    std::is_same_v<T, engine::Vector2> || std::is_same_v<T, engine::Vector3> || std::is_same_v<T, engine::Vector4> ||
    std::is_same_v<T, engine::Quaternion> || std::is_same_v<T, engine::Color> || std::is_same_v<T, engine::Rect> ||
    std::is_same_v<T, engine::Matrix4x4>;

template <class T>
const TypeOps& OpsOf() {
  using U = std::remove_cv_t<T>;
  static const TypeOps ops = [] {
    TypeOps o{std::type_index(typeid(U)), typeid(U).name()};
    if constexpr (kInlineValue<U>) {
      static_assert(std::is_trivially_copyable_v<U> && alignof(U) <= alignof(std::max_align_t));
      o.inlineSize = sizeof(U);
    }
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
struct ClassMembers;

// The payload of every object userdata. `ptr` points at the object as `cls`'s C++ type;
// `owner` keeps it alive (empty for a lent box: an object C++ owns plainly, or one under
// construction, valid in Lua only for the call it was handed to). `cookie` proves the userdata
// is a box of this binding (checked with its size and its metatable before any other field is
// read); it is wiped when the box is collected.
struct Box {
  enum class State : std::uint8_t { Live, Expired, Collected };
  std::uint64_t cookie;
  ClassInfo* cls;
  void* ptr;
  std::shared_ptr<void> owner;
  const engine::Object* engineObject;  // for the engine-null test; null for other objects
  State state;
};

ClassInfo* ClassFor(lua_State* L, const TypeOps& ops);
template <class T>
ClassInfo* ClassFor(lua_State* L) {
  return ClassFor(L, OpsOf<T>());
}
std::string ClassName(const ClassInfo* cls);
const TypeOps* OpsOfClass(const ClassInfo* cls);

// Pushes a box. Owning boxes are cached per object, so one object is one userdata while Lua
// holds it (usable as a table key). A box without an owner is lent: it expires (reads as no
// object) when the innermost call from C++ into Lua that is running ends. A value type's box
// (TypeOps::inlineSize) is neither: it holds a copy of *ptr after the Box, owner or not.
void PushInstance(lua_State* L, ClassInfo* cls, void* ptr, std::shared_ptr<void> owner);
// Pushes an ObjectBase as its most derived registered class (fallback when none is).
void PushObject(lua_State* L, engine::ObjectBase* obj, std::shared_ptr<void> owner, ClassInfo* fallback);
// Null unless the value is a live box of this binding.
Box* ToBox(lua_State* L, int idx);
// A box of this binding in any state (live, expired or collected); null for anything else.
Box* ToAnyBox(lua_State* L, int idx);
// The object as `target`'s type through registered bases; null when it is not one.
void* CastTo(const Box* box, ClassInfo* target);
void* CastToOps(const Box* box, const TypeOps* target);
engine::ObjectBase* AsObjectBase(const Box* box);
bool IsDead(const Box* box);
// Throws LuaException("... destroyed ...") for a box whose engine object died.
void RequireAlive(lua_State* L, const Box* box);

template <class T>
T* CastBox(lua_State* L, const Box* box) {
  using U = std::remove_cv_t<T>;
  const TypeOps* ops = &OpsOf<U>();
  if (void* p = CastToOps(box, ops)) return static_cast<U*>(p);
  if constexpr (kIsObjectBase<U>) {
    // An engine object pushed as a class whose registered bases do not lead to U.
    if (engine::ObjectBase* ob = AsObjectBase(box)) return dynamic_cast<U*>(ob);
  }
  return nullptr;
}

// How a value reads in an error message: its class for boxes of this binding, else its Lua type.
std::string DescribeValue(lua_State* L, int idx);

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
// other threads (LuaException), takes the lock, opens an entry (lend scope) and pushes the
// message handler and `fn`; the caller pushes the arguments and calls Call. The destructor
// expires the boxes lent during the call, restores the stack and releases the lock.
class CallFrame {
 public:
  explicit CallFrame(const HeldRef& fn);
  // Calls a function kept by registry reference in the environment of `hub`.
  CallFrame(const std::shared_ptr<Hub>& hub, int registryRef);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  lua_State* L() const { return L_; }
  // Calls with `nargs` pushed arguments, keeping `nresults` results (LUA_MULTRET allowed); a Lua
  // error raises LuaException. Returns the stack index of the first result.
  int Call(int nargs, int nresults);
  int resultCount() const;

 private:
  void Open();
  std::shared_ptr<Hub> hub_;
  lua_State* L_ = nullptr;
  int top_ = 0;
  int first_ = 0;
};

// Entries into Lua: every call from C++ into Lua runs inside one (CallFrame, Env::DoString, ...).
// Boxes lent while an entry runs expire when it ends; owners released by the collector while an
// entry runs are dropped when the outermost entry ends, never under a running C++ frame.
void EnterLua(Hub& hub);
void LeaveLua(Hub& hub);
// Records a lent box (the value on top of the stack) in the innermost entry.
void NoteLentBox(lua_State* L, Box* box);

// ---- memory
//
// The state's allocator refuses a request beyond the environment's limit (and one the system
// cannot meet) only while Lua code runs inside a protected call of the binding: Lua then raises
// its "not enough memory", which pcall catches. Inside the binding's C++ bodies a request is
// never refused for the limit, so no memory error longjmps over a C++ frame: the body finishes
// and the next request of Lua code fails instead. When the system itself is out of memory there,
// a reserve kept for the purpose is given up first.

// Marks a scope as C++ code (mayFail false) or as Lua code running protected (true).
class MemoryScope {
 public:
  MemoryScope(lua_State* L, bool mayFail) noexcept;
  MemoryScope(struct Heap* heap, bool mayFail) noexcept;
  ~MemoryScope();
  MemoryScope(const MemoryScope&) = delete;
  MemoryScope& operator=(const MemoryScope&) = delete;

 private:
  struct Heap* heap_;
  bool saved_ = false;
};

// lua_pcall and luaL_loadbufferx ("t" or "b") with Lua's requests allowed to fail.
int ProtectedCall(lua_State* L, int nargs, int nresults, int msgh);
int ProtectedLoad(lua_State* L, const char* text, size_t size, const char* chunkName, const char* mode);
// tostring(v) as Lua gives it, under a protected call ("" when __tostring fails).
std::string ProtectedToString(lua_State* L, int idx);

// ---- trampolines: C functions whose C++ body runs guarded

// Runs `body`; a C++ exception is stored (thread-local) and -1 returned. Never raises.
int RunGuarded(lua_State* L, int (*body)(lua_State*)) noexcept;
// The same for a method group called with the arguments at base.. (nargs of them); `self` is
// the live box at base when the caller checked it.
int CallGroupGuarded(lua_State* L, struct MethodGroup* g, int base, int nargs, Box* self = nullptr) noexcept;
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
