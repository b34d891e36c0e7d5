// The audio source component: plays clips on its object, routed to an audio mixer group or to
// none. Nothing is heard in the headless engine: every one-shot play is recorded. Main thread.
#pragma once

#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace engine {

class AudioSource : public Behaviour {
 public:
  QEL_TYPE(AudioSource, "Engine.AudioSource", Behaviour)

  struct OneShot {
    Ref<AudioClip> clip;
    float volumeScale = 1;
    Ref<AudioMixerGroup> group;  // the output group when it was played
  };

  AudioSource() = default;
  AudioSource(const AudioSource& other) = default;

  // Null: the output goes to no group.
  Ref<AudioMixerGroup> outputAudioMixerGroup() const { return output_; }
  void set_outputAudioMixerGroup(Ref<AudioMixerGroup> group) { output_ = std::move(group); }

  // Plays the clip once (recorded); a null or destroyed clip, or a disabled source, plays nothing.
  void PlayOneShot(const Ref<AudioClip>& clip, float volumeScale = 1);
  const std::vector<OneShot>& played() const { return played_; }
  void ClearPlayed() { played_.clear(); }

 private:
  Ref<AudioMixerGroup> output_;
  std::vector<OneShot> played_;
};

}  // namespace engine
