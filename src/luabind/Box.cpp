// Object userdata, instance metatables, guarded trampolines and overload dispatch.
#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "engine/Object.h"
#include "luabind/detail/Internal.h"

namespace luabind::detail {

const char kObjectCacheKey = 0;
const char kBoxTag = 0;
const char kCallableMetaKey = 0;
const char kGroupHandleMetaKey = 0;

namespace {

thread_local std::string g_error;
thread_local bool g_errorFromLua = false;
thread_local bool g_noMemory = false;  // the stored error is "not enough memory"

// Proves that a userdata was made by this binding: a script cannot learn it, and the collector
// wipes it from a box it finalises.
std::uint64_t MakeCookie() {
  std::random_device rd;
  std::uint64_t c = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  c ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return c | 1;  // never 0, the wiped value
}
const std::uint64_t kCookie = MakeCookie();

bool HasTag(lua_State* L, int idx, const void* key) {
  if (!lua_getmetatable(L, idx)) return false;
  const int t = lua_rawgetp(L, -1, key);
  lua_pop(L, 2);
  return t != LUA_TNIL;
}

// Whether the value's metatable is the table `id` (lua_topointer of a metatable this binding
// made and keeps referenced, so the address stays its own). One compare instead of a tag lookup.
bool HasMetatable(lua_State* L, int idx, const void* id) {
  if (!lua_getmetatable(L, idx)) return false;
  const bool same = lua_topointer(L, -1) == id;
  lua_pop(L, 1);
  return same;
}

}  // namespace

// ---- guarded trampolines

namespace {
void StoreText(const char* text, bool fromLua) noexcept {
  g_errorFromLua = fromLua;
  g_noMemory = false;
  try {
    g_error = text;
  } catch (...) {
    g_noMemory = true;  // no memory even for the text
  }
}

void StoreError(const std::exception& e) noexcept {
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    g_noMemory = true;
    return;
  }
  const auto* le = dynamic_cast<const LuaException*>(&e);
  StoreText(e.what(), le && le->fromLua());
}

template <class Body>
int Guard(lua_State* L, Body&& body) noexcept {
  Heap* heap = HeapOf(L);
  if (heap && heap->closing) {
    // A finaliser run by the close: it fills no slot, steps nothing and makes nothing.
    StoreText("the Lua environment is closing: a finalizer cannot call into the framework", false);
    return -1;
  }
  // C++ code: no request is refused for the limit (MemoryScope, here without its calls).
  struct Scope {
    Heap* heap;
    bool saved;
    ~Scope() {
      if (heap) heap->mayFail = saved;
    }
  } cxx{heap, heap && heap->mayFail};
  if (heap) heap->mayFail = false;
  try {
    return body();
  } catch (const std::exception& e) {
    StoreError(e);
  } catch (...) {
    StoreText("unknown C++ exception", false);
  }
  return -1;
}
}  // namespace

int RunGuarded(lua_State* L, int (*body)(lua_State*)) noexcept {
  return Guard(L, [&] { return body(L); });
}

// One frame from the guard to the overload's entry (Dispatch and the errors stay apart).
[[gnu::flatten]] int CallGroupGuarded(lua_State* L, MethodGroup* g, int base, int nargs, Box* self) noexcept {
  return Guard(L, [&] { return g->Call(L, base, nargs, self); });
}

void RaiseStored(lua_State* L) {
  // Only C-level work from here: the longjmp of lua_error skips this frame.
  if (g_noMemory) {
    lua_pushliteral(L, "not enough memory");  // as Lua reports its own: no position
  } else if (g_errorFromLua) {
    // A Lua error coming back through C++: it keeps its own position and traceback.
    lua_pushlstring(L, g_error.data(), g_error.size());
  } else {
    luaL_where(L, 1);
    lua_pushlstring(L, g_error.data(), g_error.size());
    lua_concat(L, 2);
  }
  lua_error(L);
  std::abort();  // unreachable
}

