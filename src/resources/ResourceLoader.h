// The loading front door: the one entry through which scripts and the framework ask for a
// bundle, an asset, a new instance or a raw file (each a loader of the cache, returned so the
// caller releases it), and the holder of the persistent bundles (shaders, game resources,
// fonts) and of the local-file and texture operations.
//
// A scene component of the start scene (it registers itself as the single instance when made)
// and a manager: Tick runs the cache's tick, Clear empties everything the front door and the
// cache hold. Callbacks are one-shot and never run inside the request call.
//
// Main thread only. Hotfix class.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Font.h"
#include "engine/MonoBehaviour.h"
#include "engine/Texture.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "resources/AssetBundleLoader.h"
#include "resources/AssetLoader.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/InstanceAssetLoader.h"
#include "resources/RenderServices.h"
#include "ui/UITypes.h"

namespace QelGame {

// Per-object members hold the persistent loaders and the shader tasks, and Clear empties them. The
// static members are shared by all instances; of these, the map of pending textures is not touched
// by Clear and empties itself as requests complete.
class ResourceLoader final : public engine::MonoBehaviour, public IManager {
 public:
  QEL_TYPE(ResourceLoader, "QelGame.ResourceLoader", engine::MonoBehaviour)

  using LoadAssetCallback = BaseLoader::LoadAssetCallback;
  using LoadBinaryAssetCallback = BinaryAssetLoader::LoadBinaryAssetCallback;
  using LoadTextureCallback = engine::Delegate<void(engine::Ref<engine::Texture2D>)>;
  using NavMeshCallback = engine::Delegate<void(std::shared_ptr<NavMesh>)>;
  using Callback = engine::Delegate<void()>;
  using ProgressCallback = engine::Delegate<void(float)>;

  // The shader bundle is requested with the key from ShaderRegistryHooks as its first loader
  // argument; the game-resources bundle is requested with empty arguments.
  static constexpr const char* kShaderBundlePath = "d3/shaders.ennix3d";
  static constexpr const char* kGameResourcesBundlePath = "d3/gameresources";
  // Switched on by OnAllShadersLoaded right after the shaders are registered, each time a shader
  // load completes.
  static constexpr const char* kShadowOffKeyword = "____QEL_SHADOW_OFF";

  ResourceLoader();

  // ---- fields
  static inline engine::Ref<ResourceLoader> s_instance;
  // Null until CreateGameResourcesBundleLoader succeeds and again after
  // ClearGameResourcesAndBundle. While it is set, the bundle is not requested again.
  AssetBundleLoaderPtr m_gameResourcesBundleLoader;
  // Follows the same rule for the shader bundle. ClearShadersAndBundle stops the running shader
  // tasks before it releases this loader.
  AssetBundleLoaderPtr m_shaderBundleLoader;
  // Runs once at the end of OnAllShadersLoaded, before the onLoaded passed to
  // LoadAllShaderFromLoader. ClearShadersAndBundle drops it without calling it.
  Callback m_onShaderLoadedCallback;
  // Keyed by bundle path, not by font name; the font's name is known only once its bundle is
  // loaded.
  std::map<std::string, AssetBundleLoaderPtr> m_fontBundleLoaders;
  // Loaders held here are force-released by Clear before the other bundles; null entries are
  // skipped.
  std::map<std::string, BinaryAssetLoaderPtr> m_initResPackLoaders;
  // Name of the font set by RegisterDefaultFont; empty means that no default font is registered
  // through this class.
  static inline std::string s_defaultFontName;
  // Callbacks waiting for a texture, keyed by full path. An entry exists exactly while a request
  // for that path is running, so its presence tells a new call to wait instead of sending another
  // request.
  static inline std::map<std::string, std::vector<LoadTextureCallback>> s_localTexLoadingMap;
  // The shader registration and warm-up tasks started since the last clear.
  std::vector<engine::RoutineHandle> m_shaderTasks;

  // Goes through a hotfix slot, unlike a direct read of s_instance.
  static engine::Ref<ResourceLoader> instance();

