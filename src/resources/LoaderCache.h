// The registry that makes loaders shared: per loader class a map from key to the one live
// loader of that key, and the release list of loaders whose last reference went, swept on the
// game clock (every 3 s, every 1 s in a development build) so a resource released and asked for
// again soon after is not loaded twice.
//
// AutoNew<T> finds or creates the loader of a key (forced requests always create one that no
// map holds), adds a reference, revives a released one and executes it. Maps and the release
// list keep insertion order (a removed entry's slot is reused first), which fixes the order of
// disposal and of the clear's log lines.
//
// Static; main thread only. The sweep is guarded against re-entry through disposal hooks.
// Hotfix class.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Hotfix.h"
#include "foundation/collections/Dictionary.h"
#include "resources/BaseLoader.h"

namespace QelGame {

class LoaderCache {
 public:
  static constexpr const char* LOG_TAG = "LoaderCache";
  static constexpr float LoaderDisposeTime = 0;

  // Lua can make an (empty) instance; all state is class-level.
  LoaderCache() { RunCtorHotfix(); }

  struct LoaderValueRules {
    using Value = BaseLoaderPtr;
    static Value Default() { return nullptr; }
    static bool Equals(const Value& stored, const Value& probe) { return stored == probe; }
    static std::string Text(const Value& v) { return v ? v->uniqueKey() : std::string(); }
  };
  struct TimeValueRules {
    using Value = float;
    static Value Default() { return 0; }
    static bool Equals(Value stored, Value probe) { return stored == probe; }
    static std::string Text(Value v) { return std::to_string(v); }
  };
  // Key -> loader of one class.
  using TypeDict = CustomGeneric::Dictionary<CustomGeneric::TextKeyRules, LoaderValueRules>;
  // Loader -> release time (game seconds). Keys are compared by identity.
  using UnuseDict = CustomGeneric::Dictionary<CustomGeneric::ObjectKeyRules, TimeValueRules>;
  using Factory = std::function<BaseLoaderPtr()>;

  // 1 in a development build, else 3 (seconds of game time).
  static float GcTimeInterval();
  static float GetCurrentTime();
  // The class's map, made when missing. With the slot filled, the script's answer, which the
  // cache keeps (one per loader class) until the slot answers again or the caches are cleared.
  static TypeDict& GetTypeDict(const engine::TypeInfo& loaderClass);
  static BaseLoaderPtr __GetLoader(const engine::TypeInfo& loaderClass, const std::string& key);
  template <class T>
  static std::int32_t GetCount() {
    return GetCountOf(T::StaticType());
  }
  template <class T>
  static std::int32_t GetRefCount(const std::string& key) {
    return GetRefCountOf(T::StaticType(), key);
  }
  // GetCount and GetRefCount for a loader class given at run time.
  static std::int32_t GetCountOf(const engine::TypeInfo& loaderClass);
  static std::int32_t GetRefCountOf(const engine::TypeInfo& loaderClass, const std::string& key);
  static void AddUnusedLoader(const BaseLoaderPtr& loader);
  static bool RemoveLoader(const BaseLoaderPtr& loader);

  // Find or create; null (and an error line) when both paths are empty.
  template <class T>
  static std::shared_ptr<T> AutoNew(const std::string& bundlePath, const std::string& assetPath,
                                    std::int32_t priority, bool forceCreateNew,
                                    std::optional<LoaderArgs> initArgs) {
    static_assert(std::is_base_of_v<BaseLoader, T>, "AutoNew: T must be a loader");
    auto loader = AutoNewOf(T::StaticType(), [] { return std::static_pointer_cast<BaseLoader>(std::make_shared<T>()); },
                            bundlePath, assetPath, priority, forceCreateNew, std::move(initArgs));
    return std::dynamic_pointer_cast<T>(loader);
  }
  // AutoNew for a class named by its descriptor; `create` makes a new loader of it.
  static BaseLoaderPtr AutoNewOf(const engine::TypeInfo& loaderClass, const Factory& create,
                                 const std::string& bundlePath, const std::string& assetPath,
                                 std::int32_t priority, bool forceCreateNew, std::optional<LoaderArgs> initArgs);

  // Once a frame: the load scheduler's tick, then the sweep when it is due.
  static void Tick();
  static void CheckGcCollect();
  static void ForceGcCollect();
  static void DoGarbageCollect(float curTime);
  // Drops every pending callback of the mapped loaders, force-releases them, empties the maps
  // and sweeps the release list.
  static void ClearCaches();

  // ---- inspection (tests, diagnostics)
  static bool IsInReleaseList(const BaseLoader& loader);
  static std::int32_t releaseListCount() { return _unuseLoaders.Count(); }
  static float lastGcTime() { return _lastGcTime; }

  // Tests: everything empty, clock back to 0 (loaders still held elsewhere are not disposed).
  static void ResetForTests();

  static inline HotfixSlot<void(LoaderCache*)> c_Hotfix0_ctor;
  static inline HotfixSlot<float()> Hotfix0_get_GcTimeInterval;
  static inline HotfixSlot<float()> Hotfix0_GetCurrentTime;
  static inline HotfixSlot<void(const BaseLoaderPtr&)> Hotfix0_AddUnusedLoader;
  static inline HotfixSlot<bool(const BaseLoaderPtr&)> Hotfix0_RemoveLoader;
  static inline HotfixSlot<BaseLoaderPtr(const std::string& className, const std::string&, const std::string&,
                                         std::int32_t, bool, std::optional<LoaderArgs>)>
      Hotfix0_AutoNew;
  static inline HotfixSlot<void()> Hotfix0_Tick;
  static inline HotfixSlot<void()> Hotfix0_CheckGcCollect;
  static inline HotfixSlot<void()> Hotfix0_ForceGcCollect;
  static inline HotfixSlot<void(float)> Hotfix0_DoGarbageCollect;
  static inline HotfixSlot<void()> Hotfix0_ClearCaches;
  // The queries by loader class take the class's full name, as AutoNew's slot does.
  static inline HotfixSlot<BaseLoaderPtr(const std::string& className, const std::string&)> Hotfix0___GetLoader;
  static inline HotfixSlot<std::int32_t(const std::string& className)> Hotfix0_GetCount;
  static inline HotfixSlot<std::int32_t(const std::string& className, const std::string&)> Hotfix0_GetRefCount;
  // Answered with a table of keys to loaders.
  static inline HotfixSlot<TypeDict(const std::string& className)> Hotfix0_GetTypeDict;

 private:
  void RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }
  struct ClassEntry {
    const engine::TypeInfo* loaderClass;
    std::unique_ptr<TypeDict> dict;
  };
  static TypeDict* FindTypeDict(const engine::TypeInfo& loaderClass);
  // Where the slot's answer for a loader class is kept (made when missing, never dropped).
  static TypeDict& HotfixAnswerOf(const engine::TypeInfo& loaderClass);

  static inline float _lastGcTime = 0;
  // In the order the classes were first used.
  static inline std::vector<ClassEntry> _loadersCaches;
  static inline std::vector<ClassEntry> _hotfixTypeDicts;
  static inline std::vector<BaseLoaderPtr> _tempLoadersToRemove;
  static inline bool _isCollectingGarbage = false;
  static inline UnuseDict _unuseLoaders;
};

}  // namespace QelGame
