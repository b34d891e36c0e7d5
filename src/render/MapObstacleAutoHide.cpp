/*
 * Fades obstacles out while the camera's line of sight hits them and back in afterwards. Obstacles
 * register with the manager when enabled, after building their materials. The manager refreshes
 * its hit list by ray cast every few frames, and on every frame passes each registered obstacle a
 * hit flag. The obstacle turns that flag into a progress value and an alpha, and swaps materials
 * at the shown end of the fade.
 */
#include "render/MapObstacleAutoHide.h"

#include <algorithm>
#include <cmath>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Time.h"
#include "foundation/Memory.h"
#include "render/CameraManager.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

void MapObstacleAutoHide::set_fadeDuration(float seconds) {
  if (!(seconds > 0)) {  // also refuses NaN: a fade must end
    engine::Debug::LogWarning("MapObstacleAutoHide.fadeDuration must be above 0; " + std::to_string(seconds) +
                              " is refused.");
    return;
  }
  s_fadeDuration = seconds;
}

void MapObstacleAutoHide::BuildGroups() {
  // Set before the early return, so the groups are built at most once per obstacle.
  m_built = true;
  const auto go = gameObject();
  if (!go) return;
  if (const int layer = engine::LayerMask::NameToLayer(LayerName); layer >= 0) go->set_layer(layer);
  const ShaderIDs& ids = ShaderIDs::Get();
  const auto depthShader = ShaderManager::Get("Qel/DepthOnly");
  for (const auto& renderer : go->GetComponentsInChildren<engine::Renderer>(false)) {
    const engine::Ref<engine::Material> old = renderer->sharedMaterial();
    if (!old) continue;  // nothing to copy
    const auto owner = renderer->gameObject();
    auto sorting = owner->GetComponent<engine::SortingGroup>();
    if (!sorting) sorting = owner->AddComponent<engine::SortingGroup>();
    if (sorting) {
      sorting->set_sortingOrder(1000);
      sorting->set_enabled(false);
    }

    auto copy = engine::New<engine::Material>(*old);
    copy->set_name(old->name() + "(temp)");
    copy->SetInt(ids.SrcBlend, 5);
    copy->SetInt(ids.DstBlend, 10);
    copy->SetInt(ids.ZWrite, 0);
    copy->set_renderQueue(3002);
    // An array is copied only when its count property exists and is above 0: "_AmbientArray"
    // depends on "_AmbientArray_Num".
    for (const std::string& n : ArrayProperties) {
      const std::string num = n + "_Num";
      if (!old->HasProperty(num)) continue;
      const int count = old->GetInt(num);
      if (count <= 0) continue;
      copy->SetInt(num, count);
      copy->SetVectorArray(engine::Shader::PropertyToID(n), old->GetVectorArray(engine::Shader::PropertyToID(n)));
    }

    auto depth = engine::New<engine::Material>(depthShader);
    depth->set_name(old->name() + "(depth)");
    // One below the copy's 3002, so the depth-only material draws before the translucent one.
    depth->set_renderQueue(3001);
    depth->set_mainTexture(old->mainTexture());
    depth->SetVector(ids.DepthOffset, {0.02f, 0, 0, 0});
    // Uses the copy's own cutoff where it has one, so both materials clip alike; otherwise 0.5.
    depth->SetFloat(ids.Cutoff, copy->HasProperty(ids.Cutoff) ? copy->GetFloat(ids.Cutoff) : 0.5f);

    auto group = std::make_shared<Group>();
    group->renderer = renderer;
    group->oldMaterial = old;
    // The order matters: DoFadeInOut writes the alpha to entry 1.
    group->newMaterials = {depth, copy};
    group->sortingGroup = sorting;
    groups.push_back(std::move(group));
  }
}

void MapObstacleAutoHide::Wear(bool faded) {
  // m_faded changes together with the materials, because DoFadeInOut relies on it to know what is
  // worn.
  m_faded = faded;
  for (const auto& g : groups) {
    if (!g) continue;
    if (g->renderer) {
      if (faded)
        g->renderer->set_sharedMaterials(g->newMaterials);
      else
        g->renderer->set_sharedMaterials({g->oldMaterial});
    }
    if (g->sortingGroup) g->sortingGroup->set_enabled(faded);
  }
}

