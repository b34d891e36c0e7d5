// Lua exports of XPath: every operation and its hotfix slots.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XPath.h"

namespace QelGame {

// The string names are what scripts see, so renaming a C++ method leaves them unchanged until they
// are edited here. Each slot name is "__Hotfix0_" followed by its method's name.
void RegisterXPathExports(luabind::Registry& r) {
  // Slots are handed over by address, which static storage keeps valid. The method pointers need
  // no cast while no method is overloaded.
  r.Class<XPath>("QelGame.XPath")
      .StaticMethod("Combine", &XPath::Combine)
      .StaticMethod("GetDirectoryName", &XPath::GetDirectoryName)
      .StaticMethod("GetExtension", &XPath::GetExtension)
      .StaticMethod("GetFileName", &XPath::GetFileName)
      .StaticMethod("GetFileNameWithoutExtension", &XPath::GetFileNameWithoutExtension)
      .StaticMethod("GetFullPath", &XPath::GetFullPath)
      .Hotfix("__Hotfix0_Combine", &XPath::Hotfix0_Combine)
      .Hotfix("__Hotfix0_GetDirectoryName", &XPath::Hotfix0_GetDirectoryName)
      .Hotfix("__Hotfix0_GetExtension", &XPath::Hotfix0_GetExtension)
      .Hotfix("__Hotfix0_GetFileName", &XPath::Hotfix0_GetFileName)
      .Hotfix("__Hotfix0_GetFileNameWithoutExtension", &XPath::Hotfix0_GetFileNameWithoutExtension)
      .Hotfix("__Hotfix0_GetFullPath", &XPath::Hotfix0_GetFullPath);
}

}  // namespace QelGame