std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : name;
  std::free(d);
  return out;
}

std::string ClassName(const ClassInfo* cls) {
  if (!cls) return "?";
  return cls->name.empty() ? Demangle(cls->ops->cxxName) : cls->name;
}

const TypeOps* OpsOfClass(const ClassInfo* cls) { return cls ? cls->ops : nullptr; }

// ---- boxes

// A box is sizeof(Box) bytes, followed by the value for a value type.
Box* ToAnyBox(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p || lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  const std::size_t len = lua_rawlen(L, idx);
  if (len < sizeof(Box)) return nullptr;
  Box* b = static_cast<Box*>(p);
  if (b->state == Box::State::Collected) return len == sizeof(Box) && HasTag(L, idx, &kBoxTag) ? b : nullptr;
  if (b->cookie != kCookie || !HasMetatable(L, idx, b->cls->metatableId) || len != sizeof(Box) + b->cls->ops->inlineSize)
    return nullptr;
  return b;
}

Box* ToBox(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p) return nullptr;
  const std::size_t len = lua_rawlen(L, idx);
  if (len < sizeof(Box)) return nullptr;  // light userdata has length 0
  Box* b = static_cast<Box*>(p);
  // The cookie proves the fields were written by this binding; the metatable, that the
  // userdata is still the box of that class.
  if (b->cookie != kCookie || b->state != Box::State::Live || !HasMetatable(L, idx, b->cls->metatableId) ||
      len != sizeof(Box) + b->cls->ops->inlineSize)
    return nullptr;
  return b;
}

namespace {
// Depth-first over the registered bases, adjusting the pointer at each step.
void* CastWalk(const ClassInfo* c, void* p, const void* target, bool byOps) {
  if (byOps ? static_cast<const void*>(c->ops) == target : static_cast<const void*>(c) == target) return p;
  for (auto& [b, up] : c->bases)
    if (void* r = CastWalk(b, up(p), target, byOps)) return r;
  return nullptr;
}
}  // namespace

void* CastTo(const Box* box, ClassInfo* target) {
  if (box->cls == target) return box->ptr;
  return CastWalk(box->cls, box->ptr, target, false);
}

void* CastToOps(const Box* box, const TypeOps* target) {
  if (box->cls->ops == target) return box->ptr;  // the common case: one compare
  return CastWalk(box->cls, box->ptr, target, true);
}

engine::ObjectBase* AsObjectBase(const Box* box) {
  return box->cls->ops->toObjectBase ? box->cls->ops->toObjectBase(box->ptr) : nullptr;
}

bool IsDead(const Box* box) { return box->engineObject && box->engineObject->IsDestroyed(); }

void RequireAlive(lua_State*, const Box* box) {
  if (IsDead(box)) throw LuaException("attempt to use a destroyed " + ClassName(box->cls));
}

std::string DescribeValue(lua_State* L, int idx) {
  if (Box* b = ToAnyBox(L, idx)) {
    switch (b->state) {
      case Box::State::Live:
        return ClassName(b->cls) + (IsDead(b) ? " (destroyed)" : "");
      case Box::State::Expired:
        return "expired " + ClassName(b->cls) + " (lent to Lua for one call only)";
      case Box::State::Collected:
        return "collected object";
    }
  }
  return luaL_typename(L, idx);
}

namespace {
void PushInlineValue(lua_State* L, ClassInfo* cls, const void* value) {
  const std::size_t size = cls->ops->inlineSize;
  void* mem = lua_newuserdatauv(L, sizeof(Box) + size, 0);
  void* storage = static_cast<char*>(mem) + sizeof(Box);
  std::memcpy(storage, value, size);
  new (mem) Box{kCookie, cls, storage, nullptr, nullptr, Box::State::Live};
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);
}
}  // namespace

