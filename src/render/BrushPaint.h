// Brush painting into an off-screen canvas on the GPU.
//
// Each dab is one blit of the brush material over the whole canvas with no source texture: the
// shader "Hidden/Qel/BrushPaint" draws the dab at "_UV" with "_Size", "_Bound" and "_Color",
// and the material's blend settings (alpha blending, "_SrcBlend" 5 / "_DstBlend" 10) combine
// it with the canvas. A stroke (LerpPaint ... ReleaseTouch) fills the gap between two touched
// points with dabs one brush size apart. The canvas (renderTex) is a temporary render texture
// of the engine's pool; scripts show it wherever they like.
//
// Points are canvas pixels, origin at the lower left. Nothing is drawn before SetPaintSize made
// a canvas. A hotfix class: every operation, the lifecycle callbacks and the constructor carry
// a slot. Main thread.
#pragma once

#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/RenderTexture.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class BrushPaint : public engine::MonoBehaviour {
 public:
  QEL_TYPE(BrushPaint, "QelGame.BrushPaint", engine::MonoBehaviour)

  static constexpr const char* kShaderName = "Hidden/Qel/BrushPaint";
  static constexpr const char* kCanvasName = "BrushPainter";
  // Most dabs that fill one gap of a stroke: with a brush size of a third of a pixel or more,
  // every gap inside the largest canvas fits; smaller brushes stop filling a gap after as many.
  static constexpr int kMaxDabsPerGap = 1 << 16;

  BrushPaint();
  // Instantiate's copy starts as a new brush: it makes its own material and canvas (sharing the
  // canvas would give it back to the pool twice).
  BrushPaint(const BrushPaint& other);

  // The property ids, then the brush material (alpha blending) and a bound of 100.
  void Awake() override;
  // The canvas back to the pool, the material destroyed.
  void OnDestroy() override;

  // A new canvas of s1 x s2 pixels (ARGB32, no depth buffer, no mipmaps, depth and multisample
  // data memoryless, named "BrushPainter", contents discarded). An earlier canvas goes back to
  // the pool. A size below 1 is refused (warning), as is one the pool refuses (error); the
  // earlier canvas then stays.
  void SetPaintSize(int s1, int s2);
  // Each stores the value when `change` is set, then writes the stored value into the material
  // ("_Size", "_Bound", "_Color").
  void SetBrushSize(float size, bool change);
  void SetBrushBound(float bound, bool change);
  void SetColor(float r, float g, float b, float a, bool change);
  // A dab at the point, then, while a stroke is in progress, dabs from the stroke's last point
  // towards it, one brush size apart (none with a brush size of 0 or less). The point becomes
  // the stroke's last point; a last point at (0, 0) means no stroke.
  void LerpPaint(float x, float y);
  // Ends the stroke.
  void ReleaseTouch();
  // Fills the canvas with the colour (one replacing dab over the whole canvas), then puts the
  // stored brush size, colour and the alpha blending back into the material.
  void ClearTexture(float r, float g, float b, float a);
  // One dab; nothing for a point outside 0..width, 0..height (the edges are painted) or without
  // a canvas.
  void Paint(engine::Vector2 point);

  // The canvas (null until SetPaintSize).
  engine::Ref<engine::RenderTexture> renderTex;

  static inline HotfixSlot<void(BrushPaint*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(BrushPaint*)> Hotfix0_Awake;
  static inline HotfixSlot<void(BrushPaint*)> Hotfix0_OnDestroy;
  static inline HotfixSlot<void(BrushPaint*, int, int)> Hotfix0_SetPaintSize;
  static inline HotfixSlot<void(BrushPaint*, float, bool)> Hotfix0_SetBrushSize;
  static inline HotfixSlot<void(BrushPaint*, float, bool)> Hotfix0_SetBrushBound;
  static inline HotfixSlot<void(BrushPaint*, float, float, float, float, bool)> Hotfix0_SetColor;
  static inline HotfixSlot<void(BrushPaint*, float, float)> Hotfix0_LerpPaint;
  static inline HotfixSlot<void(BrushPaint*)> Hotfix0_ReleaseTouch;
  static inline HotfixSlot<void(BrushPaint*, float, float, float, float)> Hotfix0_ClearTexture;
  static inline HotfixSlot<void(BrushPaint*, engine::Vector2)> Hotfix0_Paint;

 protected:
  // A canvas made on a brush that never woke (its object never active) still goes back.
  void OnComponentDestroy() override;

 private:
  void RunCtorHotfix();
  void ReleaseCanvas();

  engine::Vector2 m_lastPoint;
  engine::Ref<engine::Material> m_painMat;
  float m_brushSize = 0;
  engine::Color m_color{0, 0, 0, 0};
  float m_brushBound = 0;
  int m_width = 0;
  int m_height = 0;
  int m_colorId = 0, m_uvId = 0, m_sizeId = 0, m_boundId = 0, m_srcBlendId = 0, m_dstBlendId = 0;
};

}  // namespace QelGame
