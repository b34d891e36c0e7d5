/*
 * Runs the single UI root, which fills the stage and holds windows, popups and tooltips as
 * children. The root is made on first use, attached to the stage and subscribed to its resize and
 * touch events; a resize leads to a new size and scale, and a touch outside the popups closes
 * them. Popups and the current tooltip are also tracked in fields beside the child list, so both
 * records have to be updated together.
 */
#include "ui/GRoot.h"

#include <algorithm>
#include <cmath>

#include "ui/GObjects.h"
#include "ui/GWidgets.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"
#include "ui/UIPackage.h"
#include "ui/UIState.h"

namespace ui {

std::shared_ptr<GRoot> GRoot::inst() {
  // A reference to the shared slot: assigning it publishes the root before the steps below, so a
  // call to inst() made during them finds this root instead of making another.
  auto& r = detail::State().root;
  if (!r) {
    r = GObject::Make<GRoot>();
    r->set_name("GRoot");
    if (auto d = r->displayObject()) {
      d->set_name("GRoot");
      d->set_poolable(false);
      if (auto go = d->gameObject()) go->set_name("GRoot");
    }
    auto stage = Stage::inst();
    stage->AddChild(r->displayObject());
    r->RegisterStageListeners();
    // Gives the root its first size and scale.
    r->ApplyContentScaleFactor();
  }
  return r;
}

// For callers that must not create a root as a side effect; null when there is none.
std::shared_ptr<GRoot> GRoot::instIfCreated() { return detail::State().root; }

float GRoot::contentScaleFactor() { return Stage::inst()->contentScaler().scaleFactor(); }

void GRoot::SetContentScaleFactor(int designResolutionX, int designResolutionY, ScreenMatchMode matchMode) {
  UIContentScaler& s = Stage::inst()->contentScaler();
  s.scaleMode = ScaleMode::ScaleWithScreenSize;
  s.designResolutionX = designResolutionX;
  s.designResolutionY = designResolutionY;
  s.screenMatchMode = matchMode;
  ApplyContentScaleFactor();
}

void GRoot::SetContentScaleFactor(float constantScaleFactor) {
  UIContentScaler& s = Stage::inst()->contentScaler();
  s.scaleMode = ScaleMode::ConstantPixelSize;
  // Zero, negative, infinite and NaN factors all become 1, as the stage size is later divided by
  // the factor.
  s.constantScaleFactor = std::isfinite(constantScaleFactor) && constantScaleFactor > 0 ? constantScaleFactor : 1;
  ApplyContentScaleFactor();
}

// Only stores the flag; the root's size and scale are not worked out again here.
void GRoot::SetContentScaleIgnoreOrientation(bool ignoreOrientation) {
  Stage::inst()->contentScaler().ignoreOrientation = ignoreOrientation;
}

void GRoot::ApplyContentScaleFactor() {
  auto stage = Stage::inst();
  UIContentScaler& s = stage->contentScaler();
  if (!s.ApplyChange(stage->width(), stage->height())) return;
  const float f = s.scaleFactor();
  // Written this way round so that NaN is refused too.
  if (!(f > 0)) return;
  // Rounding up makes the scaled root cover the whole stage. On a stage of 1000 by 750 with factor
  // 1.5 the root becomes 667 by 500 units, and 667 * 1.5 is 1000.5.
  SetSize(std::ceil(stage->width() / f), std::ceil(stage->height() / f));
  SetScale(f, f);
}

void GRoot::OnStageResized() { ApplyContentScaleFactor(); }

void GRoot::OnStageTouchBegin(const std::shared_ptr<EventContext>& ctx) {
  if (popups_.empty()) return;
  auto target = std::dynamic_pointer_cast<DisplayObject>(ctx->initiator());
  // A touch outside every popup closes them.
  for (auto& p : popups_) {
    auto d = p->displayObject();
    // Climbs from the touched display object towards the top. Reaching one popup keeps all of them
    // open; an initiator that is no display object counts as outside.
    for (auto t = target; t && d; t = t->parent())
      if (t == d) return;
  }
  HidePopup();
}

void GRoot::RegisterStageListeners() {
  auto stage = Stage::inst();
  // The handlers are kept in fields because DestroyNow has to pass the same ones to remove them.
  if (!resizedHandler_) resizedHandler_ = EventCallback0::Bind(this, &GRoot::OnStageResized);
  if (!touchHandler_) touchHandler_ = EventCallback1::Bind(this, &GRoot::OnStageTouchBegin);
  stage->AddEventListener("onStageResized", resizedHandler_);
  stage->AddCapture("onTouchBegin", touchHandler_);
}

void GRoot::ShowWindow(const std::shared_ptr<Window>& win) {
  if (!win || win->isDisposed()) return;
  AddChild(win);
}

void GRoot::HideWindow(const std::shared_ptr<Window>& win) { HideWindowImmediately(win); }

void GRoot::HideWindowImmediately(const std::shared_ptr<Window>& win) {
  if (win && win->parent().get() == this) RemoveChild(win);
}

void GRoot::CloseAllWindows() {
  // Loops over a local copy, since hiding a window changes the child list.
  auto children = GetChildren();
  for (auto& c : children)
    if (auto w = std::dynamic_pointer_cast<Window>(c)) HideWindowImmediately(w);
}

void GRoot::CloseAllExceptModals() {
  auto children = GetChildren();
  for (auto& c : children)
    if (auto w = std::dynamic_pointer_cast<Window>(c); w && !w->modal()) HideWindowImmediately(w);
}

bool GRoot::hasModalWindow() const {
  for (auto& c : GetChildren())
    if (auto w = std::dynamic_pointer_cast<Window>(c); w && w->modal()) return true;
  return false;
}

void GRoot::ShowPopup(const std::shared_ptr<GObject>& popup) {
  if (!popup || popup->isDisposed()) return;
  // Showing a popup again must not list it twice, because HidePopup erases a single entry.
  if (std::find(popups_.begin(), popups_.end(), popup) == popups_.end()) popups_.push_back(popup);
  AddChild(popup);
}

// Hides one popup, or all of them when given null. Entries leave popups_ before any child is
// removed, so code that runs during the removal sees the list up to date. A popup that has moved
// to another parent is only forgotten, not removed from there.
void GRoot::HidePopup(const std::shared_ptr<GObject>& popup) {
  std::vector<std::shared_ptr<GObject>> hide;
  if (popup) {
    auto it = std::find(popups_.begin(), popups_.end(), popup);
    if (it == popups_.end()) return;
    hide.push_back(*it);
    popups_.erase(it);
  } else {
    hide.swap(popups_);
  }
  for (auto& p : hide)
    if (p->parent().get() == this) RemoveChild(p);
}

void GRoot::ShowTooltips(const std::string& msg) {
  // The tooltip object is made on first need and kept for later messages; a disposed one is
  // replaced.
  if (!defaultTooltip_ || defaultTooltip_->isDisposed()) {
    if (UIConfig::tooltipsWin.empty()) return;
    defaultTooltip_ = UIPackage::CreateObjectFromURL(UIConfig::tooltipsWin);
    if (!defaultTooltip_) return;
  }
  defaultTooltip_->set_text(msg);
  ShowTooltipsWin(defaultTooltip_);
}

void GRoot::ShowTooltipsWin(const std::shared_ptr<GObject>& win) {
  // Runs before the check, so passing null still hides the current tooltip.
  HideTooltips();
  if (!win || win->isDisposed()) return;
  tooltipWin_ = win;
  AddChild(win);
}

void GRoot::HideTooltips() {
  if (auto t = std::move(tooltipWin_)) {
    tooltipWin_.reset();
    if (t->parent().get() == this) RemoveChild(t);
  }
}

void GRoot::PlayOneShotSound(const engine::Ref<engine::AudioClip>& clip, float volumeScale) {
  // The negated comparison also silences a NaN volume.
  if (!clip || !soundEnabled_ || !(soundVolume_ > 0)) return;
  // The two volumes multiply: a scale of 0.5 at a root volume of 0.8 plays at 0.4.
  Stage::inst()->PlayOneShotSound(clip, volumeScale * soundVolume_);
}

// Tooltips, popups and windows go first, so the tracking fields are empty by the time the
// remaining children are removed. Only the root's own listeners are dropped; those it registered
// on the stage stay.
void GRoot::ClearForReset() {
  HideTooltips();
  HidePopup();
  CloseAllWindows();
  RemoveChildren(0, -1, true);
  RemoveEventListeners();
}

void GRoot::DestroyNow() {
  if (isDisposed()) return;
  // Checked first so that tearing down the root does not ask for a stage that does not exist.
  if (Stage::isCreated()) {
    auto stage = Stage::inst();
    if (resizedHandler_) stage->RemoveEventListener("onStageResized", resizedHandler_);
    if (touchHandler_) stage->RemoveCapture("onTouchBegin", touchHandler_);
  }
  popups_.clear();
  tooltipWin_.reset();
  // The cached tooltip may be hidden and thus no child of the root, so it needs its own Dispose.
  if (auto t = std::move(defaultTooltip_)) t->Dispose();
  GComponent::DestroyNow();
}

}  // namespace ui
