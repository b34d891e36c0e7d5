/*
 * Turns touch points into transparent discs on a texture. SetTarget fills one pixel array and puts
 * a working texture on the material; SmothErase scales a point, places dabs through Erase, lets
 * Soften rework the pixels just recorded, and then uploads the array. The array is the authority:
 * the texture is only written from it, and GetProgress counts in it. SetPaintSize and SetTarget
 * must both have succeeded before a touch has any effect, and ReleaseTouch must separate strokes,
 * or the next touch is joined to the last one by a line.
 */
#include "render/Eraser.h"

#include <algorithm>
#include <cmath>

#include "engine/Debug.h"
#include "engine/Renderer.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"

namespace QelGame {

namespace {

// Unique while columns stay below 100000: row 2, column 5 gives 200005. The row is widened first
// because row 30000 already gives 3000000000, more than 32 bits hold.
std::int64_t PixelKey(int row, int column) { return std::int64_t{row} * 100000 + column; }

// A coordinate truncated towards zero as an integer, kept far outside every texture so that
// the disc arithmetic below cannot overflow; NaN is none.
constexpr float kFar = 1 << 30;
// Returns false and leaves the output untouched for NaN.
bool Truncate(float v, std::int64_t& out) {
  if (std::isnan(v)) return false;
  // Clamped before the cast, since converting a float outside the integer's range is undefined.
  // -3.7 becomes -3.
  out = static_cast<std::int64_t>(std::clamp(v, -kFar, kFar));
  return true;
}

}  // namespace

Eraser::Eraser() { RunCtorHotfix(); }

// Only the brush and paint sizes are carried over; the stroke point, pixels and dirty records
// start at their defaults.
Eraser::Eraser(const Eraser& other)
    : engine::MonoBehaviour(other),
      _brushSize(other._brushSize),
      _brushSizeD10(other._brushSizeD10),
      m_width(other.m_width),
      m_height(other.m_height) {
  RunCtorHotfix();
}

void Eraser::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void Eraser::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  ReleaseTarget();
}

void Eraser::OnComponentDestroy() {
  engine::MonoBehaviour::OnComponentDestroy();
  if (!awoken()) ReleaseTarget();
}

// Drops references and pixels without destroying the texture, so ReleaseTarget has to destroy it
// first. Brush and paint sizes survive for the next target.
void Eraser::Forget() {
  _target = nullptr;
  _targetMaterial = nullptr;
  _targetTexture = nullptr;
  _oriColors.clear();
}

void Eraser::SetTarget(engine::Ref<engine::Transform> target) {
  QEL_HOTFIX(Hotfix0_SetTarget, this, target);
  if (!target) {
    engine::Debug::LogWarning("[Eraser] target为空，跳过");
    Forget();
    return;
  }
  // Going on would read the working texture back as the source, with its erased alpha, because the
  // material already shows it.
  if (target == _target) {
    engine::Debug::LogWarning("[Eraser] 相同的target，跳过");
    return;
  }
  const auto renderer = target->gameObject()->GetComponentInChildren<engine::Renderer>();
  if (!renderer) {
    engine::Debug::LogWarning(Format("[Eraser] {0}没有Renderer，跳过，保持原样", target->name()));
    return;
  }
  const auto material = renderer->material();
  if (!material) {
    engine::Debug::LogWarning(Format("[Eraser] {0}没有材质，跳过", target->name()));
    Forget();
    return;
  }
  // The pixels must be readable: without them every dab would index an empty array.
  const auto source = engine::RefCast<engine::Texture2D>(material->mainTexture());
  if (!source || !source->isReadable()) {
    engine::Debug::LogWarning(Format("[Eraser] {0}的主贴图不可读，跳过", target->name()));
    Forget();
    return;
  }
  auto copy = engine::Texture2D::Create(source->width(), source->height());
  if (!copy) {  // the engine logged why
    Forget();
    return;
  }
  // Despite its name this becomes the live array that dabs modify, not a backup of the source. Its
  // length is width x height, which Erase and Soften check before indexing.
  _oriColors = source->GetPixels();
  copy->SetPixels(_oriColors);
  copy->Apply();
  material->set_mainTexture(copy);
  // The members change only after each check has passed and the material shows the copy.
  _targetTexture = std::move(copy);
  _targetMaterial = material;
  _target = std::move(target);
  engine::Debug::Log(Format("贴图：name={0}, width={1}, heigth={2}, colors={3}", _targetTexture->name(),
                            _targetTexture->width(), _targetTexture->height(), _oriColors.size()));
}

