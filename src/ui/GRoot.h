// The UI root: the component on the stage that holds the views, windows, popups and tooltips,
// scaled by the stage's content scaler. With a design size set, its size is the screen's in
// design units and it follows every change of the stage's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "ui/GComponent.h"

namespace ui {

class Window;

class GRoot : public GComponent {
 public:
  QEL_TYPE(GRoot, "Gavix.GRoot", GComponent)

  // The UI root, made on first use and put on the stage.
  static std::shared_ptr<GRoot> inst();
  // The UI root when it exists, without making it.
  static std::shared_ptr<GRoot> instIfCreated();

  static float contentScaleFactor();
  // Scales for a design size, matching the screen's width or height as `matchMode` says.
  void SetContentScaleFactor(int designResolutionX, int designResolutionY,
                             ScreenMatchMode matchMode = ScreenMatchMode::MatchWidthOrHeight);
  // A constant scale (no design size).
  void SetContentScaleFactor(float constantScaleFactor);
  // Keeps the design size as given when the screen is turned; applies at the next setting of
  // the content scale (framework addition).
  void SetContentScaleIgnoreOrientation(bool ignoreOrientation);
  // Takes the stage's size and the scaler's factor again.
  void ApplyContentScaleFactor();

  // ---- windows, popups, tooltips
  void ShowWindow(const std::shared_ptr<Window>& win);
  void HideWindow(const std::shared_ptr<Window>& win);
  void HideWindowImmediately(const std::shared_ptr<Window>& win);
  void CloseAllWindows();
  void CloseAllExceptModals();
  bool hasModalWindow() const;
  void ShowPopup(const std::shared_ptr<GObject>& popup);
  void HidePopup(const std::shared_ptr<GObject>& popup = nullptr);
  bool hasAnyPopup() const { return !popups_.empty(); }
  void ShowTooltips(const std::string& msg);
  void ShowTooltipsWin(const std::shared_ptr<GObject>& tooltipWin);
  void HideTooltips();
  std::shared_ptr<GObject> tooltipWin() const { return tooltipWin_; }

  // ---- UI sounds
  float soundVolume() const { return soundVolume_; }
  void set_soundVolume(float v) { soundVolume_ = v; }
  bool soundEnabled() const { return soundEnabled_; }
  void EnableSound() { soundEnabled_ = true; }
  void DisableSound() { soundEnabled_ = false; }
  // Through the stage's sound source, unless sound is off or the volume is 0.
  void PlayOneShotSound(const engine::Ref<engine::AudioClip>& clip, float volumeScale = 1);

  // ---- the stage reset (Stage::Reset)
  // Closes windows, popups and tooltips, disposes every child and drops every listener.
  void ClearForReset();
  // The root's own listeners on the stage (size changes, popup closing).
  void RegisterStageListeners();

  // The UI root lives as long as the process: disposing it does nothing.
  void Dispose() override {}

 protected:
  friend void ResetForTests();
  void DestroyNow() override;

 private:
  void OnStageResized();
  void OnStageTouchBegin(const std::shared_ptr<EventContext>& ctx);
  EventCallback0 resizedHandler_;
  EventCallback1 touchHandler_;
  std::vector<std::shared_ptr<GObject>> popups_;
  std::shared_ptr<GObject> tooltipWin_;
  std::shared_ptr<GObject> defaultTooltip_;
  float soundVolume_ = 1;
  bool soundEnabled_ = true;
};

}  // namespace ui
