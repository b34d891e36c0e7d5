/*
 * Serves picture requests from a pool of entries and runs the tasks that load them. A request
 * joins or creates the entry of its URL and leaves its callbacks there, plus a pending reference
 * for LoadTexture. A loaded entry answers at once; a new one waits in m_workLoaders until a slot
 * task takes it and picks a load path. OnLoadCompleted moves the pending references onto the
 * wrapper, then answers. UnloadTexture gives references back and starts the idle time by which
 * ClearUnusedTexture picks entries to free. Awake has to run before instance() can answer.
 */
#include "resources/UITextureManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "resources/AtlasLoader.h"
#include "resources/ResourceLoader.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceSeams.h"
#include "ui/UIObjectFactory.h"

namespace QelGame {
namespace {

float Now() { return static_cast<float>(engine::Time::time()); }

// A null wrapper answers false, so callers that also mean "no texture" test for null themselves.
bool IsEmptyWrapper(const std::shared_ptr<ui::Vexa>& t) { return t && t == ui::Vexa::Empty(); }

// A requester's callback that fails costs a log line, not the other requesters' answers.
template <class Cb, class... A>
void CallEach(std::vector<Cb>& list, const A&... args) {
  for (auto& cb : list) {
    if (!cb) continue;
    try {
      cb(args...);
    } catch (const std::exception& e) {
      Logger::LogException(e);
    }
  }
}

}  // namespace

const char* UITextureManager::StateName(LoadingState s) {
  switch (s) {
    case LoadingState::Init: return "Init";
    case LoadingState::Canceled: return "Canceled";
    case LoadingState::Loading: return "Loading";
    case LoadingState::Loaded: return "Loaded";
  }
  // Reached only by a value outside the four enumerators, such as a cast integer.
  return "?";
}

// ---- entry

void UITextureManager::LoadItem::ConsumeTempRef() {
  if (tempRef == 0) return;
  // Adds the net count, which may be negative: an unload of a loaded entry arrives with tempRef -1
  // and takes refCount from 2 to 1.
  if (texture && !IsEmptyWrapper(texture) && error.empty()) texture->refCount += tempRef;
  tempRef = 0;
}

bool UITextureManager::LoadItem::OnLoadCompleted(const std::string& err) {
  error = err;
  // Set before any callback runs, so a callback that requests this URL again finds a loaded entry
  // and is answered inside that request.
  state = LoadingState::Loaded;
  bool failed = !error.empty();
  // With the default-texture switch on, a failed load without a picture of its own counts as a
  // success showing the shared empty wrapper. The error text stays stored, so ConsumeTempRef still
  // drops the pending count.
  if (failed && s_USE_DEFAULT_TEXTURE_ON_FAILED && (!texture || IsEmptyWrapper(texture))) {
    texture = ui::Vexa::Empty();
    failed = false;
  }
  ConsumeTempRef();
  // Taken out first: a callback that asks for this URL again is answered by that request alone.
  auto success = std::exchange(onLoadSuccess, {});
  auto failure = std::exchange(onLoadFailed, {});
  if (failed) {
    CallEach(failure, url, error);
    return false;
  }
  // A local copy, because a callback may clear the pool and null the field; the callbacks after it
  // still get the same wrapper.
  const auto tex = texture;
  CallEach(success, url, tex);
  return true;
}

void UITextureManager::LoadItem::Reset() {
  // Saved first because the whole-object assignment overwrites them. It also empties url, so a
  // reset entry can no longer be looked up by its own field.
  const auto type = assetType;
  const auto priority = taskPriority;
  *this = LoadItem{};
  assetType = type;
  taskPriority = priority;
}

// A fresh entry reads "LoadItem: { url=a|b, texture: null, nAtlasTexture: null, tempRef=1,
// state=Init, error: '', }" after one LoadTexture.
std::string UITextureManager::LoadItem::ToString() const {
  return "LoadItem: { " + Format("url={0}, ", url) + Format("texture: {0}, ", TextureToString(texture)) +
         Format("nAtlasTexture: {0}, ", TextureToString(nAtlasTexture)) + Format("tempRef={0}, ", tempRef) +
         Format("state={0}, ", StateName(state)) + Format("error: '{0}', ", error) + "}";
}

// ---- component

UITextureManager::UITextureManager() { RunCtorHotfix(); }

void UITextureManager::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

engine::Ref<UITextureManager> UITextureManager::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

void UITextureManager::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  s_instance = engine::RefOf(this);
}

