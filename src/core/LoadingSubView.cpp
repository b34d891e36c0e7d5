/*
 * Builds a component from a UI package, puts it on a layer of its own and takes both down again,
 * and adds a dialog whose closing ends in a callback. DoCreate calls the virtual InitUI, where the
 * dialog looks up its children, so a setter that touches a child has no effect before that. A
 * click runs through Close, which notes the button's name, into Hide, which consumes both the note
 * and the callback. A child the package lacks stays null and its setters skip it. The dialog can
 * be shown again after Hide, so what a setter leaves behind lasts until it is overwritten.
 */
#include "core/LoadingSubView.h"

#include <stdexcept>

#include "core/GavixUtil.h"
#include "core/Localization.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "ui/GComponent.h"
#include "ui/GObjects.h"
#include "ui/GWidgets.h"
#include "ui/UIPackage.h"

// The slot check of a chained setter: a script's replacement runs and the alert is returned.
#define QEL_HOTFIX_CHAIN(slot, ...)                 \
  do {                                              \
    if ((slot).filled()) [[unlikely]] {             \
      if (auto qel_hotfix_fn_ = (slot).Take()) {    \
        (*qel_hotfix_fn_)(__VA_ARGS__);             \
        return *this;                               \
      }                                             \
    }                                               \
  } while (0)

namespace QelGame {

// ---- LoadingSubView

LoadingSubView::LoadingSubView() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

std::string LoadingSubView::componentNameProperty() const {
  QEL_HOTFIX(Hotfix0_get_componentName, this);
  return _componentName;
}

// InitUI and InitEvents run before the layer exists, so an override must not use _parent there.
// The name is stored even when no component comes out of it, because the loading view finds the
// sub-view again by that name.
void LoadingSubView::DoCreate(const std::shared_ptr<ui::UIPackage>& package, const std::string& componentName,
                              std::int32_t layerDepth) {
  QEL_HOTFIX(Hotfix1_DoCreate, this, package, componentName, layerDepth);
  _componentName = componentName;
  auto obj = package ? package->CreateObject(componentName) : nullptr;
  _rootGO = obj ? obj->asCom() : nullptr;
  // An object that is not a component cannot serve as the root and nothing else refers to it, so
  // it is disposed here.
  if (obj && !_rootGO) obj->Dispose();
  InitUI();
  InitEvents();
  // A depth near the top of the int range stays in range: the layer order saturates.
  const std::int32_t order = layerDepth < INT32_MAX ? layerDepth + 1 : INT32_MAX;
  // With layerDepth 3910, the alert's own depth, this gives order 3911 and the name
  // "LayerDepth_3911".
  _parent = GavixUtil::CreateLayerObject(order, Format("LayerDepth_{0}", order));
  if (_rootGO) _parent->AddChild(_rootGO);
  AdaptScreen();
}

engine::Routine LoadingSubView::DoCreate() {
  QEL_HOTFIX(Hotfix0_DoCreate, this);
  throw std::logic_error("LoadingSubView.DoCreate() is not implemented: use DoCreate(package, componentName, layerDepth)");
}

void LoadingSubView::AdaptScreen() {
  QEL_HOTFIX(Hotfix0_AdaptScreen, this);
  if (_rootGO) _rootGO->Center();
}

// The root leaves its layer before the virtual OnDisposed, so an override still finds the root and
// its children but no longer under the layer.
void LoadingSubView::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  if (!_rootGO) {
    Logger::LogWarning("LoadingAlertView._rootGO为空，但是Dispose()");
    DisposeRootAndLayer();  // the layer is released all the same: nothing else owns it
    return;
  }
  _rootGO->RemoveFromParent();
  OnDisposed();
}

void LoadingSubView::OnDisposed() {
  QEL_HOTFIX(Hotfix0_OnDisposed, this);
  DisposeRootAndLayer();
}

void LoadingSubView::SetVisible(bool visible) {
  QEL_HOTFIX(Hotfix0_SetVisible, this, visible);
  if (_rootGO) _rootGO->set_visible(visible);
}

// The font name reaches the slot but is not used below: the refresh works on the text fields under
// the root, whichever font was named.
void LoadingSubView::UpdateFont(const std::string& fontName) {
  QEL_HOTFIX(Hotfix0_UpdateFont, this, fontName);
  Logger::LogFormat("字体变了，刷新{0}", _componentName);
  UpdateFontAll(_rootGO);
}

