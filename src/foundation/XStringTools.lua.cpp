// Lua exports of XStringTools (all operations; no hotfix slots). Bytes are Lua strings;
// SplitFileName returns fileName, ext and trimExt as three results.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XStringTools.h"

namespace QelGame {

void RegisterXStringToolsExports(luabind::Registry& r) {
  r.Class<XStringTools>("QelGame.XStringTools")
      .StaticMethod("ToMD5", &XStringTools::ToMD5)
      .StaticMethod("StringToMD5", &XStringTools::StringToMD5)
      .StaticMethod("FileToMd5", &XStringTools::FileToMd5, luabind::FileNames<0>{})
      .StaticMethod("SplitFileName", &XStringTools::SplitFileName)
      .StaticMethod("GetAssetBundleExtName", &XStringTools::GetAssetBundleExtName)
      .StaticMethod("GetFileName", &XStringTools::GetFileName)
      .StaticMethod("SplitPathId", &XStringTools::SplitPathId)
      .StaticMethod("Compress", &XStringTools::Compress)
      .StaticMethod("Decompress", &XStringTools::Decompress)
      .StaticMethod("CompressString", &XStringTools::CompressString)
      .StaticMethod("DecompressString", &XStringTools::DecompressString)
      .StaticMethod("ShuffleWithSeed", &XStringTools::ShuffleWithSeed);
}

}  // namespace QelGame
