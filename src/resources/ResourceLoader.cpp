/*
 * Turns requests for bundles, assets, instances and raw files into loaders from LoaderCache, and
 * hands each loader back so its reference can be released later. Shader, game-resource and font
 * bundles are held in members instead, so each is requested once and given up by the Clear
 * methods. Their usual path is a Create method, a wait for the loader, then a second call that
 * reads the bundle into a registry. Local files go round the cache: LocalFilePath checks a
 * package-relative path, then the Android plugin, XFile or a web request reads it. Clear undoes
 * the registrations before it empties the cache.
 */
#include "resources/ResourceLoader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "engine/Application.h"
#include "engine/Font.h"
#include "engine/GameObject.h"
#include "engine/Graphics.h"
#include "engine/RenderTexture.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "foundation/Logger.h"
#include "foundation/ProfilerWatcher.h"
#include "foundation/SafePath.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "platform/AndroidPlugin.h"
#include "platform/BuildConstants.h"
#include "resources/AssetCollector.h"
#include "resources/GameResources.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceSeams.h"
#include "ui/FObjectPool.h"
#include "ui/Fonts.h"
#include "ui/UIConfig.h"
#include "ui/UIPackage.h"

namespace QelGame {
namespace {

bool IsAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

// Four host kinds count as a mini-game; any other value of EMinigameType::current() is treated
// like a normal install, with files below the package root.
bool IsMinigameHost() {
  const auto k = EMinigameType::current();
  return k == EMinigameType::Wechat || k == EMinigameType::Douyin || k == EMinigameType::Bilibili ||
         k == EMinigameType::Xiaomi;
}

// Keeps "no file" apart from "empty file": a missing optional becomes a null pointer, while a file
// of 0 bytes becomes a non-null buffer of size 0. The vector is moved, so the bytes are not
// copied.
BytesPtr ToBytes(std::optional<std::vector<std::uint8_t>> bytes) {
  if (!bytes) return nullptr;
  return std::make_shared<const Bytes>(std::move(*bytes));
}

// The loading view is optional: with no hook installed the event is dropped and font registration
// goes on.
void SendLoadingFontEvent(const std::string& name) {
  if (ResourceSeams::loadingViewOnEventS) ResourceSeams::loadingViewOnEventS(10000, name);
}

}  // namespace

ResourceLoader::ResourceLoader() { RunCtorHotfix(); }

void ResourceLoader::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

// Null before Awake has run and again after OnDestroy, so callers have to check the result.
engine::Ref<ResourceLoader> ResourceLoader::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

void ResourceLoader::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  s_instance = engine::RefOf(this);
  // The hook holds a weak pointer, so it does not keep the component alive. Once the component is
  // gone, lock fails and the hook answers null, which is why OnDestroy need not remove it.
  std::weak_ptr<engine::ObjectBase> weak = weak_from_this();
  ResourceSeams::resourceLoader = [weak]() -> engine::Ref<engine::MonoBehaviour> {
    auto self = weak.lock();
    return self ? engine::Ref<engine::MonoBehaviour>(std::static_pointer_cast<engine::MonoBehaviour>(self)) : nullptr;
  };
}

// Empties the slot only if it still names this component. If a second ResourceLoader has run Awake
// in the meantime, destroying the first must leave the second in place.
void ResourceLoader::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  if (s_instance.get() == this) s_instance = nullptr;
}

// ---- manager slots

void ResourceLoader::Initialize() {
  // These hooks are plain function pointers with no tie to this object. They stay installed after
  // Clear, and a second Initialize just sets them to the same values.
  QEL_HOTFIX(Hotfix0_Initialize, this);
  GPUSkinningHooks::LoadTextAsset = &GPUSkinningUtil::LoadTextAsset;
  GPUSkinningHooks::UnloadTextAsset = &GPUSkinningUtil::UnloadTextAsset;
}

void ResourceLoader::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  LoaderCache::Tick();
}

// Order matters here. The font step reads each font's bundle to find the name to unregister, so it
// has to run while the loaders still hold their bundles, and the cache is emptied last. After
// Clear the Create methods start again with new loaders.
void ResourceLoader::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  AssetCollector::ClearCollection();
  AssetBundleLoader::ClearDependences();
  auto packs = std::move(m_initResPackLoaders);
  // A moved-from map is only promised to be in a valid state, so it is cleared explicitly. The
  // loop then works on a local that no code called by ForceRelease can change.
  m_initResPackLoaders.clear();
  for (auto& [name, loader] : packs)
    if (loader) loader->ForceRelease();
  ClearGameResourcesAndBundle();
  ClearShadersAndBundle();
  ClearFontsAndBundle();
  ui::UIPackage::RemoveAllPackages();
  ui::FObjectPool::Clear();
  LoaderCache::ClearCaches();
}

void ResourceLoader::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  Clear();
}

// ---- requests

