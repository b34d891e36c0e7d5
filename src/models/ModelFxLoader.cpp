/*
 * Hangs effect instances on a model by keeping the moved nodes and the instance root in one list,
 * m_nodes, which showing, fading and the plain unhang simply walk. Both Hang versions start with
 * BeginHang, which refuses bad input and unhangs the old effect, then attach nodes through
 * FindBone and add the loader to the registry. The pooled loader also remembers the instance
 * itself, so that Unhang can gather the nodes back under it and pass it to the callback. Lists and
 * references are emptied before that callback runs, since it may hang again.
 */
#include "models/ModelFxLoader.h"

#include <utility>

#include "engine/Debug.h"
#include "foundation/Memory.h"
#include "foundation/collections/Dictionary.h"
#include "models/EffectHanging.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningBoneDriver.h"

namespace QelGame {

using engine::GameObject;
using engine::Ref;
using engine::Transform;

namespace {

// Holds the loaders as keys with null values. It is separate from ModelEffectManager's set, so
// neither list shows the other kind of loader.
CustomGeneric::DictionaryObject2Object& Registry() {
  static CustomGeneric::DictionaryObject2Object s_all;  // main thread only
  return s_all;
}

}  // namespace

// ---- ModelFxLoader

std::vector<Ref<ModelFxLoader>> ModelFxLoader::all() {
  std::vector<Ref<ModelFxLoader>> out;
  out.reserve(static_cast<std::size_t>(Registry().Count()));
  for (const auto& pair : Registry()) out.emplace_back(std::static_pointer_cast<ModelFxLoader>(pair.key));
  return out;
}

void ModelFxLoader::ResetForTests() { Registry().Clear(); }

// shared_from_this needs the loader to be owned by a shared_ptr, so neither this nor TryRemoveSelf
// may be called from a constructor or destructor.
void ModelFxLoader::TryAddSelf() { Registry().TryAdd(shared_from_this(), nullptr); }

void ModelFxLoader::TryRemoveSelf() { Registry().Remove(shared_from_this()); }

std::int32_t ModelFxLoader::maxEffectLevel() const {
  return m_effectLevelController ? m_effectLevelController->maxLevel : 0;
}

// Puts these settings back to their defaults, so a value assigned before Awake runs is lost.
// abPath and exposeBones are left alone.
void ModelFxLoader::Awake() {
  category = 0;
  type = 0;
  isUseFullPath = true;
  isSetLayer = true;
  isShow = true;
}

Ref<Transform> ModelFxLoader::FindBone(const ModelEffectMetadata& entry, const Ref<GPUSkinning>& model) const {
  // On a GPU-skinned model the bone name alone is used and isUseFullPath has no effect; without a
  // driver the result is null. Otherwise, for the bonePath "Root/Arm/Hand", the full-path setting
  // looks up the whole string and the other setting looks up just "Hand".
  if (model) {
    const auto driver = model->boneDriver;
    return driver ? driver->GetBoneNode(std::string(effecthanging::BoneName(entry.bonePath))) : nullptr;
  }
  const auto me = transform();
  if (!me) return nullptr;
  return isUseFullPath ? me->Find(entry.bonePath) : me->Find(effecthanging::BoneName(entry.bonePath));
}

Ref<ModelEffectInfo> ModelFxLoader::BeginHang(const Ref<GameObject>& instance) {
  if (!instance || IsDestroyed() || !gameObject()) return nullptr;
  const auto info = instance->GetComponent<ModelEffectInfo>();
  const auto controller = instance->GetComponent<EffectLevelController>();
  if (!info || !controller) return nullptr;
  // Set before Unhang on purpose: if the unhang callback hangs another effect, that nested hang
  // stores its own controller last and it stays in place.
  m_effectLevelController = controller;
  Unhang();
  // The pooled unhang's callback may have destroyed this loader or the instance, or hung
  // another effect here: that one stays.
  if (IsDestroyed() || !gameObject() || Holding() || !instance || !info) return nullptr;
  if (!m_nodes) m_nodes.emplace();
  if (isSetLayer) effecthanging::SetLayer(*instance, gameObject()->layer());
  return info;
}

bool ModelFxLoader::Hang(const Ref<GameObject>& instance) {
  const auto info = BeginHang(instance);
  if (!info) return false;
  const auto self = gameObject();
  const auto model = self->GetComponent<GPUSkinning>();
  const auto metadata = info->metadataList;
  for (const auto& entry : metadata) {
    if (!entry || !entry->effectGO) continue;
    // A node without a bone is not listed and stays in the instance. With three entries and one
    // missing bone, the list ends up with two nodes plus the instance, three objects in all.
    if (const auto parent = FindBone(*entry, model)) {
      entry->effectGO->transform()->SetParent(parent, false);
      m_nodes->push_back(entry->effectGO);
    }
  }
  instance->transform()->SetParent(self->transform(), false);
  m_nodes->push_back(instance);
  if (!isShow) Show(false);
  TryAddSelf();
  FixSimulationSpace();
  return true;
}

void ModelFxLoader::Unhang() {
  if (m_nodes) {
    // The list is emptied first, so the loader already counts as not hanged while the objects are
    // destroyed.
    const auto nodes = std::exchange(*m_nodes, {});
    for (const auto& node : nodes) Memory::Destroy(node);
  }
  TryRemoveSelf();
}

void ModelFxLoader::ChangeEffectLevel(std::int32_t level) {
  if (m_effectLevelController) m_effectLevelController->Change(level);
}

void ModelFxLoader::Show(bool show) {
  if (m_nodes) {
    const auto nodes = *m_nodes;  // activations run behaviours
    for (const auto& node : nodes)
      if (node) node->SetActive(show);
  }
  isShow = show;
}

void ModelFxLoader::SetAlpha(float alpha) {
  // With no list yet the value is dropped, and it is stored nowhere, so callers set the alpha
  // again after each hang.
  if (!m_nodes) return;
  if (!m_materialPropertyBlock) m_materialPropertyBlock.emplace();
  for (const auto& node : *m_nodes)
    if (node) effecthanging::SetAlpha(*node, alpha, *m_materialPropertyBlock);
}

void ModelFxLoader::FixSimulationSpace() {
  const auto me = transform();
  if (!m_nodes || !me) return;
  for (const auto& node : *m_nodes)
    if (node) effecthanging::FixSimulationSpace(*node, *me);
}

void ModelFxLoader::OnComponentDestroy() {
  engine::MonoBehaviour::OnComponentDestroy();
  // The pooled form calls back into scripts from here: a failure there ends nothing else.
  try {
    // Virtual: the plain loader runs Unhang, the pooled one ClearEffect, which may call the
    // callback.
    OnLoaderDestroy();
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
  }
  // Unhang removes the loader too, but this call also runs after a caught exception, so the entry
  // goes whichever way the cleanup ended.
  TryRemoveSelf();
}

// ---- ModelFxLoaderTemp

Ref<Transform> ModelFxLoaderTemp::effectParent() {
  // Falls back to the loader's own transform and keeps it, so later calls return the same parent
  // until another is set or ClearEffect drops it.
  if (!m_effectParent) m_effectParent = transform();
  return m_effectParent;
}

bool ModelFxLoaderTemp::Hang(const Ref<GameObject>& instance) {
  const auto info = BeginHang(instance);
  if (!info) return false;
  const auto self = gameObject();
  // Must follow BeginHang: the Unhang in there takes whatever this member holds, and would treat
  // the new instance as the old one.
  m_hangFxInstance = instance;
  if (!nodePairs) nodePairs.emplace();
  // Entries without a node leave this instance's own list for good.
  auto& list = info->metadataList;
  // Runs from the back so that erase shifts only entries already visited; three entries are
  // visited as 2, 1, 0, and an empty list not at all. Dropping empty entries now means Unhang will
  // not mistake them for nodes lost while hanging.
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i] && list[i]->effectGO) continue;
    engine::Debug::LogWarning("[ModelFxLoaderTemp2] 模型特效" + instance->name() + "包含空的特效结点，bonePath=" +
                              (list[i] ? list[i]->bonePath : std::string()));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const auto model = self->GetComponent<GPUSkinning>();
  const auto metadata = list;
  for (const auto& entry : metadata) {
    if (!entry || !entry->effectGO) continue;  // a node destroyed by a warning's log handler
    if (const auto parent = FindBone(*entry, model)) {
      entry->effectGO->transform()->SetParent(parent, false);
      m_nodes->push_back(entry->effectGO);
    } else if (displayAllOnNoParent) {
      // The node stays inside the instance, but being listed it is also activated and faded
      // directly by Show and SetAlpha.
      m_nodes->push_back(entry->effectGO);
    }
  }
  instance->transform()->SetParent(effectParent(), false);
  m_nodes->push_back(instance);
  if (!isShow) Show(false);
  TryAddSelf();
  return true;
}

