// Lua exports of XPlayerPrefs: every operation and its hotfix slots.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XPlayerPrefs.h"

namespace QelGame {

// Ties the script-visible names to the C++ methods and slots. Method names match the C++ ones, and
// each slot name is "__Hotfix0_" plus the method name, so a new operation needs two entries here:
// a StaticMethod and a Hotfix.
void RegisterXPlayerPrefsExports(luabind::Registry& r) {
  // Slot addresses stay valid because the slots have static storage. Plain method pointers suffice
  // because no name is overloaded; a second form of GetInt, say, would make its pointer ambiguous
  // without a cast.
  r.Class<XPlayerPrefs>("QelGame.XPlayerPrefs")
      .StaticMethod("HasKey", &XPlayerPrefs::HasKey)
      .StaticMethod("DeleteKey", &XPlayerPrefs::DeleteKey)
      .StaticMethod("DeleteAll", &XPlayerPrefs::DeleteAll)
      .StaticMethod("Save", &XPlayerPrefs::Save)
      .StaticMethod("SetInt", &XPlayerPrefs::SetInt)
      .StaticMethod("GetInt", &XPlayerPrefs::GetInt)
      .StaticMethod("SetFloat", &XPlayerPrefs::SetFloat)
      .StaticMethod("GetFloat", &XPlayerPrefs::GetFloat)
      .StaticMethod("SetString", &XPlayerPrefs::SetString)
      .StaticMethod("GetString", &XPlayerPrefs::GetString)
      .Hotfix("__Hotfix0_HasKey", &XPlayerPrefs::Hotfix0_HasKey)
      .Hotfix("__Hotfix0_DeleteKey", &XPlayerPrefs::Hotfix0_DeleteKey)
      .Hotfix("__Hotfix0_DeleteAll", &XPlayerPrefs::Hotfix0_DeleteAll)
      .Hotfix("__Hotfix0_Save", &XPlayerPrefs::Hotfix0_Save)
      .Hotfix("__Hotfix0_SetInt", &XPlayerPrefs::Hotfix0_SetInt)
      .Hotfix("__Hotfix0_GetInt", &XPlayerPrefs::Hotfix0_GetInt)
      .Hotfix("__Hotfix0_SetFloat", &XPlayerPrefs::Hotfix0_SetFloat)
      .Hotfix("__Hotfix0_GetFloat", &XPlayerPrefs::Hotfix0_GetFloat)
      .Hotfix("__Hotfix0_SetString", &XPlayerPrefs::Hotfix0_SetString)
      .Hotfix("__Hotfix0_GetString", &XPlayerPrefs::Hotfix0_GetString);
}

}  // namespace QelGame
