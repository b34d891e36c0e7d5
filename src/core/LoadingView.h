// The loading screen as the launch drives it: Create, the numbered events and Dispose.
//
// This is the least of it that the launch needs: a view that keeps what the events set (the
// progress shown or not, the progress value, the description and tips lines) and tells a
// listener; the screen's UI, backgrounds, alerts and sub-views come with its own work behind the
// same calls. Events without a view log "instance没有初始化！" and do nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Routine.h"

namespace QelGame {

// The event ids of the loading screen.
struct LoadingConfig {
  static constexpr std::int32_t SDK_INIT_SUCCESS = 1;
  static constexpr std::int32_t SHOW_PROGRESS = 2;
  static constexpr std::int32_t PROGRESS_UPDATE = 3;
  static constexpr std::int32_t DESC_MSG = 4;
  static constexpr std::int32_t TIPS_MSG = 5;
  static constexpr std::int32_t SHOW_ANIM = 6;
  static constexpr std::int32_t DOWNLOAD_FINISH = 99;
  static constexpr std::int32_t ON_FONT_CHANGED = 10000;
};

class LoadingView {
 public:
  // What the view shows.
  bool showProgress = false;
  bool showAnim = true;
  double progress = 0;
  std::optional<std::string> descMsg;
  std::optional<std::string> tipsMsg;

  static std::shared_ptr<LoadingView> instance();
  // Builds the view (ends at once when one exists); takes one frame.
  static engine::Routine Create();
  static void Dispose();
  static void OnEvent(std::int32_t eventId);
  static void OnEventB(std::int32_t eventId, bool value);
  static void OnEventD(std::int32_t eventId, double value);
  static void OnEventS(std::int32_t eventId, const std::optional<std::string>& value);

  // Told of every event the view handled (event id, the view after it); the headless client
  // prints the launch's lines through it.
  static inline std::function<void(std::int32_t, const LoadingView&)> s_onChanged;

  static void ResetForTests();

 private:
  static bool Require();
  void Changed(std::int32_t eventId) const;
  static inline std::shared_ptr<LoadingView> _instance;
};

}  // namespace QelGame
