// Lua exports of the chain's steps other than bloom: the two motion blurs, the radial blur, the
// distortion, the water wave and the depth-of-field step, which scripts construct and drive with
// contexts of their own, and the scripts' extendable step with its fields and four callbacks (the
// render ones get the chain's context for the call only).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "luabind/Registry.h"
#include "render/PostProcessSteps.h"
#include "render/RenderExports.h"

namespace QelGame {
namespace {

// The render lambdas below take the context as a pointer because a script may pass none.
// Dereferencing null would be undefined, so this throws before a step's Render or Update is
// entered.
PostProcessRenderContext& Given(PostProcessRenderContext* context) {
  if (!context) throw std::invalid_argument("the context must be given");
  return *context;
}

}  // namespace

// Both motion blurs show scripts the same members, so one template registers either. B must have
// SHADER_NAME, enable, needRebuildCommand, active, Update and Render; a member added to the chain
// here must exist in both classes or the instantiation for the other stops compiling.
template <class B>
void MotionBlurExports(luabind::Registry& r, const char* name) {
  // Scripts may write enable, while needRebuildCommand and active have a getter and no setter, so
  // they can be read but not changed from Lua.
  r.Class<B>(name)
      .CtorWith([] { return std::make_shared<B>(); })
      .Constant("SHADER_NAME", std::string(B::SHADER_NAME))
      .Property("enable", [](const B& b) { return b.enable; }, [](B& b, bool v) { b.enable = v; })
      .Property("needRebuildCommand", [](const B& b) { return b.needRebuildCommand; })
      .Property("active", [](const B& b) { return b.active; })
      .Method("Update", [](B& b, PostProcessRenderContext* c) { b.Update(Given(c)); })
      .Method("Render", [](B& b, PostProcessRenderContext* c) { b.Render(Given(c)); });
}

// The steps made through these constructors are separate objects held by shared_ptr. Changing one
// does not touch the steps that a RenderPostProcess holds as its own members; those are reached
// through its Toggle and Apply methods.
void RegisterPostProcessStepsExports(luabind::Registry& r) {
  MotionBlurExports<PostProcessMotionBlur>(r, "QelGame.PostProcessMotionBlur");
  MotionBlurExports<PostProcessMotionBlur2>(r, "QelGame.PostProcessMotionBlur2");
  using R = PostProcessRadialBlur;
  // Unlike the motion blurs, needRebuildCommand has a setter here. Apply takes no context, so it
  // is bound directly, while Render goes through Given.
  r.Class<R>("QelGame.PostProcessRadialBlur")
      .CtorWith([] { return std::make_shared<R>(); })
      .Constant("SHADER_NAME", std::string(R::SHADER_NAME))
      .Property("enable", [](const R& b) { return b.enable; }, [](R& b, bool v) { b.enable = v; })
      .Property("needRebuildCommand", [](const R& b) { return b.needRebuildCommand; },
                [](R& b, bool v) { b.needRebuildCommand = v; })
      .Method("Apply", &R::Apply)
      .Method("Render", [](R& b, PostProcessRenderContext* c) { b.Render(Given(c)); });
  using D = PostProcessDistort;
  // The strings are the names scripts call, "EnabelEffect" with this spelling included: changing
  // the string breaks those scripts even though the C++ still compiles.
  r.Class<D>("QelGame.PostProcessDistort")
      .CtorWith([] { return std::make_shared<D>(); })
      .Property("enable", [](const D& d) { return d.enable; }, [](D& d, bool v) { d.enable = v; })
      .Method("EnabelEffect", &D::EnabelEffect)
      .Method("Render", [](D& d, PostProcessRenderContext* c) { d.Render(Given(c)); });
  using W = PostProcessWaterWave;
  // The wave has no Render export: a script starts it with EnabelEffect and advances it with
  // Update, which needs no context. The four factors are plain fields, written without a check.
  r.Class<W>("QelGame.PostProcessWaterWave")
      .CtorWith([] { return std::make_shared<W>(); })
      .Field("distanceFactor", &W::distanceFactor)
      .Field("timeFactor", &W::timeFactor)
      .Field("totalFactor", &W::totalFactor)
      .Field("waveWidth", &W::waveWidth)
      .Property("enable", [](const W& w) { return w.enable; }, [](W& w, bool v) { w.enable = v; })
      .Method("EnabelEffect", [](W& w, bool toggle, float duration, const std::function<void()>& callBack) {
        w.EnabelEffect(toggle, duration, callBack);
      })
      .Method("Update", &W::Update);
  using F = PostProcessDOF;
  r.Class<F>("QelGame.PostProcessDOF")
      .CtorWith([] { return std::make_shared<F>(); })
      .Property("enable", [](const F& f) { return f.enable; }, [](F& f, bool v) { f.enable = v; })
      .Method("Render", [](F& f, PostProcessRenderContext* c) { f.Render(Given(c)); });

  using S = PostProcessExtendableStep;
  // The callbacks are fields, so a script assigns functions to them and the pipeline reaches them
  // through the Render methods. Setting commandChanged on a registered step makes
  // RenderPostProcess record its commands again; its Update reads the flag and resets it.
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
