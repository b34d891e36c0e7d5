// Web-view component and browser-host calls (no behaviour in this configuration), and the
// cloud-transfer record the scripts create and read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/MonoBehaviour.h"
#include "foundation/Hotfix.h"

namespace QelGame {

// A web view on the game's screen. Every operation is a stub: the build embeds no browser.
class QelBrowser : public engine::MonoBehaviour {
 public:
  QEL_TYPE(QelBrowser, "QelGame.QelBrowser", engine::MonoBehaviour)
  using JsCallback = std::function<void(const std::string&)>;

  QelBrowser();

  // The creation hook; Lua may call it again.
  void Awake() override;
  void Resize(std::int32_t width, std::int32_t height);
  void SetUrl(const std::string& url);
  void EvalJS(const std::string& scripts);
  void EvalJSCSP(const std::string& scripts);
  void RegisterFunction(const std::string& functionName, JsCallback callback);
  // Steps back in the page history; 0: nothing to go back to.
  std::int32_t GoBack();

  static inline HotfixSlot<void(QelBrowser*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(QelBrowser*)> Hotfix0_Awake;
  static inline HotfixSlot<void(QelBrowser*, std::int32_t, std::int32_t)> Hotfix0_Resize;
  static inline HotfixSlot<void(QelBrowser*, const std::string&)> Hotfix0_SetUrl;
  static inline HotfixSlot<void(QelBrowser*, const std::string&)> Hotfix0_EvalJS;
  static inline HotfixSlot<void(QelBrowser*, const std::string&)> Hotfix0_EvalJSCSP;
  static inline HotfixSlot<void(QelBrowser*, const std::string&, JsCallback)> Hotfix0_RegisterFunction;
  static inline HotfixSlot<std::int32_t(QelBrowser*)> Hotfix0_GoBack;

 private:
  void RunCtorHotfix();
};

// Calls into a browser host page; this build runs in none, so all answer empty.
class WebGLPlugins {
 public:
  static std::string GetLaunchInfoConfig(const std::string& key);
  static void TriggerGC();
  static std::string GetRealPlatform();
  static bool isMobile();
  static void OpenUrl(const std::string& url);
};

// State of one cloud transfer.
enum class EState : std::int32_t {
  None = 0,
  Uploading = 1,
  Downloading = 2,
  Varifying = 3,
};

// One cloud transfer as the scripts see it.
class CloudParams {
 public:
  CloudParams(const std::string& key, const std::string& filePath, const std::string& msg, EState state);
  CloudParams();

  void Set(const std::string& key, const std::string& filePath, const std::string& msg, EState state);

  std::string key;
  std::string filePath;
  EState state = EState::None;
  bool isUsing = false;
  std::string msg;
  std::int32_t reason = 0;

  static inline HotfixSlot<void(CloudParams*, const std::string&, const std::string&, const std::string&, EState)>
      c_Hotfix0_ctor;
  static inline HotfixSlot<void(CloudParams*)> c_Hotfix1_ctor;
  static inline HotfixSlot<void(CloudParams*, const std::string&, const std::string&, const std::string&, EState)>
      Hotfix0_Set;
};

}  // namespace QelGame
