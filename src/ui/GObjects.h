// The simple UI object kinds: image, movie clip, text field, rich text field, text input,
// group and graph.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/GObject.h"

namespace ui {

class BaseFont;

// How a text is set: font name ("" = the default font), size, colour and alignment.
struct TextFormat {
  std::string font;
  int size = 12;
  engine::Color color = engine::Color::black();
  AlignType align = AlignType::Left;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int lineSpacing = 3;
  int letterSpacing = 0;
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

class GImage : public GObject {
 public:
  QEL_TYPE(GImage, "Gavix.GImage", GObject)
  std::shared_ptr<Image> image() const { return std::static_pointer_cast<Image>(displayObject()); }
  std::shared_ptr<Vexa> texture() const;
  void set_texture(std::shared_ptr<Vexa> value);
  engine::Color color() const;
  void set_color(engine::Color c);
  void ConstructFromResource() override;

 protected:
  void CreateDisplayObject() override;
};

class GMovieClip : public GObject {
 public:
  QEL_TYPE(GMovieClip, "Gavix.GMovieClip", GObject)
  std::shared_ptr<MovieClip> movieClip() const { return std::static_pointer_cast<MovieClip>(displayObject()); }
  bool playing() const;
  void set_playing(bool value);
  int frame() const;
  void set_frame(int value);
  void ConstructFromResource() override;

 protected:
  void CreateDisplayObject() override;
};

class GTextField : public GObject {
 public:
  QEL_TYPE(GTextField, "Gavix.GTextField", GObject)
  std::string text() const override { return text_; }
  void set_text(const std::string& value) override;
  const TextFormat& textFormat() const { return format_; }
  // Assigning a format (even the field's own) resolves its font by name again.
  void set_textFormat(const TextFormat& format);
  AlignType align() const { return format_.align; }
  void set_align(AlignType value) { format_.align = value; }
  VertAlignType verticalAlign() const { return verticalAlign_; }
  void set_verticalAlign(VertAlignType value) { verticalAlign_ = value; }
  engine::Color color() const { return format_.color; }
  void set_color(engine::Color c) { format_.color = c; }
  // The font the text resolved to at the last format assignment.
  std::shared_ptr<BaseFont> font() const;
  int fontResolveCount() const { return fontResolveCount_; }
  std::shared_ptr<TextField> textField() const { return std::static_pointer_cast<TextField>(displayObject()); }

  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 protected:
  void CreateDisplayObject() override;

 private:
  void ResolveFont();
  std::string text_;
  TextFormat format_;
  VertAlignType verticalAlign_ = VertAlignType::Top;
  int fontResolveCount_ = 0;
};

class GRichTextField : public GTextField {
 public:
  QEL_TYPE(GRichTextField, "Gavix.GRichTextField", GTextField)
  // Raised when a link of the text is clicked; the context's data is the link's href.
  std::shared_ptr<EventListener> onClickLink() { return Listener("onClickLink"); }
  // A click on a link of the text (the host's input).
  void SimulateClickLink(const std::string& href);

 protected:
  void CreateDisplayObject() override;
};

class GTextInput : public GTextField {
 public:
  QEL_TYPE(GTextInput, "Gavix.GTextInput", GTextField)
  const std::string& promptText() const { return promptText_; }
  void set_promptText(std::string v) { promptText_ = std::move(v); }
  bool displayAsPassword() const { return password_; }
  void set_displayAsPassword(bool v) { password_ = v; }
  int maxLength() const { return maxLength_; }
  void set_maxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
  bool editable() const { return editable_; }
  void set_editable(bool v) { editable_ = v; }
  std::shared_ptr<EventListener> onChanged() { return Listener("onChanged"); }
  std::shared_ptr<EventListener> onSubmit() { return Listener("onSubmit"); }
  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 protected:
  void CreateDisplayObject() override;

 private:
  std::string promptText_;
  bool password_ = false;
  int maxLength_ = 0;
  bool editable_ = true;
};

// A group has no display object of its own.
class GGroup : public GObject {
 public:
  QEL_TYPE(GGroup, "Gavix.GGroup", GObject)
};

class GGraph : public GObject {
 public:
  QEL_TYPE(GGraph, "Gavix.GGraph", GObject)
  std::shared_ptr<Shape> shape() const { return std::static_pointer_cast<Shape>(displayObject()); }
  void DrawRect(float w, float h, float lineSize, engine::Color lineColor, engine::Color fillColor);
  engine::Color color() const;
  void set_color(engine::Color c);
  void Setup(const ChildDesc& desc) override;

 protected:
  void CreateDisplayObject() override;
};

}  // namespace ui
