// Lua exports of the bloom step: scripts construct one and record it into a context themselves.
#include <stdexcept>

#include "luabind/Registry.h"
#include "render/PostProcessBloom.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterPostProcessBloomExports(luabind::Registry& r) {
  using B = PostProcessBloom;
  r.Class<B>("QelGame.PostProcessBloom")
      .CtorWith([](bool isGoBloom) { return std::make_shared<B>(isGoBloom); })
      .Property("enable", &B::enable, &B::set_enable)
      .Property("isLowQuality", &B::isLowQuality, &B::set_isLowQuality)
      .Constant("s_maxPyramidSize", B::s_maxPyramidSize)
      .Method("Render", [](B& b, PostProcessRenderContext* context, int bloomId,
                           const engine::Ref<engine::RenderTexture>& lastUpsampleTexture) {
        if (!context) throw std::invalid_argument("the context must be given");
        b.Render(*context, bloomId, lastUpsampleTexture);
      });
}

}  // namespace QelGame
