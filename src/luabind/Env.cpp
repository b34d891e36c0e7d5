/*
 * Builds, runs and closes one Lua state whose memory goes through a counting, capped allocator and
 * whose loading functions accept text only. The constructor replaces the stock loaders before it
 * inserts its own searchers, because both steps go by position in package.searchers. DoString and
 * CallGlobalBool then share one path: take hub_->lock, remember the stack top, enter Lua, push the
 * message handler, make a protected call, copy the error text, restore the stack and only then
 * throw. The Heap flag mayFail, switched by MemoryScope, decides whether an allocation may be
 * refused. Close tears things down in a fixed order around lua_close.
 */
#include "luabind/Env.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/Debug.h"
#include "luabind/detail/Internal.h"

namespace luabind {

using detail::Heap;
using detail::Hub;

namespace detail {
// Lua holds a raw pointer to this as the warning function's user data, so it has to live until the
// state is closed. SetWarningHandler changes it in place, without telling Lua.
struct Warnings {
  Env::WarningHandler handler;
  bool on = true;
  std::string pending;  // pieces of a message still to come
};
}  // namespace detail

namespace {

// Only the address counts: it is the registry key of the table that maps module names to openers,
// filled by AddBuildin and read by BuildinSearcher.
const char kBuildinKey = 0;

// Kept for C++ code of the binding when the system is out of memory (see MemoryScope).
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;

}  // namespace

// Lua's allocator. With mayFail set, a refusal returns null and Lua turns it into a memory error;
// with it clear, the limit is ignored and a request the system cannot meet even after the reserve
// is given back ends the process.
void* detail::StateAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* heap = static_cast<Heap*>(ud);
  const std::size_t old = ptr ? osize : 0;  // without a block, osize is the kind of object
  if (nsize == 0) {
    std::free(ptr);
    heap->used -= old;
    return nullptr;
  }
  // Only growth is checked, so a block can shrink or keep its size even when the limit is already
  // passed.
  if (heap->mayFail && nsize > old) {
    // Usage can lie above the limit, after C++ bodies allocated past it or SetMemoryLimit lowered
    // it; without the clamp the unsigned subtraction would wrap to a huge allowance. With limit
    // 100 and used 130, nothing is left and growth is refused. With used 90, growing a block from
    // 16 to 40 needs 24 where 10 remain, so it is refused too.
    if (nsize - old > heap->limit - std::min(heap->used, heap->limit)) return nullptr;
    // Room for C++ code comes first: Lua code fails while the reserve cannot be taken back.
    if (!heap->reserve && !(heap->reserve = std::malloc(kReserveBytes))) return nullptr;
  }
  void* p = std::realloc(ptr, nsize);
  if (!p) {
    if (heap->mayFail) return nullptr;
    // A failed realloc leaves the old block intact, so the same ptr can be tried again once the
    // reserve is back with the system. The next growth under mayFail has to take the reserve again
    // before it may succeed.
    std::free(heap->reserve);
    heap->reserve = nullptr;
    p = std::realloc(ptr, nsize);
    if (!p) {
      std::fputs("luabind: out of memory in C++ code of the binding\n", stderr);
      std::abort();
    }
  }
  // The count changes only after success, so a refused request leaves both the old block and the
  // total as they were.
  heap->used = heap->used - old + nsize;
  return p;
}

namespace {

// QEL_LUA_MEMORY_LIMIT: bytes, or a number with K, M or G; anything else keeps the default.
std::size_t MemoryLimitFromEnvironment() {
  const char* text = std::getenv("QEL_LUA_MEMORY_LIMIT");
  if (!text || !*text) return Env::kDefaultMemoryLimit;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  unsigned shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift) ++end;
  // "512M" gives n = 512 and shift = 20, so 536870912 bytes; "10MB" leaves a B behind and falls
  // back to the default, as does zero. The last test catches a shift that would overflow: with G,
  // n may be at most 2^34 - 1 in 64 bits.
  if (end == text || *end || n == 0 || n > (~0ull >> shift)) return Env::kDefaultMemoryLimit;
  return static_cast<std::size_t>(n << shift);
}