void UITextureManager::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  StopSlots();
  // Only the registered component clears the pointer: if a second one woke later and took its
  // place, destroying the first leaves the second registered.
  if (s_instance.get() == this) s_instance = nullptr;
}

// Needs an object already owned by a shared_ptr; shared_from_this throws otherwise, so the
// constructor cannot use it.
UITextureManager::Self UITextureManager::SelfPtr() {
  return std::static_pointer_cast<UITextureManager>(shared_from_this());
}

void UITextureManager::Initialize() {
  QEL_HOTFIX(Hotfix0_Initialize, this);
  // Weak, so that the creator function does not keep the component alive. Once the component is
  // gone, image loaders are still AtlasLoaders, made without CreateCustomLoader and its hotfix
  // slot.
  std::weak_ptr<UITextureManager> weak = SelfPtr();
  ui::UIObjectFactory::SetLoaderExtension([weak]() -> std::shared_ptr<ui::GLoader> {
    if (auto self = weak.lock()) return self->CreateCustomLoader();
    return ui::GObject::Make<AtlasLoader>();
  });
}

// No work per frame: loading is driven by the slot tasks and freeing by the repeating idle check.
void UITextureManager::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }

void UITextureManager::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  // The order matters: slots stop first so no task takes more entries, then queued entries are
  // reset, which drops their callbacks, and only then is the pool emptied.
  StopSlots();
  auto queued = std::exchange(m_workLoaders, {});
  for (auto& item : queued) item->Reset();
  ClearUnusedTexture(true);
  if (!m_atlasPool.empty()) {
    // The message says that every pool entry was force-cleared and asks why atlas pages are still
    // cached. Pages left here are logged with their count and disposed.
    Logger::LogError("PoolItem都强制清空了，为什么图集缓存还有？");
    auto atlases = std::exchange(m_atlasPool, {});
    for (auto& [name, pages] : atlases)
      for (auto& page : pages) {
        Logger::LogFormat("{0}: ref = {1}", name, page->refCount);
        page->Dispose();
      }
  }
}

void UITextureManager::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  Clear();
}

void UITextureManager::StopSlots() {
  // Goes over all 16 slots, not just the current limit, since a lowered limit leaves tasks running
  // in higher slots.
  for (auto& slot : m_loadingCoroutines) {
    slot.Stop();
    slot = {};
  }
}

// ---- requests

void UITextureManager::LoadTexture(const std::string& url, const OnLoadSuccess& onLoadSuccess,
                                   const OnLoadFailed& onLoadFailed, bool isAsyncLoading,
                                   const engine::TypeInfo* assetType, std::int32_t taskPriority) {
  QEL_HOTFIX(Hotfix0_LoadTexture, this, url, onLoadSuccess, onLoadFailed, isAsyncLoading, assetType, taskPriority);
  AddLoader(url, onLoadSuccess, onLoadFailed, isAsyncLoading, true, assetType, taskPriority);
}

void UITextureManager::LoadUrl(const std::string& url, const OnLoadSuccess& onLoadSuccess,
                               const OnLoadFailed& onLoadFailed, bool isAsyncLoading, const engine::TypeInfo* assetType,
                               std::int32_t taskPriority) {
  QEL_HOTFIX(Hotfix0_LoadUrl, this, url, onLoadSuccess, onLoadFailed, isAsyncLoading, assetType, taskPriority);
  AddLoader(url, onLoadSuccess, onLoadFailed, isAsyncLoading, false, assetType, taskPriority);
}

