// Sub-views of the loading screen: further components of its UI package, each on a layer of its
// own (sort order layer depth + 1, named "LayerDepth_<order>"), and the alert dialog, the one
// sub-view the framework uses: a title, a rich-text description and one button or two, which
// reports the button that closed it through a one-shot callback.
//
// The loading view owns its sub-views (LoadingView::GetSubView makes them). Main thread only.
// Hotfix classes: every operation checks its slot first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/BaseView.h"
#include "ui/EventDispatcher.h"
#include "ui/UITypes.h"

namespace ui {
class GButton;
class GImage;
class GRichTextField;
class GTextField;
class UIPackage;
}  // namespace ui

namespace QelGame {

class LoadingSubView : public BaseView {
 public:
  QEL_TYPE(LoadingSubView, "QelGame.LoadingSubView", BaseView)

  LoadingSubView();

  // Builds the sub-view: its component from the package, InitUI and InitEvents, its layer, the
  // root added to the layer and AdaptScreen. A name that gives no component leaves the root
  // empty (the layer is still made, and the sub-view shows nothing).
  virtual void DoCreate(const std::shared_ptr<ui::UIPackage>& package, const std::string& componentName,
                        std::int32_t layerDepth);
  // Sub-views are made by DoCreate(package, name, depth): this one raises std::logic_error.
  engine::Routine DoCreate() override;
  // Centres the root in its layer.
  void AdaptScreen() override;
  // Takes the root out of its layer, then OnDisposed; without a root only a warning.
  void DoDispose() override;
  // Disposes the root and the layer.
  void OnDisposed() override;
  void SetVisible(bool visible) override;
  // Refreshes the fonts of its text fields (event 10000).
  void UpdateFont(const std::string& fontName);

  static inline HotfixSlot<void(LoadingSubView*, const std::shared_ptr<ui::UIPackage>&, const std::string&,
                                std::int32_t)>
      Hotfix1_DoCreate;
  static inline HotfixSlot<engine::Routine(LoadingSubView*)> Hotfix0_DoCreate;
  static inline HotfixSlot<std::string(const LoadingSubView*)> Hotfix0_get_componentName;
  static inline HotfixSlot<void(LoadingSubView*)> Hotfix0_AdaptScreen;
  static inline HotfixSlot<void(LoadingSubView*)> Hotfix0_DoDispose;
  static inline HotfixSlot<void(LoadingSubView*)> Hotfix0_OnDisposed;
  static inline HotfixSlot<void(LoadingSubView*, bool)> Hotfix0_SetVisible;
  static inline HotfixSlot<void(LoadingSubView*, const std::string&)> Hotfix0_UpdateFont;
  static inline HotfixSlot<void(LoadingSubView*)> c_Hotfix0_ctor;

  // The component name, through its slot (the property of the scripts).
  std::string componentNameProperty() const;
};

class LoadingAlertView final : public LoadingSubView {
 public:
  QEL_TYPE(LoadingAlertView, "QelGame.LoadingAlertView", LoadingSubView)

  static constexpr const char* Name = "LoadingAlertView";
  static constexpr std::int32_t LayerDepth = 3910;

  using CloseCallback = std::function<void(const std::string&)>;

  LoadingAlertView();

  // Binds the eight children and the click handlers of the four buttons.
  void InitUI() override;
  void OnDisposed() override;

  // ---- the chained setters (each returns the alert)
  LoadingAlertView& InitDefaultParams();
  LoadingAlertView& SetTitle(const std::optional<std::string>& text);
  LoadingAlertView& SetFrameHeight(std::int32_t height);
  LoadingAlertView& SetWhiteBgHeight(std::int32_t height);
  LoadingAlertView& SetDesc(const std::optional<std::string>& text);
  LoadingAlertView& SetLabelAlign(ui::AlignType align);
  LoadingAlertView& SetLabelVerticalAlign(ui::VertAlignType align);
  // Replaces any earlier link handler; the handler receives the toolkit's event context.
  LoadingAlertView& SetClickLinkCallback(const ui::EventCallback1& handler);
  LoadingAlertView& SetCloseBtnVisible(bool visible);
  // Replaces an earlier callback without calling it.
  LoadingAlertView& SetOnCloseCallback(CloseCallback callback);
  // "yes_no" or "no_yes": the yes and no buttons; anything else: the one OK button.
  LoadingAlertView& SetBtnType(const std::string& type);
  LoadingAlertView& SetOkText(const std::optional<std::string>& text);
  LoadingAlertView& SetNoText(const std::optional<std::string>& text);
  LoadingAlertView& SetYesText(const std::optional<std::string>& text);
  LoadingAlertView& Show();
  // Closes: the link handlers go, the alert hides, and the pending callback (taken first, so it
  // runs at most once) gets the button's name, or "close" when code closed it.
  LoadingAlertView& Hide();

