/*
 * Runs the seven platform registrations in a fixed sequence on the one registry the caller passes
 * in.
 */
#include "platform/PlatformExports.h"

namespace QelGame {

void RegisterPlatformExports(luabind::Registry& r) {
  RegisterSDKManagerLua(r);
  RegisterAgentConfigCodesLua(r);
  RegisterSoundManagerLua(r);
  RegisterDeviceUtilLua(r);
  RegisterWindowStateManagerLua(r);
  RegisterCloudParamsLua(r);
  RegisterQelBrowserLua(r);
}

}  // namespace QelGame