// Lua calls this when an error is raised with no protected call around it. Lua would abort after a
// return as well, so the message is printed first.
int Panic(lua_State* L) {
  std::fprintf(stderr, "luabind: unprotected Lua error: %s\n", lua_tostring(L, -1));
  std::abort();
}

// An entry into Lua for the duration of a scope (see detail::EnterLua).
struct Entry {
  // The destructor pairs LeaveLua with this on the early returns and throws inside DoString and
  // CallGlobalBool too.
  explicit Entry(Hub& h) : hub(h) { detail::EnterLua(h); }
  ~Entry() { detail::LeaveLua(hub); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  Hub& hub;
};

// package.searchers entries. C-level code only, except the file-loader searcher's guarded body.
int BuildinSearcher(lua_State* L) {
  // On a hit, returns the opener and the name; require calls the opener with the name and passes
  // the second result along. On a miss, the returned text becomes part of require's "not found"
  // message. No C++ object with a destructor lives here, so a Lua error may longjmp out.
  const char* name = luaL_checkstring(L, 1);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kBuildinKey);
  if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
    lua_pushstring(L, name);
    return 2;
  }
  lua_pushfstring(L, "no built-in module '%s'", name);
  return 1;
}

// Returning no value makes require go on to the next searcher without adding text to its error
// message.
int EngineSourceSearcher(lua_State*) { return 0; }  // no engine-side sources here

// Asks the loaders in the order they were added, and the first that returns a source decides: if
// its text does not compile, the error is thrown and later loaders are not asked. Errors leave as
// exceptions, since strings live in this frame and a longjmp would skip their destructors.
int LoaderSearcherBody(lua_State* L) {
  Env* env = Env::From(L);
  if (lua_type(L, 1) != LUA_TSTRING || !env) return 0;
  const std::string name = lua_tostring(L, 1);
  auto* loaders = static_cast<std::vector<Env::SourceLoader>*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (!loaders) throw LuaException("luabind: corrupted searcher upvalue");
  for (std::size_t i = 0; i < loaders->size(); ++i) {
    std::optional<Env::Source> src = (*loaders)[i](name);
    if (!src) continue;
    // A module "ui.main" without a file gets the chunk name "@ui.main" and "ui.main" as second
    // result. The "@" tells Lua to show the rest as a file name in messages, so it is left out of
    // the value given to require.
    const std::string& origin = src->file.empty() ? name : src->file;
    const std::string chunkName = "@" + origin;
    if (detail::ProtectedLoad(L, src->text.data(), src->text.size(), chunkName.c_str(), "t") != LUA_OK) {
      std::string msg = detail::ErrorText(L, -1);
      lua_pop(L, 1);
      throw LuaException("error loading module '" + name + "' from " + origin + ":\n\t" + msg);
    }
    lua_pushlstring(L, origin.data(), origin.size());
    return 2;
  }
  lua_pushfstring(L, "no file loader has '%s'", name.c_str());
  return 1;
}

// `searchers` must be an absolute index, because values are pushed while it is in use. A position
// past the end is pulled back to n + 1, so the list gets no hole, at which require would stop.
void InsertSearcher(lua_State* L, int searchers, lua_Integer pos, lua_CFunction f, void* upvalue) {
  const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, searchers));
  if (pos > n + 1) pos = n + 1;
  // Goes from the end down so that no entry is overwritten before it is moved: with four entries
  // and pos 2, 4 goes to 5, 3 to 4, 2 to 3, and slot 2 is free.
  for (lua_Integer i = n; i >= pos; --i) {
    lua_rawgeti(L, searchers, i);
    lua_rawseti(L, searchers, i + 1);
  }
  if (upvalue) {
    // Light userdata is a bare pointer that Lua does not own: the loaders vector belongs to the
    // Env and must outlive the state.
    lua_pushlightuserdata(L, upvalue);
    lua_pushcclosure(L, f, 1);
  } else {
    lua_pushcfunction(L, f);
  }
  lua_rawseti(L, searchers, pos);
}

// The binding's metatables (objects, callables, group handles) carry one of these tags.
bool IsBindingMetatable(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  for (const void* tag : {static_cast<const void*>(&detail::kBoxTag), static_cast<const void*>(&detail::kCallableMetaKey),
                          static_cast<const void*>(&detail::kGroupHandleMetaKey)}) {
    // The read is raw, so a table cannot pretend to carry a tag through __index. The value is
    // popped before the next read, which keeps a negative idx such as -1 valid.
    const int t = lua_rawgetp(L, idx, tag);
    lua_pop(L, 1);
    if (t != LUA_TNIL) return true;
  }
  return false;
}

