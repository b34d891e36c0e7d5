// Object userdata, instance metatables, guarded trampolines and overload dispatch.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/Object.h"
#include "luabind/detail/Internal.h"

namespace luabind::detail {

const char kObjectCacheKey = 0;
const char kBoxTag = 0;

namespace {

thread_local std::string g_error;
const char kCallableMetaKey = 0;

}  // namespace

// ---- guarded trampolines

int RunGuarded(lua_State* L, int (*body)(lua_State*)) noexcept {
  try {
    return body(L);
  } catch (const std::exception& e) {
    try {
      g_error = e.what();
    } catch (...) {
      g_error.clear();
    }
  } catch (...) {
    g_error = "unknown C++ exception";
  }
  return -1;
}

void RaiseStored(lua_State* L) {
  // Only C-level work from here: the longjmp of lua_error skips this frame.
  luaL_where(L, 1);
  lua_pushlstring(L, g_error.data(), g_error.size());
  lua_concat(L, 2);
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

// ---- boxes

Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (!lua_getmetatable(L, idx)) return nullptr;
  lua_rawgetp(L, -1, &kBoxTag);
  const bool ours = lua_toboolean(L, -1);
  lua_pop(L, 2);
  if (!ours) return nullptr;
  Box* b = static_cast<Box*>(lua_touserdata(L, idx));
  return b->cls ? b : nullptr;
}

void* CastTo(const Box* box, ClassInfo* target) {
  // Breadth-first over registered bases, adjusting the pointer at each step.
  std::vector<std::pair<ClassInfo*, void*>> todo{{box->cls, box->ptr}};
  for (std::size_t i = 0; i < todo.size(); ++i) {
    auto [c, p] = todo[i];
    if (c == target) return p;
    for (auto& [b, up] : c->bases) todo.emplace_back(b, up(p));
  }
  return nullptr;
}

engine::ObjectBase* AsObjectBase(const Box* box) {
  return box->cls->ops->toObjectBase ? box->cls->ops->toObjectBase(box->ptr) : nullptr;
}

bool IsDead(const Box* box) { return box->engineObject && box->engineObject->IsDestroyed(); }

void RequireAlive(lua_State*, const Box* box) {
  if (IsDead(box)) throw LuaException("attempt to use a destroyed " + ClassName(box->cls));
}

void PushInstance(lua_State* L, ClassInfo* cls, void* ptr, std::shared_ptr<void> owner) {
  lua_checkstack(L, 6);
  const bool cacheable = owner != nullptr;
  if (cacheable) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCacheKey);
    lua_rawgetp(L, -1, ptr);
    if (Box* b = ToBox(L, -1); b && CastTo(b, cls) == ptr) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);  // keep the cache table below
  }
  void* mem = lua_newuserdatauv(L, sizeof(Box), 0);
  const engine::Object* eo = nullptr;
  if (cls->ops->toObjectBase) eo = dynamic_cast<const engine::Object*>(cls->ops->toObjectBase(ptr));
  new (mem) Box{cls, ptr, std::move(owner), eo};
  if (!cacheable) NoteUnownedBox(static_cast<Box*>(mem));
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);
  if (cacheable) {
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, ptr);
    lua_remove(L, -2);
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

// ---- instance metatable

namespace {

Box* SelfBox(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b) throw LuaException("bad self: not an object of this binding");
  return b;
}

// Classes in lookup order: the box's class, then its bases breadth-first.
std::vector<ClassInfo*> Chain(ClassInfo* cls) {
  std::vector<ClassInfo*> out{cls};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (auto& [b, up] : out[i]->bases) out.push_back(b);
  return out;
}

int InstanceIndex(lua_State* L) {
  Box* b = SelfBox(L);
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  const std::string key = lua_tostring(L, 2);
  for (ClassInfo* c : Chain(b->cls)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->methods);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) != LUA_TNIL) return 1;
    lua_pop(L, 2);
    auto it = c->accessors.find(key);
    if (it != c->accessors.end() && it->second.get) {
      lua_settop(L, 1);
      return it->second.get->Call(L, 1, 1);
    }
  }
  lua_pushnil(L);
  return 1;
}

