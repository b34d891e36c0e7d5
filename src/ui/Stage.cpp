/*
 * Turns touches and keys fed by the host into events on the display tree, and works out the UI
 * scale for a screen size. A touch is remembered by id from SimulateTouchBegin until
 * SimulateTouchEnd, which compares the remembered object with the one under the release point to
 * decide on a click. Moves and ends whose id was not begun are dropped. Focus and touched objects
 * are held weakly, so the stage does not keep them alive.
 */
#include "ui/Stage.h"

#include <algorithm>
#include <cmath>

#include "engine/Debug.h"
#include "ui/GRoot.h"
#include "ui/UIState.h"

namespace ui {

bool UIContentScaler::ApplyChange(float screenWidth, float screenHeight) {
  if (scaleMode == ScaleMode::ConstantPixelSize || scaleMode == ScaleMode::ConstantPhysicalSize) {
    scaleFactor_ = constantScaleFactor;
    return true;
  }
  float dx = static_cast<float>(designResolutionX);
  float dy = static_cast<float>(designResolutionY);
  if (dx == 0 || dy == 0) return false;
  // A screen of no size (a minimised window, a headless start) has no scale to match.
  if (!(screenWidth > 0) || !(screenHeight > 0)) return false;
  // Turn the design size to match the screen: a 720x1280 design on a 1280x720 screen is matched as
  // 1280x720, factor 1. Unturned, the smaller ratio would give 720/1280 = 0.5625.
  if (!ignoreOrientation) {
    if ((screenWidth > screenHeight && dx < dy) || (screenWidth < screenHeight && dx > dy)) std::swap(dx, dy);
  }
  float s;
  switch (screenMatchMode) {
    case ScreenMatchMode::MatchWidth:
      s = screenWidth / dx;
      break;
    case ScreenMatchMode::MatchHeight:
      s = screenHeight / dy;
      break;
    default:
      s = std::min(screenWidth / dx, screenHeight / dy);
      break;
  }
  // The cap holds for matched factors only; a constant factor is used as it is.
  scaleFactor_ = std::min(s, 10.0f);
  return true;
}

std::shared_ptr<Stage> Stage::inst() {
  auto& s = detail::State().stage;
  if (!s) {
    s = DisplayObject::Make<Stage>();
    s->set_name("Stage");
    s->set_poolable(false);
    if (auto go = s->gameObject()) {
      engine::DontDestroyOnLoad(go);
      go->AddComponent<engine::AudioSource>();
    }
  }
  return s;
}

bool Stage::isCreated() { return detail::State().stage != nullptr; }

void Stage::SetSize(float width, float height) {
  if (width == stageWidth_ && height == stageHeight_) return;
  stageWidth_ = width;
  stageHeight_ = height;
  DispatchEvent("onStageResized");
}

void Stage::set_focus(const std::shared_ptr<DisplayObject>& value) {
  auto old = focus_.lock();
  if (old == value) return;
  // Stored before either event, so a handler that asks for focus() gets the new object.
  focus_ = value;
  if (old) old->DispatchEvent("onFocusOut");
  if (value) value->DispatchEvent("onFocusIn");
}

std::shared_ptr<DisplayObject> Stage::TargetAt(float x, float y) {
  if (auto hit = HitTest({x, y})) return hit;
  return std::static_pointer_cast<DisplayObject>(shared_from_this());
}

void Stage::SimulateTouchBegin(int touchId, float x, float y, std::shared_ptr<DisplayObject> target) {
  if (!target || target->isDisposed()) target = TargetAt(x, y);
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == touchId; });
  if (it == touches_.end())
    touches_.push_back({touchId, target});
  else
    it->began = target;
  InputEvent e;
  e.x = x;
  e.y = y;
  e.touchId = touchId;
  target->BubbleEvent("onTouchBegin", {}, e);
}

void Stage::SimulateTouchMove(int touchId, float x, float y) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == touchId; });
  if (it == touches_.end()) return;
  InputEvent e;
  e.x = x;
  e.y = y;
  e.touchId = touchId;
  DispatchEvent("onTouchMove", {}, e);
}

void Stage::SimulateTouchEnd(int touchId, float x, float y) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == touchId; });
  if (it == touches_.end()) return;
  auto began = it->began.lock();
  // Erased before any event goes out: handlers may begin or end touches, which would invalidate
  // the iterator. The locked pointer keeps the object alive until the click is decided.
  touches_.erase(it);
  auto target = TargetAt(x, y);
  InputEvent e;
  e.x = x;
  e.y = y;
  e.touchId = touchId;
  e.clickCount = 1;
  target->BubbleEvent("onTouchEnd", {}, e);
  // A click when the touch ends on the object it began on, or inside it.
  if (!began || began->isDisposed()) return;
  // Walks up from the release target. Press a button and release on its child: click. Press the
  // child and release on the button beside it: no click, since the walk does not go down.
  for (auto p = target; p; p = p->parent())
    if (p == began) {
      began->BubbleEvent("onClick", {}, e);
      break;
    }
}

void Stage::SimulateClick(float x, float y, int touchId) {
  SimulateTouchBegin(touchId, x, y);
  SimulateTouchEnd(touchId, x, y);
}

void Stage::SimulateKeyDown(int keyCode) {
  InputEvent e;
  e.keyCode = keyCode;
  auto target = focus();
  if (target && !target->isDisposed())
    target->BubbleEvent("onKeyDown", {}, e);
  else
    BubbleEvent("onKeyDown", {}, e);
}

engine::Ref<engine::AudioSource> Stage::audioSource() const {
  auto go = gameObject();
  return go ? go->GetComponent<engine::AudioSource>() : nullptr;
}

void Stage::PlayOneShotSound(const engine::Ref<engine::AudioClip>& clip, float volumeScale) {
  if (!clip) return;
  playedSounds_.push_back({clip, volumeScale});
  if (auto source = audioSource()) source->PlayOneShot(clip, volumeScale);
}

void Stage::Reset() {
  auto self = std::static_pointer_cast<Stage>(shared_from_this());
  auto root = GRoot::instIfCreated();
  std::shared_ptr<DisplayObject> rootDisplay = root ? root->displayObject() : nullptr;
  if (root) {
    // Detached first, so that clearing the children below leaves the root's display object alone.
    if (rootDisplay) RemoveChild(rootDisplay);
    root->ClearForReset();
  }
  RemoveChildren(0, -1, true);
  RemoveEventListeners();
  touches_.clear();
  set_focus(nullptr);
  if (root) {
    if (rootDisplay) AddChild(rootDisplay);
    // RemoveEventListeners above cleared the stage's listeners, the root's among them, so they are
    // added again.
    root->RegisterStageListeners();
  } else {
    engine::Debug::LogError("groot怎么空了？");
  }
}

void Stage::DestroyNow() {
  touches_.clear();
  // Dropped directly, not through set_focus, so no onFocusOut is sent during teardown.
  focus_.reset();
  Container::DestroyNow();
}

}  // namespace ui