// ---- LoadingAlertView

LoadingAlertView::LoadingAlertView() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

// The base runs first, then the children are looked up. The title, the close button and the white
// background sit inside the frame, so frame_ has to be found before them; the other buttons and
// the label hang directly on the root.
void LoadingAlertView::InitUI() {
  QEL_HOTFIX(Hotfix0_InitUI, this);
  LoadingSubView::InitUI();
  frame_ = ChildAs<ui::GComponent>(_rootGO, "frame");
  titleLabel_ = ChildAs<ui::GTextField>(frame_, "title");
  closeBtn_ = ChildAs<ui::GButton>(frame_, "closeButton");
  whiteBg_ = ChildAs<ui::GImage>(frame_, "whiteBg");
  noBtn_ = ChildAs<ui::GButton>(_rootGO, "noBtn");
  yesBtn_ = ChildAs<ui::GButton>(_rootGO, "yesBtn");
  okBtn_ = ChildAs<ui::GButton>(_rootGO, "okBtn");
  label_ = ChildAs<ui::GRichTextField>(_rootGO, "label");
  // The handlers hold the alert weakly: a disposed alert's stray click does nothing.
  auto weak = std::weak_ptr<LoadingAlertView>(std::static_pointer_cast<LoadingAlertView>(shared_from_this()));
  // One maker serves the four buttons. Capturing the bare pointer is fine because the details
  // passed below are string literals, which live as long as the program; a pointer into a
  // temporary string would dangle by the time of the click.
  auto handler = [weak](const char* detail) {
    return ui::EventCallback0([weak, detail] {
      if (auto self = weak.lock()) self->Close(detail);
    });
  };
  if (closeBtn_) closeBtn_->onClick()->Set(handler("close"));
  if (noBtn_) noBtn_->onClick()->Set(handler("no"));
  if (yesBtn_) yesBtn_->onClick()->Set(handler("yes"));
  if (okBtn_) okBtn_->onClick()->Set(handler("ok"));
}

// The note must be written before Hide, which reads and resets it. Calling Hide directly leaves it
// empty, and the callback then hears "close", the same word as for the close button.
void LoadingAlertView::Close(const char* detail) {
  _detail = detail;
  Hide();
}

void LoadingAlertView::ClearClickHandlers() {
  for (const auto& button : {closeBtn_, noBtn_, yesBtn_, okBtn_})
    if (button) button->onClick()->Clear();
}

// The handlers are cleared while the pointers still lead to the buttons and the label. A pending
// close callback is dropped without being called, so disposing an open alert reports nothing. The
// base comes last because it disposes the root that holds these children.
void LoadingAlertView::OnDisposed() {
  QEL_HOTFIX(Hotfix0_OnDisposed, this);
  if (label_) label_->onClickLink()->Clear();
  ClearClickHandlers();
  _onClose = nullptr;
  frame_ = nullptr;
  titleLabel_ = nullptr;
  closeBtn_ = nullptr;
  whiteBg_ = nullptr;
  noBtn_ = nullptr;
  yesBtn_ = nullptr;
  okBtn_ = nullptr;
  label_ = nullptr;
  LoadingSubView::OnDisposed();
}

// Resets the heights, the close button, the label's horizontal alignment, the button type and the
// OK text. The title, description, vertical alignment, link handler, close callback and yes and no
// texts keep their earlier values, so a caller reusing the alert has to set those itself. The
// setters called here still go through their own slots.
LoadingAlertView& LoadingAlertView::InitDefaultParams() {
  QEL_HOTFIX_CHAIN(Hotfix0_InitDefaultParams, this);
  SetFrameHeight(480);
  SetWhiteBgHeight(360);
  SetCloseBtnVisible(true);
  SetLabelAlign(ui::AlignType::Center);
  SetBtnType("ok");
  SetOkText(Localization::GetString("100018", false));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetTitle(const std::optional<std::string>& text) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetTitle, this, text);
  if (titleLabel_) titleLabel_->set_text(text.value_or(""));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetFrameHeight(std::int32_t height) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetFrameHeight, this, height);
  if (frame_) frame_->set_height(static_cast<float>(height));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetWhiteBgHeight(std::int32_t height) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetWhiteBgHeight, this, height);
  if (whiteBg_) whiteBg_->set_height(static_cast<float>(height));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetDesc(const std::optional<std::string>& text) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetDesc, this, text);
  if (label_) label_->set_text(text.value_or(""));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetLabelAlign(ui::AlignType align) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetLabelAlign, this, align);
  if (label_) label_->set_align(align);
  return *this;
}

