// The scene camera's frame pipeline: the component on the scene camera's object that renders the
// camera into an off-screen frame buffer, runs the post-process chain on it after the camera
// rendered (one recorded command buffer, re-recorded only when something changed) and hands the
// result to the uber pass, drawn by the UI camera (a full-screen triangle under it) or blitted to
// the screen. Beside the chain it keeps the depth texture, rendered by the rig's depth camera with
// a replacement shader only when its view moved.
//
// Frame phases: Update (the water wave and the script steps' updates, while the frame buffer is
// on), LateUpdate (the depth camera switched on while the depth texture is on), the global
// pre-cull of every camera (the depth camera's re-render test: it is switched off, and does not
// render, unless its view moved), OnPreRender of the scene camera (context, grab-pass level of
// detail, multisample choice, rebuild), OnPostRender (the chain executed).
//
// Departures from the plain rules, for soundness: switching the frame buffer on again with another
// sample count gives the held targets back first; every target is at least 1x1 and at most the
// engine's largest size; a step that fails while the chain records (a script callback raising an
// error) is logged and the chain recorded again without that call, and one whose per-frame update
// fails is logged and the other steps still update; the radial blur switched on while the frame
// buffer is on gets the spare colour target it draws into; a frame capture
// texture destroyed while set is dropped and the chain re-recorded; when the UI camera draws the
// uber pass (after the chain ended and gave its temporaries back), bloom's result goes to a
// target the pipeline holds, "Custom Bloom Result", instead of the pyramid's own level 0 (the
// uber pass would read a temporary back in the pool). Main thread; no hotfix slots.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Camera.h"
#include "engine/CommandBuffer.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/RenderTexture.h"
#include "render/PostProcessBloom.h"
#include "render/PostProcessRenderContext.h"
#include "render/PostProcessSteps.h"

namespace QelGame {

class RenderPostProcess : public engine::MonoBehaviour {
 public:
  QEL_TYPE(RenderPostProcess, "QelGame.RenderPostProcess", engine::MonoBehaviour)

  template <class T>
  using Ref = engine::Ref<T>;
  using Camera = engine::Camera;
  using RenderTexture = engine::RenderTexture;
  using Format = engine::RenderTextureFormat;

  static inline bool useHalfDepthTexture = true;
  static inline Format depthTextureFormat = Format::ARGB32;
  static inline float positionPrecisionDirtyViewMatrix = 0.0025f;
  static inline float rotationPrecisionDirtyViewMatrix = 0.0015f;
  static inline bool pauseDepthTexture = false;

  static constexpr const char* kUberShader = "Hidden/Qel/PostProcess/Uber";
  static constexpr const char* kDepthShader = "Hidden/Qel/ScreenDepth";
  static constexpr const char* kDistortionScreen = "Qel/EffectDistortionScreen";
  static constexpr const char* kDistortionScreen2 = "Qel/EffectDistortionScreen2";

  RenderPostProcess();
  ~RenderPostProcess() override;

  // The object's pipeline, added when it has none (null for a missing object).
  static Ref<RenderPostProcess> GetOrCreate(const Ref<engine::GameObject>& gameObject);

  bool postProcessUI = false;
  float customRTRatio = 1;
  bool grabPassThisFrame() const { return m_grabPassThisFrame; }
  void set_grabPassThisFrame(bool v) { m_grabPassThisFrame = v; }
  bool enableRenderToScreen() const { return m_enableRenderToScreen; }
  void set_enableRenderToScreen(bool v) { m_enableRenderToScreen = v; }
  // Write-only: every frame's result is also drawn into it (null: none); marks the chain changed.
  void set_frameCapture(Ref<RenderTexture> texture);
  // postProcessUI, or more than one sample.
  bool needFlip() const { return postProcessUI || m_msaa > 1; }

  void ToggleFBO(bool toggle, std::int32_t msaaSamples, Format colorFormat, std::int32_t depth);
  void ToggleDepthTexture(bool toggle, std::int32_t depth);
  void ToggleBloom(bool toggle, bool isLowQuality);
  void ToggleRadialBlur(bool toggle);
  void ToggleMotionBlur(bool toggle);
  void ToggleMotionBlur2(bool toggle);
  void ApplyRadialBlur(float range, float shape, float alpha);
  void ApplyWaterWave(bool toggle, float duration, std::function<void()> callBack);
  void ApplyDistort(bool toggle, float distortTimeFactor, float distortStrength, float distortBlurSize);
  void RegisterStep(std::shared_ptr<PostProcessExtendableStep> step);
  // The depth camera renders again at its next check.
  void SetDirty() { m_depthCameraPreviousViewMatrix = engine::Matrix4x4::identity(); }

