/*
 * Gives the web view and browser-host calls bodies without work of their own, and fills
 * cloud-transfer records. A QelBrowser operation hands its arguments to its hotfix slot and does
 * nothing else with them, while the WebGLPlugins calls have no slot. CloudParams alone keeps data
 * here: its four-argument constructor fills the record through Set, which can also refill it
 * later.
 */
#include "platform/WebStubs.h"

namespace QelGame {

// ---- QelBrowser

QelBrowser::QelBrowser() { RunCtorHotfix(); }

// The constructor slot is read after the whole body and called with the new instance.
void QelBrowser::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

void QelBrowser::Awake() { QEL_HOTFIX(Hotfix0_Awake, this); }

void QelBrowser::Resize(std::int32_t width, std::int32_t height) { QEL_HOTFIX(Hotfix0_Resize, this, width, height); }

void QelBrowser::SetUrl(const std::string& url) { QEL_HOTFIX(Hotfix0_SetUrl, this, url); }

void QelBrowser::EvalJS(const std::string& scripts) { QEL_HOTFIX(Hotfix0_EvalJS, this, scripts); }

void QelBrowser::EvalJSCSP(const std::string& scripts) { QEL_HOTFIX(Hotfix0_EvalJSCSP, this, scripts); }

void QelBrowser::RegisterFunction(const std::string& functionName, JsCallback callback) {
  // The callback may be moved from here, so code added below must not use it.
  QEL_HOTFIX(Hotfix0_RegisterFunction, this, functionName, std::move(callback));
}

std::int32_t QelBrowser::GoBack() {
  QEL_HOTFIX(Hotfix0_GoBack, this);
  return 0;
}

// ---- WebGLPlugins

std::string WebGLPlugins::GetLaunchInfoConfig(const std::string&) { return ""; }

void WebGLPlugins::TriggerGC() {}

std::string WebGLPlugins::GetRealPlatform() { return ""; }

bool WebGLPlugins::isMobile() {
  // The names are compared exactly, case included: "Android" would not count as mobile.
  const std::string platform = GetRealPlatform();
  return platform == "android" || platform == "ios";
}

void WebGLPlugins::OpenUrl(const std::string&) {}

// ---- CloudParams

CloudParams::CloudParams(const std::string& key, const std::string& filePath, const std::string& msg, EState state) {
  QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this, key, filePath, msg, state);
  // Going through Set makes its slot apply during construction too.
  Set(key, filePath, msg, state);
  isUsing = false;
}

CloudParams::CloudParams() {
  QEL_HOTFIX_CTOR(c_Hotfix1_ctor, this);
  isUsing = false;
}

void CloudParams::Set(const std::string& key, const std::string& filePath, const std::string& msg, EState state) {
  QEL_HOTFIX(Hotfix0_Set, this, key, filePath, msg, state);
  // The parameters hide the fields of the same names; without `this->`, `state = state` would
  // assign the parameter to itself.
  this->key = key;
  this->filePath = filePath;
  this->msg = msg;
  this->state = state;
  // A refilled record must not keep the previous transfer's reason. isUsing is left as it was, so
  // whoever reuses the record manages that flag.
  reason = 0;
}

}  // namespace QelGame