void PushInstance(lua_State* L, ClassInfo* cls, void* ptr, std::shared_ptr<void> owner) {
  lua_checkstack(L, 6);
  if (!cls->inUse) [[unlikely]] {
    if (Env* env = Env::From(L)) env->registry().Flatten(cls);
  }
  if (cls->ops->inlineSize) {
    PushInlineValue(L, cls, ptr);
    return;
  }
  const bool cacheable = owner != nullptr;
  if (cacheable) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCacheKey);
    lua_rawgetp(L, -1, ptr);
    if (Box* b = ToBox(L, -1); b && CastTo(b, cls) == ptr && b->owner) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);  // keep the cache table below
  }
  void* mem = lua_newuserdatauv(L, sizeof(Box), 0);
  const engine::Object* eo = nullptr;
  if (cls->ops->toObjectBase) eo = dynamic_cast<const engine::Object*>(cls->ops->toObjectBase(ptr));
  Box* box = new (mem) Box{kCookie, cls, ptr, std::move(owner), eo, Box::State::Live};
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);
  if (cacheable) {
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, ptr);
    lua_remove(L, -2);
  } else {
    NoteLentBox(L, box);
  }
}

void PushObject(lua_State* L, engine::ObjectBase* obj, std::shared_ptr<void> owner, ClassInfo* fallback) {
  Env* env = Env::From(L);
  void* p = nullptr;
  ClassInfo* cls = env ? env->registry().MostDerived(obj, &p) : nullptr;
  if (!cls) {
    cls = fallback;
    p = fallback->ops->fromObjectBase(obj);
  }
  PushInstance(L, cls, p, std::move(owner));
}

// ---- group handles (values of the getter and setter tables)

namespace {
struct GroupHandle {
  std::uint64_t cookie;
  MethodGroup* group;
  const void* metatableId;  // lua_topointer of the handles' metatable of this state
};
}  // namespace

void PushGroupHandle(lua_State* L, MethodGroup* g) {
  int& ref = GroupRef(L, g, true);
  if (ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return;
  }
  auto* h = new (lua_newuserdatauv(L, sizeof(GroupHandle), 0)) GroupHandle{kCookie, g, nullptr};
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kGroupHandleMetaKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushboolean(L, 1);
    lua_rawsetp(L, -2, &kGroupHandleMetaKey);
    lua_pushliteral(L, "protected");
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kGroupHandleMetaKey);
  }
  h->metatableId = lua_topointer(L, -1);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

MethodGroup* MethodGroupOf(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p || lua_rawlen(L, idx) != sizeof(GroupHandle)) return nullptr;
  auto* h = static_cast<GroupHandle*>(p);
  if (h->cookie != kCookie || !HasMetatable(L, idx, h->metatableId)) return nullptr;
  return h->group;
}

// ---- instance metatable
//
// While the flattened getter table is empty, __index is the flattened method table itself: the
// VM finds a method without a C call, and a miss gives nil. Otherwise __index is InstanceIndex,
// with the method table as upvalue 1: a method is one raw table hit, and only a miss goes on to
// the getter table (upvalue 2) and the guarded C++ accessor.

namespace {

ClassInfo* UpClass(lua_State* L, int n) {
  auto* cls = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(n)));
  if (!cls) luaL_error(L, "luabind: corrupted class upvalue");
  return cls;
}

// Pushes DescribeValue of idx, and the class name; the texts die before the caller raises.
void PushDescription(lua_State* L, int idx) {
  MemoryScope cxx(L, false);
  const std::string s = DescribeValue(L, idx);
  lua_pushlstring(L, s.data(), s.size());
}
void PushClassName(lua_State* L, const ClassInfo* cls) {
  MemoryScope cxx(L, false);
  const std::string s = ClassName(cls);
  lua_pushlstring(L, s.data(), s.size());
}
const char* KeyText(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : "?"; }