AssetBundleLoaderPtr ResourceLoader::LoadAssetBundleAsync(const std::string& bundlePath, const LoadAssetCallback& callback,
                                                          std::int32_t priority, std::optional<LoaderArgs> args) {
  // The asset name stays empty because the bundle itself is what is loaded. A null callback is not
  // added; the caller then watches the returned loader instead.
  QEL_HOTFIX(Hotfix0_LoadAssetBundleAsync, this, bundlePath, callback, priority, args);
  auto loader = LoaderCache::AutoNew<AssetBundleLoader>(bundlePath, "", priority, false, std::move(args));
  if (loader && callback) loader->AddCallback(callback, true);
  return loader;
}

AssetLoaderPtr ResourceLoader::LoadAssetAsync(const std::string& bundlePath, const std::string& assetName,
                                              const LoadAssetCallback& callback, std::int32_t priority,
                                              std::optional<LoaderArgs> args) {
  QEL_HOTFIX(Hotfix0_LoadAssetAsync, this, bundlePath, assetName, callback, priority, args);
  auto loader = LoaderCache::AutoNew<AssetLoader>(bundlePath, assetName, priority, false, std::move(args));
  if (loader && callback) loader->AddCallback(callback, true);
  return loader;
}

InstanceAssetLoaderPtr ResourceLoader::LoadInstanceAssetAsync(const std::string& bundlePath, const std::string& assetName,
                                                              const LoadAssetCallback& callback, std::int32_t priority,
                                                              std::optional<LoaderArgs> args) {
  QEL_HOTFIX(Hotfix0_LoadInstanceAssetAsync, this, bundlePath, assetName, callback, priority, args);
  // Passes true to AutoNew where LoadAssetAsync passes false; otherwise the two requests are built
  // alike.
  auto loader = LoaderCache::AutoNew<InstanceAssetLoader>(bundlePath, assetName, priority, true, std::move(args));
  if (loader && callback) loader->AddCallback(callback, true);
  return loader;
}

BinaryAssetLoaderPtr ResourceLoader::LoadBinaryAssetAsync(const std::string& path, const LoadBinaryAssetCallback& callback,
                                                          std::int32_t priority, std::optional<LoaderArgs> args) {
  QEL_HOTFIX(Hotfix0_LoadBinaryAssetAsync, this, path, callback, priority, args);
  // A raw file has no bundle: the bundle path is empty and the file's path travels in the
  // asset-name position. Swapping the two would ask for a bundle of that name.
  auto loader = LoaderCache::AutoNew<BinaryAssetLoader>("", path, priority, false, std::move(args));
  if (loader && callback) loader->AddCallback(callback, true);
  return loader;
}

BinaryAssetLoaderPtr ResourceLoader::LoadBinaryAssetAutoNewAsync(const std::string& path,
                                                                 const LoadBinaryAssetCallback& callback,
                                                                 std::int32_t priority, std::optional<LoaderArgs> args) {
  QEL_HOTFIX(Hotfix0_LoadBinaryAssetAutoNewAsync, this, path, callback, priority, args);
  auto loader = LoaderCache::AutoNew<BinaryAssetLoader>("", path, priority, true, std::move(args));
  if (loader && callback) loader->AddCallback(callback, true);
  return loader;
}

// Gives back one reference, the one a request method returned. A null loader is ignored, so the
// result of a failed request can be passed on unchecked.
void ResourceLoader::DestroyLoader(const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_DestroyLoader, this, loader);
  if (loader) loader->Release();
}

void ResourceLoader::ForceDestroyLoader(const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_ForceDestroyLoader, this, loader);
  if (loader) loader->ForceRelease();
}

void ResourceLoader::ForceCollectAssets() {
  QEL_HOTFIX(Hotfix0_ForceCollectAssets, this);
  LoaderCache::ForceGcCollect();
}

BytesPtr ResourceLoader::LoadBinaryAssetData(const std::string& path) {
  QEL_HOTFIX(Hotfix0_LoadBinaryAssetData, this, path);
  return BinaryAssetLoader::LoadAssetData(path);
}

// ---- compiled-Lua packs

bool ResourceLoader::HasLoadedLuaPack(const std::string& name) {
  // With no Lua host hooked in, the answer is false rather than an error.
  QEL_HOTFIX(Hotfix0_HasLoadedLuaPack, this, name);
  return ResourceSeams::hasAddedLuaPack && ResourceSeams::hasAddedLuaPack(name);
}

BinaryAssetLoaderPtr ResourceLoader::CreateLuaPackLoader(const std::string& name) {
  QEL_HOTFIX(Hotfix0_CreateLuaPackLoader, this, name);
  // A pack the file book does not list gives null at once, so no loader is made that could only
  // fail later. Callers must treat null as "no such pack".
  if (!ResourceFileBook::instance()->IsResourceExistGame(name)) return nullptr;
  return LoadBinaryAssetAutoNewAsync(name, nullptr, 1, LoaderArgs{});
}

BinaryAssetLoaderPtr ResourceLoader::CreateDebugLuaPackLoader(const std::string& name, EExistLocation location) {
  QEL_HOTFIX(Hotfix0_CreateDebugLuaPackLoader, this, name, location);
  return ResourceSeams::createDebugLoader ? ResourceSeams::createDebugLoader(name, location) : nullptr;
}

