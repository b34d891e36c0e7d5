/*
 * Keeps the effect records of a template usable after it is copied, and switches effect nodes by
 * quality level. Copying takes two steps: the copy constructor duplicates the records, which still
 * refer to the template's nodes, and RemapReferences then redirects those references. Without the
 * duplication, the remap would also alter the template's own records.
 */
#include "models/ModelEffectInfo.h"

#include <algorithm>

namespace QelGame {

namespace {

template <class T>
std::vector<std::shared_ptr<T>> CopyRecords(const std::vector<std::shared_ptr<T>>& from) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(from.size());
  // Null entries are kept as null, so positions in the copy match those in the source.
  for (const auto& r : from) out.push_back(r ? std::make_shared<T>(*r) : nullptr);
  return out;
}

}  // namespace

// ---- ModelEffectInfo

ModelEffectInfo::ModelEffectInfo(const ModelEffectInfo& other)
    : engine::MonoBehaviour(other),
      skeletonId(other.skeletonId),
      totalLevel(other.totalLevel),
      metadataList(CopyRecords(other.metadataList)) {}

std::vector<std::string> ModelEffectInfo::GetNodeNames() const {
  std::vector<std::string> names;
  names.reserve(metadataList.size());
  for (const auto& m : metadataList) {
    if (!m) {
      // A null record yields an empty name, so names[i] still belongs to metadataList[i].
      names.emplace_back();
      continue;
    }
    const std::string& path = m->bonePath;
    const auto slash = path.rfind('/');
    // Cutting at the slash first keeps dots in parent names out of the search: "Arm.L/Hand" gives
    // "Hand". Only the last dot counts, so "Hand.R.01" gives "Hand.R".
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    names.push_back(std::move(name));
  }
  return names;
}

void ModelEffectInfo::RemapReferences(const engine::ObjectRemap& remap) {
  for (const auto& m : metadataList)
    if (m) remap(m->effectGO);
}

// ---- EffectLevelController

EffectLevelController::EffectLevelController(const EffectLevelController& other)
    : engine::MonoBehaviour(other),
      maxLevel(other.maxLevel),
      nodeList(CopyRecords(other.nodeList)),
      m_currentLevel(other.m_currentLevel) {}

void EffectLevelController::Change(std::int32_t lv) {
  lv = std::max(std::min(lv, maxLevel), 0);
  // The initial -1 can never equal a clamped level, so a first call made before Start always walks
  // the nodes.
  if (lv == m_currentLevel) return;
  // A node's activation may run script-side behaviours: walk a copy of the list.
  const auto list = nodeList;
  // The copied list shares its records with nodeList, so the actived flags set here persist.
  for (const auto& info : list) {
    if (!info || !info->node) continue;
    // With maxLevel 3, a request for 5 becomes 3 and shows a node of level 2; level 1 hides it.
    // Level 0 hides even nodes whose own level is 0.
    const bool active = lv > 0 && lv >= info->level;
    if (active == info->actived) continue;
    info->actived = active;
    info->node->SetActive(active);
  }
  m_currentLevel = lv;
}

void EffectLevelController::Change(const engine::Ref<engine::GameObject>& go, std::int32_t level) {
  if (!go) return;
  if (auto controller = go->GetComponent<EffectLevelController>()) controller->Change(level);
}

void EffectLevelController::RemapReferences(const engine::ObjectRemap& remap) {
  for (const auto& info : nodeList)
    if (info) remap(info->node);
}

void EffectLevelController::Start() {
  if (m_currentLevel == -1) m_currentLevel = maxLevel;
}

}  // namespace QelGame
