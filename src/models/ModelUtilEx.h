// Script helpers over models and effects: off-screen skin updates, the skill fast-forward of an
// effect, the box collider (made as a trigger when missing) and its world box, the size of a
// model's low shadow, and the main texture and flow keyword of its material copies.
//
// Every helper takes missing (null or destroyed) objects: null, 0 or nothing. Hotfix class:
// every operation carries a slot. Main thread.
#pragma once

#include <optional>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Texture.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class ModelUtilEx {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;
  using TextureRef = engine::Ref<engine::Texture>;

  // Every skinned mesh renderer on the object's active objects updates off screen exactly when
  // `val`.
  static void SetOffScreenUpdate(const GameObjectRef& go, bool val);
  // The fast-forward of an effect to `time` seconds in, then at `speed`: an OptimizedEffectPlayer
  // whose speed or time skip differs takes both and updates; then the object's EffectTimeCut
  // cuts, or, without one, its CutSkillComponent (made when missing).
  static void CutEffect(const GameObjectRef& effect, float time, float speed);
  // The CutSkillComponent's cut alone.
  static void CutEffectOld(const GameObjectRef& effect, float time, float speed);
  // The object's box collider, or a new one marked as trigger: centre and size.
  static void ChangeColliderBox(const GameObjectRef& go, engine::Vector3 center, engine::Vector3 size);
  // { centre, size } of the box collider's world box; null without object or box collider.
  static std::optional<std::vector<engine::Vector3>> GetColliderBox(const GameObjectRef& go);
  // CalcLowBShadowSizeByBound of the box collider's world box, else of the shared mesh bounds of
  // the object's mesh filter; 0 without either.
  static float GetLowBShadowSize(const GameObjectRef& go);
  // max(min(max.x, -min.x), min(max.z, -min.z)), and 0 when that is negative.
  static float CalcLowBShadowSizeByBound(const engine::Bounds& bounds);
  // Every model-material copy of the object's ModelShaderEffect gets the texture as main texture;
  // the previous main texture of the last copy (null without copies). Null, nothing changed, when
  // the object, the texture or the material effect is missing.
  static TextureRef ReplaceTexture(const GameObjectRef& go, const TextureRef& texture);
  // The keyword "FLOW_ON" on every model-material copy of the object's ModelShaderEffect.
  static void SetFlowSwitch(const GameObjectRef& go, bool val);

  // ---- hotfix slots
  static inline HotfixSlot<void(const GameObjectRef&, bool)> Hotfix0_SetOffScreenUpdate;
  static inline HotfixSlot<void(const GameObjectRef&, float, float)> Hotfix0_CutEffect;
  static inline HotfixSlot<void(const GameObjectRef&, float, float)> Hotfix0_CutEffectOld;
  static inline HotfixSlot<void(const GameObjectRef&, engine::Vector3, engine::Vector3)> Hotfix0_ChangeColliderBox;
  static inline HotfixSlot<std::optional<std::vector<engine::Vector3>>(const GameObjectRef&)> Hotfix0_GetColliderBox;
  static inline HotfixSlot<float(const GameObjectRef&)> Hotfix0_GetLowBShadowSize;
  static inline HotfixSlot<float(const engine::Bounds&)> Hotfix0_CalcLowBShadowSizeByBound;
  static inline HotfixSlot<TextureRef(const GameObjectRef&, const TextureRef&)> Hotfix0_ReplaceTexture;
  static inline HotfixSlot<void(const GameObjectRef&, bool)> Hotfix0_SetFlowSwitch;
};

}  // namespace QelGame
