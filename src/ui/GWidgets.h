// Component kinds with behaviour of their own: button, label, progress bar, slider, scroll
// bar, combo box, list, tree and window. Their parts (a "title" text, an "icon" loader) are
// children of the package component they are made from, found by name after construction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/GComponent.h"

namespace ui {

class GTextField;

class GLabel : public GComponent {
 public:
  QEL_TYPE(GLabel, "Gavix.GLabel", GComponent)
  std::string title() const { return title_; }
  void set_title(const std::string& value);
  std::string text() const override { return title(); }
  void set_text(const std::string& value) override { set_title(value); }
  std::string icon() const override { return icon_; }
  void set_icon(const std::string& value) override;
  // The title's text field (a label or button child named "title"), or null.
  std::shared_ptr<GTextField> GetTextField() const;
  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 protected:
  void ConstructExtension() override;

 private:
  std::string title_;
  std::string icon_;
  std::weak_ptr<GObject> titleObject_;
  std::weak_ptr<GObject> iconObject_;
};

class GButton : public GLabel {
 public:
  QEL_TYPE(GButton, "Gavix.GButton", GLabel)
  bool selected() const { return selected_; }
  void set_selected(bool value);
  // The sound played on a click ("ui://..." of a sound item; "" plays the configured one).
  const std::string& sound() const { return sound_; }
  void set_sound(std::string v) { sound_ = std::move(v); }
  float soundVolumeScale() const { return soundVolumeScale_; }
  void set_soundVolumeScale(float v) { soundVolumeScale_ = v; }
  std::shared_ptr<EventListener> onChanged() { return Listener("onChanged"); }
  // A click by code: the click sound, then "onClick".
  void FireClick();
  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 protected:
  void ConstructExtension() override;
  void HandleEvent(const std::string& type, const std::shared_ptr<EventContext>& ctx) override;

 private:
  void PlayClickSound();
  bool selected_ = false;
  std::string sound_;
  float soundVolumeScale_ = 1;
};

class GProgressBar : public GComponent {
 public:
  QEL_TYPE(GProgressBar, "Gavix.GProgressBar", GComponent)
  double min() const { return min_; }
  void set_min(double v) { min_ = v; }
  double max() const { return max_; }
  void set_max(double v) { max_ = v; }
  double value() const { return value_; }
  void set_value(double v) { value_ = v; }
  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 private:
  double min_ = 0, max_ = 100, value_ = 50;
};

class GSlider : public GComponent {
 public:
  QEL_TYPE(GSlider, "Gavix.GSlider", GComponent)
  double min() const { return min_; }
  void set_min(double v) { min_ = v; }
  double max() const { return max_; }
  void set_max(double v) { max_ = v; }
  double value() const { return value_; }
  // Kept within min..max; a change raises "onChanged".
  void set_value(double v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void set_wholeNumbers(bool v) { wholeNumbers_ = v; }
  std::shared_ptr<EventListener> onChanged() { return Listener("onChanged"); }
  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 private:
  double min_ = 0, max_ = 100, value_ = 50;
  bool wholeNumbers_ = false;
};

class GScrollBar : public GComponent {
 public:
  QEL_TYPE(GScrollBar, "Gavix.GScrollBar", GComponent)
  float scrollPerc() const { return scrollPerc_; }
  void set_scrollPerc(float v) { scrollPerc_ = v < 0 ? 0 : v > 1 ? 1 : v; }

 private:
  float scrollPerc_ = 0;
};

class GComboBox : public GComponent {
 public:
  QEL_TYPE(GComboBox, "Gavix.GComboBox", GComponent)
  const std::vector<std::string>& items() const { return items_; }
  void set_items(std::vector<std::string> v);
  int selectedIndex() const { return selectedIndex_; }
  // -1 selects nothing; out of range changes nothing; a change raises "onChanged".
  void set_selectedIndex(int v);
  std::string value() const;
  std::shared_ptr<EventListener> onChanged() { return Listener("onChanged"); }
  void Setup(const ChildDesc& desc) override;
  void OnExitPool() override;

 private:
  std::vector<std::string> items_;
  int selectedIndex_ = -1;
};

// Items made from the list's default item URL (or added by code). Not pooled.
class GList : public GComponent {
 public:
  QEL_TYPE(GList, "Gavix.GList", GComponent)
  using ListItemRenderer = engine::Delegate<void(int, const std::shared_ptr<GObject>&)>;
  const std::string& defaultItem() const { return defaultItem_; }
  void set_defaultItem(std::string v) { defaultItem_ = std::move(v); }
  ListItemRenderer itemRenderer;
  // An item made from `url` ("" = the default item); null when it names no item.
  std::shared_ptr<GObject> AddItemFromPool(const std::string& url = {});
  void RemoveChildToPool(const std::shared_ptr<GObject>& child) { RemoveChild(child, true); }
  int numItems() const { return numChildren(); }
  // Adds or removes items from the default item, then renders each.
  void set_numItems(int count);
  int selectedIndex() const { return selectedIndex_; }
  void set_selectedIndex(int v) { selectedIndex_ = v < -1 || v >= numChildren() ? -1 : v; }
  std::shared_ptr<EventListener> onClickItem() { return Listener("onClickItem"); }
  void Setup(const ChildDesc& desc) override;

 private:
  std::string defaultItem_;
  int selectedIndex_ = -1;
};

class GTree : public GList {
 public:
  QEL_TYPE(GTree, "Gavix.GTree", GList)
};

// A window shown on the UI root: a content pane, shown and hidden as one. Not pooled.
class Window : public GComponent {
 public:
  QEL_TYPE(Window, "Gavix.Window", GComponent)
  std::shared_ptr<GComponent> contentPane() const { return contentPane_; }
  void set_contentPane(const std::shared_ptr<GComponent>& pane);
  bool modal() const { return modal_; }
  void set_modal(bool v) { modal_ = v; }
  bool isShowing() const;
  void Show();
  void Hide();
  void HideImmediately();

 protected:
  void DestroyNow() override;

 private:
  std::shared_ptr<GComponent> contentPane_;
  bool modal_ = false;
};

}  // namespace ui
