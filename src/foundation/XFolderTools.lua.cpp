// Lua exports of XFolderTools (all operations; no hotfix slots). The traversal callbacks are
// called synchronously, once per entry.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XFolderTools.h"

namespace QelGame {

// Binds the folder helpers under their C++ names, with no Hotfix entries because the class has no
// slots. DeleteDirectory is registered twice under one script name, and the casts are needed
// because the address of an overloaded method is ambiguous without a target type. FileNames lists
// 0 and 1 for MoveDirectory, which takes two paths, and 0 for the traversals, whose other
// arguments are the callback and two flags. GetFolderName is registered without a list.
void RegisterXFolderToolsExports(luabind::Registry& r) {
  r.Class<XFolderTools>("QelGame.XFolderTools")
      .StaticMethod("Exists", &XFolderTools::Exists, luabind::FileNames<0>{})
      .StaticMethod("CreateDirectory", &XFolderTools::CreateDirectory, luabind::FileNames<0>{})
      .StaticMethod("DeleteDirectory", static_cast<void (*)(const std::string&)>(&XFolderTools::DeleteDirectory), luabind::FileNames<0>{})
      .StaticMethod("DeleteDirectory",
                    static_cast<void (*)(const std::string&, bool)>(&XFolderTools::DeleteDirectory), luabind::FileNames<0>{})
      .StaticMethod("MoveDirectory", &XFolderTools::MoveDirectory, luabind::FileNames<0, 1>{})
      .StaticMethod("CheckNullFolder", &XFolderTools::CheckNullFolder, luabind::FileNames<0>{})
      .StaticMethod("GetFolderName", &XFolderTools::GetFolderName)
      .StaticMethod("TraverseFiles", &XFolderTools::TraverseFiles, luabind::FileNames<0>{})
      .StaticMethod("TraverseFolder", &XFolderTools::TraverseFolder, luabind::FileNames<0>{})
      .StaticMethod("TraverseFilesEX", &XFolderTools::TraverseFilesEX, luabind::FileNames<0>{})
      .StaticMethod("TraverseFolderEX", &XFolderTools::TraverseFolderEX, luabind::FileNames<0>{});
}

}  // namespace QelGame
