/*
 * Keeps one file-local record of the screen that the static accessors read and write directly;
 * size and orientation are independent, so setting one leaves the other alone.
 */
#include "engine/Screen.h"

#include <algorithm>

namespace engine {
namespace {

struct ScreenState {
  std::int32_t width = 720;
  std::int32_t height = 1280;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
};
ScreenState g_screen;

}  // namespace

std::int32_t Screen::width() { return g_screen.width; }
std::int32_t Screen::height() { return g_screen.height; }
ScreenOrientation Screen::orientation() { return g_screen.orientation; }

void Screen::SetSize(std::int32_t width, std::int32_t height) {
  g_screen.width = std::max(width, 0);
  g_screen.height = std::max(height, 0);
}

void Screen::set_orientation(ScreenOrientation orientation) { g_screen.orientation = orientation; }

// Assigning a fresh record brings back the member defaults, 720 x 1280 portrait.
void Screen::ResetForTests() { g_screen = ScreenState{}; }

}  // namespace engine
