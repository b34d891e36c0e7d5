/*
 * Redirects the main camera into a pooled colour target and records commands that take the picture
 * through the effects to the screen, to a triangle drawn by the UI camera, or to a capture
 * texture. Switches change settings and mark the recording stale; OnPreRender records again when
 * it is marked or an enabled blur asks, and OnPostRender executes what is held. The effect context
 * is first made in OnPreRender and lives until OnDestroy. Beside this, a depth camera fills a
 * global depth texture and is skipped while its view stays nearly the same.
 */
#include "render/RenderPostProcess.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/Debug.h"
#include "engine/Graphics.h"
#include "engine/Layers.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "engine/Shader.h"
#include "foundation/EditorEnvironment.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "render/CameraManager.h"
#include "render/CameraTargetStoreAction.h"
#include "render/CommandBufferEx.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

using engine::CommandBuffer;
using RTI = engine::RenderTargetIdentifier;
using Load = engine::RenderBufferLoadAction;
using Store = engine::RenderBufferStoreAction;

// The first three keywords are switched globally on Shader, the last four on the uber material
// alone.
const std::string kLastDepthTexture = "_QEL_LAST_DEPTH_TEXTURE";
const std::string kDepthTexture = "_QEL_DEPTH_TEXTURE";
const std::string kSwapY = "QEL_SWAP_Y";
const std::string kUIUber = "IS_UI_UBER";
const std::string kUIUberSwapY = "IS_UI_UBER_SWAP_Y";
const std::string kWaterWave = "WATERWAVE";
const std::string kDistort = "DISTORT";

// floor(ratio x size), at least 1 and at most the engine's largest texture side (a NaN ratio
// gives 1).
std::int32_t ScaledSize(float ratio, std::int32_t size) {
  // The product is taken in double and rounded down: 0.75 x 1080 gives 810, but 0.7 x 1000 gives
  // 699, because the float nearest 0.7 lies just below it.
  const double scaled = std::floor(static_cast<double>(ratio) * static_cast<double>(size));
  // Written as a negated comparison because a NaN fails every comparison and so ends here too,
  // before the cast to an integer.
  if (!(scaled >= 1)) return 1;
  return static_cast<std::int32_t>(std::min(scaled, static_cast<double>(engine::Texture::kMaxSize)));
}

}  // namespace

RenderPostProcess::RenderPostProcess() = default;

engine::Delegate<void(engine::Ref<engine::Camera>)> RenderPostProcess::PreCullHandler() {
  // Bound weakly, with the identity of the bound member: an earlier handler of the same call may
  // destroy this pipeline, which the call's snapshot of the handlers still lists.
  return engine::Delegate<void(Ref<Camera>)>(
      [weak = weak_from_this(), this](Ref<Camera> camera) {
        // The lock also keeps the pipeline alive until the handler returns, should something in it
        // drop the last other reference.
        if (const auto keep = weak.lock()) OnCameraPreCull(std::move(camera));
      },
      engine::DelegateIdentity::OfMember(this, &RenderPostProcess::OnCameraPreCull));
}

RenderPostProcess::~RenderPostProcess() {
  // The weak pointer inside this new delegate has already expired; removal relies on the member
  // identity, which equals that of the handler added in Start.
  if (m_subscribed) Camera::onPreCull.Remove(PreCullHandler());
}

// Reuses the component already on the object, so repeated calls do not stack pipelines on one
// camera. A null object gives null.
engine::Ref<RenderPostProcess> RenderPostProcess::GetOrCreate(const Ref<engine::GameObject>& gameObject) {
  if (!gameObject) return nullptr;
  if (auto found = gameObject->GetComponent<RenderPostProcess>()) return found;
  return gameObject->AddComponent<RenderPostProcess>();
}

void RenderPostProcess::set_frameCapture(Ref<RenderTexture> texture) {
  // The capture texture is written into the recorded commands as a blit target, so a new one takes
  // effect only after recording again.
  m_frameCapture = std::move(texture);
  m_commandChanged = true;
}

// ---- switches

