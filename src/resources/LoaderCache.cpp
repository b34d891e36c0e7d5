/*
 * Hands out shared loaders by class and key, and disposes them some time after their last
 * reference is gone. AutoNewOf finds or creates a loader, adds a reference, takes it off the
 * release list if it was there, and executes it. Released loaders are stamped with the game time
 * and wait on that list until Tick finds a sweep due. The class maps and the release list are
 * separate, so a loader can be on the list while its key is still mapped, which is what lets a new
 * request revive it.
 */
#include "resources/LoaderCache.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Time.h"
#include "foundation/Logger.h"

namespace QelGame {

float LoaderCache::GcTimeInterval() {
  QEL_HOTFIX(Hotfix0_get_GcTimeInterval);
  return engine::Application::isDevelopmentBuild() ? 1.0f : 3.0f;
}

float LoaderCache::GetCurrentTime() {
  QEL_HOTFIX(Hotfix0_GetCurrentTime);
  return static_cast<float>(engine::Time::time());
}

// Classes are matched by the address of their descriptor, not by name. Nothing is created here,
// unlike in GetTypeDict.
LoaderCache::TypeDict* LoaderCache::FindTypeDict(const engine::TypeInfo& loaderClass) {
  for (auto& e : _loadersCaches)
    if (e.loaderClass == &loaderClass) return e.dict.get();
  return nullptr;
}

LoaderCache::TypeDict& LoaderCache::HotfixAnswerOf(const engine::TypeInfo& loaderClass) {
  for (auto& e : _hotfixTypeDicts)
    if (e.loaderClass == &loaderClass) return *e.dict;
  _hotfixTypeDicts.push_back({&loaderClass, std::make_unique<TypeDict>()});
  return *_hotfixTypeDicts.back().dict;
}

LoaderCache::TypeDict& LoaderCache::GetTypeDict(const engine::TypeInfo& loaderClass) {
  // The map goes out by reference: the script's answer is kept by the cache, one map per loader
  // class that is never dropped, so the reference stays valid (answering again refills it).
  if (Hotfix0_GetTypeDict.filled()) [[unlikely]] {
    if (auto fn = Hotfix0_GetTypeDict.Take()) {
      TypeDict answer = (*fn)(loaderClass.fullName);
      return HotfixAnswerOf(loaderClass) = std::move(answer);
    }
  }
  // The reference survives the addition of other classes, since growing the vector moves only the
  // owning pointers. ClearCaches and ResetForTests end it.
  if (TypeDict* d = FindTypeDict(loaderClass)) return *d;
  _loadersCaches.push_back({&loaderClass, std::make_unique<TypeDict>()});
  return *_loadersCaches.back().dict;
}

std::int32_t LoaderCache::GetCountOf(const engine::TypeInfo& loaderClass) {
  QEL_HOTFIX(Hotfix0_GetCount, loaderClass.fullName);
  return GetTypeDict(loaderClass).Count();
}

std::int32_t LoaderCache::GetRefCountOf(const engine::TypeInfo& loaderClass, const std::string& key) {
  QEL_HOTFIX(Hotfix0_GetRefCount, loaderClass.fullName, key);
  auto l = __GetLoader(loaderClass, key);
  return l ? l->refCount : 0;
}

// Null when the key is unknown. Asking also creates an empty map for a class not seen before,
// through GetTypeDict.
BaseLoaderPtr LoaderCache::__GetLoader(const engine::TypeInfo& loaderClass, const std::string& key) {
  QEL_HOTFIX(Hotfix0___GetLoader, loaderClass.fullName, key);
  BaseLoaderPtr loader;
  GetTypeDict(loaderClass).TryGetValue(key, loader);
  return loader;
}

void LoaderCache::AddUnusedLoader(const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_AddUnusedLoader, loader);
  if (!loader) return;
  _unuseLoaders.set_Item(loader, GetCurrentTime());
}

bool LoaderCache::RemoveLoader(const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_RemoveLoader, loader);
  if (!loader) return false;
  const std::string key = loader->uniqueKey();
  if (key.empty()) return false;
  if (BaseLoader::enableLoaderLog) Logger::LogFormat("RemoveLoader [{0}]{1}", loader->GetType().name, key);
  TypeDict* dict = FindTypeDict(loader->GetType());
  BaseLoaderPtr current;
  // A newer loader entered under the same key after this one was unlinked stays.
  if (!dict || !dict->TryGetValue(key, current) || current != loader) return false;
  return dict->Remove(key);
}

BaseLoaderPtr LoaderCache::AutoNewOf(const engine::TypeInfo& loaderClass, const Factory& create,
                                     const std::string& bundlePath, const std::string& assetPath,
                                     std::int32_t priority, bool forceCreateNew, std::optional<LoaderArgs> initArgs) {
  QEL_HOTFIX(Hotfix0_AutoNew, loaderClass.fullName, bundlePath, assetPath, priority, forceCreateNew, initArgs);
  const std::string key = BaseLoader::GenerateKey(bundlePath, assetPath);
  if (key.empty()) {
    Logger::LogError("Not-support null or empty assetBundlePath and assetPath");
    return nullptr;
  }
  TypeDict& dict = GetTypeDict(loaderClass);
  BaseLoaderPtr loader;
  // A forced loader gets the key but no map entry, so later requests never find it. RemoveLoader
  // compares identity, so removing it leaves a shared loader under the same key in place.
  if (forceCreateNew) {
    loader = create();
    loader->isForceNew = true;
    loader->Init(bundlePath, assetPath, priority, std::move(initArgs));
    loader->SetUniqueKey(key);
  } else if (!dict.TryGetValue(key, loader) || !loader) {
    loader = create();
    // The loader is mapped before Init, so a request for the same key made during Init finds it
    // and does not create another.
    dict.set_Item(key, loader);
    loader->isForceNew = false;
    loader->Init(bundlePath, assetPath, priority, std::move(initArgs));
    loader->SetUniqueKey(key);
  } else if (loader->refCount < 0) {
    Logger::LogError("Error RefCount from cache!");
  }
  loader->AddRef();
  if (_unuseLoaders.Remove(loader)) loader->Revive();
  if (loader->refCount <= 0)
    Logger::LogWarningFormat("Error RefCount! {0}", key);
  else
    loader->Execute();
  return loader;
}

