// Lua exports of the shader tables: the five names of ShaderName (read and write); ShaderIDs,
// ShaderKeywords and ShaderGlobalColorBlend only as constructible types, without their fields.
#include "luabind/Registry.h"
#include "render/RenderExports.h"
#include "render/ShaderTables.h"

namespace QelGame {

void RegisterShaderTablesExports(luabind::Registry& r) {
  r.Class<ShaderName>("QelGame.ShaderName")
      .Ctor<>()
      .StaticField("QelBubble", &ShaderName::QelBubble)
      .StaticField("QelModelBaseStencilShadowOnly", &ShaderName::QelModelBaseStencilShadowOnly)
      .StaticField("QelModelBaseStencilShadow", &ShaderName::QelModelBaseStencilShadow)
      .StaticField("QelStencilShadow", &ShaderName::QelStencilShadow)
      .StaticField("QelDepthClearGOWrapper", &ShaderName::QelDepthClearGOWrapper);
  r.Class<ShaderIDs>("QelGame.ShaderIDs").Ctor<>();
  r.Class<ShaderKeywords>("QelGame.ShaderKeywords").Ctor<>();
  r.Class<ShaderGlobalColorBlend>("QelGame.ShaderGlobalColorBlend").Ctor<>();
}

}  // namespace QelGame
