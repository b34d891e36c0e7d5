// The marker an effect hung on a model's bone node carries: the bone driver counts a node as
// carrying something visible while an active object below it holds one (CheckEmpty). level is
// the effect's quality level. Main thread; no hotfix slots.
#pragma once

#include <cstdint>

#include "engine/MonoBehaviour.h"

namespace QelGame {

class ModelEffectNode : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ModelEffectNode, "QelGame.ModelEffectNode", engine::MonoBehaviour)

  ModelEffectNode() = default;
  ModelEffectNode(const ModelEffectNode& other) : engine::MonoBehaviour(other), level(other.level) {}

  std::int32_t level = 0;
};

}  // namespace QelGame
