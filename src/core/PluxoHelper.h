// The Lua host: the launch's compiled-Lua packs, the native chunk cache they fill, the Lua
// environment with the built-in native modules and the module searcher, and the entry modules.
//
// Publish mode (the resource book's isPublishVer, always on phones) preloads the launch packs
// "s0.txt" (always from the package), "s1.txt", "u1.txt", "u3.txt" (update folder before
// package) and "u8.txt" (only when it is in the update folder) through the resource loader,
// adds their chunks to the native cache (which verifies each pack's signature before taking a
// chunk), creates the environment, registers "cjson", "lpeg", "sproto.core", "crypt",
// "lsocket" and "bytestream", puts the cache searcher at package.searchers[3] (emptying
// package.path and package.cpath), removes the searchers over those paths, package.loadlib,
// io.popen and os.execute, and runs `require 'Agent'` then `require 'Main'` as the chunk
// "chunk". Development mode loads script files from the Scripts folders instead.
//
// One of the thirteen managers, started by the launch's Lua-start step. No hotfix slots, not
// exported. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "foundation/IManager.h"
#include "luabind/Env.h"
#include "native/vosklib.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/ResourceTypes.h"

namespace QelGame {

// A compiled-Lua pack the native cache refused.
class InvalidLuacException : public std::runtime_error {
 public:
  InvalidLuacException() : std::runtime_error("") {}
  explicit InvalidLuacException(const std::string& message) : std::runtime_error(message) {}
};

class PluxoHelper final : public IManager {
 public:
  static constexpr std::int32_t ERROR_OK = 0;
  static constexpr std::int32_t ERROR_ERROR_DATA_NULL = -2;
  static constexpr const char* kEntryChunk = "\n                require 'Agent'\n                require 'Main'\n            ";
  static constexpr const char* kEntryChunkName = "chunk";

  // The single host, made on first use and kept for the process.
  static PluxoHelper* instance();

  // ---- the launch
  // The launch pack preload (publish mode only; ends at once when the loaders exist).
  engine::Routine PreloadingForLaunch();
  std::vector<BinaryAssetLoaderPtr> GetLoaderListForLaunch();
  // Creates the cache and the environment and runs the entry modules. False (an error line,
  // nothing else done) when the host declines: an environment exists already, or publish mode
  // has no preloaded packs. A refused pack raises InvalidLuacException, a Lua error of the entry
  // modules luabind::LuaException. The launch's Lua-start step calls it, so that a decline
  // fails the launch.
  bool InitializeLua();
  // IManager: InitializeLua, its answer dropped.
  void Initialize() override { InitializeLua(); }

  // ---- packs
  // A pack loader answering from `location` (Local: the package; Update: the update folder;
  // else the update folder as Server). Null when location is Update and the file is not there,
  // or when the name would lead outside its root.
  BinaryAssetLoaderPtr CreateDebugLoader(const std::string& fileName, EExistLocation location);
  // Adds one loaded pack; true unless the cache refused it (InvalidLuacException then). A pack
  // is recorded as added only when the cache took its chunks.
  bool AddLuaPack(const BinaryAssetLoaderPtr& loader, std::int32_t& count);
  // The native addition and its lines: the chunks taken; `error` the native code (0 for a null
  // buffer, and for a refused "u8.txt" or "u9.txt", whose failures are tolerated).
  std::int32_t AddLuaPackData(const std::string& fileName, const BytesPtr& buffer, std::int32_t& error);
  bool HasAddedLuaPack(const std::string& fileName) const;
  static bool HasLoadError(std::int32_t code) { return code != ERROR_OK && code != ERROR_ERROR_DATA_NULL; }
  // Development mode: the script file of a module name ("" when there is none).
  static std::string GetLuaFullPath(const std::string& luaFile);

  // ---- IManager (Initialize above)
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  void TickLuaEnv() { Tick(); }
  void FullGc();
  void CheckInvalidRef();
  void ClearLoaders();
  void ClearLuaCache();
  void SetCustomerErrorFunc(const std::string& funcName);
  void SetIgnoreDelegateRef(bool value);
  void SetRemoveOnRequire(bool flag);
  // Asks the scripts' "tryToQuit" (true without one).
  bool TryToQuit();

  luabind::Env* LuaEnv() const { return m_luaEnv.get(); }
  vosklib_LuaCache luaCache() const { return m_luaCache; }
  const std::optional<std::vector<BinaryAssetLoaderPtr>>& loaders() const { return m_loaders; }

  // Tests: a fresh host (the environment closed, the cache destroyed).
  static void ResetForTests();

 private:
  PluxoHelper() = default;
  // The launch pack names that are tolerated when they fail.
  static bool IsTolerated(const std::string& name) { return name == "u8.txt" || name == "u9.txt"; }
  std::optional<std::string> LoadDevelopmentFile(const std::string& name);

  vosklib_LuaCache m_luaCache = nullptr;
  std::unique_ptr<luabind::Env> m_luaEnv;
  std::optional<std::vector<BinaryAssetLoaderPtr>> m_loaders;
  std::set<std::string> m_loadedPacks;
  bool m_lastPackTaken = false;  // the last AddLuaPackData's pack went into the cache

  static inline std::unique_ptr<PluxoHelper> s_instance;
};

}  // namespace QelGame
