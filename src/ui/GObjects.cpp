/*
 * Implements the simple element kinds as thin layers over a matching display object.
 * CreateDisplayObject installs that object, and accessors such as image() cast to its type without
 * a check, so the two must agree. Images and movie clips then fill themselves from their package
 * item, while text fields, inputs and graphs take their values from a child description in Setup.
 * Text fields keep text and format themselves and push the text and the resolved font to the
 * display object.
 */
#include "ui/GObjects.h"

#include "ui/Fonts.h"
#include "ui/PackageDescription.h"
#include "ui/UIConfig.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "ui/Vexa.h"

namespace ui {

// ---- GImage

void GImage::CreateDisplayObject() { SetDisplayObject(UIObjectFactory::EnsureDisplayObject<Image>()); }

std::shared_ptr<Vexa> GImage::texture() const { return image() ? image()->texture() : nullptr; }

void GImage::set_texture(std::shared_ptr<Vexa> value) {
  if (auto img = image()) img->set_texture(std::move(value));
}

// White stands in when there is no display object, for example after the object was destroyed.
engine::Color GImage::color() const { return image() ? image()->color() : engine::Color::white(); }

void GImage::set_color(engine::Color c) {
  if (auto img = image()) img->set_color(c);
}

void GImage::ConstructFromResource() {
  auto item = packageItem();
  // The package item must be assigned before this call; without it the object stays as it is.
  if (!item) return;
  SetInitSize(static_cast<float>(item->width), static_cast<float>(item->height));
  SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
  if (auto img = image()) {
    img->set_scale9Grid(item->scale9Grid);
    // The size is already set at this point, so an item whose package is gone still gives an image
    // of the right size, only without a new texture.
    if (auto pkg = item->owner()) img->set_texture(pkg->GetItemTexture(item));
  }
}

// ---- GMovieClip

void GMovieClip::CreateDisplayObject() { SetDisplayObject(UIObjectFactory::EnsureDisplayObject<MovieClip>()); }

bool GMovieClip::playing() const { return movieClip() && movieClip()->playing(); }
void GMovieClip::set_playing(bool value) {
  if (auto mc = movieClip()) mc->set_playing(value);
}
int GMovieClip::frame() const { return movieClip() ? movieClip()->frame() : 0; }
void GMovieClip::set_frame(int value) {
  if (auto mc = movieClip()) mc->set_frame(value);
}

void GMovieClip::ConstructFromResource() {
  auto item = packageItem();
  if (!item) return;
  SetInitSize(static_cast<float>(item->width), static_cast<float>(item->height));
  SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
  auto mc = movieClip();
  auto pkg = item->owner();
  if (!mc || !pkg) return;
  // The display object may bring frames from an earlier use, and the loop only appends.
  mc->frames().clear();
  for (const auto& frameId : item->frames)
    if (auto f = pkg->GetItem(frameId)) mc->frames().push_back(pkg->GetItemTexture(f));
  mc->set_interval(item->interval);
  mc->set_frame(0);
}

// ---- GTextField

void GTextField::CreateDisplayObject() {
  SetDisplayObject(UIObjectFactory::EnsureDisplayObject<TextField>());
  // Comes after SetDisplayObject because the font is stored in the display object.
  ResolveFont();
}

void GTextField::set_text(const std::string& value) {
  text_ = value;
  if (auto tf = textField()) tf->set_text(value);
}

void GTextField::set_textFormat(const TextFormat& format) {
  format_ = format;
  ResolveFont();
}

// An empty font name means the default font as it stands at this moment; a later change of the
// default reaches the field only at the next resolve. The counter rises on every call, even if the
// font stays the same.
void GTextField::ResolveFont() {
  ++fontResolveCount_;
  auto f = FontManager::GetFont(format_.font.empty() ? UIConfig::defaultFont : format_.font);
  if (auto tf = textField()) tf->set_font(std::move(f));
}

std::shared_ptr<BaseFont> GTextField::font() const { return textField() ? textField()->font() : nullptr; }

void GTextField::Setup(const ChildDesc& desc) {
  GObject::Setup(desc);
  // Starts from a fresh format, so bold, italic, underline and the spacings return to their
  // defaults whatever the field had before.
  TextFormat f;
  f.font = desc.font;
  f.size = desc.fontSize;
  f.color = desc.color;
  f.align = desc.align;
  verticalAlign_ = desc.verticalAlign;
  set_textFormat(f);
  set_text(desc.text);
}

void GTextField::OnExitPool() {
  GObject::OnExitPool();
  text_.clear();
  format_ = TextFormat{};
  verticalAlign_ = VertAlignType::Top;
  // The format now has an empty font name, so this puts the default font back on the display
  // object.
  ResolveFont();
}

// ---- GRichTextField

void GRichTextField::CreateDisplayObject() {
  SetDisplayObject(UIObjectFactory::EnsureDisplayObject<RichTextField>());
  // Assigning the field its own format is the way to ResolveFont, which is private to GTextField.
  set_textFormat(textFormat());
}

void GRichTextField::SimulateClickLink(const std::string& href) { BubbleEvent("onClickLink", href); }

// ---- GTextInput

void GTextInput::CreateDisplayObject() {
  SetDisplayObject(UIObjectFactory::EnsureDisplayObject<RichTextField>());
  set_textFormat(textFormat());
}

void GTextInput::Setup(const ChildDesc& desc) {
  // Base first: it sets the place, format and text. Whether the input is editable is not part of
  // the description and keeps its current value.
  GTextField::Setup(desc);
  promptText_ = desc.promptText;
  password_ = desc.password;
  maxLength_ = desc.maxLength;
}

void GTextInput::OnExitPool() {
  GTextField::OnExitPool();
  promptText_.clear();
  password_ = false;
  maxLength_ = 0;
  editable_ = true;
}

// ---- GGraph

void GGraph::CreateDisplayObject() { SetDisplayObject(UIObjectFactory::EnsureDisplayObject<Shape>()); }

void GGraph::DrawRect(float w, float h, float lineSize, engine::Color lineColor, engine::Color fillColor) {
  // The shape gets no size in its own call; SetSize passes it to the display object beforehand.
  SetSize(w, h);
  if (auto s = shape()) s->DrawRect(lineSize, lineColor, fillColor);
}

engine::Color GGraph::color() const { return shape() ? shape()->fillColor() : engine::Color{}; }

void GGraph::set_color(engine::Color c) {
  // Draws again with the current line size and line colour, so only the fill changes.
  if (auto s = shape()) s->DrawRect(s->lineSize(), s->lineColor(), c);
}

void GGraph::Setup(const ChildDesc& desc) {
  GObject::Setup(desc);
  // Without shape data the current drawing is left alone.
  if (desc.hasShape)
    if (auto s = shape()) s->DrawRect(desc.lineSize, desc.lineColor, desc.fillColor);
}

}  // namespace ui