// debug.setupvalue, refusing C functions: the binding's C functions keep what they call in
// their upvalues, and a script must not swap those.
int SafeSetUpvalue(lua_State* L) {
  // This wrapper is a C function as well, so the check also keeps a script from swapping the stock
  // function held in its own upvalue.
  if (lua_iscfunction(L, 1)) return luaL_error(L, "cannot change an upvalue of a C function");
  // Upvalue 1 is the stock function, put there by WrapDebugFunction. It slides under the
  // arguments: with three of them the top becomes 4 and the call takes 3, after which the stack
  // holds just the results.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// debug.setmetatable, refusing to take a binding metatable off its objects or to put one on
// anything else.
int SafeSetMetatable(lua_State* L) {
  // Reads the real metatable, whatever a __metatable field says. Nothing is pushed when there is
  // none, so the pop belongs inside the branch.
  if (lua_getmetatable(L, 1)) {
    const bool ours = IsBindingMetatable(L, -1);
    lua_pop(L, 1);
    if (ours) return luaL_error(L, "cannot change the metatable of an object of the binding");
  }
  if (IsBindingMetatable(L, 2)) return luaL_error(L, "cannot give a metatable of the binding to another value");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// ---- text chunks only: load, loadfile and dofile of the base library, and the searcher of
// package.path, refuse compiled chunks (crafted bytecode can crash the Lua VM); compiled chunks
// come only from signed packs through the chunk cache.

// load(chunk [, chunkname [, mode [, env]]]) and loadfile(filename [, mode [, env]]), with the
// mode forced to "t".
template <int ModeArg>
int TextOnly(lua_State* L) {
  // Pads only up to the mode slot: load(s) becomes s, nil, "t". Padding further would turn a
  // missing env into an explicit nil, which Lua takes as given, and the chunk would run without
  // globals.
  if (lua_gettop(L) < ModeArg) lua_settop(L, ModeArg);
  lua_pushliteral(L, "t");
  lua_replace(L, ModeArg);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Slot 1 still holds the file name, so the chunk's results are the values above it. Lua also comes
// here when the chunk yielded and was resumed, which is why TextDofile uses lua_callk.
int DofileContinue(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int TextDofile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  // Leaves exactly one slot, nil when no name was given, because DofileContinue counts on it. A
  // null name makes Lua load standard input.
  lua_settop(L, 1);
  if (luaL_loadfilex(L, fname, "t") != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, &DofileContinue);
  return DofileContinue(L, 0, 0);
}

// The stock searcher over package.path, loading text only. Upvalues: the package table and
// package.searchpath as it was when the state was made.
int TextPathSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // The path is read anew on each call, so changes to package.path count. Before the call the
  // stack is name, package, path, searchpath, name, path, which is why the last argument is copied
  // from -3.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_getfield(L, -1, "path");
  if (lua_type(L, -1) != LUA_TSTRING) return luaL_error(L, "'package.path' must be a string");
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, -3);
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return 1;  // "no file ..." lines
  // On success searchpath returns one value and lua_call fills the second with nil; dropping that
  // leaves the file name on top.
  lua_pop(L, 1);
  const char* file = lua_tostring(L, -1);
  if (luaL_loadfilex(L, file, "t") != LUA_OK)
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
  lua_pushstring(L, file);
  return 2;
}

// Returns the Lua library's two native-library searchers (package.searchers[3] and [4] of a new
// state), which go on reading package.cpath.
std::array<lua_CFunction, 2> InstallTextLoading(lua_State* L) {
  // Each stock function is moved into the upvalue of its replacement before the global is
  // overwritten, so TextOnly can still reach it.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_getfield(L, -1, "load");
  lua_pushcclosure(L, &TextOnly<3>, 1);
  lua_setfield(L, -2, "load");
  lua_getfield(L, -1, "loadfile");
  lua_pushcclosure(L, &TextOnly<2>, 1);
  lua_setfield(L, -2, "loadfile");
  lua_pushcfunction(L, &TextDofile);
  lua_setfield(L, -2, "dofile");
  lua_pop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  lua_getfield(L, -1, "searchers");
  std::array<lua_CFunction, 2> native{};
  // Slots 3 and 4 hold these two only in a fresh state, so this has to run before the constructor
  // inserts anything. The pointers let RemoveFileCodeAndShell recognise them wherever they end up.
  for (int i = 0; i < 2; ++i) {
    lua_rawgeti(L, -1, 3 + i);
    native[static_cast<std::size_t>(i)] = lua_tocfunction(L, -1);
    lua_pop(L, 1);
  }
  // The closure takes its upvalues in push order, package table first and searchpath second, as
  // TextPathSearcher expects. With the copy pushed, the package table itself is at -3.
  lua_pushvalue(L, -2);
  lua_getfield(L, -3, "searchpath");
  lua_pushcclosure(L, &TextPathSearcher, 2);
  lua_rawseti(L, -2, 2);  // the stock Lua-file searcher's place
  lua_pop(L, 3);
  return native;
}

// Sets t[name] = nil in the loaded module `lib`, when both exist.
void RemoveFromLibrary(lua_State* L, const char* lib, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L, -1, lib) == LUA_TTABLE) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 2);
}

