// The screen: its size in pixels and its orientation, set by the host (or a test). The headless
// engine starts with a 720 x 1280 portrait screen. Main thread.
#pragma once

#include <cstdint>

namespace engine {

// The engine's orientation codes.
enum class ScreenOrientation : std::int32_t {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

class Screen {
 public:
  static std::int32_t width();
  static std::int32_t height();
  static ScreenOrientation orientation();
  // Negative sizes read as 0.
  static void SetSize(std::int32_t width, std::int32_t height);
  static void set_orientation(ScreenOrientation orientation);

  static void ResetForTests();
};

}  // namespace engine