// Both leave what they looked up on the stack above the accessor's arguments (a call reads its
// arguments from `base` and pushes its results on top), so no pop runs on the way.
int InstanceIndex(lua_State* L) {
  if (lua_gettop(L) != 2) lua_settop(L, 2);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  MethodGroup* g = MethodGroupOf(L, -1);
  if (!g) {
    lua_pushnil(L);
    return 1;
  }
  Box* self = ToBox(L, 1);
  if (!self) {
    // A foreign value handed to this function, or an expired or collected box: say which.
    PushDescription(L, 1);
    PushClassName(L, UpClass(L, 3));
    return luaL_error(L, "attempt to read '%s' of %s from a %s", KeyText(L, 2), lua_tostring(L, -1),
                      lua_tostring(L, -2));
  }
  const int n = CallGroupGuarded(L, g, 1, 1, self);
  if (n < 0) RaiseStored(L);
  return n;
}

int InstanceNewIndex(lua_State* L) {
  if (lua_gettop(L) != 3) lua_settop(L, 3);
  lua_pushvalue(L, 2);
  const int t = lua_rawget(L, lua_upvalueindex(1));
  MethodGroup* g = t == LUA_TUSERDATA ? MethodGroupOf(L, -1) : nullptr;
  if (!g) {
    PushClassName(L, UpClass(L, 2));
    if (t == LUA_TBOOLEAN) return luaL_error(L, "'%s' of %s is read-only", KeyText(L, 2), lua_tostring(L, -1));
    return luaL_error(L, "cannot set '%s' on %s: no such field or property", KeyText(L, 2), lua_tostring(L, -1));
  }
  Box* self = ToBox(L, 1);
  if (!self) {
    PushDescription(L, 1);
    return luaL_error(L, "attempt to set '%s' of a %s", KeyText(L, 2), lua_tostring(L, -1));
  }
  lua_copy(L, 1, 2);  // the setter's arguments: the instance, the value
  const int n = CallGroupGuarded(L, g, 2, 2, self);
  if (n < 0) RaiseStored(L);
  return 0;
}

int BoxGc(lua_State* L) {
  Box* b = ToAnyBox(L, 1);
  if (!b || b->state == Box::State::Collected) return 0;
  b->cookie = 0;
  b->state = Box::State::Collected;
  b->ptr = nullptr;
  b->engineObject = nullptr;
  if (b->owner) {
    Env* env = Env::From(L);
    if (env && env->hub()->depth > 0)
      env->hub()->released.push_back(std::move(b->owner));  // dropped when the entries end
    else
      b->owner.reset();
  }
  return 0;
}

int BoxEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool eq = false;
  if (a && b) {
    if (IsDead(a) && IsDead(b)) {
      eq = true;  // two engine-null objects are equal
    } else {
      engine::ObjectBase* oa = AsObjectBase(a);
      engine::ObjectBase* ob = AsObjectBase(b);
      eq = (oa && ob) ? engine::ObjectEquals(oa, ob) : (a->ptr == b->ptr && a->cls == b->cls);
    }
  }
  lua_pushboolean(L, eq);
  return 1;
}

int BoxToString(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b) {
    if (!ToAnyBox(L, 1)) throw LuaException("bad argument #1 to '__tostring' (not an object of this binding)");
    const std::string s = DescribeValue(L, 1);
    lua_pushlstring(L, s.data(), s.size());
    return 1;
  }
  std::string s;
  if (engine::ObjectBase* o = AsObjectBase(b)) {
    s = o->ToString();
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, ": %p", b->ptr);
    s = ClassName(b->cls) + buf;
  }
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

int GroupBody(lua_State* L) {
  auto* g = static_cast<MethodGroup*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (!g) return luaL_error(L, "luabind: corrupted function upvalue");
  const int n = CallGroupGuarded(L, g, 1, lua_gettop(L));
  if (n < 0) RaiseStored(L);
  return n;
}

}  // namespace

