/*
 * Runs a bundle load as a coroutine and then serves assets from the finished bundle. Execute
 * starts LoadTask once; it finds the file, waits for dependency loaders, downloads if needed,
 * waits for admission, reads the bundle and hands it to OnFinish. LoadAsset then takes objects
 * from that result and caches them by name, and DoDispose undoes it all, releasing the
 * dependencies last. The dependency table is shared by all loaders and must be filled by
 * PreloadDependenciesFromLoader first, because until then a bundle appears to have no
 * dependencies.
 */
#include "resources/AssetBundleLoader.h"

#include <exception>
#include <utility>

#include "engine/Application.h"
#include "engine/Sprite.h"
#include "engine/Time.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "net/DownloadHelper.h"
#include "platform/AndroidPlugin.h"
#include "resources/AssetCollector.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/BundleDependencyManifest.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceFileBook.h"

namespace QelGame {
namespace {

bool IsAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

bool EndsWith(const std::string& s, std::string_view tail) {
  // The length test comes first because the subtraction is unsigned and would wrap for a short
  // string: "a.ab" (4) against "_gvx.ab" (7) is refused before it is computed.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "ui/icons/hero.png" -> "hero".
std::string FileNameWithoutExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched only after the folders are cut off, so a dot in a folder name does not count:
  // "ui/v1.2/hero" gives "hero". Only the last extension goes: "a.b.png" gives "a.b".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

AssetBundleLoader::AssetBundleLoader() { RunCtorHotfix(); }

void AssetBundleLoader::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

const std::string& AssetBundleLoader::DepKey() { return BundleDependencyManifest::DefaultKey(); }

// ---- properties

engine::Ref<engine::AssetBundle> AssetBundleLoader::assetBundle() const {
  QEL_HOTFIX(Hotfix0_get_assetBundle, this);
  return engine::RefCast<engine::AssetBundle>(resultObject);
}

void AssetBundleLoader::set_assetBundle(const engine::Ref<engine::AssetBundle>& bundle) {
  QEL_HOTFIX(Hotfix0_set_assetBundle, this, bundle);
  resultObject = bundle;
}

std::string AssetBundleLoader::LOG_TAG() const {
  QEL_HOTFIX(Hotfix0_get_LOG_TAG, this);
  return "AssetBundleLoader";
}

float AssetBundleLoader::progress() const {
  QEL_HOTFIX(Hotfix0_get_progress, this);
  // OnDownloadReport drops the task before the bundle is read, so the value can fall from near 1
  // back to 0 and stay there until the loader completes.
  if (m_downloadTask) return m_downloadTask->progress();
  return isCompleted() ? 1.0f : 0.0f;
}

// ---- the load

void AssetBundleLoader::Execute() {
  QEL_HOTFIX(Hotfix0_Execute, this);
  // The m_task test stops a second call even while the state is still Init, so one loader never
  // runs two tasks.
  if (loadingState != EState::Init || isDisposed || !m_task.empty()) return;
  m_task = engine::TaskScheduler::Start(Start());
}

engine::Routine AssetBundleLoader::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return LoadTask(std::static_pointer_cast<AssetBundleLoader>(Self()));
}

// The task holds its loader, so `self` outlives every wait; after each wait a disposed loader
// ends the task untouched, a released one ends it with "GC".
engine::Routine AssetBundleLoader::LoadTask(std::shared_ptr<AssetBundleLoader> self) {
  if (!self || self->isDisposed) co_return;
  AssetBundleLoader& l = *self;
  l.loadingState = EState::Start;
  const auto key = ArgText(l.args, 0);
  const PathProvider provider = ArgProvider(l.args, 1);
  const auto savePath = ArgText(l.args, 2);
  // A copy, so lookups and log lines keep the same name across the waits.
  const std::string path = l.assetBundlePath;

  std::string fullPath;
  EExistLocation location =
      provider ? provider(path, fullPath) : ResourceFileBook::instance()->GetAssetFullPath(path, fullPath);
  if (l.isDisposed) co_return;  // a provider may release everything
  if (location == EExistLocation::None) {
    Logger::LogWarningFormat("{0} does not exist in both client and server, ({1})", path, fullPath);
    l.error = ErrorType::NotFound;
    l.OnFinish(nullptr);
    co_return;
  }
  AssetCollector::Collecting(path);
  // The path the package reader takes (a protected bundle is read through it on Android).
  const std::string packagePath = fullPath;
  // Must follow the packagePath copy: the engine opens the file by its full streaming-assets path,
  // while AndroidPlugin is given the path as the lookup returned it.
  if (location == EExistLocation::Local && IsAndroid())
    fullPath = XPath::Combine(engine::Application::streamingAssetsPath(), fullPath);

  // Dependencies: every loader is made before the first wait.
  const auto deps = GetAllDependencies(path);
  if (!deps.empty()) {
    std::vector<std::shared_ptr<AssetBundleLoader>> made;
    made.reserve(deps.size());
    for (const auto& dep : deps)
      made.push_back(LoaderCache::AutoNew<AssetBundleLoader>(dep, "", l.priority(), false, std::nullopt));
    // The new loaders stay in a local list until this test. If this loader was disposed during the
    // loop, DoDispose has already made its release pass, and references stored in m_depLoaders now
    // would never be given back.
    if (l.isDisposed) {
      for (auto& d : made)
        if (d) d->Release();
      co_return;
    }
    l.m_depLoaders = std::move(made);
    for (std::size_t i = 0; i < l.m_depLoaders.size(); ++i) {
      for (;;) {
        if (l.isDisposed) co_return;
        // Looked up again by index in each round, because disposal during a wait empties
        // m_depLoaders and would leave a held reference or iterator dangling.
        const auto dep = i < l.m_depLoaders.size() ? l.m_depLoaders[i] : nullptr;
        if (!IsLoaderPending(dep)) break;
        co_await engine::NextFrame{};
        if (l.isDisposed) co_return;
        if (l.isReadyDisposed) {
          Logger::LogWarningFormat("{0}正在加载依赖时被释放", path);
          l.error = ErrorType::GC;
          l.OnFinish(nullptr);
          co_return;
        }
      }
    }
    // A failed dependency only raises the flag; this bundle is still read. A dependency that was
    // disposed counts as failed too, even without an error.
    for (const auto& dep : l.m_depLoaders)
      if (dep && (dep->hasError() || dep->isDisposed)) l.hasDependenceFail = true;
  }

  const bool isUIDesc = EndsWith(path, "_gvx.ab");
  if (location == EExistLocation::Server) {
    l.loadingState = EState::Downloading;
    std::optional<std::string> md5;
    std::int32_t size = 0;
    // Fills md5 and size as well as returning the path. Without an entry the request uses
    // fullPath, and whatever the call leaves unset stays an empty hash and size 0.
    const std::string md5Path = ResourceFileBook::instance()->GetFileMd5PathAndSize(path, md5, size).value_or(fullPath);
    // The callback holds the loader weakly, since the loader itself holds the task: a strong
    // pointer could tie the two together, and a report that arrives after the loader is gone is
    // simply ignored.
    std::weak_ptr<AssetBundleLoader> weak = self;
    l.m_downloadedPath.reset();
    l.m_downloadTask = DownloadHelper::DownloadFileAuto(l.priority(), path, md5Path, md5.value_or(""), size,
                                                        HttpCallback([weak](HttpResultPtr dict) {
                                                          if (auto s = weak.lock()) s->OnDownloadReport(dict);
                                                        }),
                                                        savePath);
    if (!l.m_downloadTask) {
      l.error = "cant_start_downloading";
      Logger::LogErrorFormat("{0} 下载任务无法启动", md5Path);
      l.OnFinish(nullptr);
      co_return;
    }
    // Ends in two ways: the task says it is done, or OnDownloadReport has set m_downloadTask to
    // null.
    while (l.m_downloadTask && !l.m_downloadTask->isDone()) {
      co_await engine::NextFrame{};
      if (l.StopsAfterWait()) co_return;
    }
    l.set_hasDownloaded(true);
    // The saved path is the only sign of success. If the result carried an error text,
    // OnDownloadReport has already stored it in error.
    if (!l.m_downloadedPath) {
      Logger::LogErrorFormat("Downloading assetBundle {0} failed coz no newSaveFilePath", md5Path);
      l.OnFinish(nullptr);
      co_return;
    }
    fullPath = *l.m_downloadedPath;
    Logger::LogFormat("Loading assetBundle {0} from {1} after downloading...", path, fullPath);
    // From here the file counts as an updated one, which matters twice below: a protected bundle
    // is read from disk instead of from the Android package, and a failed read sets the file
    // aside.
    location = EExistLocation::Update;
    ResourceFileBook::instance()->Add(savePath.value_or(md5Path));
  }

  // Admission: UI package descriptions and a file just downloaded read in this frame.
  const EState previous = l.loadingState;
  // A local "ui/atlas/icons.ab" waits its turn; "ui/bag_gvx.ab" does not, and neither does a
  // bundle whose state is Downloading because it has just come from the server.
  const bool waits = previous != EState::Downloading && !isUIDesc;
  if (waits) {
    while (!LoaderPriority::s_loadLocker()->IsEnabled(l)) {
      co_await engine::NextFrame{};
      if (l.StopsAfterWait()) co_return;
    }
  }
  l.loadingState = EState::Loading;
  // Reported for loaders that skipped the queue as well, so that the OnLoaderFinish call in
  // OnFinish has its counterpart. It comes before the extra frame below, so the locker already
  // knows of this loader while others poll IsEnabled.
  LoaderPriority::s_loadLocker()->OnLoaderStart(l);
  if (waits) {
    co_await engine::NextFrame{};
    if (l.isDisposed) co_return;
  }
  if (l.isReadyDisposed) {
    l.error = ErrorType::GC;
    l.OnFinish(nullptr);
    co_return;
  }

  engine::Ref<engine::AssetBundle> bundle;
  if (key && !key->empty()) {
    // The file found above, not a second lookup by the book's rule: a provider's or a save
    // path's file is the one to decrypt.
    BytesPtr bytes;
    try {
      if (location == EExistLocation::Local && IsAndroid()) {
        if (auto b = AndroidPlugin::GetAssetBytes(packagePath)) bytes = std::make_shared<const Bytes>(std::move(*b));
      } else if (auto b = XFile::ReadAllBytes(fullPath)) {
        bytes = std::make_shared<const Bytes>(std::move(*b));
      }
    } catch (const std::exception& e) {
      Logger::LogException(e);
    }
    // Null when the bytes could not be read or decrypted. The bundle then stays null and the plain
    // file is tried below, so a key given for an unprotected bundle does not stop it from loading.
    if (auto plain = BinaryAssetLoader::DecryptCompressedBuffer(bytes, key)) {
      bundle = engine::AssetBundle::LoadFromMemory(std::span<const std::uint8_t>(*plain));
      l.m_isLoadedFromMemory = true;
    }
  }
  if (!bundle && !fullPath.empty()) {
    if (EnableAsyncLoading(path)) {
      auto request = engine::AssetBundle::LoadFromFileAsync(fullPath);
      while (!request->isDone()) {
        co_await engine::NextFrame{};
        // The requested bundle is not in resultObject yet, so DoDispose cannot reach it. Both
        // exits from this wait have to unload it themselves, or it would stay loaded with no
        // owner.
        if (l.isDisposed) {
          if (auto b = request->assetBundle()) b->Unload(true);
          co_return;
        }
        if (l.isReadyDisposed) {
          if (auto b = request->assetBundle()) b->Unload(true);
          Logger::LogWarningFormat("强制中断ab异步加载 {0}", fullPath);
          l.error = ErrorType::GC;
          l.OnFinish(nullptr);
          co_return;
        }
      }
      bundle = request->assetBundle();
    } else {
      bundle = engine::AssetBundle::LoadFromFile(fullPath);
    }
  }
  if (!bundle) {
    Logger::LogErrorFormat("Loading assetBundle from {0} failed", fullPath);
    // A damaged installed file would be refused at every launch: its next use downloads it.
    if (location == EExistLocation::Update) ResourceFileBook::instance()->SetAsideDamagedFile(path);
  }
  l.OnFinish(bundle);
}

void AssetBundleLoader::OnDownloadReport(const HttpResultPtr& dict) {
  // Cleared before the result is looked at, so the wait in LoadTask ends even when the report is
  // null. A saved path takes precedence over an error entry in the same result.
  m_downloadTask = nullptr;
  if (!dict) return;
  if (auto p = dict->GetString(BaseDownloadTask::SAVE_FILE_PATH_KEY)) {
    m_downloadedPath = std::move(p);
  } else if (dict->ContainsKey("error")) {
    error = dict->GetString("error").value_or("");
    Logger::LogErrorFormat("Dwonloading ab failed with an error: '{0}'", error.value_or(""));
  } else {
    Logger::LogErrorFormat("Downloading {0} failed with an unknown error",
                           ResourceFileBook::instance()->GetFileMd5Path(assetBundlePath).value_or(assetBundlePath));
  }
}

void AssetBundleLoader::OnFinish(engine::Ref<engine::Object> result) {
  QEL_HOTFIX(Hotfix0_OnFinish, this, result);
  // The base call may run code that drops the last outside reference; this one keeps the members
  // read afterwards valid. The locker is told first, so a load started from that code already
  // finds this one finished.
  auto keep = Self();
  LoaderPriority::s_loadLocker()->OnLoaderFinish(*this);
  const std::string path = assetBundlePath;
  BaseLoader::OnFinish(std::move(result));
  // The limit is in seconds and the log in milliseconds: a difference of 0.25 is logged as 250,
  // one of 0.1 is not logged.
  if (enableLoaderLog && m_finishTime - m_initTime > 0.2f)
    Logger::LogWarningFormat("{0} 加载用了 {1}ms", path, static_cast<std::int64_t>((m_finishTime - m_initTime) * 1000.0f));
}

engine::Ref<engine::Object> AssetBundleLoader::LoadAsset(const std::string& assetName, const engine::TypeInfo* type,
                                                         bool loadAll) {
  QEL_HOTFIX(Hotfix0_LoadAsset, this, assetName, type, loadAll);
  // The key is the name alone, so the first object cached under a name is returned whatever type
  // is asked for later. A null entry counts as a miss.
  if (auto it = m_loadedAssets.find(assetName); it != m_loadedAssets.end() && it->second) return it->second;
  auto bundle = assetBundle();
  if (!bundle) return nullptr;
  // Sprites are loaded all at once and cached by their own names, so later requests for others
  // from the same bundle are answered from the map. Here loadAll makes no difference, and only an
  // exact name matches. If two share a name, this call returns the first and the map keeps the
  // last.
  if (type && type->IsSubclassOf(engine::Sprite::StaticType())) {
    engine::Ref<engine::Object> found;
    for (auto& obj : bundle->LoadAllAssets(type)) {
      m_loadedAssets[obj->name()] = obj;
      if (!found && obj->name() == assetName) found = obj;
    }
    return found;
  }
  if (!type) type = &engine::Object::StaticType();
  auto obj = bundle->LoadAsset(assetName, type);
  // "ui/icons/hero.png" is tried in full first, then as "hero".
  if (!obj && assetName.find('/') != std::string::npos) obj = bundle->LoadAsset(FileNameWithoutExtension(assetName), type);
  // An asset the bundle holds but cannot make: its payload may be damaged on disk.
  if (!obj && bundle->Contains(assetName)) ResourceFileBook::instance()->SetAsideDamagedFile(assetBundlePath);
  if (!loadAll) {
    if (obj) m_loadedAssets[assetName] = obj;
    return obj;
  }
  auto all = bundle->LoadAllAssets(type);
  for (auto& a : all) m_loadedAssets[a->name()] = a;
  // An exact name wins over a partial one wherever it stands in the list. Failing that, the first
  // name containing the text is taken, so "hero" can give "hero_big"; it is cached under "hero",
  // and the next call skips the search.
  if (!obj) {
    for (auto& a : all)
      if (a->name() == assetName) {
        obj = a;
        break;
      }
    if (!obj)
      for (auto& a : all)
        if (a->name().find(assetName) != std::string::npos) {
          obj = a;
          break;
        }
    if (obj) m_loadedAssets[assetName] = obj;
  }
  return obj;
}

void AssetBundleLoader::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  if (isDisposed) return;
  // The task, the asset map and the dependency list are each moved out of their member before use,
  // so code that re-enters the loader meanwhile finds them empty and cannot change a container
  // being walked.
  if (auto task = std::move(m_downloadTask)) {
    m_downloadTask = nullptr;
    if (loadingState == EState::Canceled)
      DownloadHelper::CancelButNotAbortDownloadTask(task);
    else
      DownloadHelper::DisposeDownloadTask(task);
  }
  auto loaded = std::move(m_loadedAssets);
  m_loadedAssets.clear();
  for (auto& [name, obj] : loaded)
    if (obj) engine::DestroyImmediate(obj);
  if (auto bundle = assetBundle()) bundle->Unload(true);
  resultObject = nullptr;
  m_isLoadedFromMemory = false;
  // Released only after this bundle is unloaded and the base part has run, because its assets may
  // use objects from the bundles it depends on.
  auto deps = std::move(m_depLoaders);
  m_depLoaders.clear();
  BaseLoader::DoDispose();
  for (auto& d : deps)
    if (d) d->Release();
}

// ---- the dependency manifest

void AssetBundleLoader::PreloadDependenciesFromLoader(const std::shared_ptr<BinaryAssetLoader>& loader) {
  QEL_HOTFIX(Hotfix0_PreloadDependenciesFromLoader, loader);
  // The flag is set only once the bytes are decrypted, so a failed attempt can be repeated with
  // another loader.
  if (s_hasPreloadAssetBundleManifest) return;
  const BytesPtr raw = loader ? loader->rawData : nullptr;
  const BytesPtr bytes = raw ? BinaryAssetLoader::DecryptCompressedBuffer(raw, DepKey()) : nullptr;
  if (!bytes) {
    Logger::LogError("Dependencies bytes is null");
    // Raw bytes without a decrypted result mean that the file was read but is unusable; with no
    // raw bytes there is no file to blame.
    if (raw) ResourceFileBook::instance()->SetAsideDamagedFile(loader->assetPath);
    return;
  }
  s_hasPreloadAssetBundleManifest = true;
  s_dependences.clear();
  auto decoded = BundleDependencyManifest::Decode(*bytes);
  // Entries decoded before an error are kept, and the flag stays set, so reading again needs
  // ClearDependences first. If a bundle is listed twice, the later entry wins.
  for (auto& e : decoded.entries) s_dependences[e.bundle] = std::move(e.dependencies);
  if (!decoded.error.empty())
    Logger::LogException(std::runtime_error("Reading the bundle-dependency manifest failed: " + decoded.error));
  for (const auto& cycle : decoded.droppedCycles)
    Logger::LogErrorFormat("Bundle dependency cycle: {0} dropped", cycle);
}

void AssetBundleLoader::ClearDependences() {
  QEL_HOTFIX(Hotfix0_ClearDependences);
  s_dependences.clear();
  s_hasPreloadAssetBundleManifest = false;
}

std::vector<std::string> AssetBundleLoader::GetAllDependencies(const std::string& bundlePath) {
  QEL_HOTFIX(Hotfix0_GetAllDependencies, bundlePath);
  // The entry is returned as stored, with no recursion: each dependency loader looks up its own
  // list when its LoadTask runs.
  auto it = s_dependences.find(bundlePath);
  return it == s_dependences.end() ? s_dpsEmpty : it->second;
}

bool AssetBundleLoader::EnableAsyncLoading(const std::string& bundlePath) {
  QEL_HOTFIX(Hotfix0_EnableAsyncLoading, bundlePath);
  if (!s_loadAtlasAsync) return false;
  // The slashes are part of the match: "ui/bg/sky.ab" loads asynchronously, "bg/sky.ab" does not.
  return EndsWith(bundlePath, "_atlas.ab") || bundlePath.find("ui/atlas/") != std::string::npos ||
         bundlePath.find("/bg/") != std::string::npos || bundlePath.find("/bg_qp/") != std::string::npos;
}

}  // namespace QelGame
