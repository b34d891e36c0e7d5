// Lua exports of XString: Name, String and the two GenKey forms (no hotfix slots).
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/XString.h"

namespace QelGame {

void RegisterXStringExports(luabind::Registry& r) {
  r.Class<XString>("QelGame.XString")
      .StaticMethod("Name", &XString::Name)
      .StaticMethod("String", &XString::String)
      .StaticMethod("GenKey", static_cast<std::string (*)(std::string_view)>(&XString::GenKey))
      .StaticMethod("GenKey", static_cast<void (*)()>(&XString::GenKey));
}

}  // namespace QelGame