void UITextureManager::AddLoader(const std::string& url, const OnLoadSuccess& onLoadSuccess,
                                 const OnLoadFailed& onLoadFailed, bool isAsyncLoading, bool needRef,
                                 const engine::TypeInfo* assetType, std::int32_t taskPriority) {
  LoadItemPtr item;
  // A known URL keeps the asset type, async flag and priority of the request that created its
  // entry; later values are ignored.
  if (auto it = m_texturePool.find(url); it != m_texturePool.end()) {
    item = it->second;
    // Only a request with a reference stops the idle clock; LoadUrl leaves it running.
    if (needRef) item->Revive();
  } else {
    item = std::make_shared<LoadItem>();
    item->url = url;
    item->assetType = assetType;
    item->isAsyncLoading = isAsyncLoading;
    item->taskPriority = taskPriority;
    m_texturePool.emplace(url, item);
  }
  if (onLoadSuccess) item->onLoadSuccess.push_back(onLoadSuccess);
  if (onLoadFailed) item->onLoadFailed.push_back(onLoadFailed);
  item->needRef = needRef;
  if (needRef) item->AddTempRef();
  switch (item->state) {
    case LoadingState::Loaded: {
      // Answers inside the call. With refCount 1, a further LoadTexture has tempRef 1 here, and
      // OnLoadCompleted makes refCount 2.
      const std::string error = item->error;
      // A failure holds no reference: the entry stays idle, so it can go and be tried again.
      if (!item->OnLoadCompleted(error)) item->Recycle(Now());
      return;
    }
    // The callbacks and the pending reference wait on the entry; the running load answers them.
    case LoadingState::Loading: return;
    // A canceled entry may still sit in the queue. It only turns back to Init then, and isInQueue
    // keeps it from being queued twice.
    case LoadingState::Canceled: item->state = LoadingState::Init; [[fallthrough]];
    case LoadingState::Init:
      if (!item->isInQueue) {
        m_workLoaders.push_back(item);
        item->isInQueue = true;
      }
      CheckLoading();
      return;
  }
}

void UITextureManager::CheckLoading() {
  if (m_workLoaders.empty() || IsDestroyed()) return;
  // maxCoroutineCount is a public field, so it is clamped again before it bounds the array index:
  // 0 gives 1 slot, 40 gives 16.
  const int slots = std::clamp(maxCoroutineCount, 1, MAX_COROUTINE);
  for (int i = 0; i < slots; ++i) {
    // A slot is free once its task has ended, whatever its handle still says.
    if (m_loadingCoroutines[i].IsRunning()) continue;
    // At most one task starts per call. If every slot is busy, the entry stays queued until a
    // running task comes round to it.
    m_loadingCoroutines[i] = engine::TaskScheduler::Start(StartLoading(SelfPtr(), i));
    return;
  }
}

bool UITextureManager::IsSlotBusy(int slot) const {
  return slot >= 0 && slot < MAX_COROUTINE && m_loadingCoroutines[slot].IsRunning();
}

// Static, with self taken by value: the coroutine frame then owns the component across each
// co_await. A destroyed component still exists as an object, hence the IsDestroyed test in every
// round.
engine::Routine UITextureManager::StartLoading(Self self, int slot) {
  while (!self->m_workLoaders.empty() && !self->IsDestroyed()) {
    LoadItemPtr item = std::move(self->m_workLoaders.front());
    self->m_workLoaders.pop_front();
    item->isInQueue = false;
    // Skips entries that were canceled while they waited. One requested again since then is back
    // in Init and loads normally.
    if (item->state != LoadingState::Init) continue;
    item->state = LoadingState::Loading;
    // The raw test comes first, so a URL holding the raw directory loads as a raw file even if it
    // contains "|" or bundles are in use.
    if (self->IsRawAssets(item->url))
      co_await LoadFromRawAssets(self, item);
    else if (ResourceSeams::UseGavixAB())
      co_await LoadFromAssetBundle(self, item);
    else
      co_await LoadFromProjectUI(self, item);
  }
  // The handle stays as it is: a slot counts as free once its task has ended.
  (void)slot;
}

