// Effect helpers for scripts: the quality level written in an object's name (an ending "_L"
// and the level with at least two digits: level 3 gives "fx_L03"), the sector warning's shape,
// the simulation space of world-space particle systems, a two-point line, pausing and resuming
// an effect, and its alpha. Missing objects do nothing. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/ParticleSystem.h"
#include "engine/Transform.h"

namespace QelGame {

class EffectUtil {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;

  // Names the object "<base>_L<level, two digits at least>", base being its name cut before the
  // last "_L" when that name carries a level. Nothing for a missing object.
  static void SetEffectLevel(const GameObjectRef& go, std::int32_t level);
  // The integer after the last "_L" of the name; -1 for a missing object, a name without "_L"
  // or one whose rest is not an integer.
  static std::int32_t GetEffectLevel(const GameObjectRef& go);

  // Under the child "guadian": "edge01" and "edge02" keep their local Euler x and get y 0 and
  // z = angle / 2; the shared materials of the mesh renderers of "sphere01" and "sphere02" get
  // "_SubTex" offset (angle / 360 + maskOffset, 0) and scale (1, 1). A missing part is the
  // warning "扇形预警特效名称不对" (edges found before it stay turned). `scale` is not used.
  static void SetSectorEffect(const GameObjectRef& go, float scale, float angle, float maskOffset);
  // SetGameObjSimulationSpaceCustom on each object of the list.
  static void SetSimulationSpaceCustom(const std::vector<GameObjectRef>& objects,
                                       const engine::Ref<engine::Transform>& customSimulationSpace,
                                       engine::ParticleSystemSimulationSpace type);
  // Every particle system on the active objects under `go` that simulates in world space gets
  // the space `type` and, when `customSimulationSpace` exists, that transform.
  static void SetGameObjSimulationSpaceCustom(const GameObjectRef& go,
                                              const engine::Ref<engine::Transform>& customSimulationSpace,
                                              engine::ParticleSystemSimulationSpace type);
  // A line renderer with exactly two positions on the transform's object: world space, from
  // start to end. Anything else: nothing.
  static void SetLineRenderer(const engine::Ref<engine::Transform>& transform, engine::Vector3 startPos,
                              engine::Vector3 endPos);
  // Every animator, then every particle system, on the object's active objects gets the pause
  // recorder of its object (made when missing) set to it and initialised.
  static void PauseEffect(const GameObjectRef& go);
  // Destroys every pause recorder on the object's active objects; each restores what it recorded
  // when it goes (at the end of the frame).
  static void ResumeEffect(const GameObjectRef& go);
  // "_GAVIXColor" = (1, 1, 1, alpha) on every renderer of the effect's active objects, through one
  // shared property block (each renderer's other values kept).
  static void SetAlpha(const GameObjectRef& effect, float alpha);
};

}  // namespace QelGame
