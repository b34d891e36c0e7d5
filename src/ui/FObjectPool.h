// The pool of UI objects and display objects by kind (framework addition): disposed objects
// wait here, with their engine objects inactive under the holder "FObjectPool", until the
// factory asks for one of their kind.
//
// A kind is an object's full type name ("Gavix.GButton"). Each kind keeps a last-in-first-out
// stack and a cap: with max >= 1 a return is refused once the stack holds more than max
// objects (so a kind keeps max + 1), max 0 or -1 means no cap. While the pool is being
// cleared or trimmed, the objects it destroys cannot come back into it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Transform.h"
#include "ui/EventDispatcher.h"

namespace ui {

class FObjectPool {
 public:
  struct TypePool {
    std::vector<std::shared_ptr<EventDispatcher>> stack;
    int max = -1;
  };

  static bool s_enable();
  // Setting the value it has does nothing; switching off clears the pool.
  static void set_s_enable(bool value);

  // Makes the kind's stack when missing and sets its cap; an empty name does nothing.
  static void SetTypeMax(const std::string& typeFullName, int max);
  static void SetTypeMax(const engine::TypeInfo* type, int max);

  // False when the switch is off, the kind is at its cap, or the object is null or already
  // pooled; otherwise the object enters the pool and its engine object goes under the holder.
  static bool ReturnObject(const std::shared_ptr<EventDispatcher>& obj);
  // The most recently returned object of the kind, out of the pool; null when there is none.
  static std::shared_ptr<EventDispatcher> GetObject(const std::string& typeFullName);
  static std::shared_ptr<EventDispatcher> GetObject(const engine::TypeInfo* type);
  template <class T>
  static std::shared_ptr<T> GetObject() {
    return std::dynamic_pointer_cast<T>(GetObject(T::StaticType().fullName));
  }

  // Destroys ceil(deletePercent x count) objects of every kind (deletePercent clamped to 0..1).
  static void Shallow(float deletePercent);
  // Destroys every pooled object, forgets every kind and cap, and destroys the holder.
  static void Clear();
  // "<kind>: <count>" lines of UI-object kinds, then of display-object kinds, each sorted, and
  // the two totals; rebuilt only when the pool changed since the last report.
  static std::string Dump();
  static bool poolDirty();
  static void set_poolDirty(bool value);

  // Inspection: the count of one kind, and the holder (null when none).
  static int Count(const std::string& typeFullName);
  static engine::Ref<engine::Transform> holder();

  // Back to start: on, empty, no caps (tests).
  static void ResetForTests();
};

}  // namespace ui
