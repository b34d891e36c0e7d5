// Lua exports of XFile: every operation and its hotfix slots.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XFile.h"

namespace QelGame {

// Binds each XFile operation under its C++ name and its slot under "__Hotfix0_" plus that name.
// The numbers in FileNames are the zero-based positions of the path arguments: CopyFile and Move
// take two paths and list 0 and 1, while the writers list only 0 because argument 1 is content.
// CopyFile's overwrite flag at position 2 is not listed either. Keep these positions in step when
// a signature changes, and add the matching Hotfix entry with a new operation.
void RegisterXFileExports(luabind::Registry& r) {
  r.Class<XFile>("QelGame.XFile")
      .StaticMethod("Exists", &XFile::Exists, luabind::FileNames<0>{})
      .StaticMethod("Delete", &XFile::Delete, luabind::FileNames<0>{})
      .StaticMethod("ReadAllBytes", &XFile::ReadAllBytes, luabind::FileNames<0>{})
      .StaticMethod("WriteAllBytes", &XFile::WriteAllBytes, luabind::FileNames<0>{})
      .StaticMethod("ReadAllText", &XFile::ReadAllText, luabind::FileNames<0>{})
      .StaticMethod("WriteAllText", &XFile::WriteAllText, luabind::FileNames<0>{})
      .StaticMethod("AppendAllText", &XFile::AppendAllText, luabind::FileNames<0>{})
      .StaticMethod("CopyFile", &XFile::CopyFile, luabind::FileNames<0, 1>{})
      .StaticMethod("Move", &XFile::Move, luabind::FileNames<0, 1>{})
      .Hotfix("__Hotfix0_Exists", &XFile::Hotfix0_Exists)
      .Hotfix("__Hotfix0_Delete", &XFile::Hotfix0_Delete)
      .Hotfix("__Hotfix0_ReadAllBytes", &XFile::Hotfix0_ReadAllBytes)
      .Hotfix("__Hotfix0_WriteAllBytes", &XFile::Hotfix0_WriteAllBytes)
      .Hotfix("__Hotfix0_ReadAllText", &XFile::Hotfix0_ReadAllText)
      .Hotfix("__Hotfix0_WriteAllText", &XFile::Hotfix0_WriteAllText)
      .Hotfix("__Hotfix0_AppendAllText", &XFile::Hotfix0_AppendAllText)
      .Hotfix("__Hotfix0_CopyFile", &XFile::Hotfix0_CopyFile)
      .Hotfix("__Hotfix0_Move", &XFile::Hotfix0_Move);
}

}  // namespace QelGame
