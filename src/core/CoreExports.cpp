/*
 * Runs the five registration functions in turn on the one registry it is given.
 */
#include "core/CoreExports.h"

namespace QelGame {

void RegisterCoreExports(luabind::Registry& r) {
  RegisterGameManagerExports(r);
  RegisterAppSettingsExports(r);
  RegisterGavixUtilExports(r);
  RegisterLoadingViewExports(r);
  RegisterEnnixProxyExports(r);
}

}  // namespace QelGame
