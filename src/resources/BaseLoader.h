// The base of every loader: the request, the state of its load, its result and error, a
// reference count shared by everybody who asked for the resource, one-shot completion
// callbacks, and the two-step end of its life (ready to dispose when the last reference goes,
// disposed by the cache's sweep or by itself).
//
// Loaders are made only by LoaderCache::AutoNew, which calls Init, sets the key, adds a
// reference and calls Execute. A concrete loader's Execute starts its load task on the
// frame-stepped task scheduler (only in state Init); the task ends with OnFinish exactly once.
//
// Ownership: loaders live in std::shared_ptr; a running task holds its loader, so a disposed
// loader stays a valid object (isDisposed set) for as long as anybody holds it. A disposed
// loader is never used again: its task stops at its next wait and touches nothing.
//
// Callbacks: walks take the list out first and hold the loader, so a callback may release or
// dispose loaders (this one included) and add callbacks; a callback added during a walk is
// called once, by a later run (or dropped with the loader's disposal).
//
// Main thread only. Hotfix class.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Delegate.h"
#include "engine/MonoBehaviour.h"
#include "engine/Object.h"
#include "engine/TaskScheduler.h"
#include "foundation/Hotfix.h"
#include "resources/LoaderPriority.h"
#include "resources/ResourceTypes.h"

namespace QelGame {

class BaseLoader : public engine::ObjectBase, public IPriority {
 public:
  QEL_TYPE(BaseLoader, "QelGame.BaseLoader", engine::ObjectBase)

  enum class EState : std::int32_t { Init = 0, Start = 1, Downloading = 2, Loading = 3, Finished = 4, Canceled = 5 };

  // Error texts of `error` (None is no error).
  struct ErrorType {
    static constexpr const char* Timeout = "Timeout";
    static constexpr const char* GC = "GC";
    static constexpr const char* NetworkError = "NetworkError";
    static constexpr const char* NotFound = "NotFound";
    static constexpr const char* LoadAbFail = "LoadAbFail";
  };

  // The result of a bundle, asset or instance load; null on failure or after release.
  using LoadAssetCallback = engine::Delegate<void(engine::Ref<engine::Object>)>;
  using DisposeHandler = engine::Event<>;

  BaseLoader();
  ~BaseLoader() override;
  BaseLoader(const BaseLoader&) = delete;
  BaseLoader& operator=(const BaseLoader&) = delete;

  // ---- fields (Lua reads them; customData and DisposeEvent are also written)
  static inline bool enableLoaderLog = false;
  std::string assetBundlePath;
  std::string assetPath;
  std::optional<LoaderArgs> args;
  // A caller's value (scripts keep any Lua value here).
  std::any customData;
  std::int32_t refCount = 0;
  engine::Ref<engine::Object> resultObject;
  std::optional<std::string> error;
  bool isReadyDisposed = false;
  bool isDisposed = false;
  EState loadingState = EState::Init;
  bool isForceNew = false;
  // Raised once when disposal begins, then dropped.
  DisposeHandler DisposeEvent;

  // ---- properties
  std::string uniqueKey() const override;
  std::int32_t priority() const override;
  virtual std::string LOG_TAG() const = 0;
  virtual float progress() const;
  virtual void set_progress(float v);
  virtual bool hasDownloaded() const;
  virtual void set_hasDownloaded(bool v);
  // No error, a live result object, not ready to dispose.
  virtual bool isSuccess() const;
  bool isCompleted() const;
  bool hasError() const;
  // Finish time minus init time once completed, else -1.
  float costTime() const;

  // ---- virtual operations, in slot order
  virtual void Init(const std::string& bundlePath, const std::string& path, std::int32_t priority,
                    std::optional<LoaderArgs> args);
  virtual void Execute() = 0;
  virtual void Reset();
  virtual engine::Ref<engine::MonoBehaviour> GetCoroutineCaller();
  virtual void MarkAsPersistent();
  virtual void ClearPersistent();
  virtual void AddRef();
  virtual void Revive();
  virtual void OnFinish(engine::Ref<engine::Object> result);
  virtual void ClearAllCallbacks();
  virtual void DoCallbacks(bool isOk, engine::Ref<engine::Object> result);
  virtual void DoCallbackDelay();
  virtual std::string GetCallbackDetails();
  virtual void Release();
  virtual void OnReadyDisposed();
  virtual void DoDispose();
  virtual void ForceRelease();

  // ---- other operations
  void SetUniqueKey(const std::string& key);
  // "" when both are empty; the non-empty one alone; else "{bundle}|{asset}".
  static std::string GenerateKey(const std::string& bundlePath, const std::string& path);
  bool GetIsPersistent() const;
  void AddCallback(const LoadAssetCallback& callback, bool asyncOnCompleted);
  bool RemoveCallback(const LoadAssetCallback& callback);
  // Non-virtual: event, out of the cache map, then cancel or free (see the .cpp).
  void Dispose();

  std::size_t callbackCount() const { return _callbacks.size(); }

