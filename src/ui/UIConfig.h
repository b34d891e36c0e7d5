// Settings of the toolkit read when objects are made or shown.
#pragma once

#include <string>

namespace ui {

struct UIConfig {
  // The font of texts that name none.
  static inline std::string defaultFont;
  // "ui://" URL of the sound a button plays when clicked ("" = none), and its volume scale.
  static inline std::string buttonSound;
  static inline float buttonSoundVolumeScale = 1;
  // "ui://" URL of the object an image loader shows after a failed load ("" = none).
  static inline std::string loaderErrorSign;
  // "ui://" URL of the tooltips window ("" = none).
  static inline std::string tooltipsWin;

  static void ResetForTests() {
    defaultFont.clear();
    buttonSound.clear();
    buttonSoundVolumeScale = 1;
    loaderErrorSign.clear();
    tooltipsWin.clear();
  }
};

}  // namespace ui
