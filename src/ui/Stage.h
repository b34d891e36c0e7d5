// The stage: the root of the display tree, with the screen's size, focus, touches and keys,
// the UI sound player and the content scaler.
//
// Nothing is drawn and no input arrives by itself: the host (or a test) sets the size and feeds
// touches and keys through the Simulate* calls. A touch starts at the topmost touchable
// display object under the point (or the one given) and bubbles to the stage, capture
// listeners first; a touch that ends where it began also bubbles "onClick".
#pragma once

#include <memory>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "ui/DisplayObject.h"

namespace ui {

// Scales the UI root for a design size (the stage's own scaler; see GRoot).
class UIContentScaler {
 public:
  ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  int designResolutionX = 0;
  int designResolutionY = 0;
  // Keep the design size as given when the screen is turned (framework addition).
  bool ignoreOrientation = false;
  float constantScaleFactor = 1;

  // The factor last computed by ApplyChange.
  float scaleFactor() const { return scaleFactor_; }
  // Computes the factor for a screen of w x h; false (factor unchanged) when the design size
  // or the screen size has a zero side.
  bool ApplyChange(float screenWidth, float screenHeight);

 private:
  float scaleFactor_ = 1;
};

// A sound the stage played.
struct PlayedSound {
  engine::Ref<engine::AudioClip> clip;
  float volumeScale = 1;
};

class Stage : public Container {
 public:
  QEL_TYPE(Stage, "Gavix.Stage", Container)

  // The one stage, made on first use (engine object "Stage", kept across scene loads).
  static std::shared_ptr<Stage> inst();
  static bool isCreated();

  float width() const { return stageWidth_; }
  float height() const { return stageHeight_; }
  // The screen's size; "onStageResized" follows when it changes.
  void SetSize(float width, float height);

  UIContentScaler& contentScaler() { return scaler_; }

  std::shared_ptr<DisplayObject> focus() const { return focus_.lock(); }
  void set_focus(const std::shared_ptr<DisplayObject>& value);
  int touchCount() const { return static_cast<int>(touches_.size()); }

  std::shared_ptr<EventListener> onTouchBegin() { return Listener("onTouchBegin"); }
  std::shared_ptr<EventListener> onTouchEnd() { return Listener("onTouchEnd"); }
  std::shared_ptr<EventListener> onTouchMove() { return Listener("onTouchMove"); }
  std::shared_ptr<EventListener> onKeyDown() { return Listener("onKeyDown"); }
  std::shared_ptr<EventListener> onStageResized() { return Listener("onStageResized"); }

  // Input from the host. target null: the object under the point (the stage when none).
  void SimulateTouchBegin(int touchId, float x, float y, std::shared_ptr<DisplayObject> target = nullptr);
  void SimulateTouchMove(int touchId, float x, float y);
  void SimulateTouchEnd(int touchId, float x, float y);
  // Begin and end at one point: a click on whatever is there.
  void SimulateClick(float x, float y, int touchId = 0);
  void SimulateKeyDown(int keyCode);

  // The audio source on the stage's engine object that plays the UI sounds (null once the
  // stage is gone).
  engine::Ref<engine::AudioSource> audioSource() const;
  // Plays a clip once through the UI sound source (recorded; nothing is heard).
  void PlayOneShotSound(const engine::Ref<engine::AudioClip>& clip, float volumeScale = 1);
  const std::vector<PlayedSound>& playedSounds() const { return playedSounds_; }
  void ClearPlayedSounds() { playedSounds_.clear(); }

  // The stage reset that keeps the UI root: the root's content, every other child, the
  // stage's listeners and the focus go; the root is put back with its own stage listeners.
  void Reset();

  // The stage lives as long as the process: disposing it does nothing.
  void Dispose() override {}

 protected:
  friend void ResetForTests();
  void DestroyNow() override;

 private:
  std::shared_ptr<EventListener> Listener(const char* type) {
    return std::make_shared<EventListener>(weakSelf(), type);
  }
  std::shared_ptr<DisplayObject> TargetAt(float x, float y);
  struct Touch {
    int id;
    std::weak_ptr<DisplayObject> began;
  };
  float stageWidth_ = 720;
  float stageHeight_ = 1280;
  UIContentScaler scaler_;
  std::weak_ptr<DisplayObject> focus_;
  std::vector<Touch> touches_;
  std::vector<PlayedSound> playedSounds_;
};

}  // namespace ui
