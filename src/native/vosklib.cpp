// The C boundary of the native runtime library: argument checks, handles, buffer ownership and
// the cache searcher. No C++ exception leaves an entry point, and no Lua error jumps over a C++
// frame that owns anything.
#include "native/vosklib.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "native/ConfigCache.h"
#include "native/LuaChunkCache.h"
#include "native/ProtectedBuffer.h"

namespace {

// A null text reads as "" (a real empty string: some readers copy from data() unguarded).
std::string_view TextOrEmpty(const char* text) { return std::string_view(text ? text : ""); }

// Handles are tokens from one counter shared by every kind, so a stale handle never matches a
// newer object and a handle of one kind never matches the other.
uintptr_t NextToken() {
  static uintptr_t s_last = 0;
  return ++s_last;
}

// The one object of a kind behind its handle.
template <class T>
class HandleSlot {
 public:
  uintptr_t GetOrCreate() {
    if (!m_object) {
      m_object = std::make_unique<T>();
      m_token = NextToken();
    }
    return m_token;
  }

  bool Destroy() {
    if (!m_object) return false;
    m_object.reset();
    m_token = 0;
    return true;
  }

  T* Resolve(uintptr_t handle) const { return handle != 0 && handle == m_token ? m_object.get() : nullptr; }
  T* Current() const { return m_object.get(); }

 private:
  std::unique_ptr<T> m_object;
  uintptr_t m_token = 0;
};

HandleSlot<native::ConfigCache>& Configer() {
  static HandleSlot<native::ConfigCache> s_slot;
  return s_slot;
}

HandleSlot<native::LuaChunkCache>& LuaCache() {
  static HandleSlot<native::LuaChunkCache> s_slot;
  return s_slot;
}

template <class Handle>
uintptr_t Token(Handle handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

template <class Handle>
Handle FromToken(uintptr_t token) {
  return reinterpret_cast<Handle>(token);
}

// Buffers handed out by vosklib_decryptZippedBuffer and not yet freed. Locked although every
// caller is on the main thread: a stray call from elsewhere must not corrupt the registry.
class BufferRegistry {
 public:
  // Takes the bytes over (no copy).
  uint8_t* Add(std::vector<uint8_t>&& bytes) {
    // At least one byte, so an empty result still has a distinct, freeable address.
    if (bytes.empty()) bytes.push_back(0);
    uint8_t* address = bytes.data();
    std::lock_guard lock(m_mutex);
    m_live.emplace(address, std::move(bytes));  // a moved vector keeps its buffer
    return address;
  }

  bool Free(uint8_t* buffer) {
    std::vector<uint8_t> released;  // freed after the lock is dropped
    std::lock_guard lock(m_mutex);
    auto it = m_live.find(buffer);
    if (it == m_live.end()) return false;
    released = std::move(it->second);
    m_live.erase(it);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<uint8_t*, std::vector<uint8_t>> m_live;
};

BufferRegistry& Buffers() {
  static BufferRegistry s_registry;
  return s_registry;
}

// ---- The cache searcher ----

enum class SearchResult { kLoaded, kNotCached, kLoadFailed, kInternalError };

// Everything C++ the searcher does, kept in its own frame so that the Lua errors raised by the
// searcher afterwards unwind no C++ object.
SearchResult LoadFromCache(lua_State* L, const char* module) noexcept {
  try {
    native::LuaChunkCache* cache = LuaCache().Current();
    if (!cache) return SearchResult::kNotCached;
    switch (cache->LoadModule(L, module)) {
      case native::LuaChunkCache::LoadResult::kLoaded: return SearchResult::kLoaded;
      case native::LuaChunkCache::LoadResult::kNotCached: return SearchResult::kNotCached;
      case native::LuaChunkCache::LoadResult::kLoadFailed: return SearchResult::kLoadFailed;
    }
  } catch (...) {
  }
  return SearchResult::kInternalError;
}

// package.searchers entry: (name) -> loader, name | "no field" text, like the stock searchers.
int CacheSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  switch (LoadFromCache(L, name)) {
    case SearchResult::kLoaded:
      lua_pushvalue(L, 1);  // the loader's second argument
      return 2;
    case SearchResult::kNotCached:
      lua_pushfstring(L, "no field vosklib.luacache['%s']\n\tno field vosklib.luacache['%s.init']", name, name);
      return 1;
    case SearchResult::kLoadFailed:
      return luaL_error(L, "error loading module '%s' from the Lua chunk cache:\n\t%s", name,
                        lua_tostring(L, -1));
    case SearchResult::kInternalError: break;
  }
  return luaL_error(L, "error loading module '%s' from the Lua chunk cache", name);
}

// Runs under lua_pcall: (index) -> result code.
int InstallSearcher(lua_State* L) {
  const lua_Integer index = lua_tointeger(L, 1);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L, -1, LUA_LOADLIBNAME) != LUA_TTABLE || lua_getfield(L, -1, "searchers") != LUA_TTABLE) {
    lua_pushinteger(L, VOSKLIB_ERROR_NO_PACKAGE_TABLE);
    return 1;
  }
  const int searchers = lua_gettop(L);
  const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, searchers));
  if (index < 1 || index > count + 1) {
    lua_pushinteger(L, VOSKLIB_ERROR_INVALID_ARGUMENT);
    return 1;
  }
  for (lua_Integer i = count; i >= index; --i) {
    lua_rawgeti(L, searchers, i);
    lua_rawseti(L, searchers, i + 1);
  }
  lua_pushcfunction(L, CacheSearcher);
  lua_rawseti(L, searchers, index);
  // With the packs as the only source of code, the stock file and C-library searchers must find
  // nothing: no script or shared library beside the program can stand in for a module.
  lua_pushliteral(L, "");
  lua_setfield(L, searchers - 1, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, searchers - 1, "cpath");
  // Nor can a script open a shared library by hand.
  lua_pushnil(L);
  lua_setfield(L, searchers - 1, "loadlib");
  lua_pushinteger(L, VOSKLIB_OK);
  return 1;
}

}  // namespace

