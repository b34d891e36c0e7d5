// The toolkit's shader lookup by name: the engine's own lookup (null when there is none).
#pragma once

#include <string_view>

#include "engine/Shader.h"

namespace ui {

struct ShaderConfig {
  static engine::Ref<engine::Shader> GetShader(std::string_view name) { return engine::Shader::Find(name); }
};

}  // namespace ui
