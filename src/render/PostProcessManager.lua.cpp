// Lua exports of PostProcessManager: the singleton, the three format statics, every switch, the
// public customRTRatio, the pipeline and every operation.
#include "luabind/engine/EngineExports.h"
#include "render/PostProcessManager.h"
#include "render/RenderExports.h"
#include "render/RenderPostProcess.h"

namespace QelGame {

// Binds the settings manager to Lua as one class, in a single chained registration. Reading
// `instance` from a script makes the singleton if there is none, so even a mere look at a setting
// can create it. The switches go through their plain setters and customRTRatio is bound as a bare
// field, so values are stored unchecked; a script sets what it wants and then calls ApplyChange,
// which corrects and pushes them. The renderPostProcess property is given a getter alone, and
// reading it may add the pipeline component to the scene camera.
void RegisterPostProcessManagerExports(luabind::Registry& r) {
  using M = PostProcessManager;
  r.Class<M>("QelGame.PostProcessManager")
      .StaticProperty("instance", &M::instance)
      .StaticProperty("supportHDRFormat", &M::supportHDRFormat)
      .StaticProperty("supportHDRFormatLit", &M::supportHDRFormatLit)
      .StaticProperty("supportLDRFormat", &M::supportLDRFormat)
      .Field("customRTRatio", &M::customRTRatio)
      .Property("isColorTextureEnabled", &M::isColorTextureEnabled, &M::set_isColorTextureEnabled)
      .Property("isDepthTextureEnabled", &M::isDepthTextureEnabled, &M::set_isDepthTextureEnabled)
      .Property("isFBOEnabled", &M::isFBOEnabled, &M::set_isFBOEnabled)
      .Property("is1080PLimit", &M::is1080PLimit, &M::set_is1080PLimit)
      .Property("msaa", &M::msaa, &M::set_msaa)
      .Property("depth16", &M::depth16, &M::set_depth16)
      .Property("stencil", &M::stencil, &M::set_stencil)
      .Property("isBloomEnabled", &M::isBloomEnabled, &M::set_isBloomEnabled)
      .Property("isBloomLowQuality", &M::isBloomLowQuality, &M::set_isBloomLowQuality)
      .Property("isWaterWaveEnabled", &M::isWaterWaveEnabled, &M::set_isWaterWaveEnabled)
      .Property("isDistortEnabled", &M::isDistortEnabled, &M::set_isDistortEnabled)
      .Property("isRadialBlurEnabled", &M::isRadialBlurEnabled, &M::set_isRadialBlurEnabled)
      .Property("isGrabPassEnabled", &M::isGrabPassEnabled, &M::set_isGrabPassEnabled)
      .Property("isDOFEnabled", &M::isDOFEnabled, &M::set_isDOFEnabled)
      .Property("isMotionBlurEnabled", &M::isMotionBlurEnabled, &M::set_isMotionBlurEnabled)
      .Property("isMotionBlur2Enabled", &M::isMotionBlur2Enabled, &M::set_isMotionBlur2Enabled)
      .Property("renderPostProcess", &M::renderPostProcess)
      .Method("RegisterStep", &M::RegisterStep)
      .Method("SetDirty", &M::SetDirty)
      .Method("ApplyRadialBlur", &M::ApplyRadialBlur)
      .Method("ApplyGrabPassThisFrame", &M::ApplyGrabPassThisFrame)
      .Method("ApplyWaterWave", [](M& m, bool enable, float duration, const std::function<void()>& callBack) {
        // ApplyWaterWave takes its callback by value and moves it on, so passing the const
        // reference makes the copy that it consumes.
        m.ApplyWaterWave(enable, duration, callBack);
      })
      .Method("ApplyDistort", &M::ApplyDistort)
      .Method("ApplyChange", &M::ApplyChange)
      .Method("Clear", &M::Clear);
}

}  // namespace QelGame