void RenderPostProcess::ToggleFBO(bool toggle, std::int32_t msaaSamples, Format colorFormat, std::int32_t depth) {
  // Only the switch and the sample count decide whether there is work. A different format, depth
  // or customRTRatio alone changes nothing until the next call that passes this test.
  if (toggle == m_isFBOEnable && msaaSamples == m_msaa) return;
  m_isFBOEnable = toggle;
  m_msaa = msaaSamples;
  // With postProcessUI the global setting stays at 1, while the colour target below still gets the
  // requested samples.
  engine::QualitySettings::set_antiAliasing(postProcessUI ? 1 : msaaSamples);
  const bool held = m_colorRT || m_colorRTTemp;
  // Going from on with 4 samples to on with 2 enters here, gives the old targets back and then
  // falls through to make new ones; switching off returns inside.
  if (!toggle || held) {
    // Off, or on again with another sample count: the held targets go back first.
    if (m_camera) {
      // The camera is detached first: a target back in the pool may be handed to someone else
      // while the camera still draws into it.
      m_camera->SetTargetBuffers(engine::RenderBuffer{}, engine::RenderBuffer{});
      m_camera->set_targetTexture(nullptr);
    }
    ReleaseColorTargets();
    if (!toggle) {
      if (m_uiCamera) {
        m_uiCamera->set_clearFlags(engine::CameraClearFlags::Depth);
        if (m_uiFullScreenDraw) m_uiFullScreenDraw->SetActive(false);
      }
      ReleaseRenderCommand();
      return;
    }
  }
  // Without a camera the settings are kept but no target is made.
  if (!m_camera) return;
  const std::int32_t width = ScaledSize(customRTRatio, m_camera->pixelWidth());
  const std::int32_t height = ScaledSize(customRTRatio, m_camera->pixelHeight());
  engine::RenderTextureDescriptor desc(width, height, colorFormat, depth);
  desc.msaaSamples = std::max(1, msaaSamples);
  desc.bindMS = false;
  desc.useMipMap = false;
  m_colorRT = RenderTexture::GetTemporary(desc);
  if (m_colorRT) {
    m_colorRT->set_name(QelGame::Format("Custom FBO Color MSAAx{0} depth{1}", msaaSamples, depth));
    m_colorRT->set_filterMode(engine::FilterMode::Bilinear);
  }
  // The spare target is made when one of the blurs is on. It has no depth buffer, as it takes
  // full-screen results and not scene geometry.
  if (m_motionBlur2.enable || m_motionBlur.enable || m_radialBlur.enable) {
    m_colorRTTemp = RenderTexture::GetTemporary(engine::RenderTextureDescriptor(width, height, colorFormat, 0));
    if (m_colorRTTemp) m_colorRTTemp->set_name("Custom FBO Color Temp depth0 ");
  }
  if (!m_colorRT) {  // the engine refused the size (logged): the camera stays on the screen
    ReleaseColorTargets();
    ReleaseRenderCommand();
    return;
  }
  // The skybox buffer of an earlier switch-on is still attached to the camera; it must be removed
  // before a new one is added, or both would run.
  ReleaseRenderCommand();
  // Forced, because m_colorRTMain still remembers the previous target. If the pool hands the same
  // texture back, an unforced call would see no change and leave the camera detached.
  SetMainCameraTarget(m_colorRT, true);
  // This buffer is not attached to a camera event; OnPostRender executes it by hand. The skybox
  // buffer below is attached and run by the camera itself.
  m_commandAfterEverything = std::make_shared<CommandBuffer>("MainCameraCommand(AfterEverything)");
  // The main camera now draws off screen, so the UI camera has to clear the colour too and show
  // the picture through the full-screen triangle. Switching off restores the depth-only clear.
  if (m_uiCamera) {
    m_uiCamera->set_clearFlags(engine::CameraClearFlags::SolidColor);
    if (m_uiFullScreenDraw) m_uiFullScreenDraw->SetActive(true);
  }
  m_commandChanged = true;
  if (m_motionBlur2.enable || m_motionBlur.enable) {
    m_commandAfterForwardSkybox = std::make_shared<CommandBuffer>("MainCameraCommand(AfterSkybox)");
    m_camera->AddCommandBuffer(engine::CameraEvent::AfterSkybox, m_commandAfterForwardSkybox);
  }
  UpdateMSAAChoice(false);
}

// The global slot is emptied only if it still holds this texture, so a texture bound there by
// someone else stays.
void RenderPostProcess::ReleaseBloomResult() {
  if (!m_bloomResultRT) return;
  // No global is left naming a texture back in the pool.
  if (engine::Shader::GetGlobalTexture(ShaderIDs::Get().BloomTex) == m_bloomResultRT)
    engine::Shader::SetGlobalTexture(ShaderIDs::Get().BloomTex, nullptr);
  RenderTexture::ReleaseTemporary(m_bloomResultRT);
  m_bloomResultRT = nullptr;
}