  static inline HotfixSlot<void(BaseLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::string(const BaseLoader*)> Hotfix0_get_uniqueKey;
  static inline HotfixSlot<std::int32_t(const BaseLoader*)> Hotfix0_get_priority;
  static inline HotfixSlot<float(const BaseLoader*)> Hotfix0_get_progress;
  static inline HotfixSlot<void(BaseLoader*, float)> Hotfix0_set_progress;
  static inline HotfixSlot<bool(const BaseLoader*)> Hotfix0_get_hasDownloaded;
  static inline HotfixSlot<void(BaseLoader*, bool)> Hotfix0_set_hasDownloaded;
  static inline HotfixSlot<bool(const BaseLoader*)> Hotfix0_get_isSuccess;
  static inline HotfixSlot<bool(const BaseLoader*)> Hotfix0_get_isCompleted;
  static inline HotfixSlot<bool(const BaseLoader*)> Hotfix0_get_hasError;
  static inline HotfixSlot<float(const BaseLoader*)> Hotfix0_get_costTime;
  static inline HotfixSlot<void(BaseLoader*, const std::string&, const std::string&, std::int32_t,
                                std::optional<LoaderArgs>)>
      Hotfix0_Init;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_Reset;
  static inline HotfixSlot<engine::Ref<engine::MonoBehaviour>(BaseLoader*)> Hotfix0_GetCoroutineCaller;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_MarkAsPersistent;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_ClearPersistent;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_AddRef;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_Revive;
  static inline HotfixSlot<void(BaseLoader*, engine::Ref<engine::Object>)> Hotfix0_OnFinish;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_ClearAllCallbacks;
  static inline HotfixSlot<void(BaseLoader*, bool, engine::Ref<engine::Object>)> Hotfix0_DoCallbacks;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_DoCallbackDelay;
  static inline HotfixSlot<std::string(BaseLoader*)> Hotfix0_GetCallbackDetails;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_Release;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_OnReadyDisposed;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_DoDispose;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_ForceRelease;
  static inline HotfixSlot<void(BaseLoader*, const std::string&)> Hotfix0_SetUniqueKey;
  static inline HotfixSlot<std::string(const std::string&, const std::string&)> Hotfix0_GenerateKey;
  static inline HotfixSlot<bool(const BaseLoader*)> Hotfix0_GetIsPersistent;
  static inline HotfixSlot<void(BaseLoader*, const LoadAssetCallback&, bool)> Hotfix0_AddCallback;
  static inline HotfixSlot<bool(BaseLoader*, const LoadAssetCallback&)> Hotfix0_RemoveCallback;
  static inline HotfixSlot<void(BaseLoader*)> Hotfix0_Dispose;

 protected:
  // Logs a verbose line (when enableLoaderLog) with LOG_TAG and uniqueKey as {0} and {1}.
  void Verbose(std::string_view format) const;
  // Runs `fn` on the next frame through the timer (or the task scheduler when there is no
  // timer) while this loader object still exists.
  void ScheduleNextFrame(void (*fn)(BaseLoader&));
  // The one-shot callback rules shared by the base's list and a concrete loader's own list.
  // AddOneShot: ignored when null; kept while loading; called at once with current() when
  // completed and !async, else kept and `delayed` scheduled for the next frame.
  template <class Cb, class Current>
  void AddOneShot(std::vector<Cb>& list, const Cb& callback, bool async, const Current& current,
                  void (*delayed)(BaseLoader&)) {
    if (!callback) return;
    if (isCompleted() && !async) {
      callback(current());
      return;
    }
    list.push_back(callback);
    if (isCompleted()) ScheduleNextFrame(delayed);
  }
  // Takes the list out, then calls each callback with value() (read for each call), holding
  // this loader; a failure stops the run and is logged as "Exception: {0}\n{where} error, key={1}".
  template <class Cb, class Value>
  void RunOneShots(std::vector<Cb>& list, const Value& value, const char* where) {
    if (list.empty()) return;
    auto keep = Self();
    const auto run = std::exchange(list, {});
    try {
      for (const auto& cb : run) cb(value());
    } catch (...) {
      LogCallbackFailure(where);
    }
  }
  template <class Cb>
  static bool RemoveFirst(std::vector<Cb>& list, const Cb& callback) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == callback) {
        list.erase(it);
        return true;
      }
    }
    return false;
  }
  // After a wait of a load task: true when the task must stop, because the loader was disposed
  // meanwhile (touch nothing) or released (it ends with "GC" through OnFinish(nullptr)).
  bool StopsAfterWait();
  // Logs the exception being handled as the failure line of a callback run.
  void LogCallbackFailure(const char* where) const;
  // The owning pointer of this loader (null while it is not owned by one).
  std::shared_ptr<BaseLoader> Self();

  // The frame-stepped load task, when started.
  engine::TaskHandle m_task;
  std::int32_t m_priority = 7;
  std::string m_uniqueKey;
  float m_progress = 0;
  bool m_hasDownloaded = false;
  bool m_isPersistent = false;
  float m_initTime = -1;
  float m_finishTime = -1;

 private:
  void RunCtorHotfix();
  std::vector<LoadAssetCallback> _callbacks;
};

using BaseLoaderPtr = std::shared_ptr<BaseLoader>;

// Whether a waiter must go on waiting for `awaited`: false once it is null, completed or
// disposed. A disposed loader is reset to Init and never completes, so a waiter that finds it
// disposed stops waiting and ends as a failure.
inline bool IsLoaderPending(const BaseLoader* awaited) {
  return awaited && !awaited->isCompleted() && !awaited->isDisposed;
}
template <class L>
bool IsLoaderPending(const std::shared_ptr<L>& awaited) {
  return IsLoaderPending(static_cast<const BaseLoader*>(awaited.get()));
}

}  // namespace QelGame
