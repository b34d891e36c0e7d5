#include "luabind/Env.h"

#include <cstdio>
#include <cstdlib>

#include "engine/Debug.h"
#include "luabind/detail/Internal.h"

namespace luabind {

using detail::Hub;

namespace {

const char kEnvKey = 0;
const char kBuildinKey = 0;

// Allocation failure aborts: no memory error can then longjmp out of a push inside C++ code.
void* AbortingAlloc(void*, void* ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  void* p = std::realloc(ptr, nsize);
  if (!p) {
    std::fputs("luabind: out of memory\n", stderr);
    std::abort();
  }
  return p;
}

int Panic(lua_State* L) {
  std::fprintf(stderr, "luabind: unprotected Lua error: %s\n", lua_tostring(L, -1));
  std::abort();
}

// package.searchers entries. C-level code only, except the file-loader searcher's guarded body.
int BuildinSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kBuildinKey);
  if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
    lua_pushstring(L, name);
    return 2;
  }
  lua_pushfstring(L, "no built-in module '%s'", name);
  return 1;
}

int EngineSourceSearcher(lua_State*) { return 0; }  // no engine-side sources here

int LoaderSearcherBody(lua_State* L) {
  Env* env = Env::From(L);
  if (lua_type(L, 1) != LUA_TSTRING || !env) return 0;
  const std::string name = lua_tostring(L, 1);
  auto* loaders = static_cast<std::vector<Env::Loader>*>(lua_touserdata(L, lua_upvalueindex(1)));
  for (std::size_t i = 0; i < loaders->size(); ++i) {
    std::optional<std::string> text = (*loaders)[i](name);
    if (!text) continue;
    const std::string chunkName = "@" + name;
    if (luaL_loadbufferx(L, text->data(), text->size(), chunkName.c_str(), "t") != LUA_OK) {
      std::string msg = detail::ErrorText(L, -1);
      lua_pop(L, 1);
      throw LuaException("error loading module '" + name + "': " + msg);
    }
    lua_pushlstring(L, name.data(), name.size());
    return 2;
  }
  lua_pushfstring(L, "no file loader has '%s'", name.c_str());
  return 1;
}

void InsertSearcher(lua_State* L, int searchers, lua_Integer pos, lua_CFunction f, void* upvalue) {
  const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, searchers));
  if (pos > n + 1) pos = n + 1;
  for (lua_Integer i = n; i >= pos; --i) {
    lua_rawgeti(L, searchers, i);
    lua_rawseti(L, searchers, i + 1);
  }
  if (upvalue) {
    lua_pushlightuserdata(L, upvalue);
    lua_pushcclosure(L, f, 1);
  } else {
    lua_pushcfunction(L, f);
  }
  lua_rawseti(L, searchers, pos);
}

// Steps a Lua enumerator inside Lua, so a table's metatable lookups stay protected:
// returns false at the end, else true, Current, and whether Current is itself an enumerator.
const char kEnumHelper[] = R"(
return function(t)
  if not t:MoveNext() then return false end
  local c = t.Current
  if type(c) == 'function' then c = c(t) end
  return true, c, type(c) == 'table' and c.MoveNext ~= nil
end)";

}  // namespace

Env::Env() : hub_(std::make_shared<Hub>()) {
  L_ = lua_newstate(&AbortingAlloc, nullptr);
  lua_atpanic(L_, &Panic);
  luaL_openlibs(L_);
  lua_pushlightuserdata(L_, this);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &kEnvKey);
  hub_->L = L_;
  hub_->env = this;

  // Object cache: weak values, so a userdata lives only while Lua holds it.
  lua_createtable(L_, 0, 0);
  lua_createtable(L_, 0, 1);
  lua_pushliteral(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &detail::kObjectCacheKey);

  lua_createtable(L_, 0, 8);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &kBuildinKey);

  loaders_ = std::make_unique<std::vector<Loader>>();
  lua_getfield(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L_, -1, "package");
  lua_getfield(L_, -1, "searchers");
  const int s = lua_gettop(L_);
  InsertSearcher(L_, s, 2, &BuildinSearcher, nullptr);
  InsertSearcher(L_, s, 3, &detail::Trampoline<LoaderSearcherBody>, loaders_.get());
  InsertSearcher(L_, s, 4, &EngineSourceSearcher, nullptr);
  InsertSearcher(L_, s, static_cast<lua_Integer>(lua_rawlen(L_, s)) + 1, &EngineSourceSearcher, nullptr);
  lua_settop(L_, 0);

  if (luaL_loadstring(L_, kEnumHelper) == LUA_OK && lua_pcall(L_, 0, 1, 0) == LUA_OK)
    hub_->enumHelper = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_settop(L_, 0);

  registry_ = std::make_unique<Registry>(*this);
  detail::RegisterCoreTypes(*registry_);
  lua_settop(L_, 0);
}

Env::~Env() {
  if (!disposed()) Close();
}

Env* Env::From(lua_State* L) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvKey);
  Env* env = static_cast<Env*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return env;
}

void Env::DoString(std::string_view chunk, std::string_view chunkName) { DoString(chunk, chunkName, {}); }

