/*
 * Keeps two lists: the reports gathered since the last frame and the touches the current frame
 * shows. ReportTouch writes only the first and BeginFrame merges it into the second, so readers
 * see one steady set of touches between frame starts.
 */
#include "engine/Input.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

struct InputState {
  std::vector<Touch> touches;
  std::vector<Touch> reports;
};

InputState& State() {
  static InputState s;
  return s;
}

// The pointer goes into the vector and is good only until the list grows or shrinks.
Touch* FindFinger(std::vector<Touch>& list, int fingerId) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

int Input::touchCount() { return static_cast<int>(State().touches.size()); }

Touch Input::GetTouch(int index) {
  const auto& touches = State().touches;
  if (index < 0 || index >= static_cast<int>(touches.size()))
    throw std::out_of_range("Input.GetTouch: index " + std::to_string(index) + " is out of bounds (touchCount " +
                            std::to_string(touches.size()) + ")");
  return touches[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() { return State().touches; }

void Input::ReportTouch(int fingerId, Vector2 position, TouchPhase phase) {
  auto& s = State();
  if (Touch* pending = FindFinger(s.reports, fingerId)) {
    pending->position = position;
    pending->phase = phase;
    return;
  }
  // Tested after the search above, so a finger already in a full list can still be updated.
  if (static_cast<int>(s.reports.size()) >= kMaxTouches) return;
  Touch t;
  t.fingerId = fingerId;
  t.position = position;
  t.phase = phase;
  s.reports.push_back(t);
}

void Input::BeginFrame() {
  auto& s = State();
  // Done before the reports are applied, so a finger that comes down again gets a fresh touch with
  // no delta from its old position.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  for (const Touch& r : s.reports) {
    if (Touch* t = FindFinger(s.touches, r.fingerId)) {
      // Must come before the position is overwritten: from (10, 10) to (15, 12) the delta is (5,
      // 2).
      t->deltaPosition = r.position - t->position;
      t->position = r.position;
      t->phase = r.phase;
    } else if (static_cast<int>(s.touches.size()) < kMaxTouches) {
      s.touches.push_back(r);
    }
  }
  s.reports.clear();
}

void Input::ResetForTests() {
  State().touches.clear();
  State().reports.clear();
}

}  // namespace engine
