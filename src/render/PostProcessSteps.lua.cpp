// Lua exports of the scripts' extendable step: its fields and four callbacks (the render ones get
// the chain's context for the call only).
#include <stdexcept>

#include "luabind/Registry.h"
#include "render/PostProcessSteps.h"
#include "render/RenderExports.h"

namespace QelGame {
namespace {

PostProcessRenderContext& Given(PostProcessRenderContext* context) {
  if (!context) throw std::invalid_argument("the context must be given");
  return *context;
}

}  // namespace

void RegisterPostProcessStepsExports(luabind::Registry& r) {
  using S = PostProcessExtendableStep;
  r.Class<S>("QelGame.PostProcessExtendableStep")
      .CtorWith([] { return std::make_shared<S>(); })
      .Field("enable", &S::enable)
      .Field("commandChanged", &S::commandChanged)
      .Field("needTempRT", &S::needTempRT)
      .Field("name", &S::name)
      .Field("keyword", &S::keyword)
      .Field("onUpdate", &S::onUpdate)
      .Field("onRenderBeforeRadialBlur", &S::onRenderBeforeRadialBlur)
      .Field("onRenderBeforeBloom", &S::onRenderBeforeBloom)
      .Field("onRenderAfterBloom", &S::onRenderAfterBloom)
      .Method("Update", &S::Update)
      .Method("RenderBeforeRadialBlur", [](S& s, PostProcessRenderContext* c) { s.RenderBeforeRadialBlur(Given(c)); })
      .Method("RenderBeforeBloom", [](S& s, PostProcessRenderContext* c) { s.RenderBeforeBloom(Given(c)); })
      .Method("RenderAfterBloom", [](S& s, PostProcessRenderContext* c) { s.RenderAfterBloom(Given(c)); })
      .Method("Clear", &S::Clear);
}

}  // namespace QelGame
