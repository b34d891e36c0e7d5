// Null-safe destruction of engine objects.
#pragma once

#include "engine/Object.h"

namespace QelGame {

class Memory {
 public:
  // Deferred destruction (end of frame); nothing for a missing or already destroyed object.
  static void Destroy(const engine::Ref<engine::Object>& obj);

  // Destroy, then clear the caller's reference.
  template <class T>
  static void DestroyNull(engine::Ref<T>& obj) {
    Destroy(obj);
    obj = nullptr;
  }
};

}  // namespace QelGame