// Each reference is set to null after its release, so a second call cannot return one texture to
// the pool twice. m_colorRTMain is left as it is, which is why ToggleFBO forces the next
// assignment.
void RenderPostProcess::ReleaseColorTargets() {
  ReleaseBloomResult();
  if (m_colorRT) RenderTexture::ReleaseTemporary(m_colorRT);
  m_colorRT = nullptr;
  if (m_colorRTTemp) RenderTexture::ReleaseTemporary(m_colorRTTemp);
  m_colorRTTemp = nullptr;
}

void RenderPostProcess::ReleaseRenderCommand() {
  if (m_commandAfterEverything) {
    m_commandAfterEverything->Clear();
    m_commandAfterEverything->Release();
    m_commandAfterEverything = nullptr;
  }
  if (m_commandAfterForwardSkybox) {
    // Detached before it is cleared and released, so that the camera keeps no released buffer in
    // its event list.
    if (m_camera) m_camera->RemoveCommandBuffer(engine::CameraEvent::AfterSkybox, m_commandAfterForwardSkybox);
    m_commandAfterForwardSkybox->Clear();
    m_commandAfterForwardSkybox->Release();
    m_commandAfterForwardSkybox = nullptr;
  }
}

void RenderPostProcess::SetMainCameraTarget(const Ref<RenderTexture>& colorRT, bool force) {
  // OnPreRender comes through here on each camera render; without this shortcut the last line
  // would mark the commands stale every time.
  if (!force && m_colorRTMain && m_colorRTMain == colorRT) return;
  m_colorRTMain = colorRT;
  if (!colorRT || !m_camera) return;
  if (!m_uiCamera || EditorEnvironment::isArtEditor())
    m_camera->SetTargetBuffers(colorRT->colorBuffer(), colorRT->depthBuffer());
  else
    m_camera->set_targetTexture(colorRT);
  // The recording names the main target as its first source, so a new target makes it stale.
  m_commandChanged = true;
}

void RenderPostProcess::UpdateMSAAChoice(bool force) {
  // Set again before each render when multisampling is on, which undoes a change made to the
  // global setting elsewhere.
  if (m_msaa > 1) engine::QualitySettings::set_antiAliasing(postProcessUI ? 1 : m_msaa);
  SetMainCameraTarget(m_colorRT, force);
}

void RenderPostProcess::ToggleDepthTexture(bool toggle, std::int32_t depth) {
  if (toggle == m_isDepthTextureEnabled) return;
  m_isDepthTextureEnabled = toggle;
  if (!toggle && m_preDepthRT && !m_depthCamera) {
    // The depth camera died while the texture was on: the texture still goes back.
    engine::Shader::DisableKeyword(kLastDepthTexture);
    SetDepthTexture(nullptr);
    RenderTexture::ReleaseTemporary(m_preDepthRT);
    m_preDepthRT = nullptr;
  }
  if (!m_depthCamera) {
    if (auto rig = CameraManager::instance()) m_depthCamera = rig->depthCamera();
    if (!m_depthCamera) return;
  }
  m_depthCamera->set_enabled(toggle);
  auto store = CameraTargetStoreAction::GetOrCreate(m_depthCamera->gameObject());
  if (store) store->discardDepth = true;
  if (!toggle) {
    engine::Shader::DisableKeyword(kLastDepthTexture);
    // The camera, its store action and the shader global let go of the texture before it goes back
    // to the pool.
    m_depthCamera->set_targetTexture(nullptr);
    if (store) store->set_targetTexture(nullptr);
    SetDepthTexture(nullptr);
    if (m_preDepthRT) RenderTexture::ReleaseTemporary(m_preDepthRT);
    m_preDepthRT = nullptr;
    return;
  }
  engine::Shader::EnableKeyword(kLastDepthTexture);
  // Sized from the screen and not from the main camera's pixel rectangle, which ToggleFBO uses.
  std::int32_t width = ScaledSize(customRTRatio, engine::Screen::width());
  std::int32_t height = ScaledSize(customRTRatio, engine::Screen::height());
  if (useHalfDepthTexture) {
    // Halving 1080 gives 540, but halving 1 gives 0, which is no valid size, hence the lower
    // bound.
    width = std::max(1, width >> 1);
    height = std::max(1, height >> 1);
  }
  // Any depth other than 32 becomes 16: a request for 24 bits gets 16.
  m_preDepthRT = RenderTexture::GetTemporary(
      engine::RenderTextureDescriptor(width, height, depthTextureFormat, depth == 32 ? 32 : 16));
  if (m_preDepthRT) {
    m_preDepthRT->set_name("Custom Pre Depth Texture");
    m_preDepthRT->set_filterMode(useHalfDepthTexture ? engine::FilterMode::Bilinear : engine::FilterMode::Point);
  }
  SetDepthTexture(m_preDepthRT);
  m_depthCamera->set_targetTexture(m_preDepthRT);
  if (store) store->set_targetTexture(m_preDepthRT);
  m_depthCamera->SetReplacementShader(ShaderManager::Get(kDepthShader), "RenderType");
  // Forgets the view of an earlier session, so that the comparison in CheckRedrawDepthTexture does
  // not take the new, still empty texture for an up-to-date one.
  m_depthCameraPreviousViewMatrix = engine::Matrix4x4::identity();
}

