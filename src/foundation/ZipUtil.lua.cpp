// Lua exports of ZipUtil: every operation, the two buffer sizes and the hotfix slots.
// Buffers are Lua strings (nil for none). UnZipDataToDict fills the table it is given and
// returns it after the result: local ok, map = ZipUtil.UnZipDataToDict(data, {}).
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/ZipUtil.h"

namespace QelGame {

void RegisterZipUtilExports(luabind::Registry& r) {
  r.Class<ZipUtil>("QelGame.ZipUtil")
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
      .StaticMethod("UnZip", &ZipUtil::UnZip)
      .StaticMethod("UnZipInThread", &ZipUtil::UnZipInThread)
      .StaticMethod(
          "UnZipDataToDict",
          [](const std::optional<Bytes>& fileData, ZipDataMap& dataMap) {
            return ZipUtil::UnZipDataToDict(fileData ? &*fileData : nullptr, dataMap);
          },
          luabind::RefArgs<1>{})
      .StaticMethod("ZipFolder", &ZipUtil::ZipFolder)
      .StaticMethod("ZipFile", &ZipUtil::ZipFile)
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