LoadingAlertView& LoadingAlertView::SetLabelVerticalAlign(ui::VertAlignType align) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetLabelVerticalAlign, this, align);
  if (label_) label_->set_verticalAlign(align);
  return *this;
}

// The handler lasts for one showing: Hide clears it, so it has to be set again before the alert is
// shown the next time.
LoadingAlertView& LoadingAlertView::SetClickLinkCallback(const ui::EventCallback1& handler) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetClickLinkCallback, this, handler);
  if (label_) label_->onClickLink()->Set(handler);
  return *this;
}

LoadingAlertView& LoadingAlertView::SetCloseBtnVisible(bool visible) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetCloseBtnVisible, this, visible);
  if (closeBtn_) closeBtn_->set_visible(visible);
  return *this;
}

LoadingAlertView& LoadingAlertView::SetOnCloseCallback(CloseCallback callback) {
  // The slot check uses the callback as an lvalue, so it is still whole for the move below when no
  // replacement runs.
  QEL_HOTFIX_CHAIN(Hotfix0_SetOnCloseCallback, this, callback);
  _onClose = std::move(callback);
  return *this;
}

// Both two-button types show the same buttons in the same places; the order in the name has no
// effect here beyond being kept in _type. An unknown type such as "abc" is stored as given and
// shows the OK button.
LoadingAlertView& LoadingAlertView::SetBtnType(const std::string& type) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetBtnType, this, type);
  _type = type;
  const bool twoButtons = type == "yes_no" || type == "no_yes";
  if (okBtn_) okBtn_->set_visible(!twoButtons);
  if (yesBtn_) yesBtn_->set_visible(twoButtons);
  if (noBtn_) noBtn_->set_visible(twoButtons);
  return *this;
}

LoadingAlertView& LoadingAlertView::SetOkText(const std::optional<std::string>& text) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetOkText, this, text);
  if (okBtn_) okBtn_->set_title(text.value_or(""));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetNoText(const std::optional<std::string>& text) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetNoText, this, text);
  if (noBtn_) noBtn_->set_title(text.value_or(""));
  return *this;
}

LoadingAlertView& LoadingAlertView::SetYesText(const std::optional<std::string>& text) {
  QEL_HOTFIX_CHAIN(Hotfix0_SetYesText, this, text);
  if (yesBtn_) yesBtn_->set_title(text.value_or(""));
  return *this;
}

LoadingAlertView& LoadingAlertView::Show() {
  QEL_HOTFIX_CHAIN(Hotfix0_Show, this);
  SetVisible(true);
  return *this;
}

LoadingAlertView& LoadingAlertView::Hide() {
  QEL_HOTFIX_CHAIN(Hotfix0_Hide, this);
  // The callback may dispose this alert (a relaunch clears the loading screen): it stays alive
  // until Hide returns.
  auto keep = shared_from_this();
  if (label_) label_->onClickLink()->Clear();
  SetVisible(false);
  // The callback, the detail and the visibility are all settled before the call, so the callback
  // may set a new callback and show this same alert again without Hide undoing it afterwards.
  // Example: a click on yes passes "yes"; if the callback reopens the alert and code then hides
  // it, the new callback gets "close", not a stale "yes".
  auto callback = std::move(_onClose);
  _onClose = nullptr;
  const std::string detail = _detail.value_or("close");
  _detail.reset();
  if (callback) callback(detail);
  return *this;
}

// Being visible is not enough: a root that has been taken out of its layer keeps its flag, so a
// parent is required too.
bool LoadingAlertView::isShowing() const { return _rootGO && _rootGO->visible() && _rootGO->parent(); }

// Looks at the button's own flag, not at the alert's: after Hide the OK button of a one-button
// alert is still returned. Combine it with isShowing to learn whether the user can press it.
std::shared_ptr<ui::GButton> LoadingAlertView::ShownButton(const std::string& name) const {
  std::shared_ptr<ui::GButton> button = name == "ok"      ? okBtn_
                                        : name == "yes"   ? yesBtn_
                                        : name == "no"    ? noBtn_
                                        : name == "close" ? closeBtn_
                                                          : nullptr;
  return button && button->visible() ? button : nullptr;
}

}  // namespace QelGame
