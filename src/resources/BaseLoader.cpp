/*
 * Carries a loader from request to disposal. Init stores the request, OnFinish records the result
 * and answers the callbacks, and Release hands the loader to the cache once nobody uses it.
 * isReadyDisposed marks that released stage, which Revive can undo; isDisposed is final. A load
 * that ends after its release is turned into a "GC" failure and disposes itself, so OnFinish and
 * Dispose depend on each other's state changes.
 */
#include "resources/BaseLoader.h"

#include <exception>
#include <limits>
#include <utility>

#include "engine/Time.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceSeams.h"

namespace QelGame {

namespace {
// Rethrows the exception being handled to learn its type, so it may only be called from inside a
// catch block; elsewhere the bare throw ends the program.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

// Runs before any derived part exists, so a constructor hotfix sees no derived fields or
// overrides.
BaseLoader::BaseLoader() { RunCtorHotfix(); }

void BaseLoader::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

// A loader can only go away while recorded when its task was stopped from outside (a reset of
// the scheduler); the lockers then drop its record so no slot stays counted.
BaseLoader::~BaseLoader() { LoaderPriority::Forget(*this); }

std::shared_ptr<BaseLoader> BaseLoader::Self() {
  // Gives null where shared_from_this would throw, for example during construction.
  return std::static_pointer_cast<BaseLoader>(weak_from_this().lock());
}

// ---- properties

std::string BaseLoader::uniqueKey() const {
  QEL_HOTFIX(Hotfix0_get_uniqueKey, this);
  return m_uniqueKey;
}

std::int32_t BaseLoader::priority() const {
  QEL_HOTFIX(Hotfix0_get_priority, this);
  return m_priority;
}

float BaseLoader::progress() const {
  QEL_HOTFIX(Hotfix0_get_progress, this);
  return m_progress;
}

void BaseLoader::set_progress(float v) {
  QEL_HOTFIX(Hotfix0_set_progress, this, v);
  m_progress = v;
}

bool BaseLoader::hasDownloaded() const {
  QEL_HOTFIX(Hotfix0_get_hasDownloaded, this);
  return m_hasDownloaded;
}

void BaseLoader::set_hasDownloaded(bool v) {
  QEL_HOTFIX(Hotfix0_set_hasDownloaded, this, v);
  m_hasDownloaded = v;
}

bool BaseLoader::isSuccess() const {
  QEL_HOTFIX(Hotfix0_get_isSuccess, this);
  // A released loader is no success even when its result is intact.
  return !hasError() && static_cast<bool>(resultObject) && !isReadyDisposed;
}

bool BaseLoader::isCompleted() const {
  QEL_HOTFIX(Hotfix0_get_isCompleted, this);
  return loadingState == EState::Finished || loadingState == EState::Canceled;
}

bool BaseLoader::hasError() const {
  QEL_HOTFIX(Hotfix0_get_hasError, this);
  return error.has_value() && !error->empty();
}

float BaseLoader::costTime() const {
  QEL_HOTFIX(Hotfix0_get_costTime, this);
  return isCompleted() ? m_finishTime - m_initTime : -1.0f;
}

// ---- life cycle

void BaseLoader::Init(const std::string& bundlePath, const std::string& path, std::int32_t priority,
                      std::optional<LoaderArgs> initArgs) {
  QEL_HOTFIX(Hotfix0_Init, this, bundlePath, path, priority, initArgs);
  assetBundlePath = bundlePath;
  assetPath = path;
  m_priority = LoaderPriority::FixTaskPriority(priority);
  args = std::move(initArgs);
  set_progress(0);
  m_initTime = engine::Time::realtimeSinceStartup();
  // The key has to be set after Init, which clears it. The reference count, callbacks and
  // persistent flag are left as they were.
  m_uniqueKey.clear();
  resultObject = nullptr;
  error.reset();
  isReadyDisposed = false;
  isDisposed = false;
  loadingState = EState::Init;
}

void BaseLoader::SetUniqueKey(const std::string& key) {
  QEL_HOTFIX(Hotfix0_SetUniqueKey, this, key);
  m_uniqueKey = key;
}

std::string BaseLoader::GenerateKey(const std::string& bundlePath, const std::string& path) {
  QEL_HOTFIX(Hotfix0_GenerateKey, bundlePath, path);
  if (bundlePath.empty() && path.empty()) return {};
  if (path.empty()) return bundlePath;
  if (bundlePath.empty()) return path;
  return bundlePath + "|" + path;
}

void BaseLoader::Reset() {
  QEL_HOTFIX(Hotfix0_Reset, this);
  assetBundlePath.clear();
  assetPath.clear();
  args.reset();
  customData.reset();
  set_progress(0);
  m_uniqueKey.clear();
  resultObject = nullptr;
  error.reset();
  isReadyDisposed = false;
  loadingState = EState::Init;
  // Remaining callbacks are dropped without being called.
  ClearAllCallbacks();
}

engine::Ref<engine::MonoBehaviour> BaseLoader::GetCoroutineCaller() {
  QEL_HOTFIX(Hotfix0_GetCoroutineCaller, this);
  return ResourceSeams::ResourceLoader();
}

void BaseLoader::MarkAsPersistent() {
  QEL_HOTFIX(Hotfix0_MarkAsPersistent, this);
  m_isPersistent = true;
}

void BaseLoader::ClearPersistent() {
  QEL_HOTFIX(Hotfix0_ClearPersistent, this);
  // Clears only the flag: a loader already at zero references is not handed to the cache until
  // another Release or ForceRelease.
  m_isPersistent = false;
}

bool BaseLoader::GetIsPersistent() const {
  QEL_HOTFIX(Hotfix0_GetIsPersistent, this);
  return m_isPersistent;
}

void BaseLoader::AddRef() {
  QEL_HOTFIX(Hotfix0_AddRef, this);
  // Stops at the limit, since signed overflow is undefined.
  if (refCount < std::numeric_limits<std::int32_t>::max()) ++refCount;
}

void BaseLoader::Revive() {
  QEL_HOTFIX(Hotfix0_Revive, this);
  isReadyDisposed = false;
  // The new reference must be added before Revive, otherwise this error is logged.
  if (refCount <= 0) Logger::LogErrorFormat("key={0}, refCount = {1}, Revive没意义", uniqueKey(), refCount);
  Verbose("[{0}] <color=green>revived: </color>\n{1}");
}

void BaseLoader::OnFinish(engine::Ref<engine::Object> result) {
  QEL_HOTFIX(Hotfix0_OnFinish, this, result);
  // A callback may drop the last outside pointer to this loader.
  auto keep = Self();
  resultObject = result;
  m_finishTime = engine::Time::realtimeSinceStartup();
  set_progress(1);
  // Relies on the order of EState: Init to Loading become Finished, while Canceled stays Canceled.
  if (loadingState <= EState::Loading) loadingState = EState::Finished;
  if (isReadyDisposed) {
    // Set before the callbacks run, so they get null. The state is already completed here, which
    // makes Dispose free the loader at once instead of cancelling it.
    error = ErrorType::GC;
    DoCallbacks(isSuccess(), nullptr);
    Verbose("[{0}] OnFinish时，isReadyDisposed=true, {1}");
    Dispose();
  } else {
    DoCallbacks(isSuccess(), resultObject);
  }
}

// ---- callbacks

void BaseLoader::AddCallback(const LoadAssetCallback& callback, bool asyncOnCompleted) {
  QEL_HOTFIX(Hotfix0_AddCallback, this, callback, asyncOnCompleted);
  // With delayed delivery the result is read when the callback runs, not when it was added.
  AddOneShot(_callbacks, callback, asyncOnCompleted, [this] { return resultObject; },
             [](BaseLoader& l) { l.DoCallbackDelay(); });
}

bool BaseLoader::RemoveCallback(const LoadAssetCallback& callback) {
  QEL_HOTFIX(Hotfix0_RemoveCallback, this, callback);
  return RemoveFirst(_callbacks, callback);
}

void BaseLoader::ClearAllCallbacks() {
  QEL_HOTFIX(Hotfix0_ClearAllCallbacks, this);
  _callbacks.clear();
}

void BaseLoader::DoCallbacks(bool isOk, engine::Ref<engine::Object> result) {
  QEL_HOTFIX(Hotfix0_DoCallbacks, this, isOk, result);
  // Fixed before the run, so a callback that disposes this loader does not change what the later
  // ones receive. DoCallbackDelay instead rereads resultObject for each call.
  const engine::Ref<engine::Object> value = isOk ? result : nullptr;
  RunOneShots(_callbacks, [&] { return value; }, "BaseLoader.DoCallbacks()");
}

void BaseLoader::DoCallbackDelay() {
  QEL_HOTFIX(Hotfix0_DoCallbackDelay, this);
  RunOneShots(_callbacks, [this] { return resultObject; }, "BaseLoader.DoCallbackDelay()");
}

std::string BaseLoader::GetCallbackDetails() {
  QEL_HOTFIX(Hotfix0_GetCallbackDetails, this);
  return "_callbacks.Count = " + std::to_string(_callbacks.size());
}

// ---- release and disposal

void BaseLoader::Release() {
  QEL_HOTFIX(Hotfix0_Release, this);
  if (isDisposed) return;
  if (refCount > std::numeric_limits<std::int32_t>::min()) --refCount;
  // From two references, the first Release stops here at 1 and the second goes on at 0. Further
  // releases of a waiting loader only lower the count, so it is handed over once.
  if (refCount > 0 || m_isPersistent || isReadyDisposed) return;
  LoaderCache::AddUnusedLoader(Self());
  Verbose("[{0}] <color=yellow>is ready to dispose: </color>\n{1}");
  isReadyDisposed = true;
  OnReadyDisposed();
}

void BaseLoader::OnReadyDisposed() { QEL_HOTFIX(Hotfix0_OnReadyDisposed, this); }

void BaseLoader::ForceRelease() {
  QEL_HOTFIX(Hotfix0_ForceRelease, this);
  if (refCount >= 2 && enableLoaderLog)
    Logger::LogFormat("[ForceRelease][{0}] {1}还有多({2})个引用，这时候强制卸载，自己确认有没有问题？", LOG_TAG(),
                      uniqueKey(), refCount);
  // Release then lowers this to -1, which still passes its test. The loader is only handed to the
  // cache here, not disposed.
  refCount = 0;
  m_isPersistent = false;
  Release();
}

void BaseLoader::Dispose() {
  QEL_HOTFIX(Hotfix0_Dispose, this);
  if (isDisposed) return;
  // Leaving the cache may drop the last other pointer while this method is still running.
  auto keep = Self();
  Verbose("[{0}] try disposing {1}");
  if (!DisposeEvent.empty()) {
    // Dropped before it is raised, so a handler that disposes again raises nothing twice; a
    // failing handler is reported and disposal goes on (the sweep must not stop half way).
    const auto event = std::exchange(DisposeEvent, {});
    try {
      event.Invoke();
    } catch (...) {
      Logger::LogErrorFormat("[{0}] DisposeEvent failed: {1}, key={2}", LOG_TAG(), CurrentExceptionText(),
                             uniqueKey());
    }
    // A handler may have disposed the loader itself.
    if (isDisposed) return;
  }
  // Loaders made with isForceNew skip the removal from the cache.
  if (!isForceNew) LoaderCache::RemoveLoader(keep);
  if (isCompleted()) {
    DoDispose();
    return;
  }
  // A read in flight is not cancelled: OnFinish frees the loader when it ends.
  if (loadingState == EState::Loading) return;
  // Only loads not yet in Loading get here. Error and state are set first so the callbacks see a
  // cancelled loader.
  error = ErrorType::GC;
  loadingState = EState::Canceled;
  DoCallbacks(isSuccess(), nullptr);
  DoDispose();
  // DoDispose has reset both values through Reset; they are set again so that remaining holders
  // find a cancelled loader, not one in Init.
  error = ErrorType::GC;
  loadingState = EState::Canceled;
}

void BaseLoader::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  if (isDisposed) return;
  // Logged before Reset, which clears the key.
  Verbose("[{0}] <color=red>disposed: </color>\n{1}");
  refCount = 0;
  isDisposed = true;
  Reset();
}

// ---- helpers

bool BaseLoader::StopsAfterWait() {
  // Tested first because Reset clears isReadyDisposed: the second test alone would let the task of
  // a disposed loader go on.
  if (isDisposed) return true;
  if (!isReadyDisposed) return false;
  error = ErrorType::GC;
  // With isReadyDisposed set, this answers the callbacks with null and disposes the loader.
  OnFinish(nullptr);
  return true;
}

void BaseLoader::Verbose(std::string_view format) const {
  if (enableLoaderLog) Logger::LogFormat(format, LOG_TAG(), uniqueKey());
}

void BaseLoader::LogCallbackFailure(const char* where) const {
  Logger::LogError("Exception: " + CurrentExceptionText() + "\n" + where + " error, key=" + uniqueKey());
}

void BaseLoader::ScheduleNextFrame(void (*fn)(BaseLoader&)) {
  // Held weakly, so a scheduled call does not prolong the loader's life and is skipped once it is
  // gone.
  std::weak_ptr<BaseLoader> weak = Self();
  auto call = [weak, fn] {
    if (auto self = weak.lock()) fn(*self);
  };
  if (auto timer = Timer::instance()) {
    timer->ScheduleNextFrame(call);
    return;
  }
  // Without the timer component the next frame's task-scheduler pass delivers it.
  const std::int32_t frame = engine::Time::frameCount();
  engine::TaskScheduler::Start(engine::Routine::FromSteps([call, frame] {
    // Returning true keeps the routine stepping. Scheduled in frame 100, it waits through any pass
    // in frame 100 and calls in the first pass from 101 on.
    if (engine::Time::frameCount() <= frame) return true;
    call();
    return false;
  }));
}

}  // namespace QelGame