// Texture and keyword change together, so shaders are not told to sample a depth texture that is
// missing. A failed allocation arrives as null and turns the keyword off.
void RenderPostProcess::SetDepthTexture(const Ref<RenderTexture>& rt) {
  engine::Shader::SetGlobalTexture(ShaderIDs::Get().CameraDepthTexture, rt);
  if (rt)
    engine::Shader::EnableKeyword(kDepthTexture);
  else
    engine::Shader::DisableKeyword(kDepthTexture);
}

void RenderPostProcess::ToggleBloom(bool toggle, bool isLowQuality) {
  if (m_bloom.enable() == toggle && m_bloom.isLowQuality() == isLowQuality) return;
  m_bloom.set_enable(toggle);
  m_bloom.set_isLowQuality(isLowQuality);
  m_commandChanged = true;
}

void RenderPostProcess::ToggleRadialBlur(bool toggle) {
  if (m_radialBlur.enable == toggle) return;
  m_radialBlur.enable = toggle;
  m_commandChanged = true;
  // Switched on while the frame buffer is on: the blur gets the spare target it draws into.
  if (toggle && m_colorRT && !m_colorRTTemp) {
    m_colorRTTemp = RenderTexture::GetTemporary(
        engine::RenderTextureDescriptor(m_colorRT->width(), m_colorRT->height(), m_colorRT->format(), 0));
    if (m_colorRTTemp) m_colorRTTemp->set_name("Custom FBO Color Temp depth0 ");
  }
}

void RenderPostProcess::ToggleMotionBlur(bool toggle) {
  if (m_motionBlur.enable == toggle) return;
  m_motionBlur.enable = toggle;
  m_commandChanged = true;
}

void RenderPostProcess::ToggleMotionBlur2(bool toggle) {
  if (m_motionBlur2.enable == toggle) return;
  m_motionBlur2.enable = toggle;
  m_commandChanged = true;
}

// Nothing is marked stale here; OnPreRender also looks at needRebuildCommand of the blur while it
// is enabled.
void RenderPostProcess::ApplyRadialBlur(float range, float shape, float alpha) { m_radialBlur.Apply(range, shape, alpha); }

void RenderPostProcess::ApplyWaterWave(bool toggle, float duration, std::function<void()> callBack) {
  // The context with the uber material exists from the first OnPreRender on. Before that the call
  // does nothing, and callBack is not run.
  if (!m_context) return;
  ShaderManager::SetKeywordEnabled(kWaterWave, toggle, m_context->uberMaterial);
  m_waterWave.EnabelEffect(toggle, duration, std::move(callBack));
}

void RenderPostProcess::ApplyDistort(bool toggle, float distortTimeFactor, float distortStrength,
                                     float distortBlurSize) {
  if (!m_context) return;
  ShaderManager::SetKeywordEnabled(kDistort, toggle, m_context->uberMaterial);
  m_distort.EnabelEffect(toggle, distortTimeFactor, distortStrength, distortBlurSize);
  m_commandChanged = true;
}

// Steps run in the order of registration. There is no check for duplicates, so a step registered
// twice is called twice at each point.
void RenderPostProcess::RegisterStep(std::shared_ptr<PostProcessExtendableStep> step) {
  if (step) m_extendableSteps.push_back(std::move(step));
}

