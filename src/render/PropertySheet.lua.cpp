// Lua exports of property sheets and their cache.
#include "luabind/Registry.h"
#include "render/PropertySheet.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterPropertySheetExports(luabind::Registry& r) {
  using S = PropertySheet;
  // Both properties have a getter alone: a script can change what the block and the material hold,
  // but cannot put another object in their place.
  r.Class<S>("QelGame.PropertySheet")
      .CtorWith([](const engine::Ref<engine::Material>& m) { return std::make_shared<S>(m); })
      .Property("properties", [](const S& s) { return s.properties; })
      .Property("material", [](const S& s) { return s.material; })
      .Method("ClearKeywords", &S::ClearKeywords)
      .Method("EnableKeyword", &S::EnableKeyword)
      .Method("DisableKeyword", &S::DisableKeyword)
      .Method("Release", &S::Release);
  using F = PropertySheetFactory;
  // Two entries share the name Get, one for a shader name and one for a shader object; both end in
  // the same cache, so they give the same sheet for the same shader.
  r.Class<F>("QelGame.PropertySheetFactory")
      .CtorWith([] { return std::make_shared<F>(); })
      .Method("Get", [](F& f, const std::string& shaderName) { return f.Get(shaderName); })
      .Method("Get", [](F& f, const engine::Ref<engine::Shader>& shader) { return f.Get(shader); })
      .Method("Release", &F::Release);
}

}  // namespace QelGame
