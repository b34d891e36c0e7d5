// Lua values held by C++ and protected calls from C++ into Lua.
#include <cstring>

#include "engine/Threading.h"
#include "luabind/detail/Internal.h"

namespace luabind::detail {

namespace {

std::string FunctionWhere(lua_State* L, int idx) {
  lua_Debug ar{};
  lua_pushvalue(L, idx);
  if (!lua_getinfo(L, ">S", &ar)) return "?";
  return std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
}

}  // namespace

// Plain C-level code: it runs inside Lua's error handling. A message that already carries a
// traceback (an error coming back up through C++ frames) passes unchanged, so an error gets one
// traceback however many times it crosses between Lua and C++.
int MessageHandler(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING && std::strstr(lua_tostring(L, 1), "\nstack traceback:")) return 1;
  // Upvalue 1 is the custom error function or nil, fixed when PushMessageHandler built the
  // closure. Its result replaces the message as it is, with no traceback added here.
  if (lua_type(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // If __tostring gives something other than a string, its result stays on the stack and the
    // fixed text is used instead, so msg is not null when the traceback is built.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 starts the traceback at the caller, leaving this handler out of it.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

void PushMessageHandler(Hub& hub, lua_State* L) {
  // Built on first use, then reused from the registry. luaL_ref pops the extra copy, so both paths
  // leave exactly one value pushed. A later change to errorFunc has no effect while this reference
  // stays set.
  if (hub.handler == LUA_NOREF) {
    if (hub.errorFunc != LUA_NOREF)
      lua_rawgeti(L, LUA_REGISTRYINDEX, hub.errorFunc);
    else
      lua_pushnil(L);
    lua_pushcclosure(L, &MessageHandler, 1);
    lua_pushvalue(L, -1);
    hub.handler = luaL_ref(L, LUA_REGISTRYINDEX);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, hub.handler);
}

std::string ErrorText(lua_State* L, int idx) {
  const int t = lua_type(L, idx);
  // A number is turned into a string in its stack slot. Other types get a fixed text without
  // calling __tostring, so no script code runs here.
  if (t == LUA_TSTRING || t == LUA_TNUMBER) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  return std::string("(error object is a ") + lua_typename(L, t) + " value)";
}

// ---- held values

HeldRef::HeldRef(std::shared_ptr<Hub> hub, int ref, HoldKind kind, std::string what)
    : hub_(std::move(hub)), ref_(ref), kind_(kind), what_(std::move(what)) {}

HeldRef::~HeldRef() {
  // Any thread: the reference is released by the next Tick on the main thread.
  std::lock_guard<std::mutex> lk(hub_->m);
  // The cache entry is not touched here: its weak pointer no longer locks, so lookups treat it as
  // absent.
  hub_->held.erase(this);
  if (hub_->alive.load()) hub_->pendingUnrefs.push_back(ref_);
}

void HeldRef::Push(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, ref_); }

namespace {
std::shared_ptr<HeldRef> Hold(lua_State* L, int idx, HoldKind kind, const char* what) {
  Env* env = Env::From(L);
  if (!env) throw LuaException("not a state of this binding");
  // The pushes below would shift a relative index.
  idx = lua_absindex(L, idx);
  const std::shared_ptr<Hub>& hub = env->hub();
  const void* key = lua_topointer(L, idx);
  // Delegates made from one Lua function share a single HeldRef while any owner lives, and the
  // first caller's description is kept. The registry reference keeps the function alive, so its
  // address cannot be reused under a live entry.
  if (kind == HoldKind::Delegate) {
    std::lock_guard<std::mutex> lk(hub->m);
    auto it = hub->cache.find(key);
    if (it != hub->cache.end())
      if (auto sp = it->second.lock()) return sp;
  }
  std::string desc = Demangle(what);
  if (lua_type(L, idx) == LUA_TFUNCTION) desc += " <- " + FunctionWhere(L, idx);
  lua_pushvalue(L, idx);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  auto sp = std::make_shared<HeldRef>(hub, ref, kind, std::move(desc));
  sp->key = key;
  if (kind == HoldKind::Delegate) {
    std::lock_guard<std::mutex> lk(hub->m);
    hub->cache[key] = sp;
    hub->held.insert(sp.get());
  }
  return sp;
}
}  // namespace

std::shared_ptr<HeldRef> HoldFunction(lua_State* L, int idx, HoldKind kind, const char* what) {
  if (lua_type(L, idx) != LUA_TFUNCTION) throw LuaException("function expected");
  return Hold(L, idx, kind, what);
}

std::shared_ptr<HeldRef> HoldValue(lua_State* L, int idx, HoldKind kind, const char* what) {
  return Hold(L, idx, kind, what);
}

engine::DelegateIdentity IdentityOf(const HeldRef& ref) {
  return engine::DelegateIdentity{ref.hub()->env, reinterpret_cast<std::uintptr_t>(ref.key), 0};
}

// The reverse of IdentityOf. On false nothing has been pushed, and the Delegate converter then
// wraps the callable instead.
bool PushLuaDelegate(lua_State* L, const engine::DelegateIdentity& id) {
  Env* env = Env::From(L);
  if (!env || id.target != env || !id.key0) return false;
  // Declared outside the locked block because this may become the last owner: ~HeldRef takes the
  // same mutex, so it must run after the unlock.
  std::shared_ptr<HeldRef> sp;
  {
    std::lock_guard<std::mutex> lk(env->hub()->m);
    auto it = env->hub()->cache.find(reinterpret_cast<const void*>(id.key0));
    if (it != env->hub()->cache.end()) sp = it->second.lock();
  }
  if (!sp) return false;
  sp->Push(L);
  return true;
}

void ThrowRefused(const char* cxxType) {
  throw LuaException("a Lua function cannot be converted to " + Demangle(cxxType));
}

void ThrowLent(const Box* box) {
  throw LuaException(ClassName(box->cls) +
                     " was lent to Lua for one call (an object under construction or owned by C++) "
                     "and cannot be kept by C++; pass an object made by its constructor instead");
}

void ThrowBadResult(lua_State* L, int idx, const std::string& expected) {
  throw LuaException("the Lua function returned " + DescribeValue(L, idx) + " where " + expected + " was expected");
}

void NoteCallbackType(lua_State* L, const char* mangled, bool acceptsLua) {
  if (Env* env = Env::From(L)) env->registry().NoteMangledCallback(mangled, acceptsLua);
}

// ---- entries into Lua and protected calls

namespace {
// Runs in CallFrame's initialiser list, before Open locks or pushes anything, so a throw here
// leaves nothing to undo.
std::shared_ptr<Hub> Enter(const std::shared_ptr<Hub>& hub) {
  if (!hub->alive.load()) throw LuaException("the Lua environment is disposed");
  if (!engine::IsMainThread()) throw LuaException("Lua called off the main thread");
  return hub;
}

// Lent boxes of the scope read as expired objects from now on.
void EndLendScope(Hub& hub, Hub::LendScope& scope) {
  lua_State* L = hub.L;
  if (scope.table == LUA_NOREF || !L) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, scope.table);
  for (lua_Integer i = 1; i <= scope.count; ++i) {
    lua_rawgeti(L, -1, i);
    // Boxes that have an owner stay usable after the call; the others lose their pointers, even if
    // a script kept the userdata.
    if (Box* b = ToBox(L, -1); b && !b->owner) {
      b->state = Box::State::Expired;
      b->ptr = nullptr;
      b->engineObject = nullptr;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  luaL_unref(L, LUA_REGISTRYINDEX, scope.table);
}
}  // namespace

// Each call needs a matching LeaveLua, since depth and lendScopes grow and shrink together.
void EnterLua(Hub& hub) {
  ++hub.depth;
  hub.lendScopes.emplace_back();
}

void LeaveLua(Hub& hub) {
  Hub::LendScope scope = hub.lendScopes.back();
  hub.lendScopes.pop_back();
  EndLendScope(hub, scope);
  // A nested entry going from depth 2 to 1 stops here; dropped owners wait for the outermost one.
  if (--hub.depth > 0) return;
  // No C++ frame of a call from Lua is running any more: owners the collector dropped can go.
  while (!hub.released.empty()) {
    // Swapped out before destruction because a destructor may add to hub.released; the loop then
    // picks up those additions.
    std::vector<std::shared_ptr<void>> dead;
    dead.swap(hub.released);
  }
}

void NoteLentBox(lua_State* L, Box*) {
  Env* env = Env::From(L);
  if (!env) return;
  Hub& hub = *env->hub();
  if (hub.lendScopes.empty()) return;  // outside any entry: the C++ caller keeps the object valid
  Hub::LendScope& scope = hub.lendScopes.back();
  // The table is made on the first lend, so an entry that lends nothing costs no registry slot.
  if (scope.table == LUA_NOREF) {
    lua_createtable(L, 4, 0);
    scope.table = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, scope.table);
  // Expects the box on top of the stack on entry and leaves it there. The first box goes to slot
  // 1, matching the 1..count walk in EndLendScope.
  lua_pushvalue(L, -2);
  lua_rawseti(L, -2, ++scope.count);
  lua_pop(L, 1);
}

CallFrame::CallFrame(const HeldRef& fn) : hub_(Enter(fn.hub())) {
  Open();
  fn.Push(L_);
}

CallFrame::CallFrame(const std::shared_ptr<Hub>& hub, int registryRef) : hub_(Enter(hub)) {
  Open();
  lua_rawgeti(L_, LUA_REGISTRYINDEX, registryRef);
}

// The lock comes before any use of the state. top_ is read before the handler is pushed, so the
// destructor's settop removes the handler, function and results together.
void CallFrame::Open() {
  hub_->lock.lock();
  L_ = hub_->L;
  top_ = lua_gettop(L_);
  lua_checkstack(L_, LUA_MINSTACK);
  EnterLua(*hub_);
  PushMessageHandler(*hub_, L_);
}

CallFrame::~CallFrame() {
  // Lent boxes expire and dropped owners are released while the lock is still held. Results must
  // be read before the frame ends, as settop discards them.
  LeaveLua(*hub_);
  lua_settop(L_, top_);
  hub_->lock.unlock();
}

int CallFrame::Call(int nargs, int nresults) {
  // The error text is copied out before the throw, because unwinding the frame clears the stack.
  if (ProtectedCall(L_, nargs, nresults, top_ + 1) != LUA_OK) throw LuaException::FromLua(ErrorText(L_, -1));
  // With top_ at 5, the handler sits at 6 and the function at 7; the results replace the function,
  // so the first is at 7.
  first_ = top_ + 2;
  return first_;
}

// Valid after Call. With first_ at 7, a stack top of 9 means three results and a top of 6 means
// none.
int CallFrame::resultCount() const { return lua_gettop(L_) - first_ + 1; }

}  // namespace luabind::detail