void ModelFxLoaderTemp::Unhang() {
  // Taken out at once, so a nested or repeated Unhang finds no instance and cannot hand it back
  // twice.
  const auto instance = std::exchange(m_hangFxInstance, nullptr);
  bool broken = false;
  if (instance)
    if (const auto info = instance->GetComponent<ModelEffectInfo>()) {
      const auto root = instance->transform();
      // A missing node does not stop the loop: the others still go back under the root, so
      // destroying a broken instance takes them along.
      for (const auto& entry : info->metadataList) {
        if (entry && entry->effectGO)
          entry->effectGO->transform()->SetParent(root, false);
        else
          broken = true;
      }
    }
  // Forget the effect before calling back: the callback may hang again here.
  std::vector<Ref<GameObject>> listed;
  if (m_nodes) listed = std::exchange(*m_nodes, {});
  if (nodePairs) nodePairs->clear();
  TryRemoveSelf();
  if (!instance) {
    // Nothing to hand back: what still hangs on the bones goes too.
    bool leftOnBones = false;
    // The first Hang also comes through here by way of BeginHang; its list is empty, so nothing is
    // destroyed and no warning appears.
    for (const auto& node : listed)
      if (node) {
        Memory::Destroy(node);
        leftOnBones = true;
      }
    if (leftOnBones) engine::Debug::LogWarning(effecthanging::kBrokenEffect);
    return;
  }
  // Tested before broken, so an effect that is damaged and also has no callback logs only the
  // callback warning.
  if (!onEffectUnhang) {
    Memory::Destroy(instance);
    engine::Debug::LogWarning(effecthanging::kNoUnhangCallback);
  } else if (broken) {
    Memory::Destroy(instance);
    engine::Debug::LogWarning(effecthanging::kBrokenEffect);
  } else {
    // Called through a copy, because the callback may replace or clear onEffectUnhang while it
    // runs. The member itself is kept for the next unhang.
    const auto callback = onEffectUnhang;
    callback(instance, loaderKey);
  }
}

void ModelFxLoaderTemp::ClearEffect() {
  // Comes first because Unhang still needs the callback and the key that are cleared below.
  Unhang();
  m_effectParent = nullptr;
  onEffectUnhang = nullptr;
  loaderKey.clear();
}

}  // namespace QelGame
