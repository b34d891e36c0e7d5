#include "core/CoreExports.h"

namespace QelGame {

void RegisterCoreExports(luabind::Registry& r) {
  RegisterGameManagerExports(r);
  RegisterAppSettingsExports(r);
  RegisterGavixUtilExports(r);
}

}  // namespace QelGame