  // What the alert shows (tests and the headless client read it).
  const std::string& type() const { return _type; }
  bool isShowing() const;
  bool hasCloseCallback() const { return static_cast<bool>(_onClose); }
  std::shared_ptr<ui::GComponent> frame() const { return frame_; }
  std::shared_ptr<ui::GTextField> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::GButton> closeBtn() const { return closeBtn_; }
  std::shared_ptr<ui::GImage> whiteBg() const { return whiteBg_; }
  std::shared_ptr<ui::GButton> noBtn() const { return noBtn_; }
  std::shared_ptr<ui::GButton> yesBtn() const { return yesBtn_; }
  std::shared_ptr<ui::GButton> okBtn() const { return okBtn_; }
  std::shared_ptr<ui::GRichTextField> label() const { return label_; }
  // The button of that name ("ok", "yes", "no", "close") when it is shown, else null.
  std::shared_ptr<ui::GButton> ShownButton(const std::string& name) const;

  static inline HotfixSlot<void(LoadingAlertView*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(LoadingAlertView*)> Hotfix0_InitUI;
  static inline HotfixSlot<void(LoadingAlertView*)> Hotfix0_OnDisposed;
  static inline HotfixSlot<void(LoadingAlertView*)> Hotfix0_InitDefaultParams;
  static inline HotfixSlot<void(LoadingAlertView*, const std::optional<std::string>&)> Hotfix0_SetTitle;
  static inline HotfixSlot<void(LoadingAlertView*, std::int32_t)> Hotfix0_SetFrameHeight;
  static inline HotfixSlot<void(LoadingAlertView*, std::int32_t)> Hotfix0_SetWhiteBgHeight;
  static inline HotfixSlot<void(LoadingAlertView*, const std::optional<std::string>&)> Hotfix0_SetDesc;
  static inline HotfixSlot<void(LoadingAlertView*, ui::AlignType)> Hotfix0_SetLabelAlign;
  static inline HotfixSlot<void(LoadingAlertView*, ui::VertAlignType)> Hotfix0_SetLabelVerticalAlign;
  static inline HotfixSlot<void(LoadingAlertView*, const ui::EventCallback1&)>
      Hotfix0_SetClickLinkCallback;
  static inline HotfixSlot<void(LoadingAlertView*, bool)> Hotfix0_SetCloseBtnVisible;
  static inline HotfixSlot<void(LoadingAlertView*, CloseCallback)> Hotfix0_SetOnCloseCallback;
  static inline HotfixSlot<void(LoadingAlertView*, const std::string&)> Hotfix0_SetBtnType;
  static inline HotfixSlot<void(LoadingAlertView*, const std::optional<std::string>&)> Hotfix0_SetOkText;
  static inline HotfixSlot<void(LoadingAlertView*, const std::optional<std::string>&)> Hotfix0_SetNoText;
  static inline HotfixSlot<void(LoadingAlertView*, const std::optional<std::string>&)> Hotfix0_SetYesText;
  static inline HotfixSlot<void(LoadingAlertView*)> Hotfix0_Show;
  static inline HotfixSlot<void(LoadingAlertView*)> Hotfix0_Hide;

 private:
  void Close(const char* detail);
  void ClearClickHandlers();

  std::shared_ptr<ui::GComponent> frame_;
  std::shared_ptr<ui::GTextField> titleLabel_;
  std::shared_ptr<ui::GButton> closeBtn_;
  std::shared_ptr<ui::GImage> whiteBg_;
  std::shared_ptr<ui::GButton> noBtn_;
  std::shared_ptr<ui::GButton> yesBtn_;
  std::shared_ptr<ui::GButton> okBtn_;
  std::shared_ptr<ui::GRichTextField> label_;
  std::string _type = "ok";
  std::optional<std::string> _detail;
  CloseCallback _onClose;
};

}  // namespace QelGame