  // ---- manager slots
  void Initialize() override;
  // Drives the loader cache and nothing else; call it regularly, as the cache gets its tick from
  // here.
  void Tick() override;
  void Clear() override;
  // Does the same work as Clear and leaves the instance slot alone, which OnDestroy empties.
  void Destroy() override;

  // ---- requests (each returns the loader; the caller owns one reference)
  AssetBundleLoaderPtr LoadAssetBundleAsync(const std::string& bundlePath, const LoadAssetCallback& callback,
                                            std::int32_t priority, std::optional<LoaderArgs> args);
  // The bundle and the asset inside it are named separately. The result can be null, in which case
  // the callback is not registered and will not run.
  AssetLoaderPtr LoadAssetAsync(const std::string& bundlePath, const std::string& assetName,
                                const LoadAssetCallback& callback, std::int32_t priority, std::optional<LoaderArgs> args);
  InstanceAssetLoaderPtr LoadInstanceAssetAsync(const std::string& bundlePath, const std::string& assetName,
                                                const LoadAssetCallback& callback, std::int32_t priority,
                                                std::optional<LoaderArgs> args);
  BinaryAssetLoaderPtr LoadBinaryAssetAsync(const std::string& path, const LoadBinaryAssetCallback& callback,
                                            std::int32_t priority, std::optional<LoaderArgs> args);
  // Same parameters as LoadBinaryAssetAsync, but AutoNew is called with true. CreateLuaPackLoader
  // uses this form for its packs.
  BinaryAssetLoaderPtr LoadBinaryAssetAutoNewAsync(const std::string& path, const LoadBinaryAssetCallback& callback,
                                                   std::int32_t priority, std::optional<LoaderArgs> args);
  void DestroyLoader(const BaseLoaderPtr& loader);
  // Calls ForceRelease instead of Release. Here it serves the clearing of persistent font bundles;
  // a loader obtained from an ordinary request belongs in DestroyLoader.
  void ForceDestroyLoader(const BaseLoaderPtr& loader);
  void ForceCollectAssets();
  // Returns the bytes directly, without a loader, so the caller has nothing to release.
  BytesPtr LoadBinaryAssetData(const std::string& path);

  // ---- compiled-Lua packs (the Lua host)
  bool HasLoadedLuaPack(const std::string& name);
  // Makes a loader without a callback: the caller waits for it, then passes it to LoadLuaPack.
  BinaryAssetLoaderPtr CreateLuaPackLoader(const std::string& name);
  // Null when no debug loader hook is installed.
  BinaryAssetLoaderPtr CreateDebugLuaPackLoader(const std::string& name, EExistLocation location);
  // On return, count is what the Lua host reported, or 0 if there is no host or it threw. Read it
  // together with the result, since false covers both cases.
  bool LoadLuaPack(const BinaryAssetLoaderPtr& loader, std::int32_t& count);

  // ---- persistent bundles and fonts
  bool HasInitedShaders();
  AssetBundleLoaderPtr CreateShaderBundleLoader();
  // Takes the loader from CreateShaderBundleLoader once its bundle is there. Calling it earlier
  // finds no bundle, calls onLoaded at once and returns false.
  bool LoadAllShaderFromLoader(const AssetBundleLoaderPtr& loader, const Callback& onLoaded,
                               const ProgressCallback& onProgress);
  // Independent of LoadAllShaderFromLoader, but its task is stored in the same list, so
  // ClearShadersAndBundle stops it too, and its callback is then not called.
  void WarmUpShaders(const AssetBundleLoaderPtr& loader, const std::string& typeName, const Callback& callback,
                     const ProgressCallback& onProgress);
  bool HasInitedGameResources();
  AssetBundleLoaderPtr CreateGameResourcesBundleLoader();
  // Expects the loaded bundle itself, typed as a plain object, so it can be given what a bundle
  // request delivers.
  void OnLoadedGameResources(const engine::Ref<engine::Object>& obj);
  bool HasInitedFont(const std::string& path);
  // One loader per path: a provider passed in a later call for the same path is ignored, because
  // the stored loader is returned first.
  AssetBundleLoaderPtr CreateFontBundleLoader(const std::string& path, const PathProvider& provider);
  void RegisterFont(const engine::Ref<engine::AssetBundle>& bundle);
  void UnregisterFont(const engine::Ref<engine::AssetBundle>& bundle);
  // Static, so a default font can be set before any ResourceLoader exists. It lasts until a bundle
  // font is registered or the fonts are cleared.
  static void RegisterDefaultFont(const engine::Ref<engine::Font>& font, const std::string& name,
                                  ui::DestroyMethod releaseMode);
  static void UnregisterDefaultFont();
  void ClearShadersAndBundle();
  void ClearGameResourcesAndBundle();
  void ClearFontsAndBundle();
  // Called by the task of LoadAllShaderFromLoader. An empty list is accepted and logged as 0
  // shaders.
  void OnAllShadersLoaded(const std::vector<engine::Ref<engine::Shader>>& shaders);

