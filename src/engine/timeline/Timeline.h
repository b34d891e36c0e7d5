// The timeline package of the headless engine, as far as bindings and script tracks use it: a
// director whose timeline asset lists its outputs (one per track), tracks with their clips in
// order, clip assets (the control clip with its exposed source-object reference), generic
// bindings and exposed reference values on the director, and script playables made in a graph
// whose per-frame processing is called by whoever drives the graph or the director (tests and
// scripts: nothing is played or evaluated on its own). Main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace timeline {

// A reference resolved through the director: by its exposed name when the director has a value
// under it, else the default value.
struct ExposedReference {
  std::string exposedName;
  engine::Ref<engine::Object> defaultValue;
};

class PlayableGraph;
class PlayableBehaviour;

// A playable of a graph: the behaviour it runs (null for an invalid playable).
struct Playable {
  std::shared_ptr<PlayableBehaviour> behaviour;
  bool IsValid() const { return behaviour != nullptr; }
  template <class T>
  std::shared_ptr<T> GetBehaviour() const {
    return std::dynamic_pointer_cast<T>(behaviour);
  }
};

// What a frame's processing is told (the stand-in keeps only the frame's time).
struct FrameData {
  double time = 0;
};

class PlayableBehaviour {
 public:
  virtual ~PlayableBehaviour() = default;
  // Called for each frame the graph evaluates while the playable is inside its clip, with the
  // object the track is bound to.
  virtual void ProcessFrame(const Playable& playable, const FrameData& info, const engine::Ref<engine::Object>& playerData) {}
};

// Owns the behaviours of the playables made in it.
class PlayableGraph {
 public:
  template <class T>
  Playable CreateScriptPlayable() {
    auto b = std::make_shared<T>();
    behaviours_.push_back(b);
    return Playable{b};
  }
  // Runs one frame's processing of a playable of this graph (what the package's evaluation does
  // for a playable inside its clip).
  void ProcessFrame(const Playable& playable, const engine::Ref<engine::Object>& playerData, double time = 0) const;
  std::size_t playableCount() const { return behaviours_.size(); }

 private:
  std::vector<std::shared_ptr<PlayableBehaviour>> behaviours_;
};

// One output of a timeline: its track.
struct PlayableBinding {
  engine::Ref<engine::Object> sourceObject;
  std::string streamName;
};

class PlayableAsset : public engine::Object {
 public:
  QEL_TYPE(PlayableAsset, "Timeline.PlayableAsset", engine::Object)
  // Makes the asset's playable in the graph; the stand-in's plain assets make none.
  virtual Playable CreatePlayable(PlayableGraph& graph, const engine::Ref<engine::Object>& owner) { return {}; }
  // The asset's outputs; a plain asset has none.
  virtual std::vector<PlayableBinding> outputs() const { return {}; }
};

// A clip asset that activates an object of the scene while the clip plays.
class ControlPlayableAsset : public PlayableAsset {
 public:
  QEL_TYPE(ControlPlayableAsset, "Timeline.ControlPlayableAsset", PlayableAsset)
  ExposedReference sourceGameObject;
};

struct TimelineClip {
  engine::Ref<PlayableAsset> asset;
  double start = 0;
  double duration = 1;
};

class TrackAsset : public PlayableAsset {
 public:
  QEL_TYPE(TrackAsset, "Timeline.TrackAsset", PlayableAsset)
  std::vector<TimelineClip> clips;  // in order
  const std::vector<TimelineClip>& GetClips() const { return clips; }
  void AddClip(engine::Ref<PlayableAsset> asset, double start, double duration) {
    clips.push_back({std::move(asset), start, duration});
  }
};

class TimelineAsset : public PlayableAsset {
 public:
  QEL_TYPE(TimelineAsset, "Timeline.TimelineAsset", PlayableAsset)
  std::vector<engine::Ref<TrackAsset>> tracks;
  // One output per track, in order.
  std::vector<PlayableBinding> outputs() const override;
};

class PlayableDirector : public engine::Behaviour {
 public:
  QEL_TYPE(PlayableDirector, "Timeline.PlayableDirector", engine::Behaviour)

  PlayableDirector() = default;
  // A copy plays the same asset from the same time; bindings and references are the original's
  // as well; its playables are its own (made when it first evaluates).
  PlayableDirector(const PlayableDirector& other)
      : Behaviour(other),
        playableAsset(other.playableAsset),
        time(other.time),
        bindings_(other.bindings_),
        references_(other.references_) {}

  engine::Ref<PlayableAsset> playableAsset;
  // The director's clock in seconds, set by whoever drives it.
  double time = 0;
  // With a timeline asset: for each track in order, each clip that holds `time` (start <= time <
  // start + duration) has its playable processed with the object bound to the track. A clip's
  // playable is made from its asset once, on first need, with the director's object as owner;
  // another asset starts over.
  void Evaluate();

  void SetGenericBinding(const engine::Ref<engine::Object>& key, const engine::Ref<engine::Object>& value);
  // Null when none (or the bound object is gone).
  engine::Ref<engine::Object> GetGenericBinding(const engine::Ref<engine::Object>& key) const;
  void SetReferenceValue(const std::string& name, const engine::Ref<engine::Object>& value);
  engine::Ref<engine::Object> GetReferenceValue(const std::string& name) const;
  // The reference's object: the value under its exposed name, else its default.
  engine::Ref<engine::Object> Resolve(const ExposedReference& ref) const;

 private:
  std::vector<std::pair<engine::Ref<engine::Object>, engine::Ref<engine::Object>>> bindings_;  // key, value
  std::map<std::string, engine::Ref<engine::Object>, std::less<>> references_;
  struct Made {
    engine::Ref<TrackAsset> track;
    std::size_t clip;
    Playable playable;
  };
  engine::Ref<PlayableAsset> evaluated_;  // the asset the playables were made for
  PlayableGraph graph_;
  std::vector<Made> made_;
};

}  // namespace timeline
