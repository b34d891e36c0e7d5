#include "native/LuaChunkCache.h"

#include <lua.hpp>

#include <vector>

#include "native/LuaPack.h"

namespace native {

int LuaChunkCache::AddPack(std::string_view packName, const uint8_t* data, size_t size, std::string_view xxteaKey,
                           int32_t& taken) {
  taken = 0;
  std::vector<LuaChunk> chunks;
  const int code = ReadLuaPack(data, size, packName, xxteaKey, chunks);
  if (code != kPackOk) return code;
  for (LuaChunk& chunk : chunks)
    m_chunks.insert_or_assign(std::move(chunk.name),
                              std::make_shared<const std::string>(std::move(chunk.bytecode)));
  taken = static_cast<int32_t>(chunks.size());  // bounded by kPackMaxChunks
  return kPackOk;
}

LuaChunkCache::LoadResult LuaChunkCache::LoadModule(lua_State* L, std::string_view module) {
  std::string name(module);
  auto it = m_chunks.find(name);
  if (it == m_chunks.end()) {
    name += ".init";
    it = m_chunks.find(name);
    if (it == m_chunks.end()) return LoadResult::kNotCached;
  }
  // Held here, and looked up again below: a finaliser that the collector runs during the load
  // may re-enter the cache and replace or drop this very chunk.
  const std::shared_ptr<const std::string> bytecode = it->second;
  const std::string chunkName = "@" + name;
  // lua_load runs the undump in protected mode: failures (memory included) come back as a status.
  if (luaL_loadbufferx(L, bytecode->data(), bytecode->size(), chunkName.c_str(), "b") != LUA_OK)
    return LoadResult::kLoadFailed;
  if (m_removeOnGet) {
    it = m_chunks.find(name);
    if (it != m_chunks.end() && it->second == bytecode) m_chunks.erase(it);
  }
  return LoadResult::kLoaded;
}

}  // namespace native
