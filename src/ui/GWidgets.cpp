/*
 * Gives the widget kinds their behaviour on top of GComponent: stored values, change events, the
 * click sound and the window's way to the UI root. Each Setup runs the base class's first and then
 * takes the kind's own members from a child description; the OnExitPool overrides put such members
 * back to their starting values. Setters that raise "onChanged" store the new state first, so a
 * listener reads the new value.
 */
#include "ui/GWidgets.h"

#include <algorithm>
#include <cmath>

#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/PackageDescription.h"
#include "ui/UIConfig.h"
#include "ui/UIPackage.h"

namespace ui {

// ---- GLabel

void GLabel::ConstructExtension() {
  // Takes the current text and icon of the parts, so title() and icon() report what the component
  // was built with. A missing part is no error: the value is then only stored.
  titleObject_ = GetChild("title");
  iconObject_ = GetChild("icon");
  if (auto t = titleObject_.lock()) title_ = t->text();
  if (auto i = iconObject_.lock()) icon_ = i->icon();
}

void GLabel::set_title(const std::string& value) {
  title_ = value;
  if (auto t = titleObject_.lock()) t->set_text(value);
}

void GLabel::set_icon(const std::string& value) {
  icon_ = value;
  if (auto i = iconObject_.lock()) i->set_icon(value);
}

// A title that is itself a label is followed down until a text field turns up or a part is
// missing.
std::shared_ptr<GTextField> GLabel::GetTextField() const {
  auto t = titleObject_.lock();
  if (!t) return nullptr;
  if (auto tf = t->asTextField()) return tf;
  if (auto l = t->asLabel()) return l->GetTextField();
  return nullptr;
}

void GLabel::Setup(const ChildDesc& desc) {
  GComponent::Setup(desc);
  // An empty title or icon in the description leaves the component's own value in place.
  if (!desc.title.empty()) set_title(desc.title);
  if (!desc.icon.empty()) set_icon(desc.icon);
}

void GLabel::OnExitPool() {
  GComponent::OnExitPool();
  title_.clear();
  icon_.clear();
  // From here set_title and set_icon only store their value, until ConstructExtension finds the
  // parts again.
  titleObject_.reset();
  iconObject_.reset();
}

// ---- GButton

void GButton::ConstructExtension() { GLabel::ConstructExtension(); }

void GButton::HandleEvent(const std::string& type, const std::shared_ptr<EventContext>&) {
  // The click sound goes before the button's listeners hear the click.
  if (type == "onClick" && !isDisposed()) PlayClickSound();
}

void GButton::set_selected(bool value) {
  if (selected_ == value) return;
  selected_ = value;
  DispatchEvent("onChanged");
}

// Every failed lookup ends in silence, not in an error. The volume is a product: a button scale of
// 0.5 and a configured scale of 0.8 pass on 0.4.
void GButton::PlayClickSound() {
  const std::string& url = sound_.empty() ? UIConfig::buttonSound : sound_;
  if (url.empty()) return;
  auto item = UIPackage::GetItemByURL(url);
  if (!item || item->type != PackageItemType::Sound) return;
  auto pkg = item->owner();
  if (!pkg) return;
  if (auto clip = pkg->GetItemAudioClip(item))
    GRoot::inst()->PlayOneShotSound(clip->nativeClip(), soundVolumeScale_ * UIConfig::buttonSoundVolumeScale);
}

void GButton::FireClick() {
  if (isDisposed()) return;
  BubbleEvent("onClick");
}

void GButton::Setup(const ChildDesc& desc) {
  GLabel::Setup(desc);
  // Only a true value is applied. It goes through the setter, so it raises "onChanged" when the
  // button was not selected yet.
  if (desc.selected) set_selected(true);
  if (!desc.sound.empty()) sound_ = desc.sound;
}

void GButton::OnExitPool() {
  GLabel::OnExitPool();
  selected_ = false;
  sound_.clear();
  soundVolumeScale_ = 1;
}

// ---- GProgressBar

void GProgressBar::Setup(const ChildDesc& desc) {
  GComponent::Setup(desc);
  min_ = desc.min;
  max_ = desc.max;
  value_ = desc.value;
}

void GProgressBar::OnExitPool() {
  GComponent::OnExitPool();
  min_ = 0;
  max_ = 100;
  value_ = 50;
}

// ---- GSlider

void GSlider::set_value(double v) {
  // NaN would pass the clamp and differ from every value, so it is dropped first.
  if (std::isnan(v)) return;
  // min may be larger than max, but std::clamp needs lo <= hi: with min 10 and max 0, a value of
  // 12 becomes 10.
  const double lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers_) v = std::round(v);
  if (v == value_) return;
  value_ = v;
  DispatchEvent("onChanged");
}

