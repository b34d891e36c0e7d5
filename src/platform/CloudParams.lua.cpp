// Lua exports of CloudParams: both constructors, Set and the six fields, with every hotfix
// slot, and the transfer states it carries (QelGame.EState, as integers).
#include <string>

#include "luabind/Registry.h"
#include "platform/PlatformExports.h"
#include "platform/WebStubs.h"

namespace QelGame {

void RegisterCloudParamsLua(luabind::Registry& r) {
  r.Enum("QelGame.EState", {{"None", 0}, {"Uploading", 1}, {"Downloading", 2}, {"Varifying", 3}});
  using C = CloudParams;
  r.Class<C>("QelGame.CloudParams")
      .Ctor<>()
      .Ctor<std::string, std::string, std::string, EState>()
      .Method("Set", &C::Set)
      .Field("key", &C::key)
      .Field("filePath", &C::filePath)
      .Field("state", &C::state)
      .Field("isUsing", &C::isUsing)
      .Field("msg", &C::msg)
      .Field("reason", &C::reason)
      .Hotfix("_c__Hotfix0_ctor", &C::c_Hotfix0_ctor)
      .Hotfix("_c__Hotfix1_ctor", &C::c_Hotfix1_ctor)
      .Hotfix("__Hotfix0_Set", &C::Hotfix0_Set);
}

}  // namespace QelGame