void Eraser::SetTargetGO(engine::Ref<engine::GameObject> target) {
  QEL_HOTFIX(Hotfix0_SetTargetGO, this, target);
  // A null object is passed on as a null transform, so it takes the path that forgets the current
  // target.
  SetTarget(target ? target->transform() : nullptr);
}

void Eraser::SetPaintSize(int s1, int s2) {
  QEL_HOTFIX(Hotfix0_SetPaintSize, this, s1, s2);
  // A refused size leaves the earlier one in force. Stored sizes of at least 1 also keep the
  // divisions in SmothErase away from zero.
  if (s1 < 1 || s2 < 1) {
    engine::Debug::LogWarning(Format("[Eraser] 大小无效：width={0}, heigth={1}，跳过", s1, s2));
    return;
  }
  m_width = s1;
  m_height = s2;
  engine::Debug::Log(Format("[Eraser] 初始化大小：width={0}, heigth={1}", s1, s2));
}

void Eraser::SetBrushSize(float size, int divide) {
  QEL_HOTFIX(Hotfix0_SetBrushSize, this, size, divide);
  // A step of 0 would make the dab count of a gap infinite.
  if (!(size > 0) || std::isinf(size)) {
    engine::Debug::LogWarning(Format("[Eraser] 笔刷大小无效：{0}，跳过", size));
    return;
  }
  _brushSize = size;
  // Size 30 with divide 3 steps 10 pixels; a divide of 1, 0 or less steps the full 30.
  _brushSizeD10 = divide >= 2 ? size / static_cast<float>(divide) : size;
  engine::Debug::Log(Format("[Eraser] 初始化笔刷大小：{0}", size));
}

void Eraser::SmothErase(float x, float y) {
  QEL_HOTFIX(Hotfix0_SmothErase, this, x, y);
  if (!_targetTexture || _oriColors.empty() || m_width < 1 || m_height < 1) return;
  // With a 512 pixel wide texture and an input width of 1024, x = 300 lands on pixel 150.
  const float px = static_cast<float>(_targetTexture->width()) / static_cast<float>(m_width) * x;
  const float py = static_cast<float>(_targetTexture->height()) / static_cast<float>(m_height) * y;
  // The point (0, 0) stands for no stroke, the state ReleaseTouch restores. Anchoring erases
  // nothing.
  if (_lastPointX == 0 && _lastPointY == 0) {  // the first touch of a stroke anchors it
    _lastPointX = px;
    _lastPointY = py;
    return;
  }
  const bool soften = s_BLUR_RANGE > 0;
  // Emptied on each call, so softening touches only pixels cleared by this call.
  _dirtyIndexList.clear();
  _dirtyFlags.clear();

  const float d = _brushSizeD10;
  const float dx = px - _lastPointX, dy = py - _lastPointY;
  const float dist2 = dx * dx + dy * dy;
  if (dist2 > d * d) {
    const float dist = std::sqrt(dist2);
    // A gap of 25 with step 10 gives 3 dabs, at 10, 20 and 30 along the line. The count stays a
    // double until it is compared with the cap, so the cast to int cannot overflow.
    const double steps = std::ceil(static_cast<double>(dist) / static_cast<double>(d));
    const int n = steps < kMaxDabsPerGap ? static_cast<int>(steps) : kMaxDabsPerGap;
    const float ux = dist > 1e-5f ? dx / dist : 0, uy = dist > 1e-5f ? dy / dist : 0;
    const float fromX = _lastPointX, fromY = _lastPointY;
    for (int i = 1; i <= n; ++i) {
      const float along = static_cast<float>(i) * d;
      Erase(fromX + ux * along, fromY + uy * along, soften);
    }
  } else {
    Erase(px, py, soften);
  }
  // The stroke continues from the touch point itself, not from the centre of the last dab.
  _lastPointX = px;
  _lastPointY = py;
  if (!_targetTexture) return;  // a filled Erase slot may have released the target
  if (soften) Soften();
  _targetTexture->SetPixels(_oriColors);
  _targetTexture->Apply();
}