void UpdateInstanceIndex(lua_State* L, ClassInfo* cls) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->getters);
  lua_pushnil(L);
  const bool anyGetter = lua_next(L, -2) != 0;
  lua_settop(L, lua_gettop(L) - (anyGetter ? 3 : 1));
  if (anyGetter == cls->indexByGetters) return;
  cls->indexByGetters = anyGetter;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_pushliteral(L, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methods);
  if (anyGetter) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->getters);
    lua_pushlightuserdata(L, cls);
    lua_pushcclosure(L, &InstanceIndex, 3);
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void FillInstanceMetatable(lua_State* L, int mt, ClassInfo* cls) {
  mt = lua_absindex(L, mt);
  lua_pushboolean(L, 1);
  lua_rawsetp(L, mt, &kBoxTag);
  cls->indexByGetters = false;  // a new class has no getters yet
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methods);
  lua_setfield(L, mt, "__index");  // a plain new table: no metamethods involved
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->setters);
  lua_pushlightuserdata(L, cls);
  lua_pushcclosure(L, &InstanceNewIndex, 2);
  lua_setfield(L, mt, "__newindex");
  const std::pair<const char*, lua_CFunction> fns[] = {
      {"__gc", &BoxGc},
      {"__eq", &BoxEq},
      {"__tostring", &Trampoline<BoxToString>},
  };
  for (auto& [k, f] : fns) {
    if (f == &BoxGc && cls->ops->inlineSize) continue;  // a value's box owns nothing
    lua_pushcfunction(L, f);
    lua_setfield(L, mt, k);
  }
  const std::string name = ClassName(cls);
  lua_pushlstring(L, name.data(), name.size());
  lua_setfield(L, mt, "__name");
  // getmetatable(obj) gives this text, and setmetatable(obj, ...) is refused.
  lua_pushliteral(L, "protected");
  lua_setfield(L, mt, "__metatable");
}

void PushGroupClosure(lua_State* L, MethodGroup* g) {
  int& ref = GroupRef(L, g, false);
  if (ref != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return;
  }
  lua_pushlightuserdata(L, g);
  lua_pushcclosure(L, &GroupBody, 1);
  lua_pushvalue(L, -1);
  ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

int& GroupRef(lua_State* L, MethodGroup* g, bool handle) {
  if (g->shared < 0) return handle ? g->handle : g->closure;
  Env* env = Env::From(L);
  if (!env) throw LuaException("not a state of this binding");
  return env->registry().SharedGroupRef(g->shared, handle);
}

// ---- generated overloads

void* SelfOf(lua_State* L, int idx, Box* checked, const TypeOps* ops) {
  Box* box = checked ? checked : ToBox(L, idx);
  if (!box) return nullptr;
  RequireAlive(L, box);
  if (void* p = CastToOps(box, ops)) return p;
  // An engine object pushed as a class whose registered bases do not lead to the type.
  if (ops->fromObjectBase)
    if (engine::ObjectBase* ob = AsObjectBase(box)) return ops->fromObjectBase(ob);
  return nullptr;
}

BoundOverload::BoundOverload(const ShapeInfo& s, void (*t)(), const TypeOps* self)
    : shape(&s), thunk(t), selfOps(self), data(local) {
  entry = s.entry;
  reads = s.reads;
}

BoundOverload::~BoundOverload() {
  if (destroy) destroy(data);
}

std::vector<std::string> BoundOverload::LuaParams(lua_State* L) const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < shape->count; ++i) {
    const ParamInfo& p = shape->params[i];
    if (p.reads) out.push_back(p.luaName ? p.luaName(L) : ClassName(ClassFor(L, *selfOps)));
  }
  return out;
}

std::vector<std::string> BoundOverload::LuaResults(lua_State* L) const {
  std::vector<std::string> out;
  if (shape->resultLuaName) out.push_back(shape->resultLuaName(L));
  for (std::size_t i = 0; i < shape->count; ++i)
    if (shape->params[i].writesBack) out.push_back(shape->params[i].luaName(L));
  return out;
}

