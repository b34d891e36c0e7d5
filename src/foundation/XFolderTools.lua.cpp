// Lua exports of XFolderTools (all operations; no hotfix slots). The traversal callbacks are
// called synchronously, once per entry.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XFolderTools.h"

namespace QelGame {

void RegisterXFolderToolsExports(luabind::Registry& r) {
  r.Class<XFolderTools>("QelGame.XFolderTools")
      .StaticMethod("Exists", &XFolderTools::Exists)
      .StaticMethod("CreateDirectory", &XFolderTools::CreateDirectory)
      .StaticMethod("DeleteDirectory", static_cast<void (*)(const std::string&)>(&XFolderTools::DeleteDirectory))
      .StaticMethod("DeleteDirectory",
                    static_cast<void (*)(const std::string&, bool)>(&XFolderTools::DeleteDirectory))
      .StaticMethod("MoveDirectory", &XFolderTools::MoveDirectory)
      .StaticMethod("CheckNullFolder", &XFolderTools::CheckNullFolder)
      .StaticMethod("GetFolderName", &XFolderTools::GetFolderName)
      .StaticMethod("TraverseFiles", &XFolderTools::TraverseFiles)
      .StaticMethod("TraverseFolder", &XFolderTools::TraverseFolder)
      .StaticMethod("TraverseFilesEX", &XFolderTools::TraverseFilesEX)
      .StaticMethod("TraverseFolderEX", &XFolderTools::TraverseFolderEX);
}

}  // namespace QelGame