void GSlider::Setup(const ChildDesc& desc) {
  GComponent::Setup(desc);
  min_ = desc.min;
  max_ = desc.max;
  // Written straight to the member, so the described value raises no event.
  value_ = std::clamp(desc.value, std::min(min_, max_), std::max(min_, max_));
}

void GSlider::OnExitPool() {
  GComponent::OnExitPool();
  min_ = 0;
  max_ = 100;
  value_ = 50;
  wholeNumbers_ = false;
}

// ---- GComboBox

void GComboBox::set_items(std::vector<std::string> v) {
  items_ = std::move(v);
  // The selection is kept by index: index 3 falls back to -1 when only 3 items are left, without
  // an event.
  if (selectedIndex_ >= static_cast<int>(items_.size())) selectedIndex_ = -1;
}

void GComboBox::set_selectedIndex(int v) {
  if (v < -1 || v >= static_cast<int>(items_.size()) || v == selectedIndex_) return;
  selectedIndex_ = v;
  if (auto t = GetChild("title")) t->set_text(value());
  DispatchEvent("onChanged");
}

std::string GComboBox::value() const {
  return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(items_.size())
             ? items_[static_cast<std::size_t>(selectedIndex_)]
             : std::string{};
}

void GComboBox::Setup(const ChildDesc& desc) {
  GComponent::Setup(desc);
  items_ = desc.items;
  selectedIndex_ = items_.empty() ? -1 : 0;
}

void GComboBox::OnExitPool() {
  GComponent::OnExitPool();
  items_.clear();
  selectedIndex_ = -1;
}

// ---- GList

std::shared_ptr<GObject> GList::AddItemFromPool(const std::string& url) {
  auto obj = UIPackage::CreateObjectFromURL(url.empty() ? defaultItem_ : url);
  if (obj) AddChild(obj);
  return obj;
}

void GList::set_numItems(int count) {
  count = std::clamp(count, 0, static_cast<int>(PackageLimits::kMaxChildren));
  while (numChildren() > count) RemoveChildAt(numChildren() - 1, true);
  // Without the break, a default item that cannot be made would keep this loop running forever.
  while (numChildren() < count)
    if (!AddItemFromPool()) break;
  if (itemRenderer) {
    // The renderer may change the list, replace or clear itself, or drop the list's last owner:
    // walk a copy, keep the list, and stop when no renderer is left.
    const auto keep = weak_from_this().lock();
    auto items = GetChildren();
    for (std::size_t i = 0; i < items.size() && itemRenderer; ++i) itemRenderer(static_cast<int>(i), items[i]);
  }
}

void GList::Setup(const ChildDesc& desc) {
  GComponent::Setup(desc);
  defaultItem_ = desc.defaultItem;
}

// ---- Window

void Window::set_contentPane(const std::shared_ptr<GComponent>& pane) {
  if (contentPane_ == pane) return;
  if (contentPane_) RemoveChild(contentPane_);
  contentPane_ = pane;
  if (pane) {
    AddChild(pane);
    // The window takes the pane's size once, here; a null pane leaves the size as it was.
    SetSize(pane->width(), pane->height());
  }
}

bool Window::isShowing() const { return parent() != nullptr; }

void Window::Show() { GRoot::inst()->ShowWindow(std::static_pointer_cast<Window>(selfObject())); }

void Window::Hide() {
  if (isShowing()) HideImmediately();
}

void Window::HideImmediately() { GRoot::inst()->HideWindowImmediately(std::static_pointer_cast<Window>(selfObject())); }

void Window::DestroyNow() {
  // Drops the window's own strong reference first, so it does not outlast the base class's
  // teardown.
  contentPane_.reset();
  GComponent::DestroyNow();
}

}  // namespace ui