bool ResourceLoader::LoadLuaPack(const BinaryAssetLoaderPtr& loader, std::int32_t& count) {
  QEL_HOTFIX(Hotfix0_LoadLuaPack, this, loader, count);
  // Set before the first return, so the caller reads 0 and not an old value when no Lua host is
  // installed.
  count = 0;
  if (!ResourceSeams::addLuaPack) return false;
  // The scripts' entry: a pack that is refused (a bad signature, a damaged file) is a false
  // answer with the pack and the cause in the log, not a success with no modules.
  try {
    return ResourceSeams::addLuaPack(loader, count);
  } catch (const std::exception& e) {
    Logger::LogErrorFormat("LoadLuaPack({0}) failed: {1}", loader ? loader->assetPath : std::string(), std::string(e.what()));
    // The hook may have written a partial number before it threw, so the count is reset to match
    // the false result. Exceptions not derived from std::exception are not caught here and reach
    // the caller.
    count = 0;
    return false;
  }
}

// ---- persistent bundles and fonts

bool ResourceLoader::HasInitedShaders() {
  QEL_HOTFIX(Hotfix0_HasInitedShaders, this);
  return ShaderRegistryHooks::HasInited();
}

AssetBundleLoaderPtr ResourceLoader::CreateShaderBundleLoader() {
  QEL_HOTFIX(Hotfix0_CreateShaderBundleLoader, this);
  // The first call requests the bundle; later calls return the same loader. If the request gave
  // null, the member stays empty and the next call tries again.
  if (m_shaderBundleLoader) return m_shaderBundleLoader;
  auto loader = LoadAssetBundleAsync(kShaderBundlePath, nullptr, 1, LoaderArgs{ShaderRegistryHooks::Key()});
  if (loader) loader->MarkAsPersistent();
  m_shaderBundleLoader = loader;
  return loader;
}

// Loads the shaders of an already loaded bundle over several frames, then registers them through
// OnAllShadersLoaded before onLoaded runs, so onLoaded can use the registry. True means the task
// was started, not that it has finished.
bool ResourceLoader::LoadAllShaderFromLoader(const AssetBundleLoaderPtr& loader, const Callback& onLoaded,
                                             const ProgressCallback& onProgress) {
  QEL_HOTFIX(Hotfix0_LoadAllShaderFromLoader, this, loader, onLoaded, onProgress);
  auto bundle = loader ? loader->assetBundle() : nullptr;
  if (!bundle) {
    Logger::LogError("No shader asset bundle, please check the shader bundle resource!");
    // Reported as loaded even without a bundle, so a start-up sequence waiting on onLoaded moves
    // on; the false result is what tells the failure apart. Here onLoaded runs inside this call,
    // not in a later frame.
    if (onLoaded) onLoaded();
    return false;
  }
  // The coroutine takes all it needs as parameters and captures nothing. Parameters are copied
  // into the coroutine frame, while captures would live in the lambda object, which is gone once
  // this function returns and the task is still waiting.
  auto task = [](engine::Ref<ResourceLoader> self, engine::Ref<engine::AssetBundle> b, Callback done,
                 ProgressCallback progress) -> engine::Routine {
    auto request = b->LoadAllAssetsAsync(&engine::Shader::StaticType());
    // Progress is reported only while the request is unfinished, so the last value may be below 1,
    // and a request that is done at the first check reports nothing. Callers should take onLoaded,
    // not a progress of 1, as the end.
    while (!request->isDone()) {
      if (progress) progress(request->progress());
      co_await engine::NextFrame{};
    }
    std::vector<engine::Ref<engine::Shader>> shaders;
    for (const auto& a : request->allAssets()) shaders.push_back(engine::RefCast<engine::Shader>(a));
    if (self) self->OnAllShadersLoaded(shaders);
    if (done) done();
  };
  StartShaderTask(task(engine::RefOf(this), bundle, onLoaded, onProgress));
  return true;
}

void ResourceLoader::OnAllShadersLoaded(const std::vector<engine::Ref<engine::Shader>>& shaders) {
  QEL_HOTFIX(Hotfix0_OnAllShadersLoaded, this, shaders);
  ShaderRegistryHooks::AddAll(shaders);
  engine::Shader::EnableKeyword(kShadowOffKeyword);
  Logger::LogFormat("shader加载完成，共{0}个", static_cast<std::int64_t>(shaders.size()));
  // The callback is taken out of the member before it runs. It therefore fires once, and it may
  // store a new callback without that one being wiped afterwards.
  if (auto cb = std::exchange(m_onShaderLoadedCallback, nullptr)) cb();
}

