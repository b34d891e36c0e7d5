// Keyboard adapters for the UI toolkit's keyboard interface (done, supportsCaret, GetInput,
// Open, Close). Both run the same small state machine on keyboardState:
//   0 idle -> 1 shown (Open / ShowKeyboard) -> 2 done (Close / HideKeyboard),
// and Open on a done keyboard takes its text as the input and starts over. Nothing in this
// configuration installs either adapter. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace QelGame {

class XKeyboard {
 public:
  static constexpr std::int32_t kIdle = 0;
  static constexpr std::int32_t kShown = 1;
  static constexpr std::int32_t kDone = 2;

  virtual ~XKeyboard() = default;

  bool done() const { return keyboardState == kDone; }
  bool supportsCaret() const { return false; }
  // The typed text once done (handed out once), otherwise the text as it stands.
  std::optional<std::string> GetInput();
  void Open(const std::string& text, bool autocorrection, bool multiline, bool secure, bool alert,
            const std::string& textPlaceholder, std::int32_t keyboardType, bool hideInput);
  virtual void Close();
  void ShowKeyboard(const std::string& text, bool multiline);
  virtual void HideKeyboard();

  std::int32_t keyboardState = kIdle;
  std::optional<std::string> inputStr;

 protected:
  // Shown -> done; false when the keyboard was not shown.
  bool FinishInput();
};

// The browser-host flavour: also remembers which keyboard is up (current) and its host id.
class WebGLKeyboard : public XKeyboard {
 public:
  ~WebGLKeyboard() override {
    if (current == this) current = nullptr;
  }
  void Close() override { HideKeyboard(); }
  void HideKeyboard() override;

  std::int32_t id = -1;
  static inline WebGLKeyboard* current = nullptr;
};

}  // namespace QelGame