// Puts `f` in place of the stock function and keeps that one as upvalue 1. When there is no such
// function nothing is installed, since the wrapper would have nothing to call.
void WrapDebugFunction(lua_State* L, const char* name, lua_CFunction f) {
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L, -1, LUA_DBLIBNAME) == LUA_TTABLE) {
    if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
      lua_pushcclosure(L, f, 1);
      lua_setfield(L, -2, name);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 2);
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

namespace detail {

// The reserve is null while it is given back to the system, which free accepts. The state must be
// closed by now, because it frees its blocks through this Heap.
Heap::~Heap() { std::free(reserve); }


MemoryScope::MemoryScope(lua_State* L, bool mayFail) noexcept : MemoryScope(HeapOf(L), mayFail) {}

// Keeps the previous setting, so scopes nest: a C++ body with failure off can call ProtectedCall,
// which turns it on, and gets it back off afterwards. A null heap makes both ends do nothing.
MemoryScope::MemoryScope(Heap* heap, bool mayFail) noexcept : heap_(heap) {
  if (!heap_) return;
  saved_ = heap_->mayFail;
  heap_->mayFail = mayFail;
}

MemoryScope::~MemoryScope() {
  if (heap_) heap_->mayFail = saved_;
}

// Memory may run out here because lua_pcall catches the error and returns it as a status, so it
// does not jump over the caller's C++ frame.
int ProtectedCall(lua_State* L, int nargs, int nresults, int msgh) {
  MemoryScope lua(L, true);
  return lua_pcall(L, nargs, nresults, msgh);
}

int ProtectedLoad(lua_State* L, const char* text, size_t size, const char* chunkName, const char* mode) {
  MemoryScope lua(L, true);
  return luaL_loadbufferx(L, text, size, chunkName, mode);
}

// luaL_tolstring may run a __tostring metamethod, which can raise an error, so it runs inside a
// protected call; an error yields an empty string. The index is made absolute first, since pushing
// the function would shift a negative one.
std::string ProtectedToString(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  lua_pushcfunction(L, [](lua_State* S) -> int {
    luaL_tolstring(S, 1, nullptr);
    return 1;
  });
  lua_pushvalue(L, idx);
  std::string text;
  if (ProtectedCall(L, 1, 1, 0) == LUA_OK) {
    size_t n = 0;
    const char* p = lua_tolstring(L, -1, &n);
    if (p) text.assign(p, n);
  }
  // Success and failure both leave one value, the text or the error, so a single pop restores the
  // stack.
  lua_pop(L, 1);
  return text;
}

// Lua's warning function: control messages "@on" / "@off", pieces joined into one message.
void OnWarning(void* ud, const char* msg, int tocont) noexcept {
  auto* w = static_cast<Warnings*>(ud);
  try {
    // Only a message that arrives in one piece can be a control message; an unknown one is dropped
    // without output. warn("a", "b") comes as two calls, "a" with tocont set and then "b", and is
    // delivered as "ab".
    if (w->pending.empty() && !tocont && msg[0] == '@') {
      if (std::string_view(msg) == "@on") w->on = true;
      if (std::string_view(msg) == "@off") w->on = false;
      return;
    }
    w->pending += msg;
    if (tocont) return;
    // The text is moved out before the handler runs, so a warning raised from within the handler
    // starts with an empty buffer.
    std::string text = std::move(w->pending);
    w->pending.clear();
    if (!w->on) return;
    if (w->handler)
      w->handler(text);
    else
      engine::Debug::LogWarning("Lua warning: " + text);
  } catch (...) {
    w->pending.clear();  // a warning is never worth an escaping exception
  }
}
}  // namespace detail

