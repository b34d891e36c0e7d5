/*
 * Gives lower-layer code safe-to-call wrappers over the static hook slots, so callers need not
 * test for an empty slot. Void hooks go through CallIfSet, while hooks with an answer test their
 * slot inline and fall back to a default.
 */
#include "platform/PlatformHooks.h"

namespace QelGame {
namespace {
int s_vibrateCount = 0;

// Copy first: a hook may replace itself while it runs.
template <class F, class... A>
void CallIfSet(const F& hook, A... args) {
  // An empty std::function throws when called, hence the test.
  if (!hook) return;
  F copy = hook;
  copy(args...);
}
}  // namespace

void PlatformHooks::UpdateFreeDiskSize() { CallIfSet(updateFreeDiskSize); }
void PlatformHooks::QuickFixClient() { CallIfSet(quickFixClient); }
bool PlatformHooks::HasGameManager() { return hasGameManager && hasGameManager(); }
void PlatformHooks::GameManagerOnLowMemery(double level) { CallIfSet(gameManagerOnLowMemery, level); }
void PlatformHooks::GameManagerRelaunch() { CallIfSet(gameManagerRelaunch); }
std::int32_t PlatformHooks::ENGINE_VERSION() { return engineVersion ? engineVersion() : kDefaultEngineVersion; }
std::string PlatformHooks::GetQuirnAppId() { return getQuirnAppId ? getQuirnAppId() : std::string(); }

void PlatformHooks::Vibrate() {
  // Counted before the hook runs, so a vibration counts with or without one.
  ++s_vibrateCount;
  CallIfSet(vibrate);
}
int PlatformHooks::vibrateCount() { return s_vibrateCount; }

void PlatformHooks::ResetForTests() {
  updateFreeDiskSize = nullptr;
  quickFixClient = nullptr;
  hasGameManager = nullptr;
  gameManagerOnLowMemery = nullptr;
  gameManagerRelaunch = nullptr;
  engineVersion = nullptr;
  getQuirnAppId = nullptr;
  vibrate = nullptr;
  s_vibrateCount = 0;
}

}  // namespace QelGame
