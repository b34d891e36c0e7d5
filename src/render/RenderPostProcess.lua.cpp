// Lua exports of the scene camera's frame pipeline: its statics, public fields, properties
// (frameCapture write-only, needFlip read-only) and operations.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "render/RenderExports.h"
#include "render/RenderPostProcess.h"

namespace QelGame {

// Fills the script-side class in one chain, then adds by hand the one member the chain leaves out,
// and last the component type. Registering creates no RenderPostProcess; the object a method works
// on arrives with the script's call.
void RegisterRenderPostProcessExports(luabind::Registry& r) {
  using P = RenderPostProcess;
  using engine::Ref;
  using Format = engine::RenderTextureFormat;
  // Kept in a variable because cls.info() is needed again after the chain, when the frameCapture
  // accessor is attached to the same class.
  auto cls = r.Class<P>("QelGame.RenderPostProcess");
  // The static fields are given as addresses of the class's own variables, not as values read at
  // this point. The two IsNear entries further down share a name and differ in their arguments,
  // three floats against two matrices, so a call is told apart by what it passes.
  cls.Base<engine::MonoBehaviour>()
      .StaticField("useHalfDepthTexture", &P::useHalfDepthTexture)
      .StaticField("depthTextureFormat", &P::depthTextureFormat)
      .StaticField("positionPrecisionDirtyViewMatrix", &P::positionPrecisionDirtyViewMatrix)
      .StaticField("rotationPrecisionDirtyViewMatrix", &P::rotationPrecisionDirtyViewMatrix)
      .StaticField("pauseDepthTexture", &P::pauseDepthTexture)
      .StaticMethod("GetOrCreate", &P::GetOrCreate)
      .Field("postProcessUI", &P::postProcessUI)
      .Field("customRTRatio", &P::customRTRatio)
      .Property("grabPassThisFrame", &P::grabPassThisFrame, &P::set_grabPassThisFrame)
      .Property("enableRenderToScreen", &P::enableRenderToScreen, &P::set_enableRenderToScreen)
      .Property("needFlip", &P::needFlip)
      .Method("ToggleFBO", [](P& p, bool toggle, int msaaSamples, Format colorFormat, int depth) {
        // The lambda's parameter list is what scripts see: all four values, in this order.
        // Anything ToggleFBO returns is dropped.
        p.ToggleFBO(toggle, msaaSamples, colorFormat, depth);
      })
      .Method("ToggleDepthTexture", &P::ToggleDepthTexture)
      .Method("ToggleBloom", &P::ToggleBloom)
      .Method("ToggleRadialBlur", &P::ToggleRadialBlur)
      .Method("ToggleMotionBlur", &P::ToggleMotionBlur)
      .Method("ToggleMotionBlur2", &P::ToggleMotionBlur2)
      .Method("ApplyRadialBlur", &P::ApplyRadialBlur)
      .Method("ApplyWaterWave", [](P& p, bool toggle, float duration, const std::function<void()>& callBack) {
        // callBack is a reference that holds for this call only, so whatever has to run it later
        // needs its own copy.
        p.ApplyWaterWave(toggle, duration, callBack);
      })
      .Method("ApplyDistort", &P::ApplyDistort)
      .Method("RegisterStep", &P::RegisterStep)
      .Method("SetDirty", &P::SetDirty)
      .Method("SetMainCameraTarget", &P::SetMainCameraTarget)
      .Method("UpdateMSAAChoice", &P::UpdateMSAAChoice)
      .Method("SetGrabPassEnabled", &P::SetGrabPassEnabled)
      .Method("CheckRedrawDepthTexture", &P::CheckRedrawDepthTexture)
      .Method("OnCameraPreCull", &P::OnCameraPreCull)
      .StaticMethod("IsNear", [](float a, float b, float p) { return P::IsNear(a, b, p); })
      .StaticMethod("IsNear", [](const engine::Matrix4x4& a, const engine::Matrix4x4& b) { return P::IsNear(a, b); })
      .Method("BuildCommandBuffer", &P::BuildCommandBuffer)
      .Method("ReleaseRenderCommand", &P::ReleaseRenderCommand)
      .Method("SetDepthTexture", &P::SetDepthTexture);
  // Wraps the setter in the overload form AddAccessor takes; under the self policy the first
  // argument is the camera component itself.
  auto setCapture = luabind::detail::MakeOverloadOf<luabind::detail::SelfPolicy<luabind::NoPolicy>>(
      r.L(), [](P& p, const Ref<engine::RenderTexture>& t) { p.set_frameCapture(t); });
  // The null stands in the getter's place and is what makes the property write-only.
  r.AddAccessor(cls.info(), "frameCapture", false, "property", nullptr, std::move(setCapture));
  // Repeats the name given to r.Class above; change both strings together.
  luabind::ExportComponentType<P>(r, "QelGame.RenderPostProcess");
}

}  // namespace QelGame
