// The compiled-Lua chunk cache of the native runtime library: module name -> Lua 5.4 bytecode,
// filled from signed compiled-Lua packs and read by the cache searcher that `require` consults.
// Reached from the framework through the vosklib_ chunk-cache entry points. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct lua_State;

namespace native {

class LuaChunkCache {
 public:
  // Reads the pack added under packName (ReadLuaPack: its name and signature are checked before
  // any chunk is taken) and takes all its chunks, each replacing a cached chunk of the same
  // module name. kPackOk with `taken` = the pack's chunk count, or ReadLuaPack's failure code
  // with nothing taken and `taken` 0. Chunks are found by module name alone.
  int AddPack(std::string_view packName, const uint8_t* data, size_t size, std::string_view xxteaKey,
              int32_t& taken);

  bool Has(std::string_view module) const { return m_chunks.find(module) != m_chunks.end(); }
  size_t size() const { return m_chunks.size(); }

  // While true, LoadModule drops a chunk once it has loaded it.
  bool removeOnGet() const { return m_removeOnGet; }
  void set_removeOnGet(bool value) { m_removeOnGet = value; }

  enum class LoadResult { kLoaded, kNotCached, kLoadFailed };
  // Loads the module's bytecode (binary mode only, chunk name "@" + the cached name) onto L's
  // stack: kLoaded pushes the function (and drops the chunk under remove-on-get), kLoadFailed
  // pushes Lua's message, kNotCached pushes nothing. A module X not cached as X is looked up as
  // "X.init" (a pack's X/init.lua), as the stock searchers try X/init.lua. Never raises a Lua
  // error.
  LoadResult LoadModule(lua_State* L, std::string_view module);

 private:
  // Bytecode shared so that a load in progress outlives a replacement of its chunk.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> m_chunks;
  bool m_removeOnGet = false;
};

}  // namespace native
