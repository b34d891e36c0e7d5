/*
 * Loads one asset by requesting its bundle through the shared loader cache, waiting for that
 * loader and calling its LoadAsset. While the bundle loader is held, progress and hasDownloaded
 * are read from it. DoDispose gives the reference back, so the bundle stays held for as long as
 * this loader lives.
 */
#include "resources/AssetLoader.h"

#include "engine/GameObject.h"
#include "resources/LoaderCache.h"

namespace QelGame {

AssetLoader::AssetLoader() { RunCtorHotfix(); }

void AssetLoader::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

std::string AssetLoader::LOG_TAG() const {
  QEL_HOTFIX(Hotfix0_get_LOG_TAG, this);
  return "AssetLoader";
}

engine::Ref<engine::Object> AssetLoader::asset() const {
  QEL_HOTFIX(Hotfix0_get_asset, this);
  return resultObject;
}

void AssetLoader::set_asset(const engine::Ref<engine::Object>& a) {
  QEL_HOTFIX(Hotfix0_set_asset, this, a);
  resultObject = a;
}

float AssetLoader::progress() const {
  QEL_HOTFIX(Hotfix0_get_progress, this);
  if (m_bundleLoader) return m_bundleLoader->progress();
  return isCompleted() ? 1.0f : 0.0f;
}

bool AssetLoader::hasDownloaded() const {
  QEL_HOTFIX(Hotfix0_get_hasDownloaded, this);
  return m_bundleLoader ? m_bundleLoader->hasDownloaded() : m_hasDownloaded;
}

void AssetLoader::set_hasDownloaded(bool v) {
  QEL_HOTFIX(Hotfix0_set_hasDownloaded, this, v);
  m_hasDownloaded = v;
}

void AssetLoader::Execute() {
  QEL_HOTFIX(Hotfix0_Execute, this);
  if (loadingState != EState::Init || isDisposed || !m_task.empty()) return;
  m_task = engine::TaskScheduler::Start(Start());
}

engine::Routine AssetLoader::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return LoadTask(std::static_pointer_cast<AssetLoader>(Self()));
}

engine::Routine AssetLoader::LoadTask(std::shared_ptr<AssetLoader> self) {
  if (!self || self->isDisposed) co_return;
  AssetLoader& l = *self;
  l.loadingState = EState::Start;
  const engine::TypeInfo* type = ArgType(l.args, 0);
  // A request that names no type is taken to want a GameObject.
  if (!type) type = &engine::GameObject::StaticType();
  const bool loadAll = ArgBool(l.args, 1).value_or(false);
  l.loadingState = EState::Loading;
  auto bundle = LoaderCache::AutoNew<AssetBundleLoader>(l.assetBundlePath, "", l.priority(), false, std::nullopt);
  // Disposal during the call above has already passed the point where m_bundleLoader is released,
  // so the new reference is given back here.
  if (l.isDisposed) {
    if (bundle) bundle->Release();
    co_return;
  }
  l.m_bundleLoader = bundle;
  while (IsLoaderPending(l.m_bundleLoader)) {
    co_await engine::NextFrame{};
    if (l.StopsAfterWait()) co_return;
  }
  if (l.m_bundleLoader && !l.m_bundleLoader->isDisposed && l.m_bundleLoader->isSuccess() &&
      l.m_bundleLoader->assetBundle()) {
    // A missing asset finishes with a null result and no LoadAbFail; that error is kept for a
    // bundle that could not be had.
    auto result = l.m_bundleLoader->LoadAsset(l.assetPath, type, loadAll);
    l.OnFinish(result);
    co_return;
  }
  l.error = ErrorType::LoadAbFail;
  l.OnFinish(nullptr);
}

void AssetLoader::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  if (isDisposed) return;
  // Taken out first but released last, after the base part has run, because releasing the bundle
  // may unload the asset this loader returned.
  auto bundle = std::move(m_bundleLoader);
  m_bundleLoader = nullptr;
  BaseLoader::DoDispose();
  if (bundle) bundle->Release();
}

}  // namespace QelGame
