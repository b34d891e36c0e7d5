// Upward seams of the platform facade: what SDKManager calls of the resource book, the
// application object and the application configuration, which live in higher layers. Those
// layers fill the hooks at start-up; an empty hook does nothing (or answers its default).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace QelGame {

class PlatformHooks {
 public:
  // ResourceFileBook.instance.UpdateFreeDiskSize(): measure the free space again and hand it
  // to the download scheduler.
  static inline std::function<void()> updateFreeDiskSize;
  // ResourceFileBook.instance.QuickFixClient(): client repair.
  static inline std::function<void()> quickFixClient;
  // Whether GameManager.instance exists (empty: it does not).
  static inline std::function<bool()> hasGameManager;
  // GameManager.instance.OnLowMemery(level).
  static inline std::function<void(double)> gameManagerOnLowMemery;
  // GameManager.instance.Relaunch().
  static inline std::function<void()> gameManagerRelaunch;
  // GameManager.ENGINE_VERSION (empty: kDefaultEngineVersion).
  static inline std::function<std::int32_t()> engineVersion;
  // AppConfig.GetQuirnAppId() (empty: "").
  static inline std::function<std::string()> getQuirnAppId;
  // The engine's handheld vibration (empty: counted in vibrateCount only).
  static inline std::function<void()> vibrate;

  static constexpr std::int32_t kDefaultEngineVersion = 314;

  static void UpdateFreeDiskSize();
  static void QuickFixClient();
  static bool HasGameManager();
  static void GameManagerOnLowMemery(double level);
  static void GameManagerRelaunch();
  static std::int32_t ENGINE_VERSION();
  static std::string GetQuirnAppId();
  static void Vibrate();
  static int vibrateCount();

  // Empties every hook and the vibration count.
  static void ResetForTests();
};

}  // namespace QelGame
