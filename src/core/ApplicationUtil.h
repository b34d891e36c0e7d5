// Application-level utilities for the scripts: versions, platform, loader throttles, the
// application object and its map root, and the quit step. Static; main thread only.
// Hotfix class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/GameObject.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class ApplicationUtil {
 public:
  // Nothing: a slot for the scripts.
  static void HotfixPlaceholder();
  static void SetRemoveLuaOnRequire(bool flag);
  // A full collection of the framework's heap: nothing is garbage-collected in C++, so nothing.
  static void GC();
  // Bytes the process holds in memory (its resident set); 0 when unknown.
  static std::int64_t GetMonoMemory(bool forceFullCollection);
  // The running platform's code (8 iPhone, 11 Android).
  static std::int32_t GetPlatform();
  static std::optional<std::string> GetIdentifier();
  static std::optional<std::string> GetVersion();
  static std::int32_t GetEngineVersion();
  static std::int32_t GetEngineMinVersion();
  // The scene object of the application object, and its child "MapRoot" (null when absent).
  static engine::Ref<engine::GameObject> GetGameManagerGO();
  static engine::Ref<engine::GameObject> GetMapRoot();
  static void SetMaxAbLoaderEachFrame(std::int32_t count);
  static void SetLoaderBlockHighTaskQueue(bool flag);
  // 0 low, 1 below normal, 2 normal, 4 high.
  static void SetLoadingPriority(std::int32_t priority);
  // The file name without folders and extension.
  static std::string GetFileNameWithoutExtension(const std::string& path);
  // Null, unless a script replaces it.
  static std::optional<std::string> GetAllFilesName(const std::string& dir, const std::string& pattern,
                                                    bool withExtension);
  // The quit step: drops the camera-rig callbacks. Not exported.
  static void OnApplicationQuit();

  static inline HotfixSlot<void()> Hotfix0_HotfixPlaceholder;
  static inline HotfixSlot<void(bool)> Hotfix0_SetRemoveLuaOnRequire;
  static inline HotfixSlot<void()> Hotfix0_GC;
  static inline HotfixSlot<std::int64_t(bool)> Hotfix0_GetMonoMemory;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetPlatform;
  static inline HotfixSlot<std::optional<std::string>()> Hotfix0_GetIdentifier;
  static inline HotfixSlot<std::optional<std::string>()> Hotfix0_GetVersion;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetEngineVersion;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetEngineMinVersion;
  static inline HotfixSlot<engine::Ref<engine::GameObject>()> Hotfix0_GetGameManagerGO;
  static inline HotfixSlot<engine::Ref<engine::GameObject>()> Hotfix0_GetMapRoot;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_SetMaxAbLoaderEachFrame;
  static inline HotfixSlot<void(bool)> Hotfix0_SetLoaderBlockHighTaskQueue;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_SetLoadingPriority;
  static inline HotfixSlot<std::string(const std::string&)> Hotfix0_GetFileNameWithoutExtension;
  static inline HotfixSlot<std::optional<std::string>(const std::string&, const std::string&, bool)>
      Hotfix0_GetAllFilesName;
  static inline HotfixSlot<void()> Hotfix0_OnApplicationQuit;
};

}  // namespace QelGame
