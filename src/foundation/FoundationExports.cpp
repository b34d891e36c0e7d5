/*
 * Fills one Lua registry with the foundation's classes by running their registration functions in
 * turn.
 */
#include "foundation/FoundationExports.h"

namespace QelGame {

// A new registration function has to be called here too, or this entry leaves its class out.
void RegisterFoundationExports(luabind::Registry& r) {
  RegisterLoggerExports(r);
  RegisterXFileExports(r);
  RegisterXDirectoryExports(r);
  RegisterXPathExports(r);
  RegisterXPlayerPrefsExports(r);
  RegisterXFileToolsExports(r);
  RegisterXFolderToolsExports(r);
  RegisterXStringToolsExports(r);
  RegisterZipUtilExports(r);
  RegisterGameObjectExtensionsExports(r);
  RegisterSmallComponentsExports(r);
  RegisterEditorEnvironmentExports(r);
  RegisterOriginInfoExports(r);
  RegisterBezierExports(r);
  RegisterXStringExports(r);
}

}  // namespace QelGame