void RenderPostProcess::SetGrabPassEnabled(bool enable) {
  // OnPreRender calls this on each render, so the shader limits are touched only when the wish
  // changes.
  if (enable == m_grabPassEnabled) return;
  m_grabPassEnabled = enable;
  const int lod = enable ? 500 : 300;
  ShaderManager::SetLimitShaderLOD(kDistortionScreen, lod);
  // The second shader is optional and gets the limit only when the manager has it.
  if (ShaderManager::HasShader(kDistortionScreen2)) ShaderManager::SetLimitShaderLOD(kDistortionScreen2, lod);
}

// ---- depth camera

bool RenderPostProcess::IsNear(const engine::Matrix4x4& a, const engine::Matrix4x4& b) {
  // The bottom row of a view matrix is constant and is left out. The 3 x 3 part and column 3 have
  // tolerances of their own, since one holds rotation terms and the other distances.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      if (!IsNear(a(row, col), b(row, col), rotationPrecisionDirtyViewMatrix)) return false;
    if (!IsNear(a(row, 3), b(row, 3), positionPrecisionDirtyViewMatrix)) return false;
  }
  return true;
}

// LateUpdate switches the depth camera on each frame, and this switches it off again just before
// culling when paused or when the view has hardly changed; the texture then keeps its earlier
// content.
void RenderPostProcess::CheckRedrawDepthTexture() {
  if (!m_isDepthTextureEnabled || !m_depthCamera) return;
  const engine::Matrix4x4 view = m_depthCamera->worldToCameraMatrix();
  if (!pauseDepthTexture && !IsNear(view, m_depthCameraPreviousViewMatrix)) {
    // The view is stored on a redraw only, so slow movement adds up. With a position tolerance of
    // 0.01 and steps of 0.004, the differences are 0.004, 0.008 and 0.012, and the third frame
    // redraws.
    m_depthCameraPreviousViewMatrix = view;
    engine::Shader::SetGlobalMatrix(ShaderIDs::Get().LastViewMatrix, view);
  } else {
    m_depthCamera->set_enabled(false);
  }
}

void RenderPostProcess::OnCameraPreCull(Ref<Camera> camera) {
  // The event reports whichever camera is about to cull; those other than the depth camera are
  // ignored.
  if (camera && m_depthCamera && camera == m_depthCamera) CheckRedrawDepthTexture();
}

// ---- the chain

template <class F>
void RenderPostProcess::CallStep(const PostProcessExtendableStep* step, int point, const char* what, F&& call) {
  // A failure is remembered for a step and a point (0, 1 or 2), so the other callbacks of the same
  // step still run in the next attempt.
  for (const auto& [failedStep, failedPoint] : m_failedCalls)
    if (failedStep == step && failedPoint == point) return;
  try {
    call();
  } catch (const std::exception& e) {
    m_failedCalls.emplace_back(step, point);
    engine::Debug::LogError(QelGame::Format("RenderPostProcess: the step {0} failed and is left out of the chain: {1}",
                                   std::string(what), std::string(e.what())));
  }
}

void RenderPostProcess::BuildCommandBuffer() {
  if (!m_isFBOEnable || !m_commandAfterEverything || !m_context || !m_colorRT || !m_colorRTMain) return;
  ++m_buildCount;
  // A script step that fails is left out and the chain recorded again from the start, so what
  // the step recorded before its error, and what it changed in the context, is gone. Each attempt
  // leaves out one more call at least: at most one attempt per call of every step, and the first.
  m_failedCalls.clear();
  // Two steps have six calls, so at most 3 x 2 + 1 = 7 attempts: six that each lose one call and a
  // last one without error.
  const std::size_t attempts = 3 * m_extendableSteps.size() + 1;
  for (std::size_t attempt = 0; attempt < attempts; ++attempt) {
    const std::size_t failed = m_failedCalls.size();
    RecordChain();
    // No new failure means that the commands now held are complete.
    if (m_failedCalls.size() == failed) break;
  }
  // A failed call is left out of this build only; the next build tries it again.
  m_failedCalls.clear();
}

