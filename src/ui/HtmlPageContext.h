// The pools of the objects rich texts make for their HTML elements (images, inputs, buttons,
// selects, links), kept for reuse between texts. The headless rich text lays nothing out, so
// the pools fill only through Return (a host, a test); Trim bounds them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ui/DisplayObject.h"

namespace ui {

class HtmlPageContext {
 public:
  enum class Kind : int { Image = 0, Input = 1, Button = 2, Select = 3, Link = 4 };
  static constexpr int kKinds = 5;

  static HtmlPageContext& inst();

  // Keeps an element's object for reuse; null does nothing.
  void Return(Kind kind, std::shared_ptr<DisplayObject> obj);
  // The most recently returned object of the kind, or null.
  std::shared_ptr<DisplayObject> Take(Kind kind);
  int pooledCount(Kind kind) const;
  // Each pool keeps at most `count` objects (negative: none); the rest are disposed.
  void Trim(int count);
  void Clear() { Trim(0); }

 private:
  std::array<std::vector<std::shared_ptr<DisplayObject>>, kKinds> pools_;
};

}  // namespace ui