Env::Env()
    : heap_(std::make_unique<Heap>()), hub_(std::make_shared<Hub>()), warnings_(std::make_unique<detail::Warnings>()) {
  heap_->limit = MemoryLimitFromEnvironment();
  heap_->reserve = std::malloc(kReserveBytes);
  L_ = lua_newstate(&detail::StateAlloc, heap_.get());
  if (!L_) throw std::bad_alloc();
  lua_atpanic(L_, &Panic);
  lua_setwarnf(L_, &detail::OnWarning, warnings_.get());
  luaL_openlibs(L_);
  // From here on Env::From finds this environment for the state and its coroutines.
  heap_->env = this;
  hub_->L = L_;
  hub_->env = this;

  nativeSearchers_ = InstallTextLoading(L_);
  WrapDebugFunction(L_, "setupvalue", &SafeSetUpvalue);
  WrapDebugFunction(L_, "setmetatable", &SafeSetMetatable);

  // Object cache: weak values, so a userdata lives only while Lua holds it.
  lua_createtable(L_, 0, 0);
  lua_createtable(L_, 0, 1);
  lua_pushliteral(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &detail::kObjectCacheKey);

  lua_createtable(L_, 0, 8);
  lua_rawsetp(L_, LUA_REGISTRYINDEX, &kBuildinKey);

  loaders_ = std::make_unique<std::vector<SourceLoader>>();
  lua_getfield(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L_, -1, "package");
  lua_getfield(L_, -1, "searchers");
  const int s = lua_gettop(L_);
  // A new state has four searchers: preload, Lua files and two for native libraries. After these
  // inserts the order is preload, built-in, file loaders, engine sources, Lua files, the two
  // native ones, engine sources, so built-in modules and loaders win over files on package.path.
  InsertSearcher(L_, s, 2, &BuildinSearcher, nullptr);
  InsertSearcher(L_, s, 3, &detail::Trampoline<LoaderSearcherBody>, loaders_.get());
  InsertSearcher(L_, s, 4, &EngineSourceSearcher, nullptr);
  InsertSearcher(L_, s, static_cast<lua_Integer>(lua_rawlen(L_, s)) + 1, &EngineSourceSearcher, nullptr);
  lua_settop(L_, 0);

  // Running the chunk returns the function it defines, and the reference keeps that function alive
  // for the enumerator code, which calls it through the hub.
  if (luaL_loadstring(L_, kEnumHelper) == LUA_OK && lua_pcall(L_, 0, 1, 0) == LUA_OK)
    hub_->enumHelper = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_settop(L_, 0);

  registry_ = std::make_unique<Registry>(*this);
  detail::RegisterCoreTypes(*registry_);
  registry_->MarkBaseline();
  lua_settop(L_, 0);
}

// Unlike Dispose, this does not ask whether C++ still holds Lua functions. Such holders share the
// hub, which outlives the Env and is marked as no longer alive by Close.
Env::~Env() {
  if (disposed()) return;
  if (hub_->depth > 0) {
    std::fputs("luabind: a Lua environment was destroyed while a call into it was running\n", stderr);
    std::abort();
  }
  Close();
}

Env* Env::From(lua_State* L) {
  // Every state of this binding allocates through its Heap, which knows its owner.
  const Heap* heap = detail::HeapOf(L);
  return heap ? heap->env : nullptr;
}

void Env::DoString(std::string_view chunk, std::string_view chunkName) { DoString(chunk, chunkName, {}); }