void Eraser::Erase(float x, float y, bool record) {
  QEL_HOTFIX(Hotfix0_Erase, this, x, y, record);
  if (!_targetTexture) return;
  const std::int64_t width = _targetTexture->width(), height = _targetTexture->height();
  if (_oriColors.size() != static_cast<std::size_t>(width * height)) return;
  std::int64_t cx = 0, cy = 0, r = 0;
  if (!Truncate(x, cx) || !Truncate(y, cy) || !Truncate(_brushSize, r) || r < 0) return;
  // Only the part of the disc's square inside the texture.
  const std::int64_t top = std::min(cy + r, height - 1), right = std::min(cx + r, width - 1);
  // A disc wholly outside leaves the range empty: centre column -20 with radius 10 ends at -10,
  // below the first column 0.
  for (std::int64_t i = std::max<std::int64_t>(cy - r, 0); i <= top; ++i) {
    for (std::int64_t k = std::max<std::int64_t>(cx - r, 0); k <= right; ++k) {
      // The rim is included: at radius 10 the offset (6, 8) gives 100 and is cleared, (7, 8) gives
      // 113 and is not. Radius 0 clears the centre pixel alone.
      if ((k - cx) * (k - cx) + (i - cy) * (i - cy) > r * r) continue;
      _oriColors[static_cast<std::size_t>(i * width + k)].a = 0;
      // Neighbouring dabs overlap, so the set keeps a pixel from being listed, and later softened,
      // twice.
      if (record && _dirtyFlags.insert(PixelKey(static_cast<int>(i), static_cast<int>(k))).second)
        _dirtyIndexList.push_back({static_cast<int>(i), static_cast<int>(k)});
    }
  }
}

// Gives each recorded pixel the mean alpha of its neighbours in a square window, leaving itself
// out. With range 1, an inner pixel with three opaque neighbours out of eight gets 3 / 8 = 0.375.
void Eraser::Soften() {
  const int width = _targetTexture->width(), height = _targetTexture->height();
  if (_oriColors.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return;
  const int range = s_BLUR_RANGE;
  // In place and in the recorded order: later pixels see the softened alpha of earlier ones.
  for (const DirtyPixel& p : _dirtyIndexList) {
    // The range is cut to the distance to each edge before adding, so even a huge range neither
    // leaves the texture nor overflows. A corner pixel with range 1 has 3 neighbours.
    const int rowFrom = p.row - std::min(range, p.row), rowTo = p.row + std::min(range, height - 1 - p.row);
    const int colFrom = p.column - std::min(range, p.column), colTo = p.column + std::min(range, width - 1 - p.column);
    float sum = 0;
    int count = 0;
    for (int i = rowFrom; i <= rowTo; ++i) {
      const engine::Color* row = &_oriColors[static_cast<std::size_t>(i) * static_cast<std::size_t>(width)];
      for (int k = colFrom; k <= colTo; ++k) {
        if (i == p.row && k == p.column) continue;
        sum += row[k].a;
        ++count;
      }
    }
    // A texture of one pixel has no neighbours; its alpha then stays as it is.
    if (count > 0)
      _oriColors[static_cast<std::size_t>(p.row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(p.column)]
          .a = sum / static_cast<float>(count);
  }
}

float Eraser::GetProgress() {
  QEL_HOTFIX(Hotfix0_GetProgress, this);
  if (_oriColors.empty()) return 0;
  // Pixels that were transparent in the source count from the start, while softened ones with
  // alpha above 0 do not count.
  const auto erased = std::count_if(_oriColors.begin(), _oriColors.end(), [](const engine::Color& c) { return c.a <= 0; });
  return static_cast<float>(erased) / static_cast<float>(_oriColors.size());
}

void Eraser::ReleaseTouch() {
  QEL_HOTFIX(Hotfix0_ReleaseTouch, this);
  _lastPointX = 0;
  _lastPointY = 0;
}

void Eraser::ReleaseTarget() {
  QEL_HOTFIX(Hotfix0_ReleaseTarget, this);
  // Must come before Forget, which clears the reference needed here.
  Memory::Destroy(_targetTexture);
  Forget();
}

}  // namespace QelGame