void UITextureManager::UnloadTexture(const std::string& url, const std::string& name) {
  QEL_HOTFIX(Hotfix0_UnloadTexture, this, url, name);
  if (url.empty()) return;
  auto it = m_texturePool.find(url);
  if (it == m_texturePool.end()) {
    Logger::LogWarningFormat("UnloadTexture but not found PoolItem: {0}", url);
    return;
  }
  LoadItem& item = *it->second;
  // Starts the idle time even during a load. Otherwise an entry unloaded while loading would
  // finish with needRef set, keep lastTime at kHeld and never count as idle.
  item.Recycle(Now());
  item.SubTempRef();
  switch (item.state) {
    case LoadingState::Init:
      // Two LoadTexture calls and one unload leave tempRef 1, so the entry still loads; the second
      // unload brings 0 and cancels it.
      if (item.tempRef <= 0) item.state = LoadingState::Canceled;
      break;
    // The lowered count stays pending: with 1 request and 1 unload it is 0, and completion adds no
    // reference.
    case LoadingState::Loading: break;
    case LoadingState::Canceled:
    case LoadingState::Loaded: item.ConsumeTempRef(); break;
  }
}

bool UITextureManager::HasLoaded(const std::string& url) {
  QEL_HOTFIX(Hotfix0_HasLoaded, this, url);
  auto it = m_texturePool.find(url);
  return it != m_texturePool.end() && it->second->state == LoadingState::Loaded;
}

bool UITextureManager::IsRawAssets(const std::string& url) {
  QEL_HOTFIX(Hotfix0_IsRawAssets, this, url);
  // Matches anywhere in the URL, not just at its start. An empty directory text would match every
  // URL.
  return url.find(m_rawAssetDir) != std::string::npos;
}

// ---- idle check and settings

void UITextureManager::FreeIdleIcons() {
  QEL_HOTFIX(Hotfix0_FreeIdleIcons, this);
  ClearUnusedTexture(false);
}

void UITextureManager::StartTexturePoolCheck(float checkTime, float referTime) {
  QEL_HOTFIX(Hotfix0_StartTexturePoolCheck, this, checkTime, referTime);
  m_poolCheckTime = checkTime;
  m_poolReferenceTime = referTime;
  // Drops the earlier check first, so repeated calls do not stack timers.
  CancelInvoke();
  // The engine refuses a period of 0 or less (and NaN): the check runs at most 10 times a second.
  const float period = checkTime >= 0.1f ? checkTime : 0.1f;
  engine::MonoBehaviour* self = this;
  poolCheckInvoke_ = InvokeRepeating([self] { static_cast<UITextureManager*>(self)->FreeIdleIcons(); }, 0, period);
}

void UITextureManager::SetMaxCoroutineCount(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_SetMaxCoroutineCount, this, count);
  // 40 becomes 16, 5 stays 5, 0 and -3 become 1. Lowering the limit stops no running task; those
  // work on until the queue is empty.
  maxCoroutineCount = count > MAX_COROUTINE ? MAX_COROUTINE : (count < 2 ? 1 : count);
}

void UITextureManager::SetSinglePrefix(const std::string& value) {
  QEL_HOTFIX(Hotfix0_SetSinglePrefix, this, value);
  m_siglePrefix = value;
}
std::string UITextureManager::GetSinglePrefix() {
  QEL_HOTFIX(Hotfix0_GetSinglePrefix, this);
  return m_siglePrefix;
}
void UITextureManager::SetSingleTag(const std::string& value) {
  QEL_HOTFIX(Hotfix0_SetSingleTag, this, value);
  m_singleTag = value;
}
std::string UITextureManager::GetSingleTag() {
  QEL_HOTFIX(Hotfix0_GetSingleTag, this);
  return m_singleTag;
}
void UITextureManager::SetRawAssetDir(const std::string& value) {
  QEL_HOTFIX(Hotfix0_SetRawAssetDir, this, value);
  // Read when a task takes an entry, so a change also applies to entries already queued.
  m_rawAssetDir = value;
}

