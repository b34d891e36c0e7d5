#include "render/PostProcessSteps.h"

#include "engine/Time.h"
#include "render/ShaderManager.h"

namespace QelGame {

void PostProcessMotionBlur::Update(PostProcessRenderContext&) {}

void PostProcessMotionBlur::Render(PostProcessRenderContext&) { needRebuildCommand = false; }

void PostProcessRadialBlur::Apply(float, float, float alpha) {
  const bool active = alpha > 0.001f;
  if (active != m_active) needRebuildCommand = true;
  m_active = active;
}

void PostProcessRadialBlur::Render(PostProcessRenderContext&) { needRebuildCommand = false; }

void PostProcessDistort::EnabelEffect(bool toggle, float distortTimeFactor, float distortStrength,
                                      float distortBlurSize) {
  enable = toggle;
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
    m_waveSpeed = 1.5f / duration;
  } else {
    m_callBack = nullptr;
    m_waveStartTime = 0;
    m_waveDuration = 0;
    m_waveSpeed = 0;
  }
}

void PostProcessWaterWave::Update() {}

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
  if (!keyword.empty()) ShaderManager::SetKeywordEnabled(keyword, enable, context.uberMaterial);
  if (enable && onRenderAfterBloom) onRenderAfterBloom(&context);
}

void PostProcessExtendableStep::Clear() {
  onUpdate = nullptr;
  onRenderBeforeRadialBlur = nullptr;
  onRenderBeforeBloom = nullptr;
  onRenderAfterBloom = nullptr;
}

}  // namespace QelGame
