// Fonts by name: the toolkit resolves a text's font name through the font manager, falling
// back to the default font (UIConfig::defaultFont) for an empty name.
#pragma once

#include <memory>
#include <string>

#include "engine/Font.h"
#include "engine/Object.h"
#include "ui/UITypes.h"

namespace ui {

// The engine font kind dynamic fonts stand over.
using NativeFont = engine::Font;

class BaseFont : public engine::ObjectBase {
 public:
  QEL_TYPE(BaseFont, "Gavix.BaseFont", engine::ObjectBase)
  explicit BaseFont(std::string name = {}) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  virtual void Dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  std::string name_;
  bool disposed_ = false;
};

// A font over an engine font; disposing it releases the engine font as its release mode says
// (none keeps it).
class DynamicFont : public BaseFont {
 public:
  QEL_TYPE(DynamicFont, "Gavix.DynamicFont", BaseFont)
  DynamicFont(std::string name, engine::Ref<NativeFont> font, DestroyMethod releaseMode = DestroyMethod::None)
      : BaseFont(std::move(name)), font_(std::move(font)), releaseMode_(releaseMode) {}
  engine::Ref<NativeFont> nativeFont() const { return font_; }
  DestroyMethod releaseMode() const { return releaseMode_; }
  void set_releaseMode(DestroyMethod m) { releaseMode_ = m; }
  void Dispose() override;

 private:
  engine::Ref<NativeFont> font_;
  DestroyMethod releaseMode_;
};

class FontManager {
 public:
  // Registers the font under `alias` (its own name when empty), replacing a font of that name
  // without disposing it; null does nothing.
  static void RegisterFont(const std::shared_ptr<BaseFont>& font, const std::string& alias = {});
  // Forgets every name the font is registered under and disposes it.
  static void UnregisterFont(const std::shared_ptr<BaseFont>& font);
  // The font registered under `name`; "" is the default font's name. An unknown name gives a
  // placeholder font of that name without an engine font (made once per name).
  static std::shared_ptr<BaseFont> GetFont(const std::string& name);
  // The registered font of that name, or null (no placeholder).
  static std::shared_ptr<BaseFont> FindFont(const std::string& name);
  // Forgets (and disposes) every registered font.
  static void Clear();
};

}  // namespace ui