std::shared_ptr<ui::GLoader> UITextureManager::CreateCustomLoader() {
  QEL_HOTFIX(Hotfix0_CreateCustomLoader, this);
  return ui::GObject::Make<AtlasLoader>();
}

void UITextureManager::ClearUnusedTexture(bool force) {
  QEL_HOTFIX(Hotfix0_ClearUnusedTexture, this, force);
  if (m_texturePool.empty()) return;
  const float now = Now();
  // By key: an entry reset by a clear no longer knows its URL.
  std::vector<std::pair<std::string, LoadItemPtr>> picked;
  // Picks first and frees afterwards, because erasing inside this loop would invalidate its
  // iterator. The picked list also keeps each entry alive after it leaves the map.
  for (const auto& [url, item] : m_texturePool) {
    if (!force) {
      if (item->texture && item->texture->refCount > 0) continue;
      // With a reference time of 10, an entry idle since 100 stays at 109 and goes at 110. For a
      // held entry, now minus FLT_MAX is hugely negative, so it stays.
      if (now - item->lastTime < m_poolReferenceTime) continue;
      // Loading, or waiting for a slot with a requester: someone is still to be answered.
      if (item->state == LoadingState::Loading || item->state == LoadingState::Init) continue;
    }
    picked.emplace_back(url, item);
  }
  for (const auto& [url, item] : picked) {
    m_texturePool.erase(url);
    // Nobody is answered from an entry that left the pool (script functions go with it).
    item->onLoadSuccess.clear();
    item->onLoadFailed.clear();
    if (auto tex = std::exchange(item->texture, nullptr)) tex->Dispose();
    // FreeAtlas receives the entry with nAtlasTexture still set, so the field is cleared only
    // after the call.
    if (item->nAtlasTexture) FreeAtlas(*item);
    item->nAtlasTexture = nullptr;
    if (auto loader = std::exchange(item->assetLoader, nullptr)) {
      if (auto front = ResourceLoader::instance())
        front->DestroyLoader(loader);
      else
        loader->Release();
    }
  }
}

// Compares the entry itself, not just its URL: after a clear, the same URL may have a new entry,
// which a late result of the old one must not touch.
bool UITextureManager::Owns(const LoadItemPtr& item) const {
  auto it = m_texturePool.find(item->url);
  return it != m_texturePool.end() && it->second == item;
}

void UITextureManager::Complete(const LoadItemPtr& item, const std::string& error) {
  // A failure holds no reference either: its idle time starts now.
  if (!item->OnLoadCompleted(error) || !item->needRef) item->Recycle(Now());
}

// ---- URL forms

bool UITextureManager::GetAbAndAssetNameFromUrl(const std::string& url, std::optional<std::string>& abName,
                                                std::optional<std::string>& assetName) {
  // Both outputs are emptied first, so every false return leaves them null.
  abName.reset();
  assetName.reset();
  const auto bar = url.find('|');
  if (url.empty() || bar == std::string::npos) return false;
  const auto next = url.find('|', bar + 1);
  std::string ab = url.substr(0, bar);
  // For "ui/a.ab|icon|x" the bars are at 7 and 12, so the asset is the 12 - 7 - 1 = 4 characters
  // "icon"; anything after the second bar is ignored.
  std::string asset = url.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
  // An empty name would ask the loaders for nothing, and nothing would ever answer.
  if (ab.empty() || asset.empty()) return false;
  abName = std::move(ab);
  assetName = std::move(asset);
  return true;
}

std::string UITextureManager::GetFullPathInProjectUI(const std::string& relativePath) {
  QEL_HOTFIX(Hotfix0_GetFullPathInProjectUI, this, relativePath);
  return ResourceManager::instance()->GetUIFullPath(relativePath);
}

