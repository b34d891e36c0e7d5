// The UI texture pool: the pictures that the UI's image loaders show from outside the UI
// packages, one entry per URL. Each entry is loaded once through up to 16 load slots (1 by
// default), every requester gets the same texture wrapper, the references the requesters hold
// are counted, and entries nobody used for a while are freed by the idle check (once the scripts
// start it). URL forms and their load paths:
//   "bundle|asset"            a sprite of an atlas bundle; sprites of one texture page share one
//                              atlas wrapper
//   "ui/single/...ab|file"    a bundle holding one 2D texture (the single-picture tag)
//   any URL holding "agent/"  a raw image file of the package, loaded without bundles
// and, with the application's useGavixAB off, the desktop UI folder instead of bundles.
//
// Answers are one-shot and come in request order; an entry that has already loaded answers
// inside the request. A load path's result applies only to the very entry it was started for.
//
// A scene component of the start scene and a manager: Initialize makes every image loader the
// toolkit creates an AtlasLoader; Clear and Destroy empty the pool. Main thread only. Hotfix
// class.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/MonoBehaviour.h"
#include "engine/TaskScheduler.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "resources/AssetLoader.h"
#include "ui/GLoader.h"
#include "ui/Vexa.h"

namespace QelGame {

class UITextureManager final : public engine::MonoBehaviour, public IManager {
 public:
  QEL_TYPE(UITextureManager, "QelGame.UITextureManager", engine::MonoBehaviour)

  using OnLoadSuccess = engine::Delegate<void(const std::string& url, const std::shared_ptr<ui::Vexa>& texture)>;
  using OnLoadFailed = engine::Delegate<void(const std::string& url, const std::string& error)>;

  enum class LoadingState : std::int32_t { Init = 0, Canceled = 1, Loading = 2, Loaded = 3 };
  static const char* StateName(LoadingState s);

  // One pool entry.
  class LoadItem {
   public:
    static constexpr float kHeld = FLT_MAX;  // lastTime of an entry that is never idle

    std::string url;
    bool isAsyncLoading = true;
    bool needRef = false;
    const engine::TypeInfo* assetType = nullptr;
    std::int32_t taskPriority = 3;
    std::shared_ptr<ui::Vexa> texture;
    std::shared_ptr<ui::Vexa> nAtlasTexture;
    AssetLoaderPtr assetLoader;
    float lastTime = kHeld;
    bool isInQueue = false;
    LoadingState state = LoadingState::Init;
    std::int32_t tempRef = 0;
    std::string error;
    std::vector<OnLoadSuccess> onLoadSuccess;
    std::vector<OnLoadFailed> onLoadFailed;

    void Revive() { lastTime = kHeld; }
    void Recycle(float now) { lastTime = lastTime < now ? lastTime : now; }
    void AddTempRef() { ++tempRef; }
    void SubTempRef() { --tempRef; }
    // Moves the pending count onto the wrapper. A failed entry, or one answered with the shared
    // empty wrapper, holds no count: the pending one is dropped.
    void ConsumeTempRef();
    // Stores the error, marks the entry loaded and answers every waiting requester once; false
    // when it answered with the failure.
    bool OnLoadCompleted(const std::string& error);
    // Every field back to its start (callbacks dropped); assetType and taskPriority stay.
    void Reset();
    std::string ToString() const;
  };
  using LoadItemPtr = std::shared_ptr<LoadItem>;

  static constexpr int MAX_COROUTINE = 16;

  UITextureManager();

  // ---- fields
  static inline engine::Ref<UITextureManager> s_instance;
  float m_poolCheckTime = 5;
  float m_poolReferenceTime = 10;
  std::string m_siglePrefix = "abs://";
  std::string m_singleTag = "ui/single/";
  std::string m_rawAssetDir = "agent/";
  static inline bool s_EnableLog = false;
  static inline bool s_USE_DEFAULT_TEXTURE_ON_FAILED = false;
  int maxCoroutineCount = 1;

  // The pool's component (never made here).
  static engine::Ref<UITextureManager> instance();

