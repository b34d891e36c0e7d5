/*
 * Appends each accepted one-shot with its current output group, so later rerouting leaves earlier
 * records unchanged.
 */
#include "engine/AudioSource.h"

namespace engine {

void AudioSource::PlayOneShot(const Ref<AudioClip>& clip, float volumeScale) {
  if (!clip || !enabled() || IsDestroyed()) return;
  played_.push_back({clip, volumeScale, output_});
}

}  // namespace engine
