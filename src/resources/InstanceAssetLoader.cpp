/*
 * Produces one scene object from a shared asset and ties its lifetime to the loader. Execute
 * starts a coroutine that takes a reference on the asset loader, waits for the asset, waits for
 * the scheduler's permission, then instantiates and passes the outcome to OnFinish. A missing or
 * unsuitable asset finishes with null. DoDispose undoes this in reverse, destroying the instance
 * before giving up the asset reference. Since the loader can be disposed during any wait, the
 * coroutine checks for that after each one.
 */
#include "resources/InstanceAssetLoader.h"

#include "engine/GameObject.h"
#include "foundation/Logger.h"
#include "resources/LoaderCache.h"
#include "resources/PublicUtil.h"

namespace QelGame {

InstanceAssetLoader::InstanceAssetLoader() { RunCtorHotfix(); }

void InstanceAssetLoader::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

std::string InstanceAssetLoader::LOG_TAG() const {
  QEL_HOTFIX(Hotfix0_get_LOG_TAG, this);
  return "InstanceAssetLoader";
}

engine::Ref<engine::Object> InstanceAssetLoader::instanceAsset() const {
  QEL_HOTFIX(Hotfix0_get_instanceAsset, this);
  return resultObject;
}

// Disposal destroys whatever object is stored here at that time; an object replaced through this
// setter is no longer destroyed by the loader.
void InstanceAssetLoader::set_instanceAsset(const engine::Ref<engine::Object>& a) {
  QEL_HOTFIX(Hotfix0_set_instanceAsset, this, a);
  resultObject = a;
}

float InstanceAssetLoader::progress() const {
  QEL_HOTFIX(Hotfix0_get_progress, this);
  return m_assetLoader ? m_assetLoader->progress() : 0.0f;
}

// While an asset loader is held its answer wins, and the flag stored by the setter shows only when
// none is held.
bool InstanceAssetLoader::hasDownloaded() const {
  QEL_HOTFIX(Hotfix0_get_hasDownloaded, this);
  return m_assetLoader ? m_assetLoader->hasDownloaded() : m_hasDownloaded;
}

void InstanceAssetLoader::set_hasDownloaded(bool v) {
  QEL_HOTFIX(Hotfix0_set_hasDownloaded, this, v);
  m_hasDownloaded = v;
}

bool InstanceAssetLoader::enableFlag() const {
  QEL_HOTFIX(Hotfix0_get_enableFlag, this);
  return m_enableFlag;
}

void InstanceAssetLoader::set_enableFlag(bool v) {
  QEL_HOTFIX(Hotfix0_set_enableFlag, this, v);
  m_enableFlag = v;
}

void InstanceAssetLoader::Execute() {
  QEL_HOTFIX(Hotfix0_Execute, this);
  // The cache calls Execute on every successful request, so repeated calls must not start a second
  // task.
  if (loadingState != EState::Init || isDisposed || !m_task.empty()) return;
  m_task = engine::TaskScheduler::Start(Start());
}

engine::Routine InstanceAssetLoader::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return LoadTask(std::static_pointer_cast<InstanceAssetLoader>(Self()));
}

// The shared pointer is taken by value and lives in the coroutine frame, which keeps the loader,
// and the reference l, valid across the waits.
engine::Routine InstanceAssetLoader::LoadTask(std::shared_ptr<InstanceAssetLoader> self) {
  if (!self || self->isDisposed) co_return;
  InstanceAssetLoader& l = *self;
  l.loadingState = EState::Start;
  const engine::TypeInfo* type = ArgType(l.args, 0);
  engine::Ref<engine::Transform> parent;
  if (auto obj = ArgObject(l.args, 1)) parent = engine::Ref<engine::Transform>(std::dynamic_pointer_cast<engine::Transform>(obj));
  if (l.args && l.args->size() > 1 && !parent) (*l.args)[1] = std::monostate{};
  l.loadingState = EState::Loading;

  // Only the type is passed on: the asset loader is shared between requests, while the parent
  // concerns this instance alone.
  LoaderArgs assetArgs;
  if (type) assetArgs.push_back(type);
  auto asset = LoaderCache::AutoNew<AssetLoader>(l.assetBundlePath, l.assetPath, l.priority(), false,
                                                 type ? std::optional<LoaderArgs>(assetArgs) : std::nullopt);
  // AutoNew also executes the asset loader, and this loader may have been disposed meanwhile. The
  // member isn't set yet, so DoDispose could not give the reference back and it is released here.
  if (l.isDisposed) {
    if (asset) asset->Release();
    co_return;
  }
  l.m_assetLoader = asset;
  while (IsLoaderPending(l.m_assetLoader)) {
    co_await engine::NextFrame{};
    if (l.StopsAfterWait()) co_return;
  }
  const auto original = l.m_assetLoader && !l.m_assetLoader->isDisposed ? l.m_assetLoader->asset() : nullptr;
  if (!original) {
    l.OnFinish(nullptr);
    co_return;
  }
  // Permission is asked again each frame, and only once the asset is ready, so a loader still
  // waiting for its asset never reaches this gate.
  while (!LoaderPriority::s_loadLocker()->IsEnabled(l)) {
    co_await engine::NextFrame{};
    if (l.StopsAfterWait()) co_return;
  }
  LoaderPriority::s_instanceLocker()->OnLoaderStart(l);
  auto templ = engine::RefCast<engine::GameObject>(original);
  engine::Ref<engine::Object> instance;
  if (templ) {
    if (parent.get() && !parent) parent = nullptr;  // destroyed meanwhile: the scene root
    auto made = engine::Instantiate(templ, parent, false);
    if (made) {
      made->set_name(original->name());
      // Renderers are hidden only when the asset's bundle reports a failed dependency; otherwise
      // the instance is left as made.
      auto bundle = l.m_assetLoader->m_bundleLoader;
      if (bundle && bundle->hasDependenceFail) PublicUtil::HideInvalidMaterialRender(made, false);
    }
    instance = made;
  } else {
    // The headless engine copies scene objects only: another kind of asset gives no instance.
    Logger::LogWarningFormat("[{0}] {1} is not a scene object: no instance is made", l.LOG_TAG(), l.assetPath);
  }
  if (enableLoaderLog) Logger::LogFormat("[{0}] created: \n{1}", l.LOG_TAG(), l.assetPath);
  l.OnFinish(instance);
}

void InstanceAssetLoader::OnFinish(engine::Ref<engine::Object> result) {
  QEL_HOTFIX(Hotfix0_OnFinish, this, result);
  // Holds the loader until the call ends, in case finishing drops the last outside reference.
  auto keep = Self();
  LoaderPriority::s_instanceLocker()->OnLoaderFinish(*this);
  BaseLoader::OnFinish(std::move(result));
}

void InstanceAssetLoader::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  if (isDisposed) return;
  // The instance goes first, while the asset it was made from is still referenced.
  if (resultObject) engine::Destroy(resultObject);
  resultObject = nullptr;
  // The reference moves to a local so that the member is already empty while the base class
  // disposes, and it is released last.
  auto asset = std::move(m_assetLoader);
  m_assetLoader = nullptr;
  BaseLoader::DoDispose();
  if (asset) asset->Release();
}

}  // namespace QelGame
