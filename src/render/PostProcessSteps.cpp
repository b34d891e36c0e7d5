/*
 * Implements the chain's steps, whose work falls into two phases. Per-frame updates publish shader
 * globals, while the Render methods run when the chain is recorded and write commands or
 * uber-material values. For the two kinds of blur needRebuildCommand links the phases: it is
 * raised when drawing must start or stop, and cleared at the next recording. A step that draws
 * into the spare image swaps source and destination, so the following step reads its result; the
 * motion blurs draw back into the source and need no swap. The extendable step forwards each phase
 * to script callbacks.
 */
#include "render/PostProcessSteps.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Shader.h"
#include "engine/Time.h"
#include "render/CommandBufferEx.h"
#include "render/PostProcessManager.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

// Equal as the blur compares view-projections: for each column, the sum of squared element
// differences below 1e-10.
bool SameMatrix(const engine::Matrix4x4& a, const engine::Matrix4x4& b) {
  // The negated comparison makes a column holding NaN count as different.
  for (int c = 0; c < 4; ++c)
    if (!((a.GetColumn(c) - b.GetColumn(c)).sqrMagnitude() < 1e-10f)) return false;
  return true;
}

}  // namespace

void PostProcessMotionBlur::Update(PostProcessRenderContext& context) {
  if (!enable || !context.camera) return;
  const ShaderIDs& ids = ShaderIDs::Get();
  // Identity, the initial value, marks that no frame has been recorded yet.
  const bool recorded = !SameMatrix(m_currentCameraProjView1, engine::Matrix4x4::identity());
  if (recorded) {
    // Published before the history shifts: in frame N these are the matrices of N-2 and N-1.
    // Afterwards the second field holds N-1 and the first receives N.
    engine::Shader::SetGlobalMatrix(ids.PreFrameProjView2, m_currentCameraProjView2);
    engine::Shader::SetGlobalMatrix(ids.PreFrameProjView1, m_currentCameraProjView1);
    m_currentCameraProjView2 = m_currentCameraProjView1;
  }
  const engine::Matrix4x4 current =
      engine::GL::GetGPUProjectionMatrix(context.camera->projectionMatrix(), false) *
      context.camera->worldToCameraMatrix();
  m_currentCameraProjView1 = current;
  if (!recorded) {
    // The first frame fills the whole history with its own matrix, so the shader sees no motion.
    m_currentCameraProjView2 = current;
    engine::Shader::SetGlobalMatrix(ids.PreFrameProjView2, current);
    engine::Shader::SetGlobalMatrix(ids.PreFrameProjView1, current);
  } else {
    const bool moved = !SameMatrix(current, m_currentCameraProjView2);
    // Only starting or stopping asks for a new recording; while the camera keeps moving, the
    // recorded draw picks up fresh matrices through the globals.
    if (active != moved) needRebuildCommand = true;
    active = moved;
  }
  engine::Shader::SetGlobalMatrix(ids.CurInvFrameProjView, m_currentCameraProjView1.inverse());
}

void PostProcessMotionBlur::RenderWith(PostProcessRenderContext& context, const char* shaderName) {
  // Cleared ahead of the early returns, so a recording that draws nothing still answers the
  // request.
  needRebuildCommand = false;
  if (!enable || !active || !context.commandAfterForwardOpaque) return;
  // Without a spare target (none at set-up) or the shader there is nothing to blur into or with.
  if (context.destination.isNone()) return;
  const auto material = ShaderManager::GetMaterialInstance(shaderName);
  if (!material) return;
  engine::CommandBuffer& cmd = *context.commandAfterForwardOpaque;
  cmd.BeginSample("Motion Blur");
  // The image is copied to the spare target first, because the blur below samples that copy while
  // writing into the source.
  CommandBufferEx::BlitFullscreenTriangle(cmd, context.source, context.destination, false);
  cmd.SetGlobalTexture(ShaderIDs::Get().MainTex, context.destination);
  cmd.SetRenderTarget(context.source, engine::RenderBufferLoadAction::Load, engine::RenderBufferStoreAction::Store);
  cmd.DrawMesh(CommandBufferEx::fullscreenTriangle(), engine::Matrix4x4::identity(), material, 0, 0);
  cmd.EndSample("Motion Blur");
}

void PostProcessRadialBlur::Apply(float range, float shape, float alpha) {
  const auto material = ShaderManager::GetMaterialInstance(SHADER_NAME);
  // Without the material m_active stays as it was too, so no recording is requested.
  if (!material) return;
  static const int rangeId = engine::Shader::PropertyToID("_Range");
  static const int shapeId = engine::Shader::PropertyToID("_Shape");
  static const int alphaId = engine::Shader::PropertyToID("_Alpha");
  material->SetFloat(rangeId, range);
  material->SetFloat(shapeId, shape);
  material->SetFloat(alphaId, alpha);
  // A change from 0.5 to 0.4 only updates the material; going from 0.4 to 0 flips the state and
  // requests a recording. Exactly 0.001 is not drawn.
  const bool active = alpha > 0.001f;
  if (active != m_active) needRebuildCommand = true;
  m_active = active;
}

