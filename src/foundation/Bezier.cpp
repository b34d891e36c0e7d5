/*
 * Computes points on a quadratic curve and steps a transform through them over time. SetEndPos and
 * Play just record the target and raise m_isStart; the next Update builds the path from wherever
 * the object then stands. GetControlPoint, by way of GetVertical, decides how the curve bends, and
 * GetBeizerList samples it. After that, Update takes at most one point a frame until the path runs
 * out, then calls the played callback.
 */
#include "foundation/Bezier.h"

#include <cmath>

#include "engine/Time.h"

namespace QelGame {

using engine::Vector3;

namespace {

// Whole part of |delta| * 0.02, in float as the path length has always been computed; -1 when
// the value is not finite.
int PointsFor(float delta) {
  const float scaled = std::fabs(delta) * 0.02f;
  if (!std::isfinite(scaled)) return -1;
  // Clamped before the cast, since converting a float too large for int is undefined.
  if (scaled >= static_cast<float>(BezierUtils::kMaxPathPoints)) return BezierUtils::kMaxPathPoints;
  return static_cast<int>(scaled);
}

int PathPointCount(Vector3 start, Vector3 end) {
  const int fromX = PointsFor(end.x - start.x);
  const int fromY = PointsFor(end.y - start.y);
  if (fromX < 0 || fromY < 0) return BezierUtils::kMinPathPoints;
  // Extents of 120 in x and 70 in y give 2 + 15 + 1 = 18 points. The z extent plays no part.
  const long long count = static_cast<long long>(fromX) + BezierUtils::kMinPathPoints + fromY;
  return static_cast<int>(std::min<long long>(count, BezierUtils::kMaxPathPoints));
}

}  // namespace

Vector3 BezierUtils::CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
  QEL_HOTFIX(Hotfix0_CalculateCubicBezierPoint, t, p0, p1, p2);
  const float u = 1.0f - t;
  return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}

std::vector<Vector3> BezierUtils::GetBeizerList(Vector3 startPoint, Vector3 contiolPoint, Vector3 endPoint) {
  QEL_HOTFIX(Hotfix0_GetBeizerList, startPoint, contiolPoint, endPoint);
  const int count = PathPointCount(startPoint, endPoint);
  std::vector<Vector3> path;
  path.reserve(static_cast<std::size_t>(count));
  // The count is at least 15, so the division is never by zero. At i == count, t is exactly 1 and
  // just the endPoint term is left.
  for (int i = 1; i <= count; ++i)
    path.push_back(CalculateCubicBezierPoint(static_cast<float>(i) / static_cast<float>(count), startPoint,
                                             contiolPoint, endPoint));
  return path;
}

Vector3 BezierUtils::GetControlPoint(Vector3 startPoint, Vector3 endPoint, float dValue) {
  QEL_HOTFIX(Hotfix0_GetControlPoint, startPoint, endPoint, dValue);
  const Vector3 d = endPoint - startPoint;
  // From (0, 0, 0) to (100, 0, 0) with dValue 0.5, the turned vector is (0, 100, 0), its unit (0,
  // 1, 0), and the result (50, 0.5, 0). When d.x is 0 nothing is turned, so the control point
  // stays on the line and the path is straight.
  const Vector3 n = GetVertical(d.x, d.y, d.z).normalized();
  return startPoint + d * 0.5f + n * dValue;
}

Vector3 BezierUtils::GetVertical(float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_GetVertical, x, y, z);
  // The turn axis is (0, 0, s) with s the x part of the unit vector: only its sign matters.
  const float s = Vector3{x, y, z}.normalized().x;
  // Either way the new y is |x|: (3, 4) becomes (-4, 3) and (-3, 4) becomes (4, 3).
  if (s > 0) return {-y, x, z};
  if (s < 0) return {y, -x, z};
  return {x, y, z};
}

engine::Ref<BezierMove> BezierUtils::AddComp(const engine::Ref<engine::GameObject>& go) {
  QEL_HOTFIX(Hotfix0_AddComp, go);
  if (!go) return nullptr;
  return go->AddComponent<BezierMove>();
}

BezierMove::BezierMove() { RunCtorHotfix(); }

// A copy taken during a move has isMove set but an empty path, so its first due step just clears
// isMove, with no callback to call.
BezierMove::BezierMove(const BezierMove& other)
    : engine::MonoBehaviour(other),
      targe1(other.targe1),
      hight(other.hight),
      targe2(other.targe2),
      end(other.end),
      speed(other.speed),
      isMove(other.isMove) {
  RunCtorHotfix();
}

// The constructor slot is read after the whole body and called with the new instance.
void BezierMove::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

void BezierMove::SetEndPos(float x, float y, float z, float speed) {
  QEL_HOTFIX(Hotfix0_SetEndPos, this, x, y, z, speed);
  // A move under way isn't stopped here; the next Update replaces its path with one from the
  // current position. A callback from an earlier Play stays set and is called when this move ends.
  end = {x, y, z};
  this->speed = speed;
  m_isStart = true;
}

void BezierMove::Play(const IUIElement* gObject, float speed, std::function<void()> playedCallBack) {
  QEL_HOTFIX(Hotfix0_Play, this, gObject, speed, playedCallBack);
  // With no element nothing changes: a running move and its callback carry on.
  if (!gObject) return;
  Vector3 centre = gObject->LocalToWorld({gObject->width() * 0.5f, gObject->height() * -0.5f, 0.0f});
  centre.z = transform()->position().z;
  // The centre is taken once, so the move doesn't follow an element that shifts later.
  end = centre;
  this->speed = speed;
  m_playedCallBack = std::move(playedCallBack);
  m_isStart = true;
}

void BezierMove::Update() {
  QEL_HOTFIX(Hotfix0_Update, this);
  // Starting comes first, so a new move's first frame already counts towards its first step.
  if (m_isStart) BeginMove();
  if (isMove) StepMove();
}

void BezierMove::BeginMove() {
  targe1 = transform();
  const Vector3 from = targe1->position();
  const Vector3 control = BezierUtils::GetControlPoint(from, end, hight);
  m_path = BezierUtils::GetBeizerList(from, control, end);
  m_pathNext = 0;
  isMove = true;
  m_isStart = false;
}

void BezierMove::StepMove() {
  m_t += engine::Time::deltaTime();
  // At most one point per frame: with speed 0.1, a frame of 0.25 s still moves one point.
  if (m_t < speed) return;
  m_t = 0;  // the excess is dropped
  if (m_pathNext < m_path.size()) {
    // The index advances even when the transform is gone, so the move still ends and the callback
    // still comes.
    if (targe1) targe1->set_position(m_path[m_pathNext]);
    ++m_pathNext;
    return;
  }
  // Reached one interval after the last point: 15 points at 0.1 s take at least 1.6 s. The flag is
  // cleared first, so the callback sees the move as finished.
  isMove = false;
  // A copy: the callback may start another move and replace itself.
  if (auto callback = m_playedCallBack) callback();
}

}  // namespace QelGame
