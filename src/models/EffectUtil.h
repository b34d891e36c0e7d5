// Effect helpers for scripts: the quality level written in an object's name (an ending "_L"
// and the level with at least two digits: level 3 gives "fx_L03"). Main thread; no hotfix slots.
#pragma once

#include <cstdint>

#include "engine/GameObject.h"

namespace QelGame {

class EffectUtil {
 public:
  // Names the object "<base>_L<level, two digits at least>", base being its name cut before the
  // last "_L" when that name carries a level. Nothing for a missing object.
  static void SetEffectLevel(const engine::Ref<engine::GameObject>& go, std::int32_t level);
  // The integer after the last "_L" of the name; -1 for a missing object, a name without "_L"
  // or one whose rest is not an integer.
  static std::int32_t GetEffectLevel(const engine::Ref<engine::GameObject>& go);
};

}  // namespace QelGame
