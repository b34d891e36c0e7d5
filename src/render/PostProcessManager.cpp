/*
 * Holds the script-facing post-process settings and turns them into calls on the pipeline
 * component of the scene camera. Writing a switch changes a member; ApplyChange later resolves the
 * members against the device and pushes them, writing back the sample count, the scale and the
 * bloom switch where it had to change them. RegisterStep, ApplyWaterWave, ApplyDistort and
 * ApplyChange go through renderPostProcess(), which may add the component. SetDirty,
 * ApplyRadialBlur and ApplyGrabPassThisFrame use the held one, so they do nothing until one of the
 * others, or a direct read, has found it.
 */
#include "render/PostProcessManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Screen.h"
#include "engine/Texture.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "render/CameraManager.h"
#include "render/RenderPostProcess.h"

namespace QelGame {
namespace {

using RTFormat = engine::RenderTextureFormat;

bool Supported(RTFormat format) { return engine::SystemInfo::SupportsRenderTextureFormat(format); }

// Whether targets of floor(ratio x the screen) fit the engine's limits: each side at most the
// largest texture side, the store at most the largest store (four floats a pixel).
bool Fits(double ratio, double width, double height) {
  // Sides round down before the test: 0.5 of 1125 rows counts as 562. Doubles keep the product
  // from overflowing, and an infinite ratio fails the comparisons.
  const double w = std::floor(ratio * width), h = std::floor(ratio * height);
  const double maxPixels = static_cast<double>(engine::Texture::kMaxStoreBytes / sizeof(engine::Color));
  return w <= engine::Texture::kMaxSize && h <= engine::Texture::kMaxSize && w * h <= maxPixels;
}

}  // namespace

std::shared_ptr<PostProcessManager> PostProcessManager::instance() {
  if (!s_instance) s_instance = std::make_shared<PostProcessManager>();
  return s_instance;
}

// Without ARGBHalf this gives the same answer as supportLDRFormat; ApplyChange relies on that
// equality to detect a device that cannot do bloom.
PostProcessManager::Format PostProcessManager::supportHDRFormat() {
  if (Supported(Format::ARGBHalf)) return Format::ARGBHalf;
  if (Supported(Format::RGB565)) return Format::RGB565;
  return Format::Default;
}

PostProcessManager::Format PostProcessManager::supportHDRFormatLit() {
  if (Supported(Format::RGB111110Float)) return Format::RGB111110Float;
  if (Supported(Format::ARGBHalf)) return Format::ARGBHalf;
  if (Supported(Format::RGB565)) return Format::RGB565;
  return Format::Default;
}

PostProcessManager::Format PostProcessManager::supportLDRFormat() {
  if (Supported(Format::RGB565)) return Format::RGB565;
  return Format::Default;
}

engine::Ref<RenderPostProcess> PostProcessManager::renderPostProcess() {
  if (!m_renderPostProcess) {
    // The held reference may point at a destroyed component; it is emptied first, so that callers
    // get null when no camera is found.
    m_renderPostProcess = nullptr;
    const auto rig = CameraManager::instance();
    const auto camera = rig ? rig->sceneCamera() : nullptr;
    if (camera) m_renderPostProcess = RenderPostProcess::GetOrCreate(camera->gameObject());
  }
  return m_renderPostProcess;
}

void PostProcessManager::RegisterStep(std::shared_ptr<PostProcessExtendableStep> step) {
  if (auto pipeline = renderPostProcess()) pipeline->RegisterStep(std::move(step));
}

void PostProcessManager::SetDirty() {
  if (m_renderPostProcess) m_renderPostProcess->SetDirty();
}

void PostProcessManager::ApplyRadialBlur(float range, float shape, float alpha) {
  // The switch is read directly, so writing it takes effect here even before ApplyChange runs.
  if (m_isFBOEnabled && m_renderPostProcess) m_renderPostProcess->ApplyRadialBlur(range, shape, alpha);
}

void PostProcessManager::ApplyGrabPassThisFrame() {
  if (m_isGrabPassEnabled && m_renderPostProcess) m_renderPostProcess->set_grabPassThisFrame(true);
}

void PostProcessManager::ApplyWaterWave(bool enable, float duration, std::function<void()> callBack) {
  m_isWaterWaveEnabled = enable;
  if (auto pipeline = renderPostProcess()) pipeline->ApplyWaterWave(enable, duration, std::move(callBack));
}

void PostProcessManager::ApplyDistort(bool enable, float distortTimeFactor, float distortStrength,
                                      float distortBlurSize) {
  m_isDistortEnabled = enable;
  if (auto pipeline = renderPostProcess())
    pipeline->ApplyDistort(enable, distortTimeFactor, distortStrength, distortBlurSize);
}

float PostProcessManager::UsableRatio(float ratio, const RenderPostProcess& pipeline) const {
  // Written as a negation so that NaN is refused along with zero and negative scales.
  if (!(ratio > 0)) {
    engine::Debug::LogWarning(QelGame::Format("PostProcessManager: a render scale of {0} is refused; {1} stays",
                                              ratio, pipeline.customRTRatio));
    return pipeline.customRTRatio;
  }
  // At least 1 a side, which keeps the divisions below from dividing by zero.
  const double width = std::max(1, engine::Screen::width()), height = std::max(1, engine::Screen::height());
  if (Fits(ratio, width, height)) return ratio;
  // The largest float scale whose targets fit.
  const double maxPixels = static_cast<double>(engine::Texture::kMaxStoreBytes / sizeof(engine::Color));
  // Pixels grow with the square of the scale, hence the root: a store with room for four screens
  // allows a scale of 2. The smallest of the three bounds holds.
  const double limit = std::min({engine::Texture::kMaxSize / width, engine::Texture::kMaxSize / height,
                                 std::sqrt(maxPixels / (width * height))});
  // Narrowing to float can round up past the limit, so the loop steps down one float at a time
  // until the targets fit.
  float lowered = static_cast<float>(limit);
  while (lowered > 0 && !Fits(lowered, width, height)) lowered = std::nextafter(lowered, 0.0f);
  engine::Debug::LogWarning(
      QelGame::Format("PostProcessManager: a render scale of {0} would pass the largest target on a {1}x{2} "
                      "screen; {3} is used",
                      ratio, engine::Screen::width(), engine::Screen::height(), lowered));
  return lowered;
}

void PostProcessManager::ApplyChange() {
  // 1. Sample counts of 1, 2, 4 or 8 only, and only as many as the device has.
  if (m_msaa != 1 && m_msaa != 2 && m_msaa != 4 && m_msaa != 8) m_msaa = 1;
  // A count outside the four, such as the initial 0, has become 1 by now, so the device is asked
  // about a valid one.
  const std::int32_t supported = engine::SystemInfo::GetRenderTextureSupportedMSAASampleCount(m_msaa);
  if (supported != m_msaa) {
    engine::Debug::LogWarning(
        QelGame::Format("PostProcessManager: the device has no {0} samples; {1} is used", m_msaa, supported));
    m_msaa = supported;
  }
  // 2.
  const auto pipeline = renderPostProcess();
  // Without a scene camera the switches stay stored, and a later call can still push them.
  if (!pipeline) return;
  RenderPostProcess& p = *pipeline;
  // 3. No bloom without the half-float format.
  if (supportHDRFormat() == supportLDRFormat()) m_isBloomEnabled = false;
  // 4.
  customRTRatio = UsableRatio(customRTRatio, p);
  // The usable scale is also kept in the settings, so a lowered value passes without a warning
  // next time unless the screen grows.
  p.customRTRatio = customRTRatio;
  // 5-7. The chain's steps.
  p.ToggleBloom(m_isBloomEnabled, m_isBloomLowQuality);
  p.ToggleRadialBlur(m_isRadialBlurEnabled);
  // This blur also needs the depth texture. Its own switch is left as set, so it comes back once
  // the depth texture is enabled.
  p.ToggleMotionBlur(m_isMotionBlurEnabled && m_isDepthTextureEnabled);
  // 8. Both off, so that both are made again below.
  p.ToggleDepthTexture(false, 16);
  p.ToggleFBO(false, m_msaa, Format::Default, 0);
  // 9.
  Format colorFormat = supportLDRFormat();
  if (m_isBloomEnabled) colorFormat = m_isBloomLowQuality ? supportHDRFormatLit() : supportHDRFormat();
  // 10. The second motion blur only with the half-float format, which it then imposes.
  p.ToggleMotionBlur2(false);
  if (m_isMotionBlur2Enabled && Supported(Format::ARGBHalf)) {
    // Comes after the bloom choice so that ARGBHalf replaces whatever low-quality bloom picked.
    p.ToggleMotionBlur2(true);
    colorFormat = Format::ARGBHalf;
  }
  // 11.
  const std::int32_t depthBits = m_depth16 ? 16 : (m_stencil ? 24 : 32);
  // 12.
  p.ToggleDepthTexture(m_isDepthTextureEnabled, depthBits);
  // Made last, once scale, samples, format and depth bits are settled. With both depth16 and
  // stencil on, depth16 wins and the depth is 16 bits.
  p.ToggleFBO(m_isFBOEnabled, m_msaa, colorFormat, depthBits);
}

void PostProcessManager::Clear() {
  Memory::DestroyNull(m_renderPostProcess);
  // Dropping the singleton can destroy this object when no caller holds a reference, so no member
  // may be touched after it. The next instance() starts from default settings.
  s_instance = nullptr;
}

}  // namespace QelGame