// Records one full pass over the chain: motion blurs, radial blur, bloom and distortion, with the
// script steps between them, then the output. Steps hand the picture on through ctx.source, which
// is why the output reads that and not m_colorRT.
void RenderPostProcess::RecordChain() {
  CommandBuffer& cmd = *m_commandAfterEverything;
  cmd.Clear();
  if (m_commandAfterForwardSkybox) m_commandAfterForwardSkybox->Clear();
  cmd.SetRenderTarget(RTI(m_colorRTMain), Load::DontCare, Store::Store, Load::DontCare, Store::DontCare);

  PostProcessRenderContext& ctx = *m_context;
  // The context outlives a recording and steps may change it, so sizes, buffers, source and
  // destination are set afresh each time.
  ctx.width = m_colorRT->width();
  ctx.height = m_colorRT->height();
  ctx.format = m_colorRT->format();
  ctx.commandAfterEverything = m_commandAfterEverything;
  ctx.commandAfterForwardOpaque = m_commandAfterForwardSkybox;
  ctx.source = RTI(m_colorRTMain);
  // Without the spare target the destination is the identifier 0, so it does not name a texture
  // kept from an earlier recording.
  ctx.destination = m_colorRTTemp ? RTI(m_colorRTTemp) : RTI(0);
  if (!ctx.delayReleaseNameIDList) ctx.delayReleaseNameIDList = std::make_shared<Collections::ValueList<std::int32_t>>();
  ctx.delayReleaseNameIDList->Clear();

  m_motionBlur.Render(ctx);
  m_motionBlur2.Render(ctx);
  // A script may register a step from a callback: walk by index over the steps as they stand.
  const std::size_t steps = m_extendableSteps.size();
  for (std::size_t i = 0; i < steps; ++i) {
    // A copy of the shared pointer, not a reference: a callback that registers a step may make the
    // vector reallocate.
    const auto step = m_extendableSteps[i];
    CallStep(step.get(), 0, "onRenderBeforeRadialBlur", [&] { step->RenderBeforeRadialBlur(ctx); });
  }
  m_radialBlur.Render(ctx);
  for (std::size_t i = 0; i < steps; ++i) {
    const auto step = m_extendableSteps[i];
    CallStep(step.get(), 1, "onRenderBeforeBloom", [&] { step->RenderBeforeBloom(ctx); });
  }
  // The UI camera draws the uber pass after the chain ended, when the pyramid's temporaries are
  // back in the pool: the result goes to a target of the pipeline's that outlives the chain.
  const bool drawnByUICamera = m_enableRenderToScreen && m_uiFullScreenDraw && m_uiFullScreenDraw->activeSelf();
  // The last argument is null unless the UI camera draws the result, and then BloomResultTarget
  // has also given back a target kept from before.
  m_bloom.Render(ctx, ShaderIDs::Get().BloomTex, BloomResultTarget(ctx, drawnByUICamera));
  for (std::size_t i = 0; i < steps; ++i) {
    const auto step = m_extendableSteps[i];
    CallStep(step.get(), 2, "onRenderAfterBloom", [&] { step->RenderAfterBloom(ctx); });
  }
  m_distort.Render(ctx);

  const Ref<engine::Material>& uber = ctx.uberMaterial;
  // With screen output off the chain is still recorded, because the capture below may need it.
  if (!m_enableRenderToScreen) {
    SetUIDrawRendererEnabled(false);
  } else if (drawnByUICamera) {
    if (needFlip()) {
      engine::Shader::EnableKeyword(kSwapY);
      ShaderManager::SetKeywordEnabled(kUIUberSwapY, true, uber);
    } else {
      engine::Shader::DisableKeyword(kSwapY);
      ShaderManager::SetKeywordEnabled(kUIUberSwapY, false, uber);
      ShaderManager::SetKeywordEnabled(kUIUber, true, uber);
    }
    // No blit is recorded on this path. The source becomes a global texture and the triangle's
    // renderer draws it with the uber material when the UI camera renders.
    cmd.SetGlobalTexture(ShaderIDs::Get().UIUberTex, ctx.source);
    if (auto renderer = m_uiFullScreenDraw->GetComponent<engine::MeshRenderer>()) {
      renderer->set_sharedMaterial(uber);
      renderer->set_enabled(true);
    }
  } else {
    engine::Shader::DisableKeyword(kSwapY);
    ShaderManager::SetKeywordEnabled(kUIUberSwapY, false, uber);
    ShaderManager::SetKeywordEnabled(kUIUber, false, uber);
    cmd.BeginSample("Uber");
    // The null texture stands for the screen as the target.
    CommandBufferEx::BlitFullscreenTriangle(cmd, ctx.source, RTI(Ref<engine::Texture>()), uber, false);
    cmd.EndSample("Uber");
  }

  if (m_frameCapture.get() && !m_frameCapture) m_frameCapture = nullptr;  // destroyed by a script
  if (m_frameCapture) {
    engine::Shader::EnableKeyword(kSwapY);
    ShaderManager::SetKeywordEnabled(kUIUberSwapY, true, uber);
    cmd.BeginSample("Capture");
    // Bound again here because the direct screen path does not set this global.
    cmd.SetGlobalTexture(ShaderIDs::Get().UIUberTex, ctx.source);
    CommandBufferEx::BlitFullscreenTriangle(cmd, ctx.source, RTI(m_frameCapture), uber, false);
    cmd.EndSample("Capture");
  }

  if (!ctx.delayReleaseNameIDList)  // a script step may have dropped it
    ctx.delayReleaseNameIDList = std::make_shared<Collections::ValueList<std::int32_t>>();
  auto& delayed = *ctx.delayReleaseNameIDList;
  // These temporaries are released last, after the output and capture passes that may still read
  // them have been recorded.
  for (std::int32_t i = 0; i < delayed.Count(); ++i) cmd.ReleaseTemporaryRT(delayed.get_Item(i));
  delayed.Clear();
}