extern "C" {

int32_t vosklib_decryptZippedBuffer(const uint8_t* data, int32_t size, const char* key, uint8_t** out,
                                    int32_t* outSize) {
  if (out) *out = nullptr;
  if (outSize) *outSize = 0;
  if (!data || size < 0 || !out || !outSize) return VOSKLIB_ERROR_INVALID_ARGUMENT;
  try {
    std::vector<uint8_t> plain;
    // The default cap keeps the plain size within int32.
    const int code = native::UnprotectBuffer(data, static_cast<size_t>(size), TextOrEmpty(key), plain);
    if (code != native::kProtectOk) return code;
    *outSize = static_cast<int32_t>(plain.size());
    *out = Buffers().Add(std::move(plain));
    return VOSKLIB_OK;
  } catch (const std::bad_alloc&) {
    return VOSKLIB_ERROR_OUT_OF_MEMORY;
  }
}

int32_t vosklib_freeBuffer(uint8_t* buffer) {
  return buffer && Buffers().Free(buffer) ? VOSKLIB_OK : VOSKLIB_ERROR_UNKNOWN_BUFFER;
}

vosklib_Configer vosklib_getOrCreateConfiger(void) {
  try {
    return FromToken<vosklib_Configer>(Configer().GetOrCreate());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool vosklib_destroyConfiger(void) { return Configer().Destroy(); }

bool vosklib_hasConfigData(vosklib_Configer handle, const char* fileName) {
  const native::ConfigCache* cache = Configer().Resolve(Token(handle));
  return cache && fileName && cache->Has(fileName);
}

int32_t vosklib_addConfigData(vosklib_Configer handle, const char* fileName, const uint8_t* data,
                              int32_t size, bool needDecompress, const char* xxteaKey) {
  native::ConfigCache* cache = Configer().Resolve(Token(handle));
  if (!cache || !fileName || size < 0 || (!data && size != 0)) return VOSKLIB_ERROR_CONFIG_FAIL;
  try {
    const std::span<const uint8_t> bytes(data, static_cast<size_t>(size));
    return cache->Add(fileName, bytes, needDecompress, TextOrEmpty(xxteaKey)) ? VOSKLIB_OK
                                                                              : VOSKLIB_ERROR_CONFIG_FAIL;
  } catch (const std::bad_alloc&) {
    return VOSKLIB_ERROR_CONFIG_FAIL;
  }
}

vosklib_LuaCache vosklib_getOrCreateLuaCache(void) {
  try {
    return FromToken<vosklib_LuaCache>(LuaCache().GetOrCreate());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool vosklib_destroyLuaCache(void) { return LuaCache().Destroy(); }

int32_t vosklib_addLuacZip(vosklib_LuaCache cache, const char* key, const uint8_t* data, int32_t size,
                           const char* xxteaKey, int32_t* outSize) {
  int32_t taken = 0;
  if (outSize) *outSize = 0;
  native::LuaChunkCache* chunks = LuaCache().Resolve(Token(cache));
  if (!chunks) return VOSKLIB_ERROR_INVALID_HANDLE;
  if (size < 0) return VOSKLIB_ERROR_INVALID_ARGUMENT;
  if (!data || size == 0) return VOSKLIB_ERROR_DATA_NULL;
  try {
    const int code = chunks->AddPack(TextOrEmpty(key), data, static_cast<size_t>(size), TextOrEmpty(xxteaKey), taken);
    if (outSize) *outSize = taken;
    return code;
  } catch (const std::bad_alloc&) {
    return VOSKLIB_ERROR_OUT_OF_MEMORY;
  }
}

int32_t vosklib_initLuaSearcher(lua_State* L, int32_t index) {
  if (!L) return VOSKLIB_ERROR_INVALID_ARGUMENT;
  if (!lua_checkstack(L, 2)) return VOSKLIB_ERROR_OUT_OF_MEMORY;
  const int top = lua_gettop(L);
  lua_pushcfunction(L, InstallSearcher);
  lua_pushinteger(L, index);
  int32_t result = VOSKLIB_ERROR_LUA;
  if (lua_pcall(L, 1, 1, 0) == LUA_OK) result = static_cast<int32_t>(lua_tointeger(L, -1));
  lua_settop(L, top);
  return result;
}

int32_t vosklib_setRemoveOnGet(vosklib_LuaCache cache, bool removeOnGet) {
  native::LuaChunkCache* chunks = LuaCache().Resolve(Token(cache));
  if (!chunks) return VOSKLIB_ERROR_INVALID_HANDLE;
  chunks->set_removeOnGet(removeOnGet);
  return VOSKLIB_OK;
}

}  // extern "C"
