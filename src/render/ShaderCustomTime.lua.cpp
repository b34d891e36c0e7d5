// Lua exports of ShaderCustomTime: the component type only (AddComponent by its class table).
#include "luabind/engine/EngineExports.h"
#include "render/RenderExports.h"
#include "render/ShaderCustomTime.h"

namespace QelGame {

void RegisterShaderCustomTimeExports(luabind::Registry& r) {
  r.Class<ShaderCustomTime>("QelGame.ShaderCustomTime").Base<engine::MonoBehaviour>();
  luabind::ExportComponentType<ShaderCustomTime>(r, "QelGame.ShaderCustomTime");
}

}  // namespace QelGame