engine::Ref<engine::RenderTexture> RenderPostProcess::BloomResultTarget(const PostProcessRenderContext& ctx,
                                                                     bool wanted) {
  std::int32_t width = 0, height = 0;
  // A target of its own is needed only when the UI camera draws later, bloom is on and the size
  // gives at least two levels; otherwise the result is null.
  const bool levels = wanted && m_bloom.enable() &&
                      PostProcessBloom::LevelCount(ctx.width, ctx.height, m_bloom.isLowQuality()) >= 2;
  if (levels) PostProcessBloom::LevelSize(ctx.width, ctx.height, m_bloom.isLowQuality(), 0, width, height);
  const bool fits = m_bloomResultRT && m_bloomResultRT->width() == width && m_bloomResultRT->height() == height &&
                    m_bloomResultRT->format() == ctx.format;
  // A target of another size or format is given back before a new one is taken, so at most one is
  // held; a fitting one is used again.
  if (!levels || !fits) ReleaseBloomResult();
  if (!levels || m_bloomResultRT) return m_bloomResultRT;
  m_bloomResultRT = RenderTexture::GetTemporary(engine::RenderTextureDescriptor(width, height, ctx.format, 0));
  if (m_bloomResultRT) {
    m_bloomResultRT->set_name("Custom Bloom Result");
    m_bloomResultRT->set_filterMode(engine::FilterMode::Bilinear);
  }
  return m_bloomResultRT;
}

void RenderPostProcess::SetUIDrawRendererEnabled(bool enabled) {
  if (!m_uiFullScreenDraw) return;
  if (auto renderer = m_uiFullScreenDraw->GetComponent<engine::MeshRenderer>()) renderer->set_enabled(enabled);
}

// ---- lifecycle

void RenderPostProcess::Awake() {
  m_camera = gameObject()->GetComponent<Camera>();
  if (auto rig = CameraManager::instance()) m_uiCamera = rig->uiCamera();
  // Without a UI camera there is no triangle object, and RecordChain then blits straight to the
  // screen.
  if (!m_uiCamera) return;
  m_uiFullScreenDraw = engine::GameObject::Create("PostProcessDrawOnUICamera");
  m_uiFullScreenDraw->transform()->SetParent(m_uiCamera->transform(), false);
  // Ten units in front of the UI camera as its child, on the UI layer, and inactive until
  // ToggleFBO switches it on.
  m_uiFullScreenDraw->transform()->set_localPosition({0, 0, 10});
  m_uiFullScreenDraw->set_layer(engine::LayerMask::NameToLayer("UI"));
  m_uiFullScreenDraw->SetActive(false);
  m_uiFullScreenDraw->AddComponent<engine::MeshFilter>()->set_sharedMesh(CommandBufferEx::fullscreenTriangle());
  m_uiFullScreenDraw->AddComponent<engine::MeshRenderer>();
}

void RenderPostProcess::OnEnable() { SetUIDrawRendererEnabled(m_enableRenderToScreen); }