  void SetMainCameraTarget(const Ref<RenderTexture>& colorRT, bool force);
  void UpdateMSAAChoice(bool force);
  void SetGrabPassEnabled(bool enable);
  void CheckRedrawDepthTexture();
  void OnCameraPreCull(Ref<Camera> camera);
  static bool IsNear(float a, float b, float p) { return std::abs(a - b) < p; }
  // The nine rotation elements within rotationPrecisionDirtyViewMatrix and the three translation
  // elements within positionPrecisionDirtyViewMatrix (strict: a NaN is never near).
  static bool IsNear(const engine::Matrix4x4& a, const engine::Matrix4x4& b);
  void BuildCommandBuffer();
  void ReleaseRenderCommand();
  void SetDepthTexture(const Ref<RenderTexture>& rt);

  // ---- what tests and the scripts' tools read
  bool isFBOEnabled() const { return m_isFBOEnable; }
  bool isDepthTextureEnabled() const { return m_isDepthTextureEnabled; }
  std::int32_t msaa() const { return m_msaa; }
  bool commandChanged() const { return m_commandChanged; }
  const Ref<RenderTexture>& colorRT() const { return m_colorRT; }
  const Ref<RenderTexture>& colorRTTemp() const { return m_colorRTTemp; }
  const Ref<RenderTexture>& preDepthRT() const { return m_preDepthRT; }
  const Ref<RenderTexture>& bloomResultRT() const { return m_bloomResultRT; }
  const Ref<engine::GameObject>& uiFullScreenDraw() const { return m_uiFullScreenDraw; }
  const std::shared_ptr<engine::CommandBuffer>& commandAfterEverything() const { return m_commandAfterEverything; }
  const std::shared_ptr<engine::CommandBuffer>& commandAfterForwardSkybox() const {
    return m_commandAfterForwardSkybox;
  }
  const PostProcessRenderContext* context() const { return m_context.get(); }
  PostProcessBloom& bloom() { return m_bloom; }
  PostProcessRadialBlur& radialBlur() { return m_radialBlur; }
  PostProcessMotionBlur& motionBlur() { return m_motionBlur; }
  PostProcessMotionBlur2& motionBlur2() { return m_motionBlur2; }
  PostProcessDistort& distort() { return m_distort; }
  PostProcessWaterWave& waterWave() { return m_waterWave; }
  bool grabPassEnabled() const { return m_grabPassEnabled; }
  // Chain builds so far.
  std::int32_t buildCount() const { return m_buildCount; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnPreRender() override;
  void OnPostRender() override;
  void OnDestroy() override;

 private:
  // One recording of the chain (BuildCommandBuffer repeats it while script steps fail).
  void RecordChain();
  // A script step's call at one of the three points (0, 1, 2), unless it failed in this build;
  // an exception is logged and the call noted as failed.
  template <class F>
  void CallStep(const PostProcessExtendableStep* step, int point, const char* what, F&& call);
  engine::Delegate<void(Ref<Camera>)> PreCullHandler();
  // The target the bloom's last up-sample goes to when `wanted` (the UI camera draws the uber
  // pass): made, resized or given back as the pyramid's level 0 needs; null without bloom.
  Ref<RenderTexture> BloomResultTarget(const PostProcessRenderContext& ctx, bool wanted);
  void ReleaseBloomResult();
  void ReleaseColorTargets();
  void SetUIDrawRendererEnabled(bool enabled);

  Ref<RenderTexture> m_frameCapture;
  Ref<Camera> m_uiCamera;
  Ref<engine::GameObject> m_uiFullScreenDraw;
  Ref<Camera> m_depthCamera;
  engine::Matrix4x4 m_depthCameraPreviousViewMatrix = engine::Matrix4x4::zero();
  Ref<Camera> m_camera;
  std::shared_ptr<engine::CommandBuffer> m_commandAfterEverything;
  std::shared_ptr<engine::CommandBuffer> m_commandAfterForwardSkybox;
  std::unique_ptr<PostProcessRenderContext> m_context;
  bool m_isDepthTextureEnabled = false;
  bool m_isFBOEnable = false;
  Ref<RenderTexture> m_colorRT;
  Ref<RenderTexture> m_colorRTMain;
  Ref<RenderTexture> m_colorRTTemp;
  Ref<RenderTexture> m_preDepthRT;
  Ref<RenderTexture> m_bloomResultRT;
  std::int32_t m_msaa = 0;
  bool m_commandChanged = false;
  PostProcessRadialBlur m_radialBlur;
  PostProcessBloom m_bloom{false};
  PostProcessWaterWave m_waterWave;
  PostProcessDistort m_distort;
  PostProcessMotionBlur m_motionBlur;
  PostProcessMotionBlur2 m_motionBlur2;
  std::vector<std::shared_ptr<PostProcessExtendableStep>> m_extendableSteps;
  std::vector<std::pair<const PostProcessExtendableStep*, int>> m_failedCalls;
  bool m_grabPassThisFrame = false;
  bool m_grabPassEnabled = true;
  bool m_enableRenderToScreen = true;
  bool m_subscribed = false;
  std::int32_t m_buildCount = 0;
};

}  // namespace QelGame