std::optional<std::string> UITextureManager::GetFullPathInProjectUIWithAb(const std::string& url) {
  QEL_HOTFIX(Hotfix0_GetFullPathInProjectUIWithAb, this, url);
  std::optional<std::string> ab, asset;
  if (!GetAbAndAssetNameFromUrl(url, ab, asset)) return std::nullopt;
  const auto dot = ab->rfind('.');
  const auto slash = ab->rfind('/');
  // A dot counts as an extension only after the last slash: "ui/v1.2/icons" has none, and cutting
  // at its dot would damage the folder name.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = hasExt ? ab->substr(0, dot) : *ab;
  std::string relative;
  // A single-picture bundle maps to one file named after the bundle, with only the extension taken
  // from the asset: "ui/single/bg.ab|pic.png" gives "ui/single/bg.png". Other bundles map to a
  // folder: "ui/icons.ab|sword.png" gives "ui/icons/sword.png".
  if (url.rfind(m_singleTag, 0) == 0) {
    const auto adot = asset->rfind('.');
    const auto aslash = asset->rfind('/');
    const bool assetExt = adot != std::string::npos && (aslash == std::string::npos || adot > aslash);
    relative = base + (assetExt ? asset->substr(adot) : std::string());
  } else {
    relative = base + "/" + *asset;
  }
  return ResourceManager::instance()->GetUIFullPath(relative);
}

// ---- debug texts

std::string UITextureManager::TextureToString(const std::shared_ptr<ui::Vexa>& texture) {
  QEL_HOTFIX(Hotfix0_TextureToString, texture);
  return texture ? Format("refCount={0}", texture->refCount) : std::string("null");
}

std::string UITextureManager::Debug_GetTexturePoolInfo() {
  QEL_HOTFIX(Hotfix0_Debug_GetTexturePoolInfo, this);
  std::string out;
  for (const auto& [url, item] : m_texturePool) {  // the map keeps byte order
    if (!out.empty()) out += ",\n";
    out += Format("[{0}]: {1}", url, item->ToString());
  }
  return out;
}

std::string UITextureManager::Debug_GetAtlasPoolInfo() {
  QEL_HOTFIX(Hotfix0_Debug_GetAtlasPoolInfo, this);
  std::string out;
  for (const auto& [name, pages] : m_atlasPool)
    for (const auto& page : pages) {
      if (!out.empty()) out += ",\n";
      out += Format("[{0}]: {1}", name, TextureToString(page));
    }
  return out;
}

std::optional<std::string> UITextureManager::Debug_GetLoadItemInfo(const std::string& key) {
  QEL_HOTFIX(Hotfix0_Debug_GetLoadItemInfo, this, key);
  auto item = FindItem(key);
  // An unknown URL gives no value here, whereas Debug_GetAtlasInfo answers an unknown bundle with
  // the text "null".
  if (!item) return std::nullopt;
  return item->ToString();
}

std::string UITextureManager::Debug_GetAtlasInfo(const std::string& key) {
  QEL_HOTFIX(Hotfix0_Debug_GetAtlasInfo, this, key);
  auto it = m_atlasPool.find(key);
  // Shows just the first page of the bundle, even when it has several.
  const auto page = it != m_atlasPool.end() && !it->second.empty() ? it->second.front() : nullptr;
  return Format("[{0}]: {1}", key, TextureToString(page));
}

UITextureManager::LoadItemPtr UITextureManager::FindItem(const std::string& url) const {
  auto it = m_texturePool.find(url);
  return it == m_texturePool.end() ? nullptr : it->second;
}

std::size_t UITextureManager::atlasCount() const {
  std::size_t n = 0;
  // Counts pages, not bundles: one bundle with 2 pages and one with 1 give 3.
  for (const auto& [name, pages] : m_atlasPool) n += pages.size();
  return n;
}

}  // namespace QelGame