std::vector<std::string> BoundOverload::Types() const {
  std::vector<std::string> out{shape->resultTypeName()};
  for (std::size_t i = 0; i < shape->count; ++i) {
    const ParamInfo& p = shape->params[i];
    out.push_back(p.typeName ? p.typeName() : Demangle(selfOps->cxxName));
  }
  return out;
}

// ---- overload dispatch

int MethodGroup::Call(lua_State* L, int base, int nargs, Box* self) {
  try {
    // The common case: one overload taking exactly the arguments given.
    if (overloads.size() == 1 && overloads[0]->reads == nargs && !overloads[0]->variadic) {
      Overload* o = overloads[0];
      if (!lua_checkstack(L, LUA_MINSTACK + 8)) throw LuaException("stack overflow calling '" + name + "'");
      int failed = 0;
      const int n = o->entry(*o, L, base, self, failed);
      if (n >= 0) return n;
      ThrowNoMatch(L, base, nargs, {o}, {failed});
    }
    return Dispatch(L, base, nargs, self);
  } catch (const ArgError& e) {
    throw LuaException("bad argument #" + std::to_string(e.arg - (method ? 1 : 0)) + " to '" + name + "' (" + e.what() + ")");
  }
}

[[gnu::noinline]] int MethodGroup::Dispatch(lua_State* L, int base, int nargs, Box* self) {
  if (!lua_checkstack(L, LUA_MINSTACK + 8)) throw LuaException("stack overflow calling '" + name + "'");
  int failed = 0;
  std::vector<Overload*> tried;
  std::vector<int> failedArgs;
  for (auto& o : overloads) {
    if (o->reads != nargs && !(o->variadic && nargs > o->reads)) continue;
    const int n = o->entry(*o, L, base, self, failed);
    if (n >= 0) return n;
    tried.push_back(o);
    failedArgs.push_back(failed);
  }
  if (tried.empty()) {
    int given = nargs;  // trailing nils count as missing arguments
    while (given > 0 && lua_type(L, base + given - 1) == LUA_TNIL) --given;
    for (auto& o : overloads) {
      if (o->reads < given && !extraArgsIgnored) continue;
      const int n = o->entry(*o, L, base, self, failed);
      if (n >= 0) return n;
      tried.push_back(o);
      failedArgs.push_back(failed);
    }
  }
  ThrowNoMatch(L, base, nargs, tried, failedArgs);
}

[[gnu::noinline]] void MethodGroup::ThrowNoMatch(lua_State* L, int base, int nargs, const std::vector<Overload*>& tried,
                               const std::vector<int>& failedArgs) {
  const int skip = method ? 1 : 0;  // numbered as a script author counts: self apart
  auto signature = [&](const Overload* o) {
    const std::vector<std::string> params = o->LuaParams(L);
    std::string s = "(";
    for (std::size_t i = skip; i < params.size(); ++i) s += (i > static_cast<std::size_t>(skip) ? ", " : "") + params[i];
    return s + ")";
  };
  auto given = [&] {
    std::string s = "(";
    for (int i = skip; i < nargs; ++i) s += (i > skip ? ", " : "") + DescribeValue(L, base + i);
    return s + ")";
  };
  // Every candidate refused the instance: most likely '.' was written for ':'.
  bool badSelf = method && !tried.empty();
  for (int f : failedArgs) badSelf = badSelf && f == 1;
  if (badSelf) {
    const std::vector<std::string> params = tried.front()->LuaParams(L);
    throw LuaException("calling '" + name + "' on bad self (" + (params.empty() ? "?" : params[0]) +
                       " expected, got " + (nargs > 0 ? DescribeValue(L, base) : "no value") +
                       "); call a method with ':'");
  }
  if (tried.size() == 1 && failedArgs[0] > skip) {
    const int arg = failedArgs[0];
    const std::vector<std::string> params = tried[0]->LuaParams(L);
    const std::string expected = arg - 1 < static_cast<int>(params.size()) ? params[arg - 1] : "value";
    throw LuaException("bad argument #" + std::to_string(arg - skip) + " to '" + name + "' (" + expected +
                       " expected, got " + DescribeValue(L, base + arg - 1) + ")");
  }
  if (!tried.empty()) {
    std::string expected;
    for (std::size_t i = 0; i < tried.size(); ++i)
      expected += (i == 0 ? "" : i + 1 == tried.size() ? " or " : ", ") + signature(tried[i]);
    throw LuaException("no overload of '" + name + "' takes " + given() + "; expected " + expected);
  }
  std::string counts;
  std::vector<int> seen;
  bool orMore = false;
  for (const auto& o : overloads) {
    orMore = orMore || o->variadic;
    const int c = o->reads - skip;
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
  }
  std::sort(seen.begin(), seen.end());
  for (std::size_t i = 0; i < seen.size(); ++i)
    counts += (i == 0 ? "" : i + 1 == seen.size() ? " or " : ", ") + std::to_string(seen[i]);
  throw LuaException("'" + name + "' takes " + counts + (orMore ? " or more" : "") + " argument" +
                     (seen.size() == 1 && seen[0] == 1 && !orMore ? "" : "s") + ", got " + std::to_string(nargs - skip));
}