void Env::DoString(std::string_view chunk, std::string_view chunkName, const std::vector<std::string>& args) {
  if (disposed()) throw LuaException("the Lua environment is disposed");
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  const int top = lua_gettop(L_);
  std::string msg;
  {
    Entry entry(*hub_);
    // The handler must go in first, at top + 1, because that index is passed to the protected call
    // below.
    detail::PushMessageHandler(*hub_, L_);
    const std::string name(chunkName);
    int status = detail::ProtectedLoad(L_, chunk.data(), chunk.size(), name.c_str(), "t");
    if (status == LUA_OK) {
      // Lua promises only a small number of free stack slots, so room for the arguments is
      // requested first. The count is tested before it is narrowed to int.
      if (args.size() > 100000 || !lua_checkstack(L_, static_cast<int>(args.size()) + 1)) {
        lua_settop(L_, top);
        throw LuaException("too many arguments for a chunk");
      }
      for (const std::string& a : args) lua_pushlstring(L_, a.data(), a.size());
      status = detail::ProtectedCall(L_, static_cast<int>(args.size()), 0, top + 1);
    }
    // The text is copied before the stack is cut back, since that drops the error value it comes
    // from.
    if (status != LUA_OK) msg = detail::ErrorText(L_, -1);
    lua_settop(L_, top);
    if (status != LUA_OK) throw LuaException::FromLua(msg);
  }
}

void Env::Tick() {
  if (disposed()) return;
  // The list is swapped out under hub_->m and released under hub_->lock, so the two are not held
  // together and threads that queue references wait only for the swap.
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
  // References queued before or during the collection are dropped only now, so the values they
  // kept alive go in a later collection.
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

bool Env::inCall() const { return hub_->depth > 0; }

void Env::Dispose() {
  if (disposed()) return;
  if (hub_->depth > 0)
    throw LuaException("cannot dispose the Lua environment while a call into Lua is running; dispose it after the call returns");
  std::vector<std::string> holders;
  {
    std::lock_guard<std::mutex> lk(hub_->m);
    // The pointers are followed only under the mutex that guards the list, so the descriptions are
    // copied for use after it is released.
    for (const detail::HeldRef* h : hub_->held) holders.push_back(h->what());
  }
  // A refusal comes before anything has been changed, so the environment stays usable and Dispose
  // can be called again later.
  if (!holders.empty()) {
    if (!hub_->ignoreDelegateRef.load())
      throw LuaException("cannot dispose the Lua environment: " + std::to_string(holders.size()) +
                         " Lua function(s) still held by C++ (first: " + holders.front() + ")");
    for (const auto& h : holders) engine::Debug::LogWarning("LuaEnv.Dispose: a Lua function is still held: " + h);
  }
  Close();
}

// Callers have checked that no call is running. Queued references are discarded rather than
// released, because lua_close frees the whole registry anyway.
void Env::Close() {
  // From here on the finalizers that lua_close runs reach no C++ body of the binding: no slot
  // is filled again, no object made, no frame stepped.
  heap_->closing = true;
  registry_->ClearHotfixSlots();
  {
    std::lock_guard<std::mutex> lk(hub_->m);
    hub_->alive.store(false);
    hub_->pendingUnrefs.clear();
    hub_->cache.clear();
  }
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  // Runs the remaining finalizers, which still need L_ and the hub, so both pointers are cleared
  // afterwards; a null L_ is what makes disposed() true.
  lua_close(L_);
  L_ = nullptr;
  hub_->L = nullptr;
  hub_->released.clear();
  registry_->ClearHotfixSlots();  // whatever the owners released by the close did
}

void Env::AddLoader(Loader loader) {
  if (!loader) return;
  // The empty file makes LoaderSearcherBody fall back to the module name. Both kinds of loader
  // share one list, so the order of adding is the order of asking.
  loaders_->push_back([loader = std::move(loader)](const std::string& name) -> std::optional<Source> {
    std::optional<std::string> text = loader(name);
    if (!text) return std::nullopt;
    return Source{std::move(*text), {}};
  });
}

void Env::AddSourceLoader(SourceLoader loader) {
  if (loader) loaders_->push_back(std::move(loader));
}

// Takes effect from the next complete message; an empty handler brings back the engine log.
void Env::SetWarningHandler(WarningHandler handler) { warnings_->handler = std::move(handler); }

void Env::RemoveFileCodeAndShell() {
  if (disposed()) return;
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  const int top = lua_gettop(L_);
  lua_getfield(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L_, -1, LUA_LOADLIBNAME) == LUA_TTABLE && lua_getfield(L_, -1, "searchers") == LUA_TTABLE) {
    const int s = lua_gettop(L_);
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, s));
    lua_Integer kept = 0;
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L_, s, i);
      const lua_CFunction f = lua_tocfunction(L_, -1);
      // Entries are recognised by function, not position, because other code may have inserted
      // searchers. `f` is null for a searcher written in Lua, which is therefore kept.
      if (f && (f == &TextPathSearcher || f == nativeSearchers_[0] || f == nativeSearchers_[1])) {
        lua_pop(L_, 1);
        continue;
      }
      // Closes the gaps while reading; `kept` never passes `i`, so no unread entry is overwritten.
      // In a new environment with eight entries, 5 to 7 are dropped and 8 moves to 5.
      lua_rawseti(L_, s, ++kept);
    }
    // Clears the leftover tail, 6 to 8 in that example, where moved entries would otherwise appear
    // twice.
    for (lua_Integer i = kept + 1; i <= n; ++i) {
      lua_pushnil(L_);
      lua_rawseti(L_, s, i);
    }
  }
  lua_settop(L_, top);
  RemoveFromLibrary(L_, LUA_LOADLIBNAME, "loadlib");
  RemoveFromLibrary(L_, LUA_IOLIBNAME, "popen");
  RemoveFromLibrary(L_, LUA_OSLIBNAME, "execute");
}