void RenderPostProcess::OnDisable() { SetUIDrawRendererEnabled(false); }

void RenderPostProcess::Start() {
  Camera::onPreCull.Add(PreCullHandler());
  // Tells OnDestroy and the destructor whether there is a handler to remove, as a component may go
  // away before Start ran.
  m_subscribed = true;
}

void RenderPostProcess::Update() {
  if (!m_isFBOEnable) return;
  if (m_waterWave.enable) m_waterWave.Update();
  // The size is read again on each turn, so a step registered from an onUpdate is updated in this
  // same pass.
  for (std::size_t i = 0; i < m_extendableSteps.size(); ++i) {
    const auto step = m_extendableSteps[i];
    // Taken before the enable test, so a step that has just been disabled can still have the
    // commands recorded without it. Resetting the flag makes one change cause one recording.
    m_commandChanged = m_commandChanged || step->commandChanged;
    step->commandChanged = false;
    if (!step->enable || !step->onUpdate) continue;
    try {
      step->onUpdate();
    } catch (const std::exception& e) {  // this frame's update of the step is lost; the others run
      engine::Debug::LogError(
          QelGame::Format("RenderPostProcess: the step's onUpdate failed: {0}", std::string(e.what())));
    }
  }
}

void RenderPostProcess::LateUpdate() {
  // CheckRedrawDepthTexture may have switched the camera off in the last frame. A disabled camera
  // is not culled, so without this its view would not be compared again.
  if (m_isDepthTextureEnabled && m_depthCamera) m_depthCamera->set_enabled(true);
}

void RenderPostProcess::OnPreRender() {
  if (!m_context) {
    m_context = std::make_unique<PostProcessRenderContext>();
    m_context->camera = m_camera;
    m_context->propertySheets = std::make_shared<PropertySheetFactory>();
    m_context->uberMaterial = ShaderManager::CreateMaterial(kUberShader);
    if (m_context->uberMaterial) m_context->uberMaterial->set_renderQueue(10);
  }
  // The blurs are updated before their needRebuildCommand is read below.
  m_motionBlur.Update(*m_context);
  m_motionBlur2.Update(*m_context);
  SetGrabPassEnabled(m_grabPassThisFrame);
  // The request holds for one render and must be made again for the next; otherwise the grab-pass
  // limit falls back.
  m_grabPassThisFrame = false;
  // Must come before the test below, because a changed target sets m_commandChanged.
  UpdateMSAAChoice(false);
  if (m_frameCapture.get() && !m_frameCapture) {  // destroyed by a script while set
    m_frameCapture = nullptr;
    m_commandChanged = true;
  }
  if (m_commandChanged || (m_radialBlur.enable && m_radialBlur.needRebuildCommand) ||
      (m_motionBlur.enable && m_motionBlur.needRebuildCommand) ||
      (m_motionBlur2.enable && m_motionBlur2.needRebuildCommand)) {
    // Cleared before the build, so a mark set by a callback while recording is kept for the next
    // render.
    m_commandChanged = false;
    BuildCommandBuffer();
  }
}

void RenderPostProcess::OnPostRender() {
  if (!m_colorRT || !m_commandAfterEverything) return;
  // The held commands still name the destroyed texture, so they are recorded again without it
  // before they run.
  if (m_frameCapture.get() && !m_frameCapture) {  // destroyed while the camera rendered
    m_frameCapture = nullptr;
    BuildCommandBuffer();
  }
  engine::Graphics::ExecuteCommandBuffer(*m_commandAfterEverything);
}

void RenderPostProcess::OnDestroy() {
  if (m_subscribed) Camera::onPreCull.Remove(PreCullHandler());
  m_subscribed = false;
  // The current sample count is passed, so a pipeline that is already off returns at once;
  // otherwise the targets and buffers go back. This comes before the materials are destroyed, as
  // the buffers refer to them.
  ToggleFBO(false, m_msaa, Format::Default, 16);
  ToggleDepthTexture(false, 16);
  if (m_context) {
    if (m_context->propertySheets) m_context->propertySheets->Release();
    Memory::Destroy(m_context->uberMaterial);
    // The distortion step lets go of the context before the context is freed.
    m_distort.DropContext();
    m_context.reset();
  }
  Memory::DestroyNull(m_uiFullScreenDraw);
  for (const auto& step : m_extendableSteps) step->Clear();
}

}  // namespace QelGame
