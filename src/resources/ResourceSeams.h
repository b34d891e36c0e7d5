// Upward seams of the resource system: what it calls of the application core and the Lua host,
// which live in higher layers. Those layers fill the slots at start-up (tests fill them with
// fakes); an empty slot answers the default written beside it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/MonoBehaviour.h"
#include "resources/ResourceTypes.h"

namespace QelGame {

class BinaryAssetLoader;

struct ResourceSeams {
  // GameManager.language, read at every use. Empty: "cn", the platform's default language.
  static inline std::function<std::string()> language;
  // GameManager.instance: the object the book's polling tasks run on. Empty or engine-null:
  // there is none, and the task is not started.
  static inline std::function<engine::Ref<engine::MonoBehaviour>()> gameManager;
  // ResourceLoader.instance (what a loader's GetCoroutineCaller answers). Empty: null.
  static inline std::function<engine::Ref<engine::MonoBehaviour>()> resourceLoader;
  // LoadingView.OnEventS(eventId, text): the loading screen's font and text events.
  static inline std::function<void(std::int32_t, const std::string&)> loadingViewOnEventS;
  // PluxoHelper.HasAddedLuaPack(name). Empty: false.
  static inline std::function<bool(const std::string&)> hasAddedLuaPack;
  // PluxoHelper.CreateDebugLoader(name, location). Empty: null.
  static inline std::function<std::shared_ptr<BinaryAssetLoader>(const std::string&, EExistLocation)>
      createDebugLoader;
  // PluxoHelper.AddLuaPack(loader, count). Empty: false with count 0.
  static inline std::function<bool(const std::shared_ptr<BinaryAssetLoader>&, std::int32_t&)> addLuaPack;

  static std::string Language() { return language ? language() : std::string("cn"); }
  // GameManager.trunk, .branch (empty: "Base"), .useGavixAB (empty: true), .isSilent (empty:
  // false): where UI packages and pictures come from.
  static inline std::function<std::string()> trunk;
  static inline std::function<std::string()> branch;
  static inline std::function<bool()> useGavixAB;
  static inline std::function<bool()> isSilent;
  static std::string Trunk() { return trunk ? trunk() : std::string("Base"); }
  static std::string Branch() { return branch ? branch() : std::string("Base"); }
  static bool UseGavixAB() { return useGavixAB ? useGavixAB() : true; }
  static bool IsSilent() { return isSilent ? isSilent() : false; }
  static engine::Ref<engine::MonoBehaviour> GameManager() { return gameManager ? gameManager() : nullptr; }
  static engine::Ref<engine::MonoBehaviour> ResourceLoader() { return resourceLoader ? resourceLoader() : nullptr; }

  // Empties every slot.
  static void ResetForTests() {
    language = nullptr;
    trunk = nullptr;
    branch = nullptr;
    useGavixAB = nullptr;
    isSilent = nullptr;
    gameManager = nullptr;
    resourceLoader = nullptr;
    loadingViewOnEventS = nullptr;
    hasAddedLuaPack = nullptr;
    createDebugLoader = nullptr;
    addLuaPack = nullptr;
  }
};

}  // namespace QelGame
