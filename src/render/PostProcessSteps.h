// The post-process chain's steps other than bloom, as far as the scene camera's pipeline
// (RenderPostProcess) drives them: switches, rebuild flags and the calls it makes. The scripts'
// extendable step is complete; the two motion blurs and the radial blur keep their state and
// flags but draw nothing yet (Render only clears the rebuild flag), the distortion puts its three
// values on the uber material, the water wave keeps its timing but publishes nothing yet.
// Main thread; no hotfix slots.
#pragma once

#include <functional>
#include <string>

#include "engine/Math.h"
#include "render/PostProcessRenderContext.h"

namespace QelGame {

class PostProcessMotionBlur {
 public:
  static constexpr const char* SHADER_NAME = "Hidden/Qel/PostProcess/MotionBlur";
  bool enable = false;
  bool needRebuildCommand = false;
  bool active = false;
  // Before the scene camera renders, while enabled.
  void Update(PostProcessRenderContext& context);
  // At chain build.
  void Render(PostProcessRenderContext& context);

 protected:
  engine::Matrix4x4 m_currentCameraProjView1 = engine::Matrix4x4::identity();
  engine::Matrix4x4 m_currentCameraProjView2 = engine::Matrix4x4::identity();
};

class PostProcessMotionBlur2 : public PostProcessMotionBlur {
 public:
  static constexpr const char* SHADER_NAME = "Hidden/Qel/PostProcess/MotionBlur2";
};

class PostProcessRadialBlur {
 public:
  static constexpr const char* SHADER_NAME = "Hidden/Qel/PostProcess/RadialBlur";
  bool enable = false;
  bool needRebuildCommand = false;
  void Apply(float range, float shape, float alpha);
  void Render(PostProcessRenderContext& context);

 private:
  bool m_active = false;
};

class PostProcessDistort {
 public:
  bool enable = false;
  void EnabelEffect(bool toggle, float distortTimeFactor, float distortStrength, float distortBlurSize);
  // When enabled: remembers the context and sets "_DistortTimeFactor", "_DistortStrength" and
  // "_DistortBlurSize" on its uber material.
  void Render(PostProcessRenderContext& context);
  // Drops the remembered context (the pipeline's ApplyDistort when switching off).
  void DropContext() { m_context = nullptr; }

 private:
  PostProcessRenderContext* m_context = nullptr;
  float m_distortTimeFactor = 0.2f;
  float m_distortStrength = 0.01f;
  float m_distortBlurSize = 0.92f;
};

class PostProcessWaterWave {
 public:
  float distanceFactor = 60;
  float timeFactor = -30;
  float totalFactor = 1;
  float waveWidth = 0.5f;
  bool enable = false;
  void EnabelEffect(bool toggle, float duration, std::function<void()> callBack);
  void Update();

 private:
  float m_waveSpeed = 1;
  float m_waveStartTime = 0;
  float m_waveDuration = 0;
  std::function<void()> m_callBack;
};

// A step of the scripts: callbacks at three points of the chain's recording and one per frame.
// The render callbacks get the chain's context for the call only (see PostProcessRenderContext).
class PostProcessExtendableStep {
 public:
  using RenderCallback = std::function<void(PostProcessRenderContext*)>;

  bool enable = false;
  bool commandChanged = false;
  bool needTempRT = false;
  std::string name;
  // A keyword of the uber material that follows `enable` (empty: none).
  std::string keyword;
  std::function<void()> onUpdate;
  RenderCallback onRenderBeforeRadialBlur;
  RenderCallback onRenderBeforeBloom;
  RenderCallback onRenderAfterBloom;

  void Update();
  void RenderBeforeRadialBlur(PostProcessRenderContext& context);
  void RenderBeforeBloom(PostProcessRenderContext& context);
  // The keyword set on the uber material to `enable`, then onRenderAfterBloom while enabled.
  void RenderAfterBloom(PostProcessRenderContext& context);
  // Drops the four callbacks.
  void Clear();
};

}  // namespace QelGame
