// Lua exports of XFileTools (all operations; no hotfix slots).
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XFileTools.h"

namespace QelGame {

void RegisterXFileToolsExports(luabind::Registry& r) {
  r.Class<XFileTools>("QelGame.XFileTools")
      .StaticMethod("Exists", &XFileTools::Exists)
      .StaticMethod("WriteAllText", &XFileTools::WriteAllText)
      .StaticMethod("AppendAllText", &XFileTools::AppendAllText)
      .StaticMethod("ReadAllText", &XFileTools::ReadAllText)
      .StaticMethod("Move", &XFileTools::Move)
      .StaticMethod("MoveEx", &XFileTools::MoveEx)
      .StaticMethod("Create", &XFileTools::Create)
      .StaticMethod("Delete", &XFileTools::Delete)
      .StaticMethod("Copy", &XFileTools::Copy)
      .StaticMethod("GetFileFullPath", &XFileTools::GetFileFullPath)
      .StaticMethod("GetFileRelativePath", &XFileTools::GetFileRelativePath)
      .StaticMethod("GetFolderPath", &XFileTools::GetFolderPath)
      .StaticMethod("GetMD5", &XFileTools::GetMD5);
}

}  // namespace QelGame