// Warms up the shader variant collections whose name contains typeName, one per frame so that the
// work does not fall into a single long frame. The callback runs at the end in both cases, with a
// bundle or without.
void ResourceLoader::WarmUpShaders(const AssetBundleLoaderPtr& loader, const std::string& typeName,
                                   const Callback& callback, const ProgressCallback& onProgress) {
  QEL_HOTFIX(Hotfix0_WarmUpShaders, this, loader, typeName, callback, onProgress);
  auto task = [](AssetBundleLoaderPtr l, std::string name, Callback done, ProgressCallback progress) -> engine::Routine {
    auto bundle = l ? l->assetBundle() : nullptr;
    std::vector<engine::Ref<engine::Object>> all;
    if (bundle) all = bundle->LoadAllAssets(&engine::ShaderVariantCollection::StaticType());
    // Yielding before the bundle check means the callback comes after at least one frame even when
    // there is no bundle, so callers see the same order of events either way.
    co_await engine::NextFrame{};
    if (!bundle) {
      if (done) done();
      co_return;
    }
    std::vector<engine::Ref<engine::ShaderVariantCollection>> selected;
    for (auto& a : all) {
      auto svc = engine::RefCast<engine::ShaderVariantCollection>(a);
      // Collections already warmed up are skipped, so repeating a call costs little. The name test
      // is a case-sensitive substring search: "battle" selects "battle_common" but not
      // "Battle_common".
      if (svc && !svc->isWarmedUp() && svc->name().find(name) != std::string::npos) selected.push_back(svc);
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
      ProfilerWatcher::Begin(selected[i] ? selected[i]->name() : std::string());
      if (selected[i]) selected[i]->WarmUp();
      ProfilerWatcher::EndAndPrint(engine::LogType::Warning);
      // Counts finished collections, hence i + 1: with 4 selected the values are 0.25, 0.5, 0.75
      // and 1. With none selected the loop is skipped, so there is no division by zero and no
      // progress call.
      if (progress) progress(static_cast<float>(i + 1) / static_cast<float>(selected.size()));
      co_await engine::NextFrame{};
    }
    selected.clear();
    if (done) done();
  };
  StartShaderTask(task(loader, typeName, callback, onProgress));
}

void ResourceLoader::StartShaderTask(engine::Routine task) {
  // Finished handles are dropped before a new one is added, so the list does not grow with each
  // warm-up and ClearShadersAndBundle has mainly running tasks to stop.
  std::erase_if(m_shaderTasks, [](const engine::RoutineHandle& h) { return h.IsDone(); });
  m_shaderTasks.push_back(StartCoroutine(std::move(task)));
}

bool ResourceLoader::HasInitedGameResources() {
  QEL_HOTFIX(Hotfix0_HasInitedGameResources, this);
  return GameResources::HasInited();
}

AssetBundleLoaderPtr ResourceLoader::CreateGameResourcesBundleLoader() {
  QEL_HOTFIX(Hotfix0_CreateGameResourcesBundleLoader, this);
  if (m_gameResourcesBundleLoader) return m_gameResourcesBundleLoader;
  auto loader = LoadAssetBundleAsync(kGameResourcesBundlePath, nullptr, 1, LoaderArgs{});
  if (loader) loader->MarkAsPersistent();
  m_gameResourcesBundleLoader = loader;
  return loader;
}

// Loads each asset of the bundle at once and hands the finished map to GameResources in one step.
// An object that is not a bundle, null included, is logged and leaves the current game resources
// as they were.
void ResourceLoader::OnLoadedGameResources(const engine::Ref<engine::Object>& obj) {
  QEL_HOTFIX(Hotfix0_OnLoadedGameResources, this, obj);
  auto bundle = engine::RefCast<engine::AssetBundle>(obj);
  if (!bundle) {
    Logger::LogError("gameresources加载失败");
    return;
  }
  auto map = std::make_shared<GameResources::Map>();
  for (const auto& name : bundle->GetAllAssetNames()) {
    auto asset = bundle->LoadAsset(name);
    // The asset is loaded under its original name but stored under a lower-case key:
    // "Assets/UI/Icon.PNG" becomes "assets/ui/icon.png". Only A to Z are changed, independent of
    // locale. If two names differ only in case, the later one replaces the earlier.
    std::string key = name;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    (*map)[key] = asset;
  }
  GameResources::Init(std::move(map));
  ShaderRegistryHooks::InitGlobalSamplers();
}

// True as soon as CreateFontBundleLoader has stored a loader for the path, so it can be true
// before the bundle has arrived and before RegisterFont has run.
bool ResourceLoader::HasInitedFont(const std::string& path) {
  QEL_HOTFIX(Hotfix0_HasInitedFont, this, path);
  return m_fontBundleLoaders.count(path) != 0;
}

AssetBundleLoaderPtr ResourceLoader::CreateFontBundleLoader(const std::string& path, const PathProvider& provider) {
  QEL_HOTFIX(Hotfix0_CreateFontBundleLoader, this, path, provider);
  if (auto it = m_fontBundleLoaders.find(path); it != m_fontBundleLoaders.end()) return it->second;
  // The arguments go by position: the first is left blank and the path provider is the second, so
  // the blank has to stay even though it carries nothing.
  LoaderArgs args{std::monostate{}, provider ? LoaderArg(provider) : LoaderArg(std::monostate{})};
  auto loader = LoadAssetBundleAsync(path, nullptr, 1, std::move(args));
  // A failed request is not stored, so HasInitedFont stays false for the path and a later call can
  // try again.
  if (!loader) return nullptr;
  loader->MarkAsPersistent();
  m_fontBundleLoaders[path] = loader;
  return loader;
}

