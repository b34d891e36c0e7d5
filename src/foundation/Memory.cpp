/*
 * Passes live objects to the engine's destroy call and ignores null ones.
 */
#include "foundation/Memory.h"

#include "engine/Object.h"

namespace QelGame {

void Memory::Destroy(const engine::Ref<engine::Object>& obj) {
  if (obj) engine::Destroy(obj);
}

}  // namespace QelGame
