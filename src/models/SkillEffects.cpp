/*
 * Applies the shake, darkening and radial blur of enabled skill effects, and the rim light on a
 * target model's materials. Enabling an extension puts it at the front of static lists shared by
 * all instances; the late phase consults those lists to decide who writes each output, and
 * disabling resets the outputs before or while leaving them. InitShake must have stored a shaker
 * before a push moves anything. The rim light keeps its own list of effects, filled by SetTarget,
 * and walks it each late phase.
 */
#include "models/SkillEffects.h"

#include <algorithm>
#include <cmath>

#include "render/PostProcessManager.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

namespace {

using ExtensionList = std::vector<engine::Ref<SkillEffectExtension>>;

// Entries whose reference has become null are swept out along with the given extension.
void Remove(ExtensionList& list, const SkillEffectExtension* e) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == e || !r.get(); }),
             list.end());
}

// Removing first keeps an extension from being listed twice: with [A, B], enabling B again gives
// [B, A].
void MoveToFront(ExtensionList& list, engine::Ref<SkillEffectExtension> e) {
  Remove(list, e.get());
  list.insert(list.begin(), std::move(e));
}

bool AtFront(const ExtensionList& list, const SkillEffectExtension* e) { return !list.empty() && list.front().get() == e; }

void ApplyRadialBlur(float range, float shape, float alpha) {
  PostProcessManager::instance()->ApplyRadialBlur(range, shape, alpha);
}

constexpr engine::Color kWhite{1, 1, 1, 1};

}  // namespace

// ---- SkillEffectExtension

void SkillEffectExtension::InitShake(const engine::Ref<engine::Transform>& shaker,
                                     const engine::Ref<engine::Transform>& /*holder*/, bool forceInit) {
  // Recording the same shaker again in the middle of a shake would take its pushed position as the
  // origin, so that needs forceInit.
  if (shaker == s_shaker && !forceInit) return;
  s_shaker = shaker;
  if (s_shaker) s_origin = s_shaker->localPosition();
}

void SkillEffectExtension::ResetForTests() {
  s_shaker = nullptr;
  s_origin = {0, 0, 0};
  s_suppression = 0;
  s_current.clear();
  s_currentDark.clear();
}

void SkillEffectExtension::Awake() { set_enabled(false); }

void SkillEffectExtension::OnEnable() {
  MoveToFront(s_current, engine::RefOf(this));
  if (sceneColorApply) MoveToFront(s_currentDark, engine::RefOf(this));
}

void SkillEffectExtension::LateUpdate() {
  if (AtFront(s_current, this)) Push();
  if (AtFront(s_currentDark, this)) Darken();
  Blur();
}

void SkillEffectExtension::Push() const {
  if (!enableShake || !s_shaker) return;
  // Starts from the recorded origin each time, so offsets do not add up over frames: origin y 2
  // and height 0.5 give 2.5 in every late phase.
  engine::Vector3 p = s_origin;
  if (s_suppression >= 0) {
    p.y += height;
    if (std::fabs(forward) > 0.01f) p = p + s_shaker->forward() * forward;
  }
  s_shaker->set_localPosition(p);
}

void SkillEffectExtension::Darken() const {
  if (!sceneColorApply) return;
  ShaderManager::SetGlobalColor(s_suppression < 0 ? kWhite : sceneColor);
}

void SkillEffectExtension::Blur() const {
  // Only a strictly larger alpha stops this one. With alphas 0.5, 0.5 and 0.2 the first two both
  // apply their blur, and the later of them to run decides the result.
  for (const auto& other : s_current)
    if (other && other->radialBlurAlpha > radialBlurAlpha) return;
  ApplyRadialBlur(radialBlurChange / radialBlurShape, radialBlurShape, radialBlurAlpha);
}

void SkillEffectExtension::OnDisable() {
  // The front test has to come before Remove, after which this extension would no longer be found
  // in the list.
  if (AtFront(s_current, this) && enableShake && s_shaker) s_shaker->set_localPosition(s_origin);
  // Clears the blur even while another extension drives it; that one applies its own again in its
  // next late phase.
  ApplyRadialBlur(0, 0, 0);
  Remove(s_current, this);
  if (AtFront(s_currentDark, this) && sceneColorApply) ShaderManager::SetGlobalColor(kWhite);
  Remove(s_currentDark, this);
}

// ---- SkillRimlightFx

void SkillRimlightFx::SetTarget(const engine::Ref<engine::GameObject>& model) {
  if (!model) return;
  auto effects = model->GetComponentsInChildren<ModelShaderEffect>();
  // A running rim light ends the rims it lit on the models it leaves.
  if (isActiveAndEnabled())
    for (const auto& old : m_effects)
      if (old && std::find(effects.begin(), effects.end(), old) == effects.end() && !old->inRim && RimOn(*old))
        old->StopRim();
  m_effects = std::move(effects);
}

bool SkillRimlightFx::RimOn(ModelShaderEffect& effect) {
  const int rim = SIDs::Get().BVRim;
  const auto& copies = effect.materials();
  // An effect without material copies counts as not lit, so there is nothing to stop on it.
  if (copies.empty()) return false;
  for (const auto& m : copies)
    if (m && m->GetFloat(rim) != 1) return false;
  return true;
}

void SkillRimlightFx::LateUpdate() {
  const engine::Vector4 param{rimParamX, rimParamY, rimParamZ, rimParamW};
  const auto& sid = ShaderIDs::Get();
  // Starting a rim or setting its colours runs no script, so the list cannot change under the walk.
  for (const auto& effect : m_effects) {
    if (!effect || effect->inRim) continue;
    if (!RimOn(*effect)) {
      effect->StartRim(rimColor, rimInnerColor, rimMainColor, param);
    } else {
      for (const auto& m : effect->materials()) {
        if (!m) continue;
        m->SetColor(sid.BVRimColor, rimColor);
        m->SetColor(sid.BVRimInnerColor, rimInnerColor);
        m->SetColor(sid.BVRimMainColor, rimMainColor);
        m->SetVector(sid.BVRimParam, param);
      }
    }
    // An effect left with inRim true would be taken as held by a script, and both the next late
    // phase and OnDisable would pass it over.
    effect->inRim = false;
  }
}

void SkillRimlightFx::OnDisable() {
  // Walks a copy, so the loop stays valid if m_effects is replaced while a rim is being stopped.
  const auto effects = m_effects;
  for (const auto& effect : effects)
    if (effect && !effect->inRim && RimOn(*effect)) effect->StopRim();
}

}  // namespace QelGame
