/*
 * Runs a director's timeline for one moment and keeps the bindings and references looked up along
 * the way. Evaluate walks the tracks and their clips, has a clip's asset make its playable on
 * first need, and passes it to the graph with the object bound to the track. It reads `time` but
 * doesn't advance it, so the caller sets the clock before each call. Playables are remembered by
 * track and clip index until the director is given another asset.
 */
#include "engine/timeline/Timeline.h"

#include "engine/GameObject.h"

namespace timeline {

void PlayableGraph::ProcessFrame(const Playable& playable, const engine::Ref<engine::Object>& playerData,
                                 double time) const {
  if (!playable.IsValid()) return;
  playable.behaviour->ProcessFrame(playable, FrameData{time}, playerData);
}

std::vector<PlayableBinding> TimelineAsset::outputs() const {
  std::vector<PlayableBinding> out;
  out.reserve(tracks.size());
  // A null track still gets an entry, with an empty name, so output indexes match track indexes.
  for (const auto& t : tracks) out.push_back({engine::Ref<engine::Object>(t), t ? t->name() : std::string()});
  return out;
}

void PlayableDirector::SetGenericBinding(const engine::Ref<engine::Object>& key, const engine::Ref<engine::Object>& value) {
  if (!key) return;
  // Keys match by object identity, and binding a key again replaces its value in place, so a key
  // has at most one entry.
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
  // A name that is missing and a name stored with a null value both come back null here, so both
  // fall through to the default.
  if (auto v = GetReferenceValue(ref.exposedName)) return v;
  if (ref.defaultValue) return ref.defaultValue;
  return {};
}

void PlayableDirector::Evaluate() {
  if (playableAsset.get() != evaluated_.get()) {
    made_.clear();
    graph_ = PlayableGraph();
    evaluated_ = playableAsset;
  }
  const auto asset = engine::RefCast<TimelineAsset>(playableAsset);
  if (!asset) return;
  // Copies: a playable's frame may run a script that changes the asset or the director.
  const auto tracks = asset->tracks;
  for (const auto& track : tracks) {
    if (!track) continue;
    const auto clips = track->clips;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const TimelineClip& clip = clips[i];
      // The end is exclusive: with clips at 0 to 2 and 2 to 4, time 2 runs just the second. A clip
      // of zero duration never runs.
      if (!clip.asset || !(clip.start <= time && time < clip.start + clip.duration)) continue;
      const Made* made = nullptr;
      for (const auto& m : made_)
        if (m.track.get() == track.get() && m.clip == i) made = &m;
      if (!made) {
        // An invalid playable is remembered as well, so an asset that makes none isn't asked
        // again; ProcessFrame skips it.
        made_.push_back({track, i, clip.asset->CreatePlayable(graph_, engine::Ref<engine::Object>(gameObject()))});
        made = &made_.back();
      }
      // A copy, because the frame may call Evaluate again and grow or clear made_, which would
      // leave `made` dangling.
      const Playable playable = made->playable;
      graph_.ProcessFrame(playable, GetGenericBinding(track), time);
    }
  }
}

}  // namespace timeline