  // ---- manager slots
  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  // ---- requests
  // A request that holds one reference of the entry's texture until UnloadTexture.
  void LoadTexture(const std::string& url, const OnLoadSuccess& onLoadSuccess, const OnLoadFailed& onLoadFailed,
                   bool isAsyncLoading, const engine::TypeInfo* assetType, std::int32_t taskPriority);
  // The same without a reference.
  void LoadUrl(const std::string& url, const OnLoadSuccess& onLoadSuccess, const OnLoadFailed& onLoadFailed,
               bool isAsyncLoading, const engine::TypeInfo* assetType, std::int32_t taskPriority);
  // Gives back one reference; `name` is not used.
  void UnloadTexture(const std::string& url, const std::string& name);
  // An entry exists and has loaded (failed loads included).
  bool HasLoaded(const std::string& url);
  bool IsRawAssets(const std::string& url);

  // ---- idle check and settings
  void FreeIdleIcons();
  // Runs FreeIdleIcons now and then every checkTime seconds of game time (at least 0.1 s),
  // replacing an earlier check; referTime is the idle time after which an entry may go.
  void StartTexturePoolCheck(float checkTime, float referTime);
  // Limited to 1..16.
  void SetMaxCoroutineCount(std::int32_t count);
  void SetSinglePrefix(const std::string& value);
  std::string GetSinglePrefix();
  void SetSingleTag(const std::string& value);
  std::string GetSingleTag();
  void SetRawAssetDir(const std::string& value);
  // A new AtlasLoader: the toolkit's image-loader creator once Initialize ran.
  std::shared_ptr<ui::GLoader> CreateCustomLoader();
  // Frees the entries nobody uses: all of them with force, else those without references that
  // were idle for m_poolReferenceTime and are neither loading nor waiting to.
  void ClearUnusedTexture(bool force);

  // ---- URL forms
  // The first two "|"-separated pieces; false (both null) for an empty URL, one without "|", or
  // an empty bundle or asset name.
  static bool GetAbAndAssetNameFromUrl(const std::string& url, std::optional<std::string>& abName,
                                       std::optional<std::string>& assetName);
  std::string GetFullPathInProjectUI(const std::string& relativePath);
  // The desktop file of a bundle URL (null when it is not one).
  std::optional<std::string> GetFullPathInProjectUIWithAb(const std::string& url);

  // ---- debug texts
  static std::string TextureToString(const std::shared_ptr<ui::Vexa>& texture);
  std::string Debug_GetTexturePoolInfo();
  std::string Debug_GetAtlasPoolInfo();
  std::optional<std::string> Debug_GetLoadItemInfo(const std::string& key);
  std::string Debug_GetAtlasInfo(const std::string& key);

  // ---- inspection (tests, debug)
  LoadItemPtr FindItem(const std::string& url) const;
  std::size_t poolSize() const { return m_texturePool.size(); }
  std::size_t atlasCount() const;
  std::size_t queueLength() const { return m_workLoaders.size(); }
  bool IsSlotBusy(int slot) const;

