// Lua exports of the framework's members of the camera-rig brain (extending Rig.CameraBrain):
// `cameras`, `cameraLastSettings`, the statics `CaclFOVByScreenRatio` (may be a Lua function),
// `isRenderIntoTexture`, `hasInvVPMatrix`, `InvVPMatrix`, and `Compare`.
#include "luabind/engine/EngineExports.h"
#include "render/CameraBrainExtension.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterCameraBrainExtensionExports(luabind::Registry& r) {
  using B = rig::CameraBrain;
  r.Class<B>("Rig.CameraBrain")
      .Field("cameras", &B::cameras)
      .Field("cameraLastSettings", &B::cameraLastSettings)
      .StaticField("CaclFOVByScreenRatio", &B::CaclFOVByScreenRatio)
      .StaticField("isRenderIntoTexture", &B::isRenderIntoTexture)
      .StaticField("hasInvVPMatrix", &B::hasInvVPMatrix)
      .StaticProperty("InvVPMatrix", &B::InvVPMatrix)
      .StaticMethod("Compare", &CameraBrainExtension::Compare);
}

}  // namespace QelGame
