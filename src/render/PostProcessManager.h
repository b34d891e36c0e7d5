// The post-process settings the scripts choose (the frame buffer, its samples, depth bits and
// render scale, the depth texture, bloom, the blurs and the timed screen effects), kept as plain
// values: writing a switch does nothing. ApplyChange pushes them, with the device's format
// fallbacks, into the frame pipeline on the scene camera (RenderPostProcess), found or added on
// first need; the manager renders nothing. A lazily made singleton, dropped by Clear (the core's
// relaunch and restart clear).
//
// Departures from the plain rules, for soundness (logged, nothing thrown): ApplyChange refuses a
// render scale that is not above 0 (the pipeline keeps its scale) and lowers one whose frame
// buffer or depth texture would pass the engine's size limits to the largest that fits; a sample
// count the device lacks falls back to its best count below; either way customRTRatio and msaa
// then read what the pipeline uses. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/GraphicsFormats.h"
#include "engine/Object.h"
#include "render/PostProcessSteps.h"

namespace QelGame {

class RenderPostProcess;

class PostProcessManager {
 public:
  using Format = engine::RenderTextureFormat;

  // The singleton, made on first read with every switch off and customRTRatio 1.
  static std::shared_ptr<PostProcessManager> instance();
  // The singleton when made (null before the first instance() and after Clear); never makes it.
  static const std::shared_ptr<PostProcessManager>& existing() { return s_instance; }

  // The colour formats the device can render into, in their fallback orders.
  static Format supportHDRFormat();
  static Format supportHDRFormatLit();
  static Format supportLDRFormat();

  // Render scale of the frame buffer and the depth texture.
  float customRTRatio = 1;

  bool isColorTextureEnabled() const { return m_isColorTextureEnabled; }
  void set_isColorTextureEnabled(bool v) { m_isColorTextureEnabled = v; }
  bool isDepthTextureEnabled() const { return m_isDepthTextureEnabled; }
  void set_isDepthTextureEnabled(bool v) { m_isDepthTextureEnabled = v; }
  bool isFBOEnabled() const { return m_isFBOEnabled; }
  void set_isFBOEnabled(bool v) { m_isFBOEnabled = v; }
  bool is1080PLimit() const { return m_is1080PLimit; }
  void set_is1080PLimit(bool v) { m_is1080PLimit = v; }
  std::int32_t msaa() const { return m_msaa; }
  void set_msaa(std::int32_t v) { m_msaa = v; }
  bool depth16() const { return m_depth16; }
  void set_depth16(bool v) { m_depth16 = v; }
  bool stencil() const { return m_stencil; }
  void set_stencil(bool v) { m_stencil = v; }
  bool isBloomEnabled() const { return m_isBloomEnabled; }
  void set_isBloomEnabled(bool v) { m_isBloomEnabled = v; }
  bool isBloomLowQuality() const { return m_isBloomLowQuality; }
  void set_isBloomLowQuality(bool v) { m_isBloomLowQuality = v; }
  bool isWaterWaveEnabled() const { return m_isWaterWaveEnabled; }
  void set_isWaterWaveEnabled(bool v) { m_isWaterWaveEnabled = v; }
  bool isDistortEnabled() const { return m_isDistortEnabled; }
  void set_isDistortEnabled(bool v) { m_isDistortEnabled = v; }
  bool isRadialBlurEnabled() const { return m_isRadialBlurEnabled; }
  void set_isRadialBlurEnabled(bool v) { m_isRadialBlurEnabled = v; }
  bool isGrabPassEnabled() const { return m_isGrabPassEnabled; }
  void set_isGrabPassEnabled(bool v) { m_isGrabPassEnabled = v; }
  bool isDOFEnabled() const { return m_isDOFEnabled; }
  void set_isDOFEnabled(bool v) { m_isDOFEnabled = v; }
  bool isMotionBlurEnabled() const { return m_isMotionBlurEnabled; }
  void set_isMotionBlurEnabled(bool v) { m_isMotionBlurEnabled = v; }
  bool isMotionBlur2Enabled() const { return m_isMotionBlur2Enabled; }
  void set_isMotionBlur2Enabled(bool v) { m_isMotionBlur2Enabled = v; }

  // The pipeline on the rig's living scene camera, found or added when the held one is absent or
  // destroyed; null without a rig or a living scene camera.
  engine::Ref<RenderPostProcess> renderPostProcess();

  // Appends a script step to the pipeline's steps (which may add the pipeline).
  void RegisterStep(std::shared_ptr<PostProcessExtendableStep> step);
  // The pipeline's depth texture renders again before its next frame; only an existing pipeline.
  void SetDirty();
  // With the frame buffer switched on and an existing pipeline: the radial blur's parameters
  // (drawn while alpha is above 0.001).
  void ApplyRadialBlur(float range, float shape, float alpha);
  // With the grab pass switched on and an existing pipeline: the screen-distortion shaders get
  // their high level of detail in the next frame the scene camera renders.
  void ApplyGrabPassThisFrame();
  void ApplyWaterWave(bool enable, float duration, std::function<void()> callBack);
  void ApplyDistort(bool enable, float distortTimeFactor, float distortStrength, float distortBlurSize);
  // Pushes every switch into the pipeline; rebuilds its frame buffer and depth texture.
  void ApplyChange();
  // Destroys the pipeline component and drops the singleton.
  void Clear();

  static void ResetForTests() { s_instance = nullptr; }

 private:
  // The render scale the pipeline can use for `ratio` (logged when refused or lowered).
  float UsableRatio(float ratio, const RenderPostProcess& pipeline) const;

  static inline std::shared_ptr<PostProcessManager> s_instance;

  engine::Ref<RenderPostProcess> m_renderPostProcess;
  bool m_isColorTextureEnabled = false;
  bool m_isDepthTextureEnabled = false;
  bool m_isFBOEnabled = false;
  bool m_is1080PLimit = false;
  std::int32_t m_msaa = 0;
  bool m_depth16 = false;
  bool m_stencil = false;
  bool m_isBloomEnabled = false;
  bool m_isBloomLowQuality = false;
  bool m_isWaterWaveEnabled = false;
  bool m_isDistortEnabled = false;
  bool m_isRadialBlurEnabled = false;
  bool m_isGrabPassEnabled = false;
  bool m_isDOFEnabled = false;
  bool m_isMotionBlurEnabled = false;
  bool m_isMotionBlur2Enabled = false;
};

}  // namespace QelGame