// Registers the first font of the bundle under the font's own name, not under the bundle's path.
// Further fonts in the bundle are ignored with an error in the log.
void ResourceLoader::RegisterFont(const engine::Ref<engine::AssetBundle>& bundle) {
  QEL_HOTFIX(Hotfix0_RegisterFont, this, bundle);
  if (!bundle) {
    Logger::LogError("加载font assetBundle失败！");
    return;
  }
  ProfilerWatcher::Begin("RegisterFont: " + bundle->name());
  const auto fonts = bundle->LoadAllAssets(&engine::Font::StaticType());
  if (!fonts.empty()) {
    const auto& font = fonts.front();
    const std::string name = font->name();
    // A font already registered under this name is removed first, so loading a bundle again
    // replaces the entry.
    if (auto old = ui::FontManager::FindFont(name)) ui::FontManager::UnregisterFont(old);
    ui::FontManager::RegisterFont(std::make_shared<ui::DynamicFont>(name, engine::RefCast<engine::Font>(font)), name);
    Logger::LogFormat("注册动态字体：{0}", name);
    if (fonts.size() > 1) Logger::LogError("一个ab不能包含多个字体！");
    UnregisterDefaultFont();
    SendLoadingFontEvent(name);
  } else {
    Logger::LogErrorFormat("{0}不包含字体", bundle->name());
  }
  ProfilerWatcher::EndAndPrint(engine::LogType::Log);
}

// Finds the registered font through the name of the bundle's first font, the same choice
// RegisterFont makes. The bundle must therefore still be loaded when this is called.
void ResourceLoader::UnregisterFont(const engine::Ref<engine::AssetBundle>& bundle) {
  QEL_HOTFIX(Hotfix0_UnregisterFont, this, bundle);
  if (!bundle) return;
  const auto fonts = bundle->LoadAllAssets(&engine::Font::StaticType());
  if (fonts.empty()) return;
  if (auto font = ui::FontManager::FindFont(fonts.front()->name())) ui::FontManager::UnregisterFont(font);
  if (fonts.size() > 1) Logger::LogError("一个ab不能包含多个字体！");
}

void ResourceLoader::RegisterDefaultFont(const engine::Ref<engine::Font>& font, const std::string& name,
                                         ui::DestroyMethod releaseMode) {
  QEL_HOTFIX(Hotfix0_RegisterDefaultFont, font, name, releaseMode);
  auto dynamic = std::make_shared<ui::DynamicFont>(name, font, releaseMode);
  if (auto old = ui::FontManager::FindFont(name)) ui::FontManager::UnregisterFont(old);
  ui::FontManager::RegisterFont(dynamic, name);
  Logger::LogFormat("注册默认动态字体：{0}", name);
  // The name is kept in two places on purpose: UIConfig::defaultFont is what the UI uses, and
  // s_defaultFontName remembers which font this method set, so UnregisterDefaultFont can tell its
  // own entry from one set elsewhere.
  s_defaultFontName = name;
  ui::UIConfig::defaultFont = name;
  SendLoadingFontEvent(name);
}

// Does nothing when no default font is recorded, so RegisterFont and ClearFontsAndBundle may both
// call it without checking first.
void ResourceLoader::UnregisterDefaultFont() {
  QEL_HOTFIX(Hotfix0_UnregisterDefaultFont);
  if (s_defaultFontName.empty()) return;
  // The UI setting is cleared only if it still names the font registered here; a default chosen
  // later by other code is kept.
  if (ui::UIConfig::defaultFont == s_defaultFontName) ui::UIConfig::defaultFont.clear();
  if (auto font = ui::FontManager::FindFont(s_defaultFontName)) ui::FontManager::UnregisterFont(font);
  s_defaultFontName.clear();
}

void ResourceLoader::ClearGameResourcesAndBundle() {
  QEL_HOTFIX(Hotfix0_ClearGameResourcesAndBundle, this);
  GameResources::Clear();
  // The loader is moved to a local before ForceRelease, so code run by the release finds the
  // member already empty.
  if (auto loader = std::move(m_gameResourcesBundleLoader)) loader->ForceRelease();
  m_gameResourcesBundleLoader = nullptr;
}

void ResourceLoader::ClearShadersAndBundle() {
  QEL_HOTFIX(Hotfix0_ClearShadersAndBundle, this);
  // A registration or warm-up still running would fill the registry after the clear.
  for (const auto& task : std::exchange(m_shaderTasks, {})) StopCoroutine(task);
  ShaderRegistryHooks::Clear();
  m_onShaderLoadedCallback = nullptr;
  if (auto loader = std::move(m_shaderBundleLoader)) loader->ForceRelease();
  m_shaderBundleLoader = nullptr;
}

void ResourceLoader::ClearFontsAndBundle() {
  QEL_HOTFIX(Hotfix0_ClearFontsAndBundle, this);
  auto loaders = std::move(m_fontBundleLoaders);
  m_fontBundleLoaders.clear();
  for (auto& [path, loader] : loaders) {
    if (!loader) continue;
    // Must come before the release: the font's name is read from the bundle, and without it the
    // entry in the FontManager could not be found.
    UnregisterFont(loader->assetBundle());
    ForceDestroyLoader(loader);
  }
  UnregisterDefaultFont();
  // Clears the setting even if it names some other font, which UnregisterDefaultFont leaves alone,
  // because the bundle fonts it could name have just been removed.
  ui::UIConfig::defaultFont.clear();
}

