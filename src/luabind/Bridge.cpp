// Lua values held by C++ and protected calls from C++ into Lua.
#include "engine/Threading.h"
#include "luabind/detail/Internal.h"

namespace luabind::detail {

namespace {

// Traceback message handler. Plain C-level code: it runs inside Lua's error handling.
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, msg, 1);
  return 1;
}

std::string FunctionWhere(lua_State* L, int idx) {
  lua_Debug ar{};
  lua_pushvalue(L, idx);
  if (!lua_getinfo(L, ">S", &ar)) return "?";
  return std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
}

}  // namespace

void PushMessageHandler(Hub& hub, lua_State* L) {
  if (hub.errorFunc != LUA_NOREF)
    lua_rawgeti(L, LUA_REGISTRYINDEX, hub.errorFunc);
  else
    lua_pushcfunction(L, &Traceback);
}

std::string ErrorText(lua_State* L, int idx) {
  const int t = lua_type(L, idx);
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
  hub_->held.erase(this);
  if (hub_->alive.load()) hub_->pendingUnrefs.push_back(ref_);
}

void HeldRef::Push(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, ref_); }

namespace {
std::shared_ptr<HeldRef> Hold(lua_State* L, int idx, HoldKind kind, const char* what) {
  Env* env = Env::From(L);
  if (!env) throw LuaException("not a state of this binding");
  idx = lua_absindex(L, idx);
  const std::shared_ptr<Hub>& hub = env->hub();
  const void* key = lua_topointer(L, idx);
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

bool PushLuaDelegate(lua_State* L, const engine::DelegateIdentity& id) {
  Env* env = Env::From(L);
  if (!env || id.target != env || !id.key0) return false;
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

void ThrowBadResult(const std::string& type) {
  throw LuaException("the Lua function returned a value that is not a " + type);
}

void NoteCallbackType(lua_State* L, const std::string& name, bool acceptsLua) {
  if (Env* env = Env::From(L)) env->registry().NoteCallback(name, acceptsLua);
}

// ---- protected calls

namespace {
// Argument pushes of the innermost frame record unowned boxes here; every frame still open
// is listed so a collected box can leave its record.
thread_local std::vector<Box*>* g_recording = nullptr;
thread_local std::vector<std::vector<Box*>*> g_openFrames;

std::shared_ptr<Hub> Enter(const std::shared_ptr<Hub>& hub) {
  if (!hub->alive.load()) throw LuaException("the Lua environment is disposed");
  if (!engine::IsMainThread()) throw LuaException("Lua called off the main thread");
  return hub;
}
}  // namespace

void NoteUnownedBox(Box* box) {
  if (g_recording) g_recording->push_back(box);
}

void ForgetBox(Box* box) {
  for (std::vector<Box*>* list : g_openFrames)
    for (Box*& b : *list)
      if (b == box) b = nullptr;
}

CallFrame::CallFrame(const HeldRef& fn) : hub_(Enter(fn.hub())) {
  g_openFrames.push_back(&borrowed_);
  g_recording = &borrowed_;
  hub_->lock.lock();
  L_ = hub_->L;
  top_ = lua_gettop(L_);
  lua_checkstack(L_, LUA_MINSTACK);
  PushMessageHandler(*hub_, L_);
  fn.Push(L_);
}

CallFrame::CallFrame(const std::shared_ptr<Hub>& hub, int registryRef) : hub_(Enter(hub)) {
  g_openFrames.push_back(&borrowed_);
  g_recording = &borrowed_;
  hub_->lock.lock();
  L_ = hub_->L;
  top_ = lua_gettop(L_);
  lua_checkstack(L_, LUA_MINSTACK);
  PushMessageHandler(*hub_, L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, registryRef);
}

CallFrame::~CallFrame() {
  if (g_recording == &borrowed_) g_recording = nullptr;
  for (Box* b : borrowed_)
    if (b) {
      b->owner.reset();
      b->ptr = nullptr;
      b->engineObject = nullptr;
      b->cls = nullptr;  // ToBox now sees no object
    }
  g_openFrames.pop_back();
  lua_settop(L_, top_);
  hub_->lock.unlock();
}

int CallFrame::Call(int nargs, int nresults) {
  g_recording = nullptr;  // boxes made while Lua runs belong to no argument list
  if (lua_pcall(L_, nargs, nresults, top_ + 1) != LUA_OK) throw LuaException(ErrorText(L_, -1));
  first_ = top_ + 2;
  return first_;
}

int CallFrame::resultCount() const { return lua_gettop(L_) - first_ + 1; }

}  // namespace luabind::detail
