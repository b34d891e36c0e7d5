// Lua exports of ZipUtil: every operation, the two buffer sizes and the hotfix slots.
// Buffers are Lua strings (nil for none). UnZipDataToDict fills the table it is given, as the
// C++ call fills its map, and returns only the result: local ok = ZipUtil.UnZipDataToDict(data, t).
#include <set>

#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/ZipUtil.h"

namespace QelGame {
namespace {

// UnZipDataToDict(fileData, dataMap): the table's text keys count as present (whatever their
// values), so those entries are skipped and reported as the C++ call does; the entries read are
// stored into the table, raw, under their full names.
int LuaUnZipDataToDict(lua_State* L, int base, int& failedArg) {
  std::optional<Bytes> fileData;
  if (!luaexport::ReadArg(L, base, 1, fileData, failedArg)) return -1;
  const int table = base + 1;
  if (lua_type(L, table) != LUA_TTABLE) {
    failedArg = 2;
    return -1;
  }
  ZipDataMap dataMap;
  std::set<std::string> present;
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    lua_pop(L, 1);  // the value; the key stays for the next step
    if (lua_type(L, -1) != LUA_TSTRING) continue;
    size_t n = 0;
    const char* key = lua_tolstring(L, -1, &n);
    present.emplace(key, n);
  }
  for (const std::string& key : present) dataMap.emplace(key, Bytes{});

  const bool ok = ZipUtil::UnZipDataToDict(fileData ? &*fileData : nullptr, dataMap);
  for (const auto& [key, bytes] : dataMap) {
    if (present.count(key)) continue;
    lua_pushlstring(L, key.data(), key.size());
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    lua_rawset(L, table);
  }
  lua_pushboolean(L, ok);
  return 1;
}

}  // namespace

void RegisterZipUtilExports(luabind::Registry& r) {
  auto cls = r.Class<ZipUtil>("QelGame.ZipUtil");
  luaexport::AddRawStatic(cls, r, "UnZipDataToDict", &LuaUnZipDataToDict, 2,
                          {"bool", "std::optional<std::vector<unsigned char>>", "table of text to bytes"});
  cls
      .StaticProperty("UnzipFileBufferSize", &ZipUtil::UnzipFileBufferSize, &ZipUtil::set_UnzipFileBufferSize)
      .StaticProperty("UnzipByteBufferSize", &ZipUtil::UnzipByteBufferSize, &ZipUtil::set_UnzipByteBufferSize)
      .StaticMethod("Compress_GZip", &ZipUtil::Compress_GZip)
      .StaticMethod("Decompress_GZip", &ZipUtil::Decompress_GZip)
      .StaticMethod("Compress_Deflate", &ZipUtil::Compress_Deflate)
      .StaticMethod("Decompress_Deflate", &ZipUtil::Decompress_Deflate)
      .StaticMethod("UnZipByBuffer",
                    [](const std::optional<Bytes>& buffer, const std::string& fileName) {
                      return ZipUtil::UnZipByBuffer(buffer ? &*buffer : nullptr, fileName);
                    })
      .StaticMethod("UnZip", &ZipUtil::UnZip, luabind::FileNames<0, 1>{})
      .StaticMethod("UnZipInThread", &ZipUtil::UnZipInThread, luabind::FileNames<0, 1>{})
      .StaticMethod("ZipFolder", &ZipUtil::ZipFolder, luabind::FileNames<0, 1>{})
      .StaticMethod("ZipFile", &ZipUtil::ZipFile, luabind::FileNames<0, 1>{})
      .Hotfix("__Hotfix0_Compress_GZip", &ZipUtil::Hotfix0_Compress_GZip)
      .Hotfix("__Hotfix0_Decompress_GZip", &ZipUtil::Hotfix0_Decompress_GZip)
      .Hotfix("__Hotfix0_Compress_Deflate", &ZipUtil::Hotfix0_Compress_Deflate)
      .Hotfix("__Hotfix0_Decompress_Deflate", &ZipUtil::Hotfix0_Decompress_Deflate)
      .Hotfix("__Hotfix0_UnZipByBuffer", &ZipUtil::Hotfix0_UnZipByBuffer)
      .Hotfix("__Hotfix0_UnZip", &ZipUtil::Hotfix0_UnZip)
      .Hotfix("__Hotfix0_UnZipInThread", &ZipUtil::Hotfix0_UnZipInThread)
      .Hotfix("__Hotfix0_UnZipDataToDict", &ZipUtil::Hotfix0_UnZipDataToDict)
      .Hotfix("__Hotfix0_ZipFolder", &ZipUtil::Hotfix0_ZipFolder)
      .Hotfix("__Hotfix0_ZipFile", &ZipUtil::Hotfix0_ZipFile);
}

}  // namespace QelGame
