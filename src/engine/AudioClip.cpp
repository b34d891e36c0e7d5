/*
 * Builds clips held in memory, copies interleaved samples in and out of them, and keeps a mixer's
 * groups for lookup by path. Both factories go through one constructor that sizes the sample
 * storage; a clip made from encoded data gets zero frames, so SetData and GetData reject every
 * offset on it. Destroying a clip or a mixer empties what it holds through OnObjectDestroy.
 */
#include "engine/AudioClip.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

Ref<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency, bool stream) {
  if (lengthSamples <= 0) throw std::invalid_argument("Length of created clip must be larger than 0");
  if (channels <= 0) throw std::invalid_argument("Number of channels in created clip must be greater than 0");
  if (frequency <= 0) throw std::invalid_argument("Frequency in created clip must be greater than 0");
  if (stream) throw std::invalid_argument("Streamed clips cannot be created in memory");
  // Widened to 64 bits before multiplying, because 2147483647 frames of 2 channels would overflow
  // an int.
  if (std::int64_t{lengthSamples} * channels > kMaxValues) throw std::invalid_argument("Created clip is too large");
  return New<AudioClip>(std::move(name), lengthSamples, channels, frequency);
}

Ref<AudioClip> AudioClip::FromEncodedData(std::string name, std::size_t encodedBytes) {
  auto clip = New<AudioClip>(std::move(name), 0, 0, 0);
  clip->encodedSize_ = encodedBytes;
  return clip;
}

// Negative sizes become zero. data_ is sized from the clamped members, so samples_ and channels_
// must stay declared before it.
AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : Object(std::move(name)),
      samples_(std::max(lengthSamples, 0)),
      channels_(std::max(channels, 0)),
      frequency_(frequency),
      data_(static_cast<std::size_t>(samples_) * static_cast<std::size_t>(channels_), 0.0f) {}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
  if (IsDestroyed() || offsetSamples < 0 || offsetSamples >= samples_) return false;
  const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
  // start cannot pass data_.size() because offsetSamples is below samples_, so the subtraction
  // never wraps. In a stereo clip of 10 frames, offset 8 gives start 16 and room for 4 values.
  const std::size_t n = std::min(data.size(), data_.size() - start);
  std::copy_n(data.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(start));
  return true;
}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
  if (IsDestroyed() || offsetSamples < 0 || offsetSamples >= samples_) return false;
  const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
  const std::size_t n = std::min(data.size(), data_.size() - start);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), n, data.begin());
  return true;
}

// The frame and channel counts keep their values, which is why SetData and GetData test
// IsDestroyed before relying on them.
void AudioClip::OnObjectDestroy() {
  data_.clear();
  data_.shrink_to_fit();
}

Ref<AudioMixerGroup> AudioMixer::AddGroup(const std::string& path) {
  // "Master/UI" is named "UI"; a path without a slash is its own name.
  const auto slash = path.rfind('/');
  auto group = New<AudioMixerGroup>(slash == std::string::npos ? path : path.substr(slash + 1), path);
  groups_.push_back(group);
  return group;
}

std::vector<Ref<AudioMixerGroup>> AudioMixer::FindMatchingGroups(const std::string& subPath) const {
  std::vector<Ref<AudioMixerGroup>> found;
  if (IsDestroyed()) return found;
  for (const auto& g : groups_)
    if (g && g->path().find(subPath) != std::string::npos) found.push_back(g);
  return found;
}

void AudioMixer::OnObjectDestroy() {
  // Groups end with their mixer, even if other code still holds a Ref to one.
  for (auto& g : groups_) DestroyImmediate(g);
  groups_.clear();
}

}  // namespace engine