void PostProcessRadialBlur::Render(PostProcessRenderContext& context) {
  needRebuildCommand = false;
  if (!enable || !m_active || !context.commandAfterEverything || context.destination.isNone()) return;
  const auto material = ShaderManager::GetMaterialInstance(SHADER_NAME);
  if (!material) return;
  engine::CommandBuffer& cmd = *context.commandAfterEverything;
  cmd.BeginSample("Radial Blur");
  CommandBufferEx::BlitFullscreenTriangle(cmd, context.source, context.destination, material, false);
  cmd.EndSample("Radial Blur");
  std::swap(context.source, context.destination);
}

void PostProcessDistort::EnabelEffect(bool toggle, float distortTimeFactor, float distortStrength,
                                      float distortBlurSize) {
  enable = toggle;
  // The values reach the uber material at the next Render, not here. Switching off keeps them but
  // drops the context pointer, which this step does not own.
  if (toggle) {
    m_distortTimeFactor = distortTimeFactor;
    m_distortStrength = distortStrength;
    m_distortBlurSize = distortBlurSize;
  } else {
    m_context = nullptr;
  }
}

void PostProcessDistort::Render(PostProcessRenderContext& context) {
  if (!enable) return;
  m_context = &context;
  if (!context.uberMaterial) return;
  context.uberMaterial->SetFloat("_DistortTimeFactor", m_distortTimeFactor);
  context.uberMaterial->SetFloat("_DistortStrength", m_distortStrength);
  context.uberMaterial->SetFloat("_DistortBlurSize", m_distortBlurSize);
}

void PostProcessWaterWave::EnabelEffect(bool toggle, float duration, std::function<void()> callBack) {
  enable = toggle;
  if (toggle) {
    m_callBack = std::move(callBack);
    m_waveStartTime = static_cast<float>(engine::Time::time());
    m_waveDuration = duration;
    // A duration of 3 gives a speed of 0.5, so the wave stands at 1.0 after 2 seconds. With a
    // duration of 0 the speed is never used, since Update takes its end branch at once.
    m_waveSpeed = 1.5f / duration;
  } else {
    m_callBack = nullptr;
    m_waveStartTime = 0;
    m_waveDuration = 0;
    m_waveSpeed = 0;
  }
}

void PostProcessWaterWave::Update() {
  const float t = static_cast<float>(engine::Time::time()) - m_waveStartTime;
  // No test of enable is needed: a wave switched off has zero duration and no callback, so it
  // returns here without publishing.
  if (t >= m_waveDuration) {
    if (!m_callBack) return;
    // The callback may start another wave or end this one: it runs from a copy.
    const std::function<void()> callBack = m_callBack;
    // An exception derived from std::exception is logged and goes no further, so the switch-off
    // below is still reached.
    try {
      callBack();
    } catch (const std::exception& e) {
      engine::Debug::LogError(std::string("PostProcessWaterWave: the end callback failed: ") + e.what());
    }
    // Going through the manager also clears its water-wave switch, so the settings agree with the
    // step.
    PostProcessManager::instance()->ApplyWaterWave(false, 0, nullptr);
    engine::Debug::Log("水波结束");
    return;
  }
  const ShaderIDs& ids = ShaderIDs::Get();
  engine::Shader::SetGlobalFloat(ids.WaveDistanceFactor, distanceFactor);
  engine::Shader::SetGlobalFloat(ids.WaveTimeFactor, timeFactor);
  engine::Shader::SetGlobalFloat(ids.WaveTotalFactor, totalFactor);
  engine::Shader::SetGlobalFloat(ids.WaveWidth, waveWidth);
  engine::Shader::SetGlobalFloat(ids.CurWaveDis, t * m_waveSpeed);
}

void PostProcessExtendableStep::Update() {
  if (enable && onUpdate) onUpdate();
}

void PostProcessExtendableStep::RenderBeforeRadialBlur(PostProcessRenderContext& context) {
  if (enable && onRenderBeforeRadialBlur) onRenderBeforeRadialBlur(&context);
}

void PostProcessExtendableStep::RenderBeforeBloom(PostProcessRenderContext& context) {
  if (enable && onRenderBeforeBloom) onRenderBeforeBloom(&context);
}

void PostProcessExtendableStep::RenderAfterBloom(PostProcessRenderContext& context) {
  // Set before enable is tested, so that a disabled step turns its keyword off, and an enabled one
  // has it on when its callback runs.
  if (!keyword.empty()) ShaderManager::SetKeywordEnabled(keyword, enable, context.uberMaterial);
  if (enable && onRenderAfterBloom) onRenderAfterBloom(&context);
}

// Only the callbacks go; enable and keyword stay, so RenderAfterBloom still applies the keyword of
// a cleared step.
void PostProcessExtendableStep::Clear() {
  onUpdate = nullptr;
  onRenderBeforeRadialBlur = nullptr;
  onRenderBeforeBloom = nullptr;
  onRenderAfterBloom = nullptr;
}

}  // namespace QelGame
