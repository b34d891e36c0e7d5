/*
 * Paints brush dabs into a pooled canvas by blitting with a material. Awake makes the material and
 * SetPaintSize the canvas, in either order, but drawing needs both. LerpPaint and ClearTexture
 * reach the canvas only through Paint, which drops what it cannot draw. Size, bound and colour are
 * kept in fields and copied into the material, so ClearTexture can borrow the material and then
 * restore it. ReleaseTouch must separate two strokes, or the next touch is joined to the last one.
 */
#include "render/BrushPaint.h"

#include <cmath>

#include "engine/Graphics.h"
#include "engine/Shader.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "render/ShaderManager.h"

namespace QelGame {

using engine::Vector2;

namespace {

// Blend factors: one, zero (replace) and source alpha, one minus source alpha (alpha blending).
constexpr int kBlendOne = 1;
constexpr int kBlendZero = 0;
constexpr int kBlendSrcAlpha = 5;
constexpr int kBlendOneMinusSrcAlpha = 10;

// The engine's test for the zero vector.
bool IsZero(Vector2 v) { return v.sqrMagnitude() < 9.99999944e-11f; }

}  // namespace

BrushPaint::BrushPaint() { RunCtorHotfix(); }

BrushPaint::BrushPaint(const BrushPaint& other) : engine::MonoBehaviour(other) { RunCtorHotfix(); }

void BrushPaint::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void BrushPaint::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  // The ids come first because the material calls below, SetBrushBound included, use them.
  m_colorId = engine::Shader::PropertyToID("_Color");
  m_uvId = engine::Shader::PropertyToID("_UV");
  m_sizeId = engine::Shader::PropertyToID("_Size");
  m_boundId = engine::Shader::PropertyToID("_Bound");
  m_srcBlendId = engine::Shader::PropertyToID("_SrcBlend");
  m_dstBlendId = engine::Shader::PropertyToID("_DstBlend");
  m_painMat = engine::New<engine::Material>(ShaderManager::Get(kShaderName));
  m_painMat->SetInt(m_srcBlendId, kBlendSrcAlpha);
  m_painMat->SetInt(m_dstBlendId, kBlendOneMinusSrcAlpha);
  SetBrushBound(100, true);
}

void BrushPaint::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  ReleaseCanvas();
  Memory::DestroyNull(m_painMat);
}

void BrushPaint::OnComponentDestroy() {
  engine::MonoBehaviour::OnComponentDestroy();
  // A brush that woke leaves its canvas to OnDestroy. The material needs no such care, being made
  // in Awake.
  if (!awoken()) ReleaseCanvas();
}

void BrushPaint::ReleaseCanvas() {
  // A script may already have returned the canvas to the pool; releasing it again would be a
  // second return.
  if (renderTex && renderTex->isHeldTemporary()) engine::RenderTexture::ReleaseTemporary(renderTex);
  renderTex = nullptr;
}

void BrushPaint::SetPaintSize(int s1, int s2) {
  QEL_HOTFIX(Hotfix0_SetPaintSize, this, s1, s2);
  if (s1 < 1 || s2 < 1) {
    Logger::LogWarningFormat("BrushPaint.SetPaintSize: a canvas of {0} x {1} pixels is refused (at least 1 x 1)", s1,
                             s2);
    return;
  }
  engine::RenderTextureDescriptor desc(s1, s2, engine::RenderTextureFormat::ARGB32, 0);
  desc.useMipMap = false;
  desc.autoGenerateMips = false;
  // A scoped enum has no built-in `|`, hence the casts through int.
  desc.memoryless = static_cast<engine::RenderTextureMemoryless>(static_cast<int>(engine::RenderTextureMemoryless::Depth) |
                                                                 static_cast<int>(engine::RenderTextureMemoryless::MSAA));
  auto canvas = engine::RenderTexture::GetTemporary(desc);
  if (!canvas) return;  // the pool logged why
  // The old canvas is released only once the new one exists, so a refusal leaves both canvas and
  // sizes as they were.
  ReleaseCanvas();
  canvas->set_name(kCanvasName);
  // The canvas holds no defined picture after this; ClearTexture gives it one.
  canvas->DiscardContents(true, true);
  renderTex = std::move(canvas);
  // The sizes change only together with the canvas, because Paint uses them for its range check
  // and for scaling.
  m_width = s1;
  m_height = s2;
}

