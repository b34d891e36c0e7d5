// Touch input of the headless engine: what the host (or a test) reports, seen by scripts as the
// touches of the current frame. Coordinates are screen pixels, origin at the lower left.
//
// Reports wait for the next frame: when Engine::Step begins a frame, the touches that ended or
// were cancelled in the previous frame are dropped, the others become Stationary (delta zero),
// and then the reports arrive: each updates the touch of its finger (delta from its previous
// position) or adds one. A second report for a finger before the frame replaces the first. At
// most kMaxTouches fingers are tracked; reports for more are ignored. Main thread.
#pragma once

#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;  // since the finger's previous frame
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

class Input {
 public:
  static constexpr int kMaxTouches = 16;

  static int touchCount();
  // The index-th touch of this frame; std::out_of_range outside 0..touchCount-1.
  static Touch GetTouch(int index);
  static const std::vector<Touch>& touches();

  // ---- the host's side (and the tests')
  // A finger's state for the next frame.
  static void ReportTouch(int fingerId, Vector2 position, TouchPhase phase);
  // The frame's touches from the reports (Engine::Step, at the start of a frame).
  static void BeginFrame();

  static void ResetForTests();
};

}  // namespace engine
