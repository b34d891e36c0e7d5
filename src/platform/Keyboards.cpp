/*
 * Moves a keyboard between idle, shown and done; closing and hiding share FinishInput, so only a
 * shown keyboard can become done.
 */
#include "platform/Keyboards.h"

namespace QelGame {

std::optional<std::string> XKeyboard::GetInput() {
  if (inputStr && !inputStr->empty() && keyboardState == kDone) {
    std::optional<std::string> text = std::move(inputStr);
    // A moved-from optional still counts as set; without the reset, the next call would return a
    // text instead of none.
    inputStr.reset();
    return text;
  }
  return inputStr;
}

void XKeyboard::Open(const std::string& text, bool, bool, bool, bool, const std::string&, std::int32_t, bool) {
  if (keyboardState == kDone) {
    inputStr = text;
    keyboardState = kIdle;
  }
  // A done keyboard was set to idle just above, so it ends up shown in this same call.
  if (keyboardState <= kIdle) keyboardState = kShown;
}

void XKeyboard::Close() { FinishInput(); }

void XKeyboard::ShowKeyboard(const std::string&, bool) {
  if (keyboardState <= kIdle) keyboardState = kShown;
}

void XKeyboard::HideKeyboard() { FinishInput(); }

bool XKeyboard::FinishInput() {
  if (keyboardState != kShown) return false;
  keyboardState = kDone;
  return true;
}

void WebGLKeyboard::HideKeyboard() {
  // A repeated hide gets false here and leaves current and id alone.
  if (FinishInput()) {
    current = nullptr;
    id = -1;
  }
}

}  // namespace QelGame
