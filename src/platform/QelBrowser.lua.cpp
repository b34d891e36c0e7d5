// Lua exports of QelBrowser (a component): its creation hook, Resize, SetUrl, EvalJS,
// EvalJSCSP, RegisterFunction (a Lua function as the page's callback) and GoBack, with every
// hotfix slot.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "platform/PlatformExports.h"
#include "platform/WebStubs.h"

namespace QelGame {

void RegisterQelBrowserLua(luabind::Registry& r) {
  using B = QelBrowser;
  r.Class<B>("QelGame.QelBrowser")
      .Base<engine::MonoBehaviour>()
      .Method("Awake", &B::Awake)
      .Method("Resize", &B::Resize)
      .Method("SetUrl", &B::SetUrl)
      .Method("EvalJS", &B::EvalJS)
      .Method("EvalJSCSP", &B::EvalJSCSP)
      .Method("RegisterFunction", &B::RegisterFunction)
      .Method("GoBack", &B::GoBack)
      .Hotfix("_c__Hotfix0_ctor", &B::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Awake", &B::Hotfix0_Awake)
      .Hotfix("__Hotfix0_Resize", &B::Hotfix0_Resize)
      .Hotfix("__Hotfix0_SetUrl", &B::Hotfix0_SetUrl)
      .Hotfix("__Hotfix0_EvalJS", &B::Hotfix0_EvalJS)
      .Hotfix("__Hotfix0_EvalJSCSP", &B::Hotfix0_EvalJSCSP)
      .Hotfix("__Hotfix0_RegisterFunction", &B::Hotfix0_RegisterFunction)
      .Hotfix("__Hotfix0_GoBack", &B::Hotfix0_GoBack);
  luabind::ExportComponentType<B>(r, "QelGame.QelBrowser");
}

}  // namespace QelGame