void BrushPaint::SetBrushSize(float size, bool change) {
  QEL_HOTFIX(Hotfix0_SetBrushSize, this, size, change);
  if (change) m_brushSize = size;
  if (m_painMat) m_painMat->SetFloat(m_sizeId, m_brushSize);
}

void BrushPaint::SetBrushBound(float bound, bool change) {
  QEL_HOTFIX(Hotfix0_SetBrushBound, this, bound, change);
  if (change) m_brushBound = bound;
  if (m_painMat) m_painMat->SetFloat(m_boundId, m_brushBound);
}

void BrushPaint::SetColor(float r, float g, float b, float a, bool change) {
  QEL_HOTFIX(Hotfix0_SetColor, this, r, g, b, a, change);
  if (change) m_color = {r, g, b, a};
  if (m_painMat) m_painMat->SetColor(m_colorId, m_color);
}

void BrushPaint::LerpPaint(float x, float y) {
  QEL_HOTFIX(Hotfix0_LerpPaint, this, x, y);
  const Vector2 point{x, y};
  Paint(point);
  if (!IsZero(m_lastPoint)) {
    const float d = m_brushSize;
    const Vector2 delta = point - m_lastPoint;
    const float dist2 = delta.sqrMagnitude();
    // A brush size of 0 or less fills no gap (the touched points only).
    if (d > 0 && dist2 > d * d) {
      const float dist = std::sqrt(dist2);
      // With brush size 4, going from (10, 10) to (20, 10): the distance is 10, floor(10 / 4) = 2,
      // so dabs land at x = 14 and 18. The end point at 20 is already painted.
      const double gaps = std::floor(static_cast<double>(dist) / static_cast<double>(d));
      // The limit is applied while the count is still a double, since converting a huge quotient
      // to int would be undefined.
      const int n = gaps < kMaxDabsPerGap ? static_cast<int>(gaps) : kMaxDabsPerGap;
      const Vector2 u = dist > 1e-5f ? delta / dist : Vector2{};
      // Paint runs a hotfix slot that could change m_lastPoint; the copy keeps the start of the
      // gap fixed.
      const Vector2 from = m_lastPoint;
      for (int i = 1; i <= n; ++i) Paint(from + u * static_cast<float>(i) * d);
    }
  }
  // Stored even if Paint refused the point, so a stroke that leaves the canvas and returns still
  // fills the part of the gap inside.
  m_lastPoint = point;
}

void BrushPaint::ReleaseTouch() {
  QEL_HOTFIX(Hotfix0_ReleaseTouch, this);
  m_lastPoint = {};
}

void BrushPaint::ClearTexture(float r, float g, float b, float a) {
  QEL_HOTFIX(Hotfix0_ClearTexture, this, r, g, b, a);
  if (m_painMat) {
    m_painMat->SetFloat(m_sizeId, 0.1f);
    m_painMat->SetColor(m_colorId, {r, g, b, a});
    // One and zero give source x 1 + canvas x 0: the old pixels are replaced, alpha included,
    // where alpha blending would mix them in.
    m_painMat->SetInt(m_srcBlendId, kBlendOne);
    m_painMat->SetInt(m_dstBlendId, kBlendZero);
  }
  // Half the size lies inside the canvas, so Paint's range check passes; 101 pixels give 50.
  Paint({static_cast<float>(m_width / 2), static_cast<float>(m_height / 2)});
  // With `change` false the 1s here are ignored: these calls write the stored size and colour
  // back.
  SetBrushSize(1, false);
  SetColor(1, 1, 1, 1, false);
  if (m_painMat) {
    m_painMat->SetInt(m_srcBlendId, kBlendSrcAlpha);
    m_painMat->SetInt(m_dstBlendId, kBlendOneMinusSrcAlpha);
  }
}

void BrushPaint::Paint(Vector2 point) {
  QEL_HOTFIX(Hotfix0_Paint, this, point);
  // Without a canvas the blit would draw to the screen; a canvas a script gave back to the pool
  // is no longer this brush's.
  if (!renderTex || !renderTex->isHeldTemporary() || !m_painMat) return;
  const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
  if (!(point.x >= 0 && point.y >= 0 && point.x <= w && point.y <= h)) return;  // also NaN
  // The shader takes the position as a fraction of the canvas: (50, 25) on 200 x 100 pixels
  // becomes (0.25, 0.25).
  m_painMat->SetVector(m_uvId, {point.x / w, point.y / h, 0, 0});
  engine::Graphics::Blit(nullptr, renderTex, m_painMat);
}

}  // namespace QelGame
