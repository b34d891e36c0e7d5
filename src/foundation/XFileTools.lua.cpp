// Lua exports of XFileTools (all operations; no hotfix slots).
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XFileTools.h"

namespace QelGame {

// Binds the helpers under their C++ names. FileNames lists the positions of path arguments: both 0
// and 1 for Move, MoveEx and Copy, and 0 alone where the second argument is content or there is
// none. GetFileFullPath, GetFileRelativePath and GetFolderPath, which return paths, are registered
// without such a list. There are no Hotfix entries because the class has no slots.
void RegisterXFileToolsExports(luabind::Registry& r) {
  r.Class<XFileTools>("QelGame.XFileTools")
      .StaticMethod("Exists", &XFileTools::Exists, luabind::FileNames<0>{})
      .StaticMethod("WriteAllText", &XFileTools::WriteAllText, luabind::FileNames<0>{})
      .StaticMethod("AppendAllText", &XFileTools::AppendAllText, luabind::FileNames<0>{})
      .StaticMethod("ReadAllText", &XFileTools::ReadAllText, luabind::FileNames<0>{})
      .StaticMethod("Move", &XFileTools::Move, luabind::FileNames<0, 1>{})
      .StaticMethod("MoveEx", &XFileTools::MoveEx, luabind::FileNames<0, 1>{})
      .StaticMethod("Create", &XFileTools::Create, luabind::FileNames<0>{})
      .StaticMethod("Delete", &XFileTools::Delete, luabind::FileNames<0>{})
      .StaticMethod("Copy", &XFileTools::Copy, luabind::FileNames<0, 1>{})
      .StaticMethod("GetFileFullPath", &XFileTools::GetFileFullPath)
      .StaticMethod("GetFileRelativePath", &XFileTools::GetFileRelativePath)
      .StaticMethod("GetFolderPath", &XFileTools::GetFolderPath)
      .StaticMethod("GetMD5", &XFileTools::GetMD5, luabind::FileNames<0>{});
}

}  // namespace QelGame
