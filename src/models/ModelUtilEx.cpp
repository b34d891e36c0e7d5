/*
 * Gives scripts stateless helpers that find a component on an object and adjust it, adding a
 * collider or cut component where one is needed. Each function starts with its hotfix line, ahead
 * of its own null checks. The texture and flow helpers work on the copies held by
 * ModelShaderEffect, so calling them can be what makes those copies.
 */
#include "models/ModelUtilEx.h"

#include <algorithm>

#include "engine/Mesh.h"
#include "engine/Physics.h"
#include "engine/Renderer.h"
#include "models/CutSkillComponent.h"
#include "models/EffectDelays.h"
#include "models/EffectRendering.h"
#include "models/ModelShaderEffect.h"

namespace QelGame {

using engine::Bounds;
using engine::Vector3;

void ModelUtilEx::SetOffScreenUpdate(const GameObjectRef& go, bool val) {
  QEL_HOTFIX(Hotfix0_SetOffScreenUpdate, go, val);
  if (!go) return;
  for (const auto& r : go->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) r->set_updateWhenOffscreen(val);
}

void ModelUtilEx::CutEffect(const GameObjectRef& effect, float time, float speed) {
  QEL_HOTFIX(Hotfix0_CutEffect, effect, time, speed);
  if (!effect) return;
  // ForceUpdate runs only when a value really changes. The player does not end the function: the
  // cut below follows in either case.
  if (const auto player = effect->GetComponent<OptimizedEffectPlayer>();
      player && (player->speed != speed || player->timeSkip != time)) {
    player->speed = speed;
    player->timeSkip = time;
    player->ForceUpdate();
  }
  if (const auto timeCut = effect->GetComponent<EffectTimeCut>()) {
    timeCut->Cut(time, speed);
    // Returns here so that an object with its own time cut is not also given a CutSkillComponent.
    return;
  }
  CutEffectOld(effect, time, speed);
}

void ModelUtilEx::CutEffectOld(const GameObjectRef& effect, float time, float speed) {
  QEL_HOTFIX(Hotfix0_CutEffectOld, effect, time, speed);
  if (!effect) return;
  auto cut = effect->GetComponent<CutSkillComponent>();
  if (!cut) cut = effect->AddComponent<CutSkillComponent>();
  if (cut) cut->Cut(time, speed);
}

void ModelUtilEx::ChangeColliderBox(const GameObjectRef& go, Vector3 center, Vector3 size) {
  QEL_HOTFIX(Hotfix0_ChangeColliderBox, go, center, size);
  if (!go) return;
  auto box = go->GetComponent<engine::BoxCollider>();
  if (!box) {
    box = go->AddComponent<engine::BoxCollider>();
    if (!box) return;
    // Only a collider made here becomes a trigger; one that was already there keeps its setting.
    box->set_isTrigger(true);
  }
  box->set_center(center);
  box->set_size(size);
}

std::optional<std::vector<Vector3>> ModelUtilEx::GetColliderBox(const GameObjectRef& go) {
  QEL_HOTFIX(Hotfix0_GetColliderBox, go);
  const auto box = go ? go->GetComponent<engine::BoxCollider>() : nullptr;
  if (!box) return std::nullopt;
  // This is the world box, while ChangeColliderBox sets the collider's own centre and size, so the
  // result is not meant to be passed straight back.
  const Bounds b = box->bounds();
  return std::vector<Vector3>{b.center, b.size()};
}

float ModelUtilEx::GetLowBShadowSize(const GameObjectRef& go) {
  QEL_HOTFIX(Hotfix0_GetLowBShadowSize, go);
  if (!go) return 0;
  if (const auto box = go->GetComponent<engine::BoxCollider>()) return CalcLowBShadowSizeByBound(box->bounds());
  const auto filter = go->GetComponent<engine::MeshFilter>();
  const auto mesh = filter ? filter->sharedMesh() : nullptr;
  return mesh ? CalcLowBShadowSizeByBound(mesh->bounds()) : 0;
}

float ModelUtilEx::CalcLowBShadowSizeByBound(const Bounds& bounds) {
  QEL_HOTFIX(Hotfix0_CalcLowBShadowSizeByBound, bounds);
  const Vector3 min = bounds.min(), max = bounds.max();
  // The nearer side counts on each axis. With x from -1 to 3 and z from -2 to 4 the axes give 1
  // and 2, so the size is 2. An axis whose range leaves out 0 gives a negative value, and two of
  // those end as 0.
  const float size = std::max(std::min(max.x, -min.x), std::min(max.z, -min.z));
  return size < 0 ? 0 : size;
}

ModelUtilEx::TextureRef ModelUtilEx::ReplaceTexture(const GameObjectRef& go, const TextureRef& texture) {
  QEL_HOTFIX(Hotfix0_ReplaceTexture, go, texture);
  if (!go || !texture) return nullptr;
  const auto effect = go->GetComponent<ModelShaderEffect>();
  if (!effect) return nullptr;
  TextureRef previous;
  for (const auto& m : effect->materials()) {  // setting a texture runs no script
    if (!m) continue;
    // Read before the new texture goes in, and overwritten by each further copy.
    previous = m->mainTexture();
    m->set_mainTexture(texture);
  }
  return previous;
}

// Sets the keyword directly, outside the effect counter, so the last call decides.
void ModelUtilEx::SetFlowSwitch(const GameObjectRef& go, bool val) {
  QEL_HOTFIX(Hotfix0_SetFlowSwitch, go, val);
  const auto effect = go ? go->GetComponent<ModelShaderEffect>() : nullptr;
  if (!effect) return;
  for (const auto& m : effect->materials()) {
    if (!m) continue;
    if (val)
      m->EnableKeyword("FLOW_ON");
    else
      m->DisableKeyword("FLOW_ON");
  }
}

}  // namespace QelGame