int InstanceNewIndex(lua_State* L) {
  Box* b = SelfBox(L);
  const char* k = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (k) {
    const std::string key = k;
    for (ClassInfo* c : Chain(b->cls)) {
      auto it = c->accessors.find(key);
      if (it == c->accessors.end()) continue;
      if (!it->second.set) throw LuaException("'" + key + "' of " + ClassName(b->cls) + " is read-only");
      lua_settop(L, 3);
      lua_remove(L, 2);
      it->second.set->Call(L, 1, 2);
      return 0;
    }
  }
  throw LuaException(std::string("cannot set '") + (k ? k : "?") + "' on " + ClassName(b->cls));
}

int BoxGc(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
  Box* b = static_cast<Box*>(lua_touserdata(L, 1));
  if (b && b->cls) {
    ForgetBox(b);
    b->~Box();
    b->cls = nullptr;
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
  Box* b = SelfBox(L);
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
  return g->Call(L, 1, lua_gettop(L));
}

}  // namespace

void FillInstanceMetatable(lua_State* L, int mt, const std::string& name) {
  mt = lua_absindex(L, mt);
  lua_pushboolean(L, 1);
  lua_rawsetp(L, mt, &kBoxTag);
  const std::pair<const char*, lua_CFunction> fns[] = {
      {"__index", &Trampoline<InstanceIndex>},   {"__newindex", &Trampoline<InstanceNewIndex>},
      {"__gc", &Trampoline<BoxGc>},              {"__eq", &Trampoline<BoxEq>},
      {"__tostring", &Trampoline<BoxToString>},
  };
  for (auto& [k, f] : fns) {
    lua_pushcfunction(L, f);
    lua_setfield(L, mt, k);  // a plain new table: no metamethods involved
  }
  lua_pushlstring(L, name.data(), name.size());
  lua_setfield(L, mt, "__name");
}

void PushGroupClosure(lua_State* L, MethodGroup* g) {
  lua_pushlightuserdata(L, g);
  lua_pushcclosure(L, &Trampoline<GroupBody>, 1);
}

// ---- overload dispatch

int MethodGroup::Call(lua_State* L, int base, int nargs) {
  lua_checkstack(L, LUA_MINSTACK + 8);
  int firstFailed = 0;
  // Exact count first, then overloads taking more (missing read as nil), then fewer.
  for (int pass = 0; pass < 3; ++pass) {
    for (auto& o : overloads) {
      const bool fits = pass == 0 ? o->reads == nargs : pass == 1 ? o->reads > nargs : o->reads < nargs;
      if (!fits) continue;
      int failed = 0;
      const int n = o->TryCall(L, base, failed);
      if (n >= 0) return n;
      if (!firstFailed) firstFailed = failed;
    }
  }
  if (overloads.size() == 1 && firstFailed)
    throw LuaException("bad argument #" + std::to_string(firstFailed) + " to '" + name + "'");
  throw LuaException("no overload of '" + name + "' matches the " + std::to_string(nargs) + " arguments given");
}

// ---- C++ callables pushed into Lua

namespace {

struct CallableBox {
  MethodGroup group;
  std::shared_ptr<const engine::DelegateImplBase> erased;
};

int CallableGc(lua_State* L) {
  auto* b = static_cast<CallableBox*>(lua_touserdata(L, 1));
  if (b) b->~CallableBox();
  return 0;
}

int CallableBody(lua_State* L) {
  auto* b = static_cast<CallableBox*>(lua_touserdata(L, lua_upvalueindex(1)));
  return b->group.Call(L, 1, lua_gettop(L));
}

}  // namespace

void PushCallableOverload(lua_State* L, std::unique_ptr<Overload> o,
                          std::shared_ptr<const engine::DelegateImplBase> erased) {
  lua_checkstack(L, 4);
  void* mem = lua_newuserdatauv(L, sizeof(CallableBox), 0);
  auto* b = new (mem) CallableBox{};
  b->group.name = "callback";
  b->group.overloads.push_back(std::move(o));
  b->erased = std::move(erased);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCallableMetaKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &Trampoline<CallableGc>);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kCallableMetaKey);
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &Trampoline<CallableBody>, 1);
}

std::shared_ptr<const engine::DelegateImplBase> CallableErased(lua_State* L, int idx) {
  if (lua_tocfunction(L, idx) != &Trampoline<CallableBody>) return nullptr;
  if (!lua_getupvalue(L, idx, 1)) return nullptr;
  auto* b = static_cast<CallableBox*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return b ? b->erased : nullptr;
}

}  // namespace luabind::detail
