// The clip player of a GPU-skinned model: the play state of the current clip and, during a
// cross-fade, of its target; advanced by the frame time times `speed`; reports the end of
// non-looping clips to the model's clip-end callback; turns clip times into the two sampled
// frames and weights of GPUSkinning::Animate.
//
// Single clips blend neighbouring baked frames; cross-fades take the nearest frame of each clip
// and blend the two clips. A cross-fade advances its target at speed x k, where k shortens the
// fade's pace so that the target spends at most its remaining time; it ends when the target's
// own progress reaches the fade duration, so a fade into a non-looping clip always ends (also at
// negative speed, when the target cannot move forward: the fade then ends at once).
//
// Frames are addressed in pixels: frame f of clip c starts at boneCount x 3 x (c.frameOffset + f).
// Frames beyond the clip's texture are drawn as its last whole frame, so no offset handed to the
// model points outside the texture.
//
// Made by the model's Init, which owns it. Main thread; no hotfix slots. Allocates nothing per
// frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "models/GPUSkinningAnimationInfo.h"

namespace QelGame {

class GPUSkinning;

class GPUSkinningAnimatorPlayState {
 public:
  bool finish = false;           // a non-looping clip has reached its end
  float startPlayTime = 0;       // the clip time this play began at, seconds
  float lastElapsedTime = 0;     // elapsedTime before the latest advance
  float elapsedTime = 0;         // clip time reached (not wrapped; held at duration once ended)
  float normalizedTime = 0;      // elapsedTime / duration at the latest advance or reset (not wrapped)
  float normalizedPlayTime = 0;  // position within one cycle, [0, 1); exactly 1 once ended
  float duration = 0;            // the clip's duration, written by every advance
  float playEventIndex = 0;      // reset to 0; nothing reads it
  bool lastIsFront = false;      // reset to true; nothing reads it

  // startPlayTime = elapsedTime = startTime, normalized times from it; duration is left alone.
  void ResetPlayState(float startTime, float clipDuration);
  // Everything but lastElapsedTime and duration.
  void CloneTo(GPUSkinningAnimatorPlayState& dest) const;
};

class GPUSkinningAnimator {
 public:
  // Starts the default clip: defaultAction (when not empty), else "stand", else "ridestand",
  // whichever the owner's clip table holds first; none plays when none is found.
  explicit GPUSkinningAnimator(GPUSkinning& owner);

  std::shared_ptr<GPUSkinningAnimatorPlayState> playStateInfo;       // of the current clip
  std::shared_ptr<GPUSkinningAnimatorPlayState> crossPlayStateInfo;  // of the cross-fade target
  float speed = 1;  // factor on the frame time; negative runs clips backwards
  std::string currentState;
  std::string crossState;
  GPUSkinningClipInfoPtr currentClipInfo;
  GPUSkinningClipInfoPtr crossClipInfo;
  float crossDuration = 0;
  std::int32_t playType = -1;  // -1 nothing, 0 one clip, 1 cross-fade

  // normalizedTime GPUSkinning::kNoTime means none given.
  void Play(const GPUSkinningClipInfoPtr& clip, float normalizedTime);
  void CrossFade(const GPUSkinningClipInfoPtr& clip, float crossDuration, float normalizedTime);
  // The target's normalized time while cross-fading, else the current clip's.
  float GetNormalizedTime() const;
  // Advances and draws one frame, then reports ended clips (the target's first).
  void Update(float delta);
  // Advances one play state by elapsedTime seconds; true exactly when a non-looping clip has
  // just ended (once per play).
  static bool UpdatePlayer(float clipDuration, GPUSkinningAnimatorPlayState& playState, float elapsedTime,
                           bool islooping);
  // Clip times (seconds) to one Animate call on the owner.
  void Linear(const GPUSkinningClipInfo& clipInfo, float curPlayTime);
  void CrossLinear(const GPUSkinningClipInfo& clipInfo, float curPlayTime, const GPUSkinningClipInfo& clipInfo2,
                   float curPlayTime2, float crossWeight);

  // The model that owns this player (null once it is gone).
  std::shared_ptr<GPUSkinning> owner() const { return owner_.lock(); }

 private:
  void Report(GPUSkinning& owner, const std::string& name) const;
  // The pixel offset of frame `frame` of the clip, kept on a whole frame inside its texture.
  std::int32_t FramePixel(const GPUSkinning& owner, const GPUSkinningClipInfo& clip, std::int64_t frame,
                          bool* clamped = nullptr) const;

  std::weak_ptr<GPUSkinning> owner_;
};

}  // namespace QelGame
