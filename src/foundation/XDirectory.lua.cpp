// Lua exports of XDirectory: every operation and its hotfix slots.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XDirectory.h"

namespace QelGame {

// Script names equal the C++ method names, and each slot is exported as "__Hotfix0_" plus that
// name, so a new operation needs both a StaticMethod and a Hotfix entry. The 0 in FileNames is the
// zero-based position of the path, the sole argument of these methods.
void RegisterXDirectoryExports(luabind::Registry& r) {
  r.Class<XDirectory>("QelGame.XDirectory")
      .StaticMethod("Exists", &XDirectory::Exists, luabind::FileNames<0>{})
      .StaticMethod("Delete", &XDirectory::Delete, luabind::FileNames<0>{})
      .StaticMethod("CreateDirectory", &XDirectory::CreateDirectory, luabind::FileNames<0>{})
      .StaticMethod("CreateParentDirectoryOfPath", &XDirectory::CreateParentDirectoryOfPath, luabind::FileNames<0>{})
      .Hotfix("__Hotfix0_Exists", &XDirectory::Hotfix0_Exists)
      .Hotfix("__Hotfix0_Delete", &XDirectory::Hotfix0_Delete)
      .Hotfix("__Hotfix0_CreateDirectory", &XDirectory::Hotfix0_CreateDirectory)
      .Hotfix("__Hotfix0_CreateParentDirectoryOfPath", &XDirectory::Hotfix0_CreateParentDirectoryOfPath);
}

}  // namespace QelGame
