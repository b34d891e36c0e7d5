#include "core/LoadingView.h"

#include <algorithm>

#include "foundation/Logger.h"

namespace QelGame {

std::shared_ptr<LoadingView> LoadingView::instance() { return _instance; }

engine::Routine LoadingView::Create() {
  if (_instance) co_return;
  _instance = std::make_shared<LoadingView>();
  co_await engine::NextFrame{};
}

void LoadingView::Dispose() { _instance = nullptr; }

bool LoadingView::Require() {
  if (_instance) return true;
  Logger::LogError("instance没有初始化！");
  return false;
}

void LoadingView::Changed(std::int32_t eventId) const {
  if (s_onChanged) s_onChanged(eventId, *this);
}

void LoadingView::OnEvent(std::int32_t) { Require(); }

void LoadingView::OnEventB(std::int32_t eventId, bool value) {
  if (!Require()) return;
  auto view = _instance;  // a listener may dispose the view
  if (eventId == LoadingConfig::SHOW_PROGRESS) {
    view->showProgress = value;
  } else if (eventId == LoadingConfig::SHOW_ANIM) {
    view->showAnim = value;
  } else {
    Logger::LogWarningFormat("LoadingView 没处理的事件id：{0}", eventId);
    return;
  }
  view->Changed(eventId);
}

void LoadingView::OnEventD(std::int32_t eventId, double value) {
  if (!Require()) return;
  auto view = _instance;
  if (eventId != LoadingConfig::PROGRESS_UPDATE) {
    Logger::LogWarningFormat("LoadingView 没处理的事件id：{0}", eventId);
    return;
  }
  view->progress = std::clamp(value, 0.0, 1.0);
  view->Changed(eventId);
}

void LoadingView::OnEventS(std::int32_t eventId, const std::optional<std::string>& value) {
  if (!Require()) return;
  auto view = _instance;
  if (eventId == LoadingConfig::DESC_MSG) {
    view->descMsg = value;
  } else if (eventId == LoadingConfig::TIPS_MSG) {
    view->tipsMsg = value;
  } else if (eventId != LoadingConfig::ON_FONT_CHANGED) {
    Logger::LogWarningFormat("LoadingView 没处理的事件id：{0}", eventId);
    return;
  }
  view->Changed(eventId);
}

void LoadingView::ResetForTests() {
  _instance = nullptr;
  s_onChanged = nullptr;
}

}  // namespace QelGame