void LoaderCache::Tick() {
  QEL_HOTFIX(Hotfix0_Tick);
  LoaderPriority::Tick();
  CheckGcCollect();
}

void LoaderCache::CheckGcCollect() {
  QEL_HOTFIX(Hotfix0_CheckGcCollect);
  const float now = GetCurrentTime();
  // Suppose the last sweep was at 6.0 and a loader is released at 7.5. With the 3 second interval
  // it is disposed by the first tick at or after 9.0, so it waited about 1.5 seconds.
  if (now - _lastGcTime < GcTimeInterval()) return;
  DoGarbageCollect(now);
  _lastGcTime = now;
}

void LoaderCache::ForceGcCollect() {
  QEL_HOTFIX(Hotfix0_ForceGcCollect);
  const float now = GetCurrentTime();
  DoGarbageCollect(now);
  // Restarts the interval, so the next regular sweep is a full one away.
  _lastGcTime = now;
}

void LoaderCache::DoGarbageCollect(float curTime) {
  QEL_HOTFIX(Hotfix0_DoGarbageCollect, curTime);
  // A nested sweep would clear the shared work list while the outer one is still emptying it.
  if (_isCollectingGarbage) return;
  _isCollectingGarbage = true;
  _tempLoadersToRemove.clear();
  // Candidates are copied out first because disposal can change the release list. With
  // LoaderDisposeTime at 0, everything released up to now qualifies. The cast holds because
  // AddUnusedLoader alone fills the list, with loaders.
  for (const auto& kv : _unuseLoaders)
    if (curTime - kv.value >= LoaderDisposeTime)
      _tempLoadersToRemove.push_back(std::static_pointer_cast<BaseLoader>(kv.key));
  // Taken from the back, so a list of A, B, C is disposed as C, B, A. The local pointer keeps each
  // loader alive through its own disposal. Loaders released during the sweep wait for a later one.
  while (!_tempLoadersToRemove.empty()) {
    BaseLoaderPtr loader = std::move(_tempLoadersToRemove.back());
    _tempLoadersToRemove.pop_back();
    // A loader asked for again by a disposal hook earlier in this sweep was revived (it left
    // the release list): it has holders again and is not disposed.
    if (!_unuseLoaders.Remove(loader)) continue;
    loader->Dispose();
  }
  _tempLoadersToRemove.clear();
  _isCollectingGarbage = false;
}

void LoaderCache::ClearCaches() {
  QEL_HOTFIX(Hotfix0_ClearCaches);
  LoaderPriority::Clear();
  // The loaders are gathered first so that releasing them can change the maps without disturbing
  // an iteration. The vector also keeps them alive until this function returns. Forced loaders are
  // in no map and are not released here.
  std::vector<BaseLoaderPtr> all;
  for (const auto& e : _loadersCaches)
    for (const auto& kv : *e.dict)
      if (kv.value) all.push_back(kv.value);
  for (const auto& loader : all) {
    loader->ClearAllCallbacks();
    loader->ForceRelease();
  }
  for (const auto& e : _loadersCaches)
    if (e.dict->Count() > 0)
      Logger::LogFormat(">> Type {0} 的加载器有{1}个正在被清除……", e.loaderClass->fullName, e.dict->Count());
  _loadersCaches.clear();
  // The slot's answers are emptied, not dropped: a caller may still hold one.
  for (const auto& e : _hotfixTypeDicts) e.dict->Clear();
  // The largest float as current time makes every listed loader old enough.
  DoGarbageCollect(std::numeric_limits<float>::max());
  // The list can still hold loaders here: disposing one may release another after the candidates
  // were copied, and a sweep already in progress makes the call above return at once.
  if (_unuseLoaders.Count() == 0) {
    Logger::LogWarning("所有_unuseLoaders都已经清空了");
    return;
  }
  Logger::LogWarningFormat(">> 还有{0}个准备销毁的加载器没有删除，打开Ennix工程查看列表，不容忽视", _unuseLoaders.Count());
  for (const auto& kv : _unuseLoaders) {
    auto loader = std::static_pointer_cast<BaseLoader>(kv.key);
    Logger::LogWarningFormat(">> Type={0}, Key:{1}, IsCompleted={2}, IsReadyDisposed={3}, IsDisposed={4}",
                             loader->GetType().name, loader->uniqueKey(), loader->isCompleted(),
                             loader->isReadyDisposed, loader->isDisposed);
  }
  Logger::LogWarning(">> =======================================");
}

bool LoaderCache::IsInReleaseList(const BaseLoader& loader) {
  // The list is keyed by non-const shared pointers, hence the cast. A loader that no shared
  // pointer owns gives an empty one and counts as not listed.
  auto self = std::const_pointer_cast<engine::ObjectBase>(loader.weak_from_this().lock());
  return self && _unuseLoaders.ContainsKey(self);
}

void LoaderCache::ResetForTests() {
  _lastGcTime = 0;
  _loadersCaches.clear();
  _hotfixTypeDicts.clear();
  _tempLoadersToRemove.clear();
  _isCollectingGarbage = false;
  _unuseLoaders.Clear();
}

}  // namespace QelGame
