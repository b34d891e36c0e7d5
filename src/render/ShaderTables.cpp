/*
 * Expands the one property list twice, into names and into engine ids, so the two tables cannot
 * drift apart in content or order.
 */
#include "render/ShaderTables.h"

#include "engine/Shader.h"

namespace QelGame {

const std::array<const char*, ShaderIDs::kCount>& ShaderIDs::Names() {
#define QEL_SHADER_ID_NAME(field, name) name,
  static const std::array<const char*, kCount> names = {QEL_SHADER_IDS(QEL_SHADER_ID_NAME)};
#undef QEL_SHADER_ID_NAME
  return names;
}

const ShaderIDs& ShaderIDs::Get() {
  // The engine is asked at the first call, not during static start-up.
  static const ShaderIDs ids = [] {
    ShaderIDs t;
#define QEL_SHADER_ID_FILL(field, name) t.field = engine::Shader::PropertyToID(name);
    QEL_SHADER_IDS(QEL_SHADER_ID_FILL)
#undef QEL_SHADER_ID_FILL
    return t;
  }();
  return ids;
}

}  // namespace QelGame