void MapObstacleAutoHide::DoFadeInOut(bool hit) {
  float p = m_hideProgress;
  m_isHide = hit;
  // The setter keeps the divisor above 0. A frame of 0.02 s with a duration of 0.5 s gives a step
  // of 0.04, so a full fade takes about 25 frames.
  const float step = engine::Time::deltaTime() / s_fadeDuration;
  const int fadeId = ShaderIDs::Get().SceneFadeProgress;
  // Progress begins at 1 although a new obstacle is shown normally. Without this reset, a first
  // hit would find p at 1 and never start the fade.
  if (hit && !m_faded && p > 0) p = 0;  // not wearing the faded materials: it is shown
  if (hit && p < 1) {
    m_hideProgress = p + step;
    // Progress can overshoot by a step, hence the clamp. With minAlpha 0.2, progress 0.5 gives 1 -
    // 0.8 * 0.5 = 0.6, and 1.02 gives 0.2.
    const float alpha = 1 + (minAlpha - 1) * std::clamp(m_hideProgress, 0.f, 1.f);
    for (const auto& g : groups)
      if (g && g->newMaterials.size() > 1 && g->newMaterials[1]) g->newMaterials[1]->SetFloat(fadeId, alpha);
    // p is the value before this step, so the swap happens on the first step of a fade, after the
    // alpha has been set.
    if (p <= 0) Wear(true);
  } else if (!hit && p > 0) {
    m_hideProgress = p - step;
    const float alpha = 1 + (minAlpha - 1) * std::clamp(m_hideProgress, 0.f, 1.f);
    for (const auto& g : groups)
      if (g && g->newMaterials.size() > 1 && g->newMaterials[1]) g->newMaterials[1]->SetFloat(fadeId, alpha);
    // The original material returns only once the fade is back at fully shown, so the swap comes
    // at alpha 1.
    if (m_hideProgress <= 0) Wear(false);
  }
}

void MapObstacleAutoHide::OnEnable() {
  if (!m_built) BuildGroups();
  MapObstacleAutoHideManager::Add(engine::RefOf(this));
}

void MapObstacleAutoHide::OnDisable() { MapObstacleAutoHideManager::Remove(engine::RefOf(this)); }

void MapObstacleAutoHide::OnDestroy() {
  MapObstacleAutoHideManager::Remove(engine::RefOf(this));
  // The materials in newMaterials were created by BuildGroups and are destroyed here; oldMaterial
  // is left alone.
  for (const auto& g : groups)
    if (g)
      for (auto& m : g->newMaterials) Memory::Destroy(m);
  groups.clear();
}

void MapObstacleAutoHideManager::Add(const engine::Ref<MapObstacleAutoHide>& com) {
  if (s_instance && com) s_instance->m_components.Add(com);
}

void MapObstacleAutoHideManager::Remove(const engine::Ref<MapObstacleAutoHide>& com) {
  if (s_instance && com.get()) s_instance->m_components.Remove(com.get());
}

bool MapObstacleAutoHideManager::WasHit(const MapObstacleAutoHide* com) const {
  for (const auto& hit : m_hitObjects)
    if (hit.get() == com) return true;
  return false;
}

void MapObstacleAutoHideManager::Awake() {
  s_instance = engine::RefOf(this);
  const int layer = engine::LayerMask::NameToLayer(MapObstacleAutoHide::LayerName);
  // The mask has one bit, that of the obstacle layer: layer 6 gives 64. The & 31 keeps the shift
  // within the width of the integer.
  m_layerMask = static_cast<int>(1u << (static_cast<unsigned>(layer) & 31u));
  m_hitObjects.reserve(kMaxHits);
}

void MapObstacleAutoHideManager::CastLineOfSight() {
  const auto rig = CameraManager::instance();
  const auto camera = rig ? rig->sceneCamera() : nullptr;
  if (!camera) return;
  const auto t = camera->transform();
  const engine::Vector3 forward = t->forward();
  const float length = forward.magnitude();
  const engine::Vector3 d = length > 1e-5f ? forward / length : engine::Vector3{0, 0, 0};
  // The start moves back and the ray grows by the same distance: with 14 and 18 it is 32 long and
  // still ends 18 in front of the camera.
  const engine::Ray ray(t->position() - d * getBackDistance, forward);
  const int n = engine::Physics::RaycastNonAlloc(ray, m_hitInfos, rayMaxDistance + getBackDistance, m_layerMask);
  for (int i = 0; i < n; ++i) {
    const auto go = m_hitInfos[static_cast<std::size_t>(i)].gameObject();
    const auto obstacle = go ? go->GetComponent<MapObstacleAutoHide>() : nullptr;
    // An obstacle hit through several colliders is listed once.
    if (obstacle && !WasHit(obstacle.get())) m_hitObjects.push_back(obstacle);
  }
}

void MapObstacleAutoHideManager::Update() {
  const auto rig = CameraManager::instance();
  if (!rig || !rig->sceneCamera()) return;
  // With frameLimit 8 the ninth frame casts. The frames between reuse the last hit list, so fades
  // keep moving without a new ray.
  if (++m_curFrame > frameLimit) {
    m_curFrame = 0;
    m_hitObjects.clear();
    CastLineOfSight();
  }
  // An obstacle missing from the hit list gets false, which is what fades it back in.
  m_components.WalkAlive([this](MapObstacleAutoHide& obstacle) { obstacle.DoFadeInOut(WasHit(&obstacle)); });
}

}  // namespace QelGame
