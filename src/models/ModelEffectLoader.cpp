/*
 * Moves the nodes of an effect instance onto a model's bones and later destroys them or hands them
 * back. Hang checks the instance, unhangs the previous effect, fills m_nodes with markers, applies
 * the remembered alpha and visibility, and registers the loader with ModelEffectManager. Unhang
 * reverses this through the virtual DoUnhang, which the pooled loader overrides to return the
 * instance through a callback. Activations and that callback can run other code that re-enters the
 * loader, so state is cleared before calling out and lists are copied before nodes are activated.
 */
#include "models/ModelEffectLoader.h"

#include <utility>

#include "engine/Debug.h"
#include "foundation/Memory.h"
#include "models/EffectHanging.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningBoneDriver.h"

namespace QelGame {

using engine::GameObject;
using engine::Ref;
using engine::Transform;

// ---- ModelEffectLoader

bool ModelEffectLoader::Hang(const Ref<GameObject>& effectRoot) {
  // Every refusal comes before Unhang, so a bad instance never costs the model the effect it
  // already has.
  if (!effectRoot || IsDestroyed() || !gameObject()) return false;
  const auto info = effectRoot->GetComponent<ModelEffectInfo>();
  const auto controller = effectRoot->GetComponent<EffectLevelController>();
  if (!info || !controller) return false;
  Unhang();
  // The pooled unhang's callback may have destroyed this loader or the instance, or hung
  // another effect here: that one stays.
  const auto self = gameObject();
  if (IsDestroyed() || !self || Holding() || !effectRoot || !info || !controller) return false;
  m_effectLevelController = controller;
  m_effectRoot = effectRoot;
  if (!m_nodes) m_nodes.emplace();
  const auto me = self->transform();
  // Done before the loop below moves nodes out of the instance.
  if (isSetLayer) effecthanging::SetLayer(*effectRoot, self->layer());
  m_gpuSkinning = self->GetComponent<GPUSkinning>();
  const auto metadata = info->metadataList;  // the list as it is now: activations run behaviours
  for (const auto& entry : metadata) {
    if (!entry) continue;
    Ref<Transform> parent;
    // A GPU-skinned model without a bone driver leaves parent null; there is no fallback to the
    // path search. An entry without a parent is skipped and gets no marker, so its node stays
    // where it was in the instance.
    if (m_gpuSkinning) {
      if (const auto driver = m_gpuSkinning->boneDriver)
        parent = driver->GetBoneNodeTemp(std::string(effecthanging::BoneName(entry->bonePath)));
    } else {
      parent = me->Find(entry->bonePath);
    }
    if (!parent || !entry->effectGO) continue;
    const auto node = entry->effectGO;
    node->transform()->SetParent(parent, false);
    auto marker = node->GetComponent<ModelEffectNode>();
    // An instance that was hung before can still carry its marker, which is reused with the level
    // it already has. Only a new marker takes the level from the entry.
    if (!marker) {
      marker = node->AddComponent<ModelEffectNode>();
      if (marker) marker->level = entry->level;
    }
    if (marker) m_nodes->push_back(marker);
  }
  effectRoot->transform()->SetParent(me, false);
  // The alpha first: it reaches only renderers of active objects, and a hidden effect is shown
  // later with it.
  if (m_alpha != 1) SetAlpha(m_alpha);
  if (!m_isShow) Show(false);
  FixSimulationSpace();
  ModelEffectManager::Add(engine::RefOf(this));
  return true;
}

void ModelEffectLoader::Unhang() {
  ModelEffectManager::Remove(engine::RefOf(this));
  // Forgotten first: the pooled unhang's callback may hang the next effect, controller included.
  m_effectLevelController = nullptr;
  // Virtual: the pooled loader returns the instance here instead of destroying it. The bone driver
  // is asked to check only afterwards, once the nodes have left the bones.
  DoUnhang(false);
  GPUSkinningCheckEmpty();
}

void ModelEffectLoader::DoUnhang(bool) {
  if (m_nodes) {
    // The member list is emptied before anything is destroyed, so the loop works on a list that
    // nobody else can reach.
    const auto nodes = std::exchange(*m_nodes, {});
    for (const auto& marker : nodes)
      if (marker) Memory::Destroy(marker->gameObject());
  }
  Memory::DestroyNull(m_effectRoot);
}

void ModelEffectLoader::FixSimulationSpace() {
  if (!m_nodes) return;
  const auto me = transform();
  if (!me) return;
  // Only the nodes moved onto bones are visited, not the effect root. The pooled loader overrides
  // this with an empty body, so the call in Hang does nothing there.
  for (const auto& marker : *m_nodes) {
    if (!marker) continue;
    if (const auto go = marker->gameObject()) effecthanging::FixSimulationSpace(*go, *me);
  }
}

void ModelEffectLoader::ChangeEffectLevel(std::int32_t level) {
  if (!m_effectLevelController) return;
  // The controller goes first, so for hung nodes the marker rule below has the last word. With
  // level 2 and markers of levels 1, 2 and 3, the first two nodes become active and the third
  // inactive.
  m_effectLevelController->Change(level);
  if (m_nodes) {
    const auto nodes = *m_nodes;  // activations run behaviours
    for (const auto& marker : nodes)
      if (marker)
        if (const auto go = marker->gameObject()) go->SetActive(level >= marker->level);
  }
  GPUSkinningCheckEmpty();
}

void ModelEffectLoader::GPUSkinningCheckEmpty() {
  if (!m_gpuSkinning) return;
  if (const auto driver = m_gpuSkinning->boneDriver) driver->CheckEmpty();
}

void ModelEffectLoader::Show(bool show) {
  // Stored even when nothing hangs, because Hang reads it to hide an effect that arrives later.
  m_isShow = show;
  if (m_nodes) {
    const auto nodes = *m_nodes;
    for (const auto& marker : nodes)
      if (marker)
        if (const auto go = marker->gameObject()) go->SetActive(show);
  }
  if (m_effectRoot) m_effectRoot->SetActive(show);
}

void ModelEffectLoader::SetAlpha(float alpha) {
  m_alpha = alpha;
  if (m_nodes)
    for (const auto& marker : *m_nodes)
      if (marker) SetGameObjectAlpha(marker->gameObject(), alpha);
  if (m_effectRoot) SetGameObjectAlpha(m_effectRoot, alpha);
}

void ModelEffectLoader::SetGameObjectAlpha(const Ref<GameObject>& go, float alpha) {
  if (!go) return;
  if (!m_materialPropertyBlock) m_materialPropertyBlock.emplace();
  effecthanging::SetAlpha(*go, alpha, *m_materialPropertyBlock);
}

void ModelEffectLoader::OnComponentDestroy() {
  // The registry entry goes first, then the effect, then the driver check, which still needs
  // m_gpuSkinning and so must run before that reference is dropped.
  engine::MonoBehaviour::OnComponentDestroy();
  ModelEffectManager::Remove(engine::RefOf(this));
  DoUnhang(true);
  GPUSkinningCheckEmpty();
  m_gpuSkinning = nullptr;
  m_effectLevelController = nullptr;
}

// ---- ModelEffectLoaderTemp

void ModelEffectLoaderTemp::DoUnhang(bool fromOnDestroy) {
  // Shown before the alpha is reset, because alpha reaches only active objects. Both calls need
  // m_nodes and m_effectRoot still filled in.
  if (!m_isShow) Show(true);
  if (m_alpha != 1) SetAlpha(1);
  // When the loader itself is being destroyed, the effect is destroyed with it and the callback is
  // not called.
  if (fromOnDestroy) {
    ModelEffectLoader::DoUnhang(true);
    return;
  }
  bool broken = false;
  if (m_effectRoot) {
    if (m_nodes) {
      const auto root = m_effectRoot->transform();
      for (const auto& marker : *m_nodes) {
        // A marker or node destroyed while hung means the instance is no longer whole. The loop
        // still goes on, so the remaining nodes return under the root.
        const auto go = marker ? marker->gameObject() : nullptr;
        if (go)
          go->transform()->SetParent(root, false);
        else
          broken = true;
      }
    }
  } else {
    // With the root gone, nodes still in the list have nothing to return to, which also counts as
    // broken.
    broken = m_nodes && !m_nodes->empty();
  }
  if (broken || !onEffectUnhang) {
    ModelEffectLoader::DoUnhang(false);
    if (broken) engine::Debug::LogWarning(effecthanging::kBrokenEffect);
    if (!onEffectUnhang) engine::Debug::LogWarning(effecthanging::kNoUnhangCallback);
    return;
  }
  // Nothing was hung. Callback and key stay set, so a caller can assign them before the first Hang
  // and they survive the Unhang inside it.
  if (!m_effectRoot) return;
  // Forget everything before calling back: the callback may hang again here.
  const auto root = std::exchange(m_effectRoot, nullptr);
  if (m_nodes) m_nodes->clear();
  const auto callback = std::exchange(onEffectUnhang, nullptr);
  const auto key = std::exchange(loaderKey, {});
  callback(root, key);
}

// ---- ModelEffectManager

CustomGeneric::DictionaryObject2Object& ModelEffectManager::Set() {
  // A dictionary used as a set: the loaders are the keys and every value is null.
  static CustomGeneric::DictionaryObject2Object s_all;  // main thread only
  return s_all;
}

void ModelEffectManager::Add(const Ref<ModelEffectLoader>& loader) {
  if (loader.get()) Set().TryAdd(loader.shared(), nullptr);
}

void ModelEffectManager::Remove(const Ref<ModelEffectLoader>& loader) {
  if (loader.get()) Set().Remove(loader.shared());
}

std::vector<Ref<ModelEffectLoader>> ModelEffectManager::all() {
  std::vector<Ref<ModelEffectLoader>> out;
  out.reserve(static_cast<std::size_t>(Set().Count()));
  // The cast is unchecked. It holds because Set is private and Add, the one place that inserts,
  // accepts only ModelEffectLoader references.
  for (const auto& pair : Set())
    out.emplace_back(std::static_pointer_cast<ModelEffectLoader>(pair.key));
  return out;
}

void ModelEffectManager::ResetForTests() { Set().Clear(); }

}  // namespace QelGame