void Env::DoString(std::string_view chunk, std::string_view chunkName, const std::vector<std::string>& args) {
  if (disposed()) throw LuaException("the Lua environment is disposed");
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  const int top = lua_gettop(L_);
  detail::PushMessageHandler(*hub_, L_);
  const std::string name(chunkName);
  int status = luaL_loadbufferx(L_, chunk.data(), chunk.size(), name.c_str(), "t");
  if (status == LUA_OK) {
    if (args.size() > 100000 || !lua_checkstack(L_, static_cast<int>(args.size()) + 1)) {
      lua_settop(L_, top);
      throw LuaException("too many arguments for a chunk");
    }
    for (const std::string& a : args) lua_pushlstring(L_, a.data(), a.size());
    status = lua_pcall(L_, static_cast<int>(args.size()), 0, top + 1);
  }
  if (status != LUA_OK) {
    std::string msg = detail::ErrorText(L_, -1);
    lua_settop(L_, top);
    throw LuaException(msg);
  }
  lua_settop(L_, top);
}

void Env::Tick() {
  if (disposed()) return;
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lk(hub_->m);
    refs.swap(hub_->pendingUnrefs);
  }
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  for (int r : refs) luaL_unref(L_, LUA_REGISTRYINDEX, r);
}

void Env::FullGc() {
  if (disposed()) return;
  {
    std::lock_guard<std::recursive_mutex> lk(hub_->lock);
    lua_gc(L_, LUA_GCCOLLECT);
  }
  Tick();
}

void Env::ClearDelegateBridges() {
  std::lock_guard<std::mutex> lk(hub_->m);
  hub_->cache.clear();
}

std::size_t Env::heldFunctionCount() const {
  std::lock_guard<std::mutex> lk(hub_->m);
  return hub_->held.size();
}

void Env::Dispose() {
  if (disposed()) return;
  std::vector<std::string> holders;
  {
    std::lock_guard<std::mutex> lk(hub_->m);
    for (const detail::HeldRef* h : hub_->held) holders.push_back(h->what());
  }
  if (!holders.empty()) {
    if (!hub_->ignoreDelegateRef.load())
      throw LuaException("cannot dispose the Lua environment: " + std::to_string(holders.size()) +
                         " Lua function(s) still held by C++ (first: " + holders.front() + ")");
    for (const auto& h : holders) engine::Debug::LogWarning("LuaEnv.Dispose: a Lua function is still held: " + h);
  }
  Close();
}

void Env::Close() {
  registry_->ClearHotfixSlots();
  {
    std::lock_guard<std::mutex> lk(hub_->m);
    hub_->alive.store(false);
    hub_->pendingUnrefs.clear();
    hub_->cache.clear();
  }
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  lua_close(L_);
  L_ = nullptr;
  hub_->L = nullptr;
}

void Env::AddLoader(Loader loader) {
  if (loader) loaders_->push_back(std::move(loader));
}

void Env::AddBuildin(std::string name, lua_CFunction opener) {
  if (disposed() || !opener) return;
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  lua_rawgetp(L_, LUA_REGISTRYINDEX, &kBuildinKey);
  lua_pushlstring(L_, name.data(), name.size());
  lua_pushcfunction(L_, opener);
  lua_rawset(L_, -3);
  lua_pop(L_, 1);
}

void Env::SetCustomerErrorFunc(const std::string& globalName) {
  if (disposed()) return;
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L_, globalName.data(), globalName.size());
  lua_rawget(L_, -2);
  if (lua_type(L_, -1) == LUA_TFUNCTION) {
    const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
    if (hub_->errorFunc != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, hub_->errorFunc);
    hub_->errorFunc = ref;
    lua_pop(L_, 1);
    return;
  }
  lua_pop(L_, 2);
  engine::Debug::LogError("get " + globalName + " fail!");
}

void Env::SetIgnoreDelegateRef(bool ignore) { hub_->ignoreDelegateRef.store(ignore); }
bool Env::ignoreDelegateRef() const { return hub_->ignoreDelegateRef.load(); }

std::recursive_mutex& Env::Lock() { return hub_->lock; }

bool Env::CallGlobalBool(const std::string& fn, bool defaultValue, bool* found) {
  if (found) *found = false;
  if (disposed()) return defaultValue;
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  const int top = lua_gettop(L_);
  detail::PushMessageHandler(*hub_, L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L_, fn.data(), fn.size());
  lua_rawget(L_, -2);
  lua_remove(L_, -2);
  if (lua_type(L_, -1) != LUA_TFUNCTION) {
    lua_settop(L_, top);
    return defaultValue;
  }
  if (found) *found = true;
  if (lua_pcall(L_, 0, 1, top + 1) != LUA_OK) {
    std::string msg = detail::ErrorText(L_, -1);
    lua_settop(L_, top);
    throw LuaException(msg);
  }
  const bool result = lua_type(L_, -1) == LUA_TBOOLEAN ? lua_toboolean(L_, -1) != 0 : defaultValue;
  lua_settop(L_, top);
  return result;
}

}  // namespace luabind