// ---- C++ callables pushed into Lua

namespace {

struct CallableBox {
  std::uint64_t cookie;
  MethodGroup group;
  std::shared_ptr<const engine::DelegateImplBase> erased;
  std::shared_ptr<Overload> overload;  // the group's one overload
};

CallableBox* ToCallableBox(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p || lua_rawlen(L, idx) != sizeof(CallableBox)) return nullptr;
  auto* b = static_cast<CallableBox*>(p);
  if (b->cookie != kCookie || !HasTag(L, idx, &kCallableMetaKey)) return nullptr;
  return b;
}

int CallableGc(lua_State* L) {
  CallableBox* b = ToCallableBox(L, 1);
  if (!b) return 0;
  b->cookie = 0;
  Env* env = Env::From(L);
  if (env && env->hub()->depth > 0) {
    // The callable may be running under this very collection: its parts go when the entries end.
    auto parts =
        std::make_shared<CallableBox>(CallableBox{0, std::move(b->group), std::move(b->erased), std::move(b->overload)});
    env->hub()->released.push_back(std::move(parts));
  }
  b->~CallableBox();
  return 0;
}

int CallableBody(lua_State* L) {
  CallableBox* b = ToCallableBox(L, lua_upvalueindex(1));
  if (!b) return luaL_error(L, "luabind: this function was collected or its upvalue changed");
  const int n = CallGroupGuarded(L, &b->group, 1, lua_gettop(L));
  if (n < 0) RaiseStored(L);
  return n;
}

}  // namespace

void PushCallableOverload(lua_State* L, std::unique_ptr<Overload> o,
                          std::shared_ptr<const engine::DelegateImplBase> erased) {
  lua_checkstack(L, 4);
  void* mem = lua_newuserdatauv(L, sizeof(CallableBox), 0);
  auto* b = new (mem) CallableBox{kCookie, {}, std::move(erased), std::move(o)};
  b->group.name = "callback";
  b->group.overloads.push_back(b->overload.get());
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCallableMetaKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 3);
    lua_pushboolean(L, 1);
    lua_rawsetp(L, -2, &kCallableMetaKey);
    lua_pushcfunction(L, &CallableGc);
    lua_setfield(L, -2, "__gc");
    lua_pushliteral(L, "protected");
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kCallableMetaKey);
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &CallableBody, 1);
}

std::shared_ptr<const engine::DelegateImplBase> CallableErased(lua_State* L, int idx) {
  if (lua_tocfunction(L, idx) != &CallableBody) return nullptr;
  if (!lua_getupvalue(L, idx, 1)) return nullptr;
  CallableBox* b = ToCallableBox(L, -1);
  lua_pop(L, 1);
  return b ? b->erased : nullptr;
}

}  // namespace luabind::detail
