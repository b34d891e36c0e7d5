// Audio clips: sample data held in memory. Nothing plays in the headless engine.
//
// A clip made by Create holds frames x channels interleaved floats, zero at creation, and is
// never streamed. SetData and GetData copy interleaved floats starting at a frame. A clip made
// from encoded bytes (a request's body, a bundle's clip) is opaque: it keeps only its byte size
// and holds no samples. Destroying the clip (engine::Destroy / DestroyImmediate) frees its
// samples. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class AudioClip : public Object {
 public:
  QEL_TYPE(AudioClip, "Engine.AudioClip", Object)

  // Largest number of stored values (frames x channels) one clip may hold.
  static constexpr std::int64_t kMaxValues = std::int64_t{1} << 28;

  // A clip of `lengthSamples` frames. Throws std::invalid_argument when the frame count,
  // channel count or frequency is not positive, when the clip would exceed kMaxValues, or
  // when `stream` is asked for (only in-memory clips can be made).
  static Ref<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency, bool stream);

  // An opaque clip of encoded audio (MPEG, WAV, ...): samples, channels and frequency read 0.
  static Ref<AudioClip> FromEncodedData(std::string name, std::size_t encodedBytes);

  AudioClip(std::string name, int lengthSamples, int channels, int frequency);

  // Byte size of the encoded data an opaque clip was made from; 0 for created clips.
  std::size_t encodedSize() const { return encodedSize_; }

  int samples() const { return samples_; }  // frames
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0.0f; }
  bool isStreamed() const { return false; }

  // Copies interleaved values into the clip from frame `offsetSamples` on, as many as fit.
  // False (nothing written) on a destroyed clip or an offset outside 0..samples-1.
  bool SetData(std::span<const float> data, int offsetSamples);
  // Fills `data` with interleaved values from frame `offsetSamples` on; values past the end
  // of the clip are left untouched. False on a destroyed clip or an offset out of range.
  bool GetData(std::span<float> data, int offsetSamples) const;

 protected:
  void OnObjectDestroy() override;

 private:
  int samples_;
  int channels_;
  int frequency_;
  std::size_t encodedSize_ = 0;
  std::vector<float> data_;
};

// A group of an audio mixer: where an audio source's output goes. Its path names the groups
// from the mixer's master group down, joined with "/" ("Master/UI").
class AudioMixerGroup : public Object {
 public:
  QEL_TYPE(AudioMixerGroup, "Engine.AudioMixerGroup", Object)
  AudioMixerGroup(std::string name, std::string path) : Object(std::move(name)), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An audio mixer asset: a name and its groups (nothing mixes).
class AudioMixer : public Object {
 public:
  QEL_TYPE(AudioMixer, "Engine.AudioMixer", Object)
  explicit AudioMixer(std::string name) : Object(std::move(name)) {}

  // Adds the group at `path` (its name is the path's last part) and returns it.
  Ref<AudioMixerGroup> AddGroup(const std::string& path);
  // The live groups whose path contains `subPath`, in the order they were added; "" matches
  // every group.
  std::vector<Ref<AudioMixerGroup>> FindMatchingGroups(const std::string& subPath) const;

 protected:
  void OnObjectDestroy() override;

 private:
  std::vector<Ref<AudioMixerGroup>> groups_;
};

}  // namespace engine