  // ---- local files, textures and navmesh
  bool useInternelResForMinigame();
  bool IsLocalAssetExist(const std::string& path);
  BytesPtr LoadLocalAssetData(const std::string& path);
  // Null when neither the given bytes nor the file provide data; a warning with the path is
  // logged.
  std::optional<std::string> LoadLocalAssetString(const std::string& path, const BytesPtr& bytes);
  // Makes a texture in the ARGB32 format from the given bytes or, if they are null, from the file
  // at path.
  engine::Ref<engine::Texture2D> LoadLocalTexture(const std::string& path, const BytesPtr& bytes);
  bool LoadLocalTextureAsync(const std::string& path, const LoadTextureCallback& callback);
  bool LoadLocalTextureAsyncWithFullPath(const std::string& fullPath, const LoadTextureCallback& callback);
  // newTexture is an output only: it is set to null at the start, so a texture passed in is not
  // destroyed but merely let go.
  bool CompressTextureAndSave_2(const std::string& inputPath, const std::string& outputPath, std::int32_t maxFileSize,
                                std::int32_t maxTexSize, std::int32_t quality, bool useRT,
                                const std::string& outputTexFormat, engine::Ref<engine::Texture2D>& newTexture);
  // Returns null for a null source or when no temporary render texture is available. It uses the
  // global active render target, so it must not run in the middle of other drawing that relies on
  // it.
  static engine::Ref<engine::Texture2D> ResizeTexture(const engine::Ref<engine::Texture2D>& source, std::int32_t width,
                                                      std::int32_t height, engine::FilterMode filter);
  BinaryAssetLoaderPtr LoadNavMeshAsync(const std::string& path, const NavMeshCallback& callback,
                                        std::int32_t priority, std::optional<LoaderArgs> args);