// A second opener for the same name replaces the first, but a module already required stays as it
// is in package.loaded.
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
  // A raw read runs no metamethod of the globals table, which could raise an error outside a
  // protected call.
  lua_rawget(L_, -2);
  if (lua_type(L_, -1) == LUA_TFUNCTION) {
    // luaL_ref pops the function, so only the globals table is left to remove here, while the
    // failure path below has two values to pop.
    const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
    if (hub_->errorFunc != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, hub_->errorFunc);
    hub_->errorFunc = ref;
    if (hub_->handler != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, hub_->handler);
    hub_->handler = LUA_NOREF;  // made again around the new function
    lua_pop(L_, 1);
    return;
  }
  lua_pop(L_, 2);
  engine::Debug::LogError("get " + globalName + " fail!");
}

void Env::SetIgnoreDelegateRef(bool ignore) { hub_->ignoreDelegateRef.store(ignore); }
bool Env::ignoreDelegateRef() const { return hub_->ignoreDelegateRef.load(); }

std::recursive_mutex& Env::Lock() { return hub_->lock; }

void Env::SetMemoryLimit(std::size_t bytes) { heap_->limit = bytes; }
std::size_t Env::memoryLimit() const { return heap_->limit; }
std::size_t Env::memoryInUse() const { return heap_->used; }

// `found` is also false for a disposed environment, and true when the function exists but raises
// an error.
bool Env::CallGlobalBool(const std::string& fn, bool defaultValue, bool* found) {
  if (found) *found = false;
  if (disposed()) return defaultValue;
  std::lock_guard<std::recursive_mutex> lk(hub_->lock);
  const int top = lua_gettop(L_);
  std::string msg;
  bool result = defaultValue;
  {
    Entry entry(*hub_);
    detail::PushMessageHandler(*hub_, L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L_, fn.data(), fn.size());
    lua_rawget(L_, -2);
    // Takes the globals table out from under the function, leaving the handler at top + 1 and the
    // function right above it.
    lua_remove(L_, -2);
    if (lua_type(L_, -1) != LUA_TFUNCTION) {
      lua_settop(L_, top);
      return defaultValue;
    }
    if (found) *found = true;
    if (detail::ProtectedCall(L_, 0, 1, top + 1) != LUA_OK) {
      msg = detail::ErrorText(L_, -1);
      lua_settop(L_, top);
      throw LuaException::FromLua(msg);
    }
    // Other types are not converted: a function that returns nil, or the number 0, yields
    // defaultValue.
    if (lua_type(L_, -1) == LUA_TBOOLEAN) result = lua_toboolean(L_, -1) != 0;
    lua_settop(L_, top);
  }
  return result;
}

}  // namespace luabind
