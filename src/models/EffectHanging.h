// What the two effect-hanger families share (ModelEffectLoader, ModelFxLoader): layers, bone
// names, simulation spaces, the alpha write, the engine-log texts. Not for scripts.
#pragma once

#include <string_view>

#include "engine/GameObject.h"
#include "engine/Material.h"

namespace QelGame::effecthanging {

inline constexpr std::string_view kBrokenEffect = "[ERROR] 特效完整性已经被破坏！这边直接删除。";
inline constexpr std::string_view kNoUnhangCallback = "[ERROR] 没有指定 onEffectUnhang 回调！这边直接删除。";

// The layer on every object of the subtree, inactive ones included.
void SetLayer(engine::GameObject& root, int layer);
// The last "/"-segment of a bone path.
std::string_view BoneName(std::string_view bonePath);
// Every particle system on the active objects of the subtree whose space is custom with a live
// transform simulates in the direct child of `model` of that transform's name, when there is one.
void FixSimulationSpace(const engine::GameObject& node, const engine::Transform& model);
// "_GAVIXColor" = (1, 1, 1, alpha) on every renderer of the subtree's active objects, each read
// into `block` first so its other values stay.
void SetAlpha(const engine::GameObject& go, float alpha, engine::MaterialPropertyBlock& block);

}  // namespace QelGame::effecthanging
