// The post-process chain's steps other than bloom: two camera-motion blurs drawn inside the scene
// camera's rendering after the skybox, a radial blur driven by effects, a screen distortion and a
// timed water wave that only feed the uber pass, an empty depth-of-field step, and the scripts'
// extendable step with its callbacks at three points of the chain's recording. The pipeline
// (RenderPostProcess) makes one of each but the last two; scripts may make their own.
//
// Departures from the plain rules, for soundness: a blur records nothing without its shader or
// without a spare target to draw into (context destination of no texture), so no pass without a
// material or into nothing is recorded; a water wave's end callback that raises is logged and the
// wave still ends. Main thread; no hotfix slots.
#pragma once

#include <functional>
#include <string>

#include "engine/Delegate.h"
#include "engine/Math.h"
#include "render/PostProcessRenderContext.h"

namespace QelGame {

class PostProcessMotionBlur {
 public:
  static constexpr const char* SHADER_NAME = "Hidden/Qel/PostProcess/MotionBlur";
  bool enable = false;
  bool needRebuildCommand = false;
  bool active = false;
  // Before the scene camera renders, while enabled: publishes the view-projections of the two
  // frames before and the inverse of this frame's; `active` while the camera moves.
  void Update(PostProcessRenderContext& context);
  // At chain build: while enabled and active, the blur into the after-skybox buffer.
  void Render(PostProcessRenderContext& context) { RenderWith(context, SHADER_NAME); }

 protected:
  void RenderWith(PostProcessRenderContext& context, const char* shaderName);
  engine::Matrix4x4 m_currentCameraProjView1 = engine::Matrix4x4::identity();
  engine::Matrix4x4 m_currentCameraProjView2 = engine::Matrix4x4::identity();
};

class PostProcessMotionBlur2 : public PostProcessMotionBlur {
 public:
  static constexpr const char* SHADER_NAME = "Hidden/Qel/PostProcess/MotionBlur2";
  void Render(PostProcessRenderContext& context) { RenderWith(context, SHADER_NAME); }
};

class PostProcessRadialBlur {
 public:
  static constexpr const char* SHADER_NAME = "Hidden/Qel/PostProcess/RadialBlur";
  bool enable = false;
  bool needRebuildCommand = false;
  // "_Range", "_Shape" and "_Alpha" on the shared material (nothing without its shader); drawn
  // while alpha is above 0.001, and crossing that re-records the chain.
  void Apply(float range, float shape, float alpha);
  // While enabled and drawn: source into destination, then the two swapped.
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
  // On: the callback, the start at the game time now and the duration (speed 1.5 / duration).
  void EnabelEffect(bool toggle, float duration, std::function<void()> callBack);
  // Publishes the wave's globals ("_CurWaveDis" from 0 to 1.5 over the duration); once the
  // duration passed, with a callback: the callback, then the wave switched off through the
  // post-process settings and "水波结束" logged (without one the wave stays as it is).
  void Update();

 private:
  float m_waveSpeed = 1;
  float m_waveStartTime = 0;
  float m_waveDuration = 0;
  std::function<void()> m_callBack;
};

// Depth of field: a switch; draws nothing.
class PostProcessDOF {
 public:
  bool enable = false;
  void Render(PostProcessRenderContext&) {}
};

// A step of the scripts: callbacks at three points of the chain's recording and one per frame.
// The render callbacks get the chain's context for the call only (see PostProcessRenderContext).
// Delegates, so a call holds what it runs without copying it: a callback may replace or clear its
// own field.
class PostProcessExtendableStep {
 public:
  using UpdateCallback = engine::Delegate<void()>;
  using RenderCallback = engine::Delegate<void(PostProcessRenderContext*)>;

  bool enable = false;
  bool commandChanged = false;
  bool needTempRT = false;
  std::string name;
  // A keyword of the uber material that follows `enable` (empty: none).
  std::string keyword;
  UpdateCallback onUpdate;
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
