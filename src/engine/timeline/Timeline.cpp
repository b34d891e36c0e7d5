#include "engine/timeline/Timeline.h"

namespace timeline {

void PlayableGraph::ProcessFrame(const Playable& playable, const engine::Ref<engine::Object>& playerData,
                                 double time) const {
  if (!playable.IsValid()) return;
  playable.behaviour->ProcessFrame(playable, FrameData{time}, playerData);
}

std::vector<PlayableBinding> TimelineAsset::outputs() const {
  std::vector<PlayableBinding> out;
  out.reserve(tracks.size());
  for (const auto& t : tracks) out.push_back({engine::Ref<engine::Object>(t), t ? t->name() : std::string()});
  return out;
}

void PlayableDirector::SetGenericBinding(const engine::Ref<engine::Object>& key, const engine::Ref<engine::Object>& value) {
  if (!key) return;
  for (auto& [k, v] : bindings_)
    if (k.get() == key.get()) {
      v = value;
      return;
    }
  bindings_.emplace_back(key, value);
}

engine::Ref<engine::Object> PlayableDirector::GetGenericBinding(const engine::Ref<engine::Object>& key) const {
  for (const auto& [k, v] : bindings_)
    if (key && k.get() == key.get()) return v ? v : engine::Ref<engine::Object>();
  return {};
}

void PlayableDirector::SetReferenceValue(const std::string& name, const engine::Ref<engine::Object>& value) {
  references_[name] = value;
}

engine::Ref<engine::Object> PlayableDirector::GetReferenceValue(const std::string& name) const {
  auto it = references_.find(name);
  if (it == references_.end() || !it->second) return {};
  return it->second;
}

engine::Ref<engine::Object> PlayableDirector::Resolve(const ExposedReference& ref) const {
  if (auto v = GetReferenceValue(ref.exposedName)) return v;
  if (ref.defaultValue) return ref.defaultValue;
  return {};
}

}  // namespace timeline