  static inline HotfixSlot<void(UITextureManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<engine::Ref<UITextureManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<std::string(const std::shared_ptr<ui::Vexa>&)> Hotfix0_TextureToString;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_Awake;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_OnDestroy;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_Destroy;
  static inline HotfixSlot<void(UITextureManager*, const std::string&, const OnLoadSuccess&, const OnLoadFailed&,
                                bool, const engine::TypeInfo*, std::int32_t)>
      Hotfix0_LoadTexture;
  static inline HotfixSlot<void(UITextureManager*, const std::string&, const OnLoadSuccess&, const OnLoadFailed&,
                                bool, const engine::TypeInfo*, std::int32_t)>
      Hotfix0_LoadUrl;
  static inline HotfixSlot<void(UITextureManager*, const std::string&, const std::string&)> Hotfix0_UnloadTexture;
  static inline HotfixSlot<bool(UITextureManager*, const std::string&)> Hotfix0_HasLoaded;
  static inline HotfixSlot<bool(UITextureManager*, const std::string&)> Hotfix0_IsRawAssets;
  static inline HotfixSlot<void(UITextureManager*)> Hotfix0_FreeIdleIcons;
  static inline HotfixSlot<void(UITextureManager*, float, float)> Hotfix0_StartTexturePoolCheck;
  static inline HotfixSlot<void(UITextureManager*, std::int32_t)> Hotfix0_SetMaxCoroutineCount;
  static inline HotfixSlot<void(UITextureManager*, const std::string&)> Hotfix0_SetSinglePrefix;
  static inline HotfixSlot<std::string(UITextureManager*)> Hotfix0_GetSinglePrefix;
  static inline HotfixSlot<void(UITextureManager*, const std::string&)> Hotfix0_SetSingleTag;
  static inline HotfixSlot<std::string(UITextureManager*)> Hotfix0_GetSingleTag;
  static inline HotfixSlot<void(UITextureManager*, const std::string&)> Hotfix0_SetRawAssetDir;
  static inline HotfixSlot<std::shared_ptr<ui::GLoader>(UITextureManager*)> Hotfix0_CreateCustomLoader;
  static inline HotfixSlot<void(UITextureManager*, bool)> Hotfix0_ClearUnusedTexture;
  static inline HotfixSlot<std::string(UITextureManager*, const std::string&)> Hotfix0_GetFullPathInProjectUI;
  static inline HotfixSlot<std::optional<std::string>(UITextureManager*, const std::string&)>
      Hotfix0_GetFullPathInProjectUIWithAb;
  static inline HotfixSlot<std::string(UITextureManager*)> Hotfix0_Debug_GetTexturePoolInfo;
  static inline HotfixSlot<std::string(UITextureManager*)> Hotfix0_Debug_GetAtlasPoolInfo;
  static inline HotfixSlot<std::optional<std::string>(UITextureManager*, const std::string&)>
      Hotfix0_Debug_GetLoadItemInfo;
  static inline HotfixSlot<std::string(UITextureManager*, const std::string&)> Hotfix0_Debug_GetAtlasInfo;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  using Self = std::shared_ptr<UITextureManager>;
  void RunCtorHotfix();
  Self SelfPtr();
  void AddLoader(const std::string& url, const OnLoadSuccess& onLoadSuccess, const OnLoadFailed& onLoadFailed,
                 bool isAsyncLoading, bool needRef, const engine::TypeInfo* assetType, std::int32_t taskPriority);
  void CheckLoading();
  static engine::Routine StartLoading(Self self, int slot);
  // Whether `item` is still the pool's entry for its URL.
  bool Owns(const LoadItemPtr& item) const;
  // Ends a path: answers the entry and starts its idle time unless it holds a reference.
  void Complete(const LoadItemPtr& item, const std::string& error);
  void StopSlots();

  // The three load paths.
  static engine::Routine LoadFromAssetBundle(Self self, LoadItemPtr item);
  void OnAssetLoaded(const LoadItemPtr& item, const std::string& abName, const std::string& assetName,
                     const AssetLoaderPtr& loader, const engine::Ref<engine::Object>& asset);
  static engine::Routine LoadFromRawAssets(Self self, LoadItemPtr item);
  void OnRawTexture(const LoadItemPtr& item, engine::Ref<engine::Texture2D> tex, const std::string& path);
  static engine::Routine LoadFromProjectUI(Self self, LoadItemPtr item);
  // The atlas page of a sprite (one per bundle and texture), made on first use.
  std::shared_ptr<ui::Vexa> AtlasFor(const std::string& abName, const engine::Ref<engine::Sprite>& sprite);
  void FreeAtlas(const LoadItem& item);

  std::map<std::string, LoadItemPtr> m_texturePool;
  // Atlas pages by bundle name.
  std::map<std::string, std::vector<std::shared_ptr<ui::Vexa>>> m_atlasPool;
  std::deque<LoadItemPtr> m_workLoaders;
  std::array<engine::TaskHandle, MAX_COROUTINE> m_loadingCoroutines{};
  int poolCheckInvoke_ = 0;
};

}  // namespace QelGame
