/*
 * Copies the engine time, cast to float, into a global shader property each late update.
 */
#include "render/ShaderCustomTime.h"

#include "engine/Shader.h"
#include "engine/Time.h"
#include "render/ShaderTables.h"

namespace QelGame {

void ShaderCustomTime::LateUpdate() {
  engine::Shader::SetGlobalFloat(ShaderIDs::Get().CustomTime, static_cast<float>(engine::Time::time()));
}

}  // namespace QelGame