// ---- local files, textures and navmesh

bool ResourceLoader::useInternelResForMinigame() {
  QEL_HOTFIX(Hotfix0_get_useInternelResForMinigame, this);
  return IsMinigameHost();
}

std::string ResourceLoader::PackageRoot() { return ResourceFileBook::instance()->GetLocalStorePath(); }

std::optional<std::string> ResourceLoader::LocalFilePath(const std::string& path) {
  if (!IsContainedRelativePath(path)) {
    std::string shown;  // a NUL would cut the log line
    // Copies character by character so that a NUL shows up as the two characters \0 and the rest
    // of the path still reaches the log.
    for (char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    Logger::LogWarningFormat("{0} is not a relative path inside the package", shown);
    return std::nullopt;
  }
  if (IsAndroid() || IsMinigameHost()) return path;
  return JoinUnderRoot(PackageRoot(), path);
}

// Android asks the asset reader only. A mini-game host first tries the path as given and then the
// one below the package root; elsewhere only the path below the root counts. A refused path counts
// as not existing.
bool ResourceLoader::IsLocalAssetExist(const std::string& path) {
  QEL_HOTFIX(Hotfix0_IsLocalAssetExist, this, path);
  const auto local = LocalFilePath(path);
  if (!local) return false;
  if (IsAndroid()) return AndroidPlugin::IsAssetExists(*local);
  if (IsMinigameHost() && XFile::Exists(*local)) return true;
  const auto full = JoinUnderRoot(PackageRoot(), path);
  return full && XFile::Exists(*full);
}

// Reads the file at once on the calling thread, without a loader or the cache, so there is nothing
// to release. Null stands for a refused path, a missing file or a failed read.
BytesPtr ResourceLoader::LoadLocalAssetData(const std::string& path) {
  QEL_HOTFIX(Hotfix0_LoadLocalAssetData, this, path);
  const auto local = LocalFilePath(path);
  if (!local) return nullptr;
  if (IsAndroid()) return ToBytes(AndroidPlugin::GetAssetBytes(*local));
  return XFile::Exists(*local) ? ToBytes(XFile::ReadAllBytes(*local)) : nullptr;
}

std::optional<std::string> ResourceLoader::LoadLocalAssetString(const std::string& path, const BytesPtr& bytes) {
  QEL_HOTFIX(Hotfix0_LoadLocalAssetString, this, path, bytes);
  // Bytes the caller already has take precedence; path is then used only in the log message, and
  // no file is read.
  BytesPtr data = bytes ? bytes : LoadLocalAssetData(path);
  if (!data) {
    Logger::LogWarningFormat("{0}不存在，或加载错误", path);
    return std::nullopt;
  }
  return BinaryAssetLoader::DecodeDataAsUtf8String(data);
}

engine::Ref<engine::Texture2D> ResourceLoader::LoadLocalTexture(const std::string& path, const BytesPtr& bytes) {
  QEL_HOTFIX(Hotfix0_LoadLocalTexture, this, path, bytes);
  const BytesPtr data = bytes ? bytes : LoadLocalAssetData(path);
  return BinaryAssetLoader::DecodeDataAsTexture2D(data, engine::TextureFormat::ARGB32);
}

// Fetches a texture by URL and calls done once the request ends. On failure the texture is null
// and error holds the request's message.
void ResourceLoader::SendTextureRequest(const std::string& url,
                                        std::function<void(engine::Ref<engine::Texture2D>, const std::string&)> done) {
  auto request = engine::WebRequest::GetTexture(url, false);
  auto op = request->SendWebRequest();
  // The lambda holds the request, which keeps it alive until completion, after this function's own
  // pointer is gone.
  op->set_completed([request, done = std::move(done)](engine::WebRequestAsyncOperation&) {
    engine::Ref<engine::Texture2D> tex;
    std::string error = request->error();
    if (request->result() == engine::WebRequestResult::Success) {
      if (auto* h = dynamic_cast<engine::DownloadHandlerTexture*>(request->downloadHandler().get())) tex = h->texture();
    }
    // Texture and error text have been copied out by now, so the request can be disposed before
    // done runs and is not left open if done throws.
    request->Dispose();
    done(tex, error);
  });
}

// False means nothing was sent and the callback will not run. True means only that the request
// went out; if it fails, the callback receives a null texture and the log gets the URL.
bool ResourceLoader::LoadLocalTextureAsync(const std::string& path, const LoadTextureCallback& callback) {
  QEL_HOTFIX(Hotfix0_LoadLocalTextureAsync, this, path, callback);
  if (!callback || path.empty()) return false;
  std::string url;
  if (!IsAndroid() && path.rfind("file://", 0) == 0) {
    url = path;  // a full URL names its file itself
  } else if (const auto local = LocalFilePath(path); !local) {
    return false;
  } else if (IsAndroid()) {
    url = XPath::Combine(engine::Application::streamingAssetsPath(), *local);
    // The headless engine's streaming-assets location is a folder, not a URL.
    if (url.find("://") == std::string::npos) url = "file://" + url;
  } else {
    url = "file://" + (IsMinigameHost() ? *JoinUnderRoot(PackageRoot(), path) : *local);
  }
  SendTextureRequest(url, [url, callback](engine::Ref<engine::Texture2D> tex, const std::string& error) {
    if (!tex) Logger::LogErrorFormat("downloading {0} failed: {1}", url, error);
    callback(tex);
  });
  return true;
}

// Joins requests for one path: if three calls arrive before the file is loaded, one request is
// sent and all three callbacks receive the same texture, in the order of the calls.
bool ResourceLoader::LoadLocalTextureAsyncWithFullPath(const std::string& fullPath, const LoadTextureCallback& callback) {
  QEL_HOTFIX(Hotfix0_LoadLocalTextureAsyncWithFullPath, this, fullPath, callback);
  if (!callback) return false;
  if (auto it = s_localTexLoadingMap.find(fullPath); it != s_localTexLoadingMap.end()) {
    it->second.push_back(callback);
    return true;
  }
  // The entry is made before the request is sent, because the completion looks its callbacks up
  // here and later calls use it to see that the path is already loading.
  s_localTexLoadingMap[fullPath].push_back(callback);
  // Captures the path but not this. The waiting callbacks are in a static map, so a completion
  // that arrives after the component is destroyed still finds them.
  SendTextureRequest("file://" + fullPath, [fullPath](engine::Ref<engine::Texture2D> tex, const std::string& error) {
    if (!tex) Logger::LogErrorFormat("downloading {0} failed: {1}", fullPath, error);
    // The entry goes before any callback runs, so a failing callback never blocks the path.
    auto it = s_localTexLoadingMap.find(fullPath);
    if (it == s_localTexLoadingMap.end()) return;
    // Moved out before the entry is erased, since erasing would destroy the list. A callback that
    // asks for the same path again then starts a new request instead of joining a finished one.
    auto callbacks = std::move(it->second);
    s_localTexLoadingMap.erase(it);
    for (const auto& cb : callbacks) {
      try {
        cb(tex);
      } catch (const std::exception& e) {
        Logger::LogException(e);
      }
    }
  });
  return true;
}

// Reads an image, shrinks it if its longer side is above maxTexSize, encodes it and writes it to
// outputPath. On success newTexture is the texture that was encoded, which is now the caller's to
// destroy. The checks run from cheap to costly: existence, file size, read, decode.
bool ResourceLoader::CompressTextureAndSave_2(const std::string& inputPath, const std::string& outputPath,
                                              std::int32_t maxFileSize, std::int32_t maxTexSize, std::int32_t quality,
                                              bool useRT, const std::string& outputTexFormat,
                                              engine::Ref<engine::Texture2D>& newTexture) {
  QEL_HOTFIX(Hotfix0_CompressTextureAndSave_2, this, inputPath, outputPath, maxFileSize, maxTexSize, quality, useRT,
             outputTexFormat, newTexture);
  newTexture = nullptr;
  const float start = engine::Time::realtimeSinceStartup();
  if (!XFile::Exists(inputPath)) {
    Logger::LogErrorFormat("{0} does not exsit", inputPath);
    return false;
  }
  // The length from the file system: an oversized file is refused before it is read.
  std::error_code sizeError;
  const std::uintmax_t fileLength = std::filesystem::file_size(inputPath, sizeError);
  // The limit itself is already too large: with maxFileSize 1000 a file of 999 bytes passes and
  // one of 1000 is refused. A limit of 0 or below becomes 0 and refuses each file whose size could
  // be read.
  if (!sizeError && fileLength >= static_cast<std::uintmax_t>(std::max<std::int32_t>(maxFileSize, 0))) {
    Logger::LogErrorFormat("{0} is too large!", inputPath);
    return false;
  }
  // If the size could not be determined, the limit was not checked, so the file is not read either
  // and the call fails below.
  const auto length = sizeError ? std::nullopt : XFile::ReadAllBytes(inputPath);
  if (!length) {
    Logger::LogError("can't load image");
    return false;
  }
  const double mib = static_cast<double>(length->size()) / 1024.0 / 1024.0;
  Logger::LogFormat("data len = {0}B, {1}M", static_cast<std::int64_t>(length->size()), mib);
  // The 2 by 2 size is only a placeholder that LoadImage replaces, so width and height mean
  // something only after decoding.
  auto source = engine::Texture2D::Create(2, 2);
  // A decoder that reports failure is a failure: the placeholder is never encoded and saved.
  if (!source || !source->LoadImage(*length)) {
    Logger::LogError("can't decode image " + inputPath);
    if (source) engine::DestroyImmediate(source);
    return false;
  }
  const std::int32_t m = std::max(source->width(), source->height());
  std::vector<std::uint8_t> encoded;
  auto encode = [&](const engine::Ref<engine::Texture2D>& t) {
    // Only the exact text "png" selects PNG; anything else, "PNG" included, is written as JPG. The
    // quality value has no effect on PNG.
    encoded = outputTexFormat == "png" ? t->EncodeToPNG() : t->EncodeToJPG(quality);
  };
  // A maxTexSize of 0 or below turns scaling off. Both sides use the one factor s, which keeps the
  // proportions: 4096 by 1001 with a limit of 1024 gives s = 0.25 and a result of 1024 by 251,
  // since 250.25 is rounded up.
  if (maxTexSize > 0 && m > maxTexSize) {
    const float s = static_cast<float>(maxTexSize) / static_cast<float>(m);
    // Clamped: the float product can round one past the limit.
    const int w = std::clamp(static_cast<int>(std::ceil(s * source->width())), 1, maxTexSize);
    const int h = std::clamp(static_cast<int>(std::ceil(s * source->height())), 1, maxTexSize);
    if (useRT) {
      newTexture = ResizeTexture(source, w, h, engine::FilterMode::Trilinear);
    } else {
      newTexture = engine::Texture2D::Create(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          newTexture->SetPixel(x, y, source->GetPixelBilinear(static_cast<float>(x) / w, static_cast<float>(y) / h));
      newTexture->Apply();
    }
    if (newTexture) encode(newTexture);
    // The scaled copy is what the caller gets, so the full-size source is destroyed here. In the
    // other branch the source itself is handed out and must stay alive.
    engine::DestroyImmediate(source);
  } else {
    encode(source);
    newTexture = source;
  }
  if (encoded.empty()) {
    Logger::LogError("can't generate newData!");
    return false;
  }
  Logger::LogFormat("new texture size: {0},{1}, format: {2}, and data len = {3}B, {4}M", newTexture->width(),
                    newTexture->height(), std::string(engine::ToString(newTexture->format())),
                    static_cast<std::int64_t>(encoded.size()), static_cast<double>(encoded.size()) / 1024.0 / 1024.0);
  // The old output is deleted only once the new data exists, so a failed decode or encode leaves
  // it untouched. The input was read completely before this point, so both paths may name the same
  // file.
  if (XFile::Exists(outputPath)) XFile::Delete(outputPath);
  XFile::WriteAllBytes(outputPath, encoded);
  Logger::LogFormat("Compressing {0} costs {1}ms", inputPath,
                    static_cast<std::int64_t>((engine::Time::realtimeSinceStartup() - start) * 1000.0f));
  return true;
}

// Scales on the GPU: the source is drawn into a temporary render texture, and the pixels are read
// back into a new texture that the caller owns. The source keeps the given filter mode afterwards.
engine::Ref<engine::Texture2D> ResourceLoader::ResizeTexture(const engine::Ref<engine::Texture2D>& source,
                                                             std::int32_t width, std::int32_t height,
                                                             engine::FilterMode filter) {
  QEL_HOTFIX(Hotfix0_ResizeTexture, source, width, height, filter);
  if (!source) return nullptr;
  source->set_filterMode(filter);
  auto rt = engine::RenderTexture::GetTemporary(width, height, 0);
  if (!rt) return nullptr;
  rt->set_filterMode(filter);
  // ReadPixels reads from the active render target, so rt has to be active until the pixels are
  // copied.
  engine::RenderTexture::set_active(rt);
  engine::Graphics::Blit(source, rt);
  auto tex = engine::Texture2D::Create(width, height);
  if (tex) {
    tex->ReadPixels({0, 0, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    tex->Apply();
  }
  // Deactivated before it is released, so the temporary texture is not still the active target
  // when it goes back. The target that was active before the call is not restored.
  engine::RenderTexture::set_active(nullptr);
  engine::RenderTexture::ReleaseTemporary(rt);
  return tex;
}

BinaryAssetLoaderPtr ResourceLoader::LoadNavMeshAsync(const std::string& path, const NavMeshCallback& callback,
                                                      std::int32_t priority, std::optional<LoaderArgs> args) {
  QEL_HOTFIX(Hotfix0_LoadNavMeshAsync, this, path, callback, priority, args);
  // Requested without a callback, because the caller's callback expects a mesh and not bytes; the
  // wrapper added below does the conversion.
  auto loader = LoadBinaryAssetAsync(path, nullptr, priority, std::move(args));
  if (loader && callback) {
    // No bytes, no mesh: the navigation library is never handed a missing buffer.
    loader->AddCallback(LoadBinaryAssetCallback([callback](BytesPtr bytes) {
                          // The callback runs in each case and gets a null mesh when the bytes are
                          // missing or no factory is installed, so it has to check its argument.
                          callback(bytes && NavMeshFactory::create ? NavMeshFactory::create(*bytes) : nullptr);
                        }),
                        true);
  }
  return loader;
}

// ---- auto-release

AutoDestroyLoader::AutoDestroyLoader() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void AutoDestroyLoader::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  Trigger();
}

void AutoDestroyLoader::Setup(const engine::Ref<engine::GameObject>& go, const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_Setup, go, loader);
  // Without a live object or a loader nothing is taken over, and the reference stays with the
  // caller.
  if (!go || !loader) return;
  if (auto c = go->AddComponent<AutoDestroyLoader>()) c->loader = loader;
}

void AutoDestroyLoader::Trigger() {
  QEL_HOTFIX(Hotfix0_Trigger, this);
  // The member is emptied before Release, so a second call finds nothing. An early Trigger
  // followed by OnDestroy gives the reference back once, not twice.
  auto held = std::move(loader);
  loader = nullptr;
  // The loader itself, not the front door: at teardown the front door may be gone already.
  if (held) held->Release();
}

}  // namespace QelGame