  // A slot's signature must match its QEL_HOTFIX line: the object pointer comes first, then the
  // method's parameters in order. Slots of static methods, such as Hotfix0_ResizeTexture, have no
  // object pointer. When a method's parameters change, its slot has to change as well.
  static inline HotfixSlot<void(ResourceLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_Tick;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_Clear;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_Destroy;
  static inline HotfixSlot<AssetBundleLoaderPtr(ResourceLoader*, const std::string&, const LoadAssetCallback&,
                                                std::int32_t, std::optional<LoaderArgs>)>
      Hotfix0_LoadAssetBundleAsync;
  static inline HotfixSlot<AssetLoaderPtr(ResourceLoader*, const std::string&, const std::string&,
                                          const LoadAssetCallback&, std::int32_t, std::optional<LoaderArgs>)>
      Hotfix0_LoadAssetAsync;
  static inline HotfixSlot<InstanceAssetLoaderPtr(ResourceLoader*, const std::string&, const std::string&,
                                                  const LoadAssetCallback&, std::int32_t, std::optional<LoaderArgs>)>
      Hotfix0_LoadInstanceAssetAsync;
  static inline HotfixSlot<BinaryAssetLoaderPtr(ResourceLoader*, const std::string&, const LoadBinaryAssetCallback&,
                                                std::int32_t, std::optional<LoaderArgs>)>
      Hotfix0_LoadBinaryAssetAsync;
  static inline HotfixSlot<BinaryAssetLoaderPtr(ResourceLoader*, const std::string&, const LoadBinaryAssetCallback&,
                                                std::int32_t, std::optional<LoaderArgs>)>
      Hotfix0_LoadBinaryAssetAutoNewAsync;
  static inline HotfixSlot<void(ResourceLoader*, const BaseLoaderPtr&)> Hotfix0_DestroyLoader;
  static inline HotfixSlot<void(ResourceLoader*, const BaseLoaderPtr&)> Hotfix0_ForceDestroyLoader;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_ForceCollectAssets;
  static inline HotfixSlot<BytesPtr(ResourceLoader*, const std::string&)> Hotfix0_LoadBinaryAssetData;
  static inline HotfixSlot<AssetBundleLoaderPtr(ResourceLoader*)> Hotfix0_CreateShaderBundleLoader;
  static inline HotfixSlot<AssetBundleLoaderPtr(ResourceLoader*)> Hotfix0_CreateGameResourcesBundleLoader;
  static inline HotfixSlot<void(ResourceLoader*, const engine::Ref<engine::Object>&)> Hotfix0_OnLoadedGameResources;
  static inline HotfixSlot<void(ResourceLoader*, const engine::Ref<engine::AssetBundle>&)> Hotfix0_RegisterFont;
  static inline HotfixSlot<bool(ResourceLoader*, const std::string&)> Hotfix0_IsLocalAssetExist;
  static inline HotfixSlot<bool(ResourceLoader*, const std::string&, const LoadTextureCallback&)>
      Hotfix0_LoadLocalTextureAsync;
  static inline HotfixSlot<bool(ResourceLoader*, const std::string&, const LoadTextureCallback&)>
      Hotfix0_LoadLocalTextureAsyncWithFullPath;
  static inline HotfixSlot<engine::Ref<ResourceLoader>()> Hotfix0_get_instance;
  static inline HotfixSlot<bool(ResourceLoader*, const std::string&)> Hotfix0_HasLoadedLuaPack;
  static inline HotfixSlot<BinaryAssetLoaderPtr(ResourceLoader*, const std::string&)> Hotfix0_CreateLuaPackLoader;
  static inline HotfixSlot<BinaryAssetLoaderPtr(ResourceLoader*, const std::string&, EExistLocation)> Hotfix0_CreateDebugLuaPackLoader;
  // The count is a non-const reference, as in the method, so that code in the slot can write the
  // result back to the caller.
  static inline HotfixSlot<bool(ResourceLoader*, const BinaryAssetLoaderPtr&, std::int32_t&)> Hotfix0_LoadLuaPack;
  static inline HotfixSlot<bool(ResourceLoader*)> Hotfix0_HasInitedShaders;
  static inline HotfixSlot<bool(ResourceLoader*, const AssetBundleLoaderPtr&, const Callback&, const ProgressCallback&)> Hotfix0_LoadAllShaderFromLoader;
  static inline HotfixSlot<void(ResourceLoader*, const AssetBundleLoaderPtr&, const std::string&, const Callback&, const ProgressCallback&)> Hotfix0_WarmUpShaders;
  static inline HotfixSlot<bool(ResourceLoader*)> Hotfix0_HasInitedGameResources;
  static inline HotfixSlot<bool(ResourceLoader*, const std::string&)> Hotfix0_HasInitedFont;
  static inline HotfixSlot<AssetBundleLoaderPtr(ResourceLoader*, const std::string&, const PathProvider&)> Hotfix0_CreateFontBundleLoader;
  static inline HotfixSlot<void(ResourceLoader*, const engine::Ref<engine::AssetBundle>&)> Hotfix0_UnregisterFont;
  static inline HotfixSlot<void(const engine::Ref<engine::Font>&, const std::string&, ui::DestroyMethod)> Hotfix0_RegisterDefaultFont;
  static inline HotfixSlot<void()> Hotfix0_UnregisterDefaultFont;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_ClearShadersAndBundle;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_ClearGameResourcesAndBundle;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_ClearFontsAndBundle;
  static inline HotfixSlot<void(ResourceLoader*, const std::vector<engine::Ref<engine::Shader>>&)> Hotfix0_OnAllShadersLoaded;
  static inline HotfixSlot<bool(ResourceLoader*)> Hotfix0_get_useInternelResForMinigame;
  static inline HotfixSlot<BytesPtr(ResourceLoader*, const std::string&)> Hotfix0_LoadLocalAssetData;
  static inline HotfixSlot<std::optional<std::string>(ResourceLoader*, const std::string&, const BytesPtr&)> Hotfix0_LoadLocalAssetString;
  static inline HotfixSlot<engine::Ref<engine::Texture2D>(ResourceLoader*, const std::string&, const BytesPtr&)> Hotfix0_LoadLocalTexture;
  // The last parameter is a reference for the same reason: newTexture is an output.
  static inline HotfixSlot<bool(ResourceLoader*, const std::string&, const std::string&, std::int32_t, std::int32_t, std::int32_t, bool, const std::string&, engine::Ref<engine::Texture2D>&)> Hotfix0_CompressTextureAndSave_2;
  static inline HotfixSlot<engine::Ref<engine::Texture2D>(const engine::Ref<engine::Texture2D>&, std::int32_t, std::int32_t, engine::FilterMode)> Hotfix0_ResizeTexture;
  static inline HotfixSlot<BinaryAssetLoaderPtr(ResourceLoader*, const std::string&, const NavMeshCallback&, std::int32_t, std::optional<LoaderArgs>)> Hotfix0_LoadNavMeshAsync;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_Awake;
  static inline HotfixSlot<void(ResourceLoader*)> Hotfix0_OnDestroy;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void RunCtorHotfix();
  // Starts a shader registration or warm-up task, which ClearShadersAndBundle stops.
  void StartShaderTask(engine::Routine task);
  // Read from the file book on each call and not stored, so a changed store path takes effect at
  // once.
  std::string PackageRoot();
  // The file a package-relative path names: the path itself for the package reader on Android
  // and on mini-game hosts, else the path below the package root. Null (and a warning) for a
  // path that could leave the package: "..", absolute, NUL or backslash.
  std::optional<std::string> LocalFilePath(const std::string& path);
  // Works on a finished URL and checks nothing itself; the path rules are applied by the callers.
  // The done function must not be empty, as it is called without a test.
  void SendTextureRequest(const std::string& url, std::function<void(engine::Ref<engine::Texture2D>, const std::string&)> done);
};

// Ties the release of one loader reference to the life of a scene object. Hotfix class.
class AutoDestroyLoader final : public engine::MonoBehaviour {
 public:
  QEL_TYPE(AutoDestroyLoader, "QelGame.AutoDestroyLoader", engine::MonoBehaviour)

  std::string key;
  // Null before Setup assigns it and after Trigger. While it is set, this component owes one
  // Release.
  BaseLoaderPtr loader;

  // Takes over one reference the caller holds: adds a component to a live object; otherwise
  // nothing.
  static void Setup(const engine::Ref<engine::GameObject>& go, const BaseLoaderPtr& loader);
  // Releases the held reference once.
  void Trigger();

  // Setup is static, so its slot receives the scene object and the loader but no component.
  static inline HotfixSlot<void(const engine::Ref<engine::GameObject>&, const BaseLoaderPtr&)> Hotfix0_Setup;
  static inline HotfixSlot<void(AutoDestroyLoader*)> Hotfix0_Trigger;
  static inline HotfixSlot<void(AutoDestroyLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(AutoDestroyLoader*)> Hotfix0_OnDestroy;

  AutoDestroyLoader();

 protected:
  void OnDestroy() override;
};

}  // namespace QelGame
