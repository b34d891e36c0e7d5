// Quadratic Bezier paths between two points, and a component that walks its object along one.
//
// The curve's control point lies beside the midpoint, turned a quarter about z, so a path that
// runs mostly sideways bulges towards +y whichever way it runs. Both classes are hotfix classes
// and used from Lua. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Transform.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class BezierMove;

// What a move towards a UI element needs of it; the UI toolkit's elements implement it.
struct IUIElement {
  virtual ~IUIElement() = default;
  virtual float width() const = 0;
  virtual float height() const = 0;
  // A point in the element's local space (y down) to world space, through its display object.
  virtual engine::Vector3 LocalToWorld(engine::Vector3 local) const = 0;
};

class BezierUtils {
 public:
  // Most points a path may have; distances beyond any real scene are clamped to it.
  static constexpr int kMaxPathPoints = 100000;
  // Points on a path whose extent is not a finite number.
  static constexpr int kMinPathPoints = 15;

  // (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2: quadratic, whatever the name says.
  static engine::Vector3 CalculateCubicBezierPoint(float t, engine::Vector3 p0, engine::Vector3 p1,
                                                   engine::Vector3 p2);
  // floor(|dx| * 0.02) + 15 + floor(|dy| * 0.02) points for t = 1/count .. 1: the start point is
  // left out and the last point is endPoint.
  static std::vector<engine::Vector3> GetBeizerList(engine::Vector3 startPoint, engine::Vector3 contiolPoint,
                                                    engine::Vector3 endPoint);
  // The midpoint moved dValue along the unit quarter turn of (end - start).
  static engine::Vector3 GetControlPoint(engine::Vector3 startPoint, engine::Vector3 endPoint, float dValue);
  // (x, y, z) turned a quarter about z: counter-clockwise when x > 0, clockwise when x < 0, not at
  // all when x is 0 or the vector is (near) zero. Not normalised.
  static engine::Vector3 GetVertical(float x, float y, float z);
  static engine::Ref<BezierMove> AddComp(const engine::Ref<engine::GameObject>& go);

  static inline HotfixSlot<engine::Vector3(float, engine::Vector3, engine::Vector3, engine::Vector3)>
      Hotfix0_CalculateCubicBezierPoint;
  static inline HotfixSlot<std::vector<engine::Vector3>(engine::Vector3, engine::Vector3, engine::Vector3)>
      Hotfix0_GetBeizerList;
  static inline HotfixSlot<engine::Vector3(engine::Vector3, engine::Vector3, float)> Hotfix0_GetControlPoint;
  static inline HotfixSlot<engine::Vector3(float, float, float)> Hotfix0_GetVertical;
  static inline HotfixSlot<engine::Ref<BezierMove>(const engine::Ref<engine::GameObject>&)> Hotfix0_AddComp;
};

// Moves its object along a Bezier path one point per `speed` seconds of scaled time, then calls
// the played callback (which stays set for later moves).
class BezierMove : public engine::MonoBehaviour {
 public:
  QEL_TYPE(BezierMove, "QelGame.BezierMove", engine::MonoBehaviour)

  BezierMove();
  // Copies the Lua-facing fields only; a copy has no move under way of its own.
  BezierMove(const BezierMove& other);

  // Moves to (x, y, z), one point every `speed` seconds, starting on the next frame.
  void SetEndPos(float x, float y, float z, float speed);
  // Moves to the centre of gObject (at this object's own z) and then calls playedCallBack.
  void Play(const IUIElement* gObject, float speed, std::function<void()> playedCallBack);

  void Update() override;

  // Lua-facing fields.
  engine::Ref<engine::Transform> targe1;  // the transform being moved (own transform once a move starts)
  float hight = 0.5f;                     // sideways distance of the control point from the midpoint
  engine::Ref<engine::Transform> targe2;  // unused
  engine::Vector3 end;                    // world end point
  float speed = 0.1f;                     // seconds between two steps (not a velocity)
  bool isMove = false;

  static inline HotfixSlot<void(BezierMove*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(BezierMove*, float, float, float, float)> Hotfix0_SetEndPos;
  static inline HotfixSlot<void(BezierMove*, const IUIElement*, float, std::function<void()>)> Hotfix0_Play;
  static inline HotfixSlot<void(BezierMove*)> Hotfix0_Update;

 private:
  void RunCtorHotfix();
  void BeginMove();
  void StepMove();

  std::function<void()> m_playedCallBack;
  std::vector<engine::Vector3> m_path;  // points left start at m_pathNext
  std::size_t m_pathNext = 0;
  float m_t = 0;
  bool m_isStart = false;
};

}  // namespace QelGame
