/*
 * Brings a Lua environment up and down around a native cache of compiled chunks.
 * PreloadingForLaunch starts the pack loaders and waits for them; InitializeLua then feeds their
 * bytes to the cache through AddLuaPack, releases the loaders, creates the environment and runs
 * the entry chunk. Publish mode needs the preload first, while development mode finds scripts
 * through LoadDevelopmentFile. The loaders, the cache, the set of added packs and the environment
 * are members these steps share, and Clear or Destroy drops them so that InitializeLua can run
 * again.
 */
#include "core/PluxoHelper.h"

#include <climits>
#include <fstream>
#include <sstream>

#include "core/CoreHooks.h"
#include "core/GameManager.h"
#include "core/LoadingView.h"
#include "core/Localization.h"
#include "core/ProfilerSection.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "luabind/Registry.h"
#include "native/LuaModules.h"
#include "native/LuaPack.h"
#include "net/DownloadHelper.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLoader.h"

namespace QelGame {
namespace {

// The package-file answer of "s0.txt": on Android the relative path as it is (the host's
// package reader resolves it), elsewhere under the package root.
EExistLocation LocalPackAnswer(const std::string& relativePath, std::string& fullPath) {
  if (engine::Application::platform() == engine::RuntimePlatform::Android) {
    fullPath = relativePath;
    return EExistLocation::Local;
  }
  const auto joined = ResourceFileBook::JoinUnderRoot(ResourceFileBook::instance()->GetLocalStorePath(), relativePath);
  if (!joined) {
    fullPath.clear();
    return EExistLocation::None;
  }
  fullPath = *joined;
  return EExistLocation::Local;
}

// The update folder's file of a pack name; none when the name would lead outside the folder.
std::optional<std::string> UpdateFolderPath(const std::string& relativePath) {
  return ResourceFileBook::JoinUnderRoot(ResourceFileBook::instance()->GetUpdateStorePath(), relativePath);
}

// A content host as the loading screen may show it: without user name and password.
std::string ShownHost(const std::string& host) {
  const auto scheme = host.find("://");
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = host.find_first_of("/?#", start);
  const auto at = host.rfind('@', end == std::string::npos ? host.size() : end);
  if (at == std::string::npos || at < start) return host;
  return host.substr(0, start) + host.substr(at + 1);
}

}  // namespace

PluxoHelper* PluxoHelper::instance() {
  if (!s_instance) s_instance.reset(new PluxoHelper());
  return s_instance.get();
}

// ---- the launch

std::vector<BinaryAssetLoaderPtr> PluxoHelper::GetLoaderListForLaunch() {
  std::vector<BinaryAssetLoaderPtr> list;
  auto loader = ResourceLoader::instance();
  if (!loader) return list;
  auto add = [&](const std::string& name, std::optional<LoaderArgs> args) {
    if (auto l = loader->LoadBinaryAssetAsync(name, nullptr, 1, std::move(args))) list.push_back(l);
    Logger::LogFormat("将要下载{0}", name);
  };
  // The order of these calls is the order in which InitializeLua later adds the packs to the
  // cache.
  add("s0.txt", LoaderArgs{std::monostate{}, PathProvider(&LocalPackAnswer)});
  add("s1.txt", LoaderArgs{});
  add("u1.txt", LoaderArgs{});
  add("u3.txt", LoaderArgs{});
  const auto u8 = UpdateFolderPath("u8.txt");
  if (u8 && XFile::Exists(*u8)) {
    // The provider answers with the path whose existence was just tested, whatever name it is
    // asked for.
    const std::string path = *u8;
    add("u8.txt", LoaderArgs{std::monostate{}, PathProvider([path](const std::string&, std::string& fullPath) {
                                fullPath = path;
                                return EExistLocation::Update;
                              })});
  }
  return list;
}

engine::Routine PluxoHelper::PreloadingForLaunch() {
  if (!ResourceFileBook::instance()->isPublishVer || m_loaders) co_return;
  // The optional is set even when the list is empty, which tells a preload that found nothing from
  // one that never ran. Until ClearLoaders resets it, another call ends at the test above.
  m_loaders = GetLoaderListForLaunch();
  if (m_loaders->empty()) co_return;
  // The loaders this task watches: a clear during the preload may drop m_loaders.
  const std::vector<BinaryAssetLoaderPtr> loaders = *m_loaders;

  auto gm = GameManager::instance();
  const std::string branch = gm ? gm->branch() : std::string();
  // Only an iPhone on branch "dny" or "en" gets false for SHOW_PROGRESS; the description and the
  // progress values are sent there as well.
  const bool quietIPhone =
      engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer && (branch == "dny" || branch == "en");
  LoadingView::OnEventB(LoadingConfig::SHOW_PROGRESS, !quietIPhone);
  LoadingView::OnEventS(LoadingConfig::DESC_MSG, Localization::GetString("100004", false));

  const std::size_t maxCount = loaders.size();
  bool allSucceed = true;
  std::string errors;
  std::set<const BinaryAssetLoader*> reported;
  co_await engine::NextFrame{};
  for (;;) {
    std::size_t count = 0;
    for (const auto& l : loaders) {
      if (IsLoaderPending(l)) continue;
      ++count;
      // A failed loader still counts as finished, so the wait can end. The loop sees it again each
      // frame, and the insert into reported succeeds only the first time, which keeps its error to
      // one line. Tolerated names leave allSucceed untouched.
      if (!l->isSuccess() && !IsTolerated(l->assetPath) && reported.insert(l.get()).second) {
        allSucceed = false;
        errors += Format("{0}:{1}\n", l->uniqueKey(), l->error.value_or(""));
        Logger::LogErrorFormat("启动文件加载/下载失败：{0}({1})", l->uniqueKey(), l->error.value_or(""));
      }
    }
    // maxCount is not zero here, because an empty list ended the routine earlier. Two finished
    // loaders out of four give 0.5.
    LoadingView::OnEventD(LoadingConfig::PROGRESS_UPDATE, static_cast<double>(count) / static_cast<double>(maxCount));
    if (count >= maxCount) break;
    co_await engine::NextFrame{};
  }
  if (allSucceed) co_return;
  if (!errors.empty()) {
    if (!DownloadHelper::s_allHost.empty()) errors = ShownHost(DownloadHelper::s_allHost.front()) + "\n" + errors;
    LoadingView::OnEventS(LoadingConfig::DESC_MSG, errors);
  }
  if (auto g = GameManager::instance()) g->OnLaunchError(nullptr);
}

bool PluxoHelper::InitializeLua() {
  Logger::LogWarning("PluxoHelper.Initialize()");
  if (m_luaEnv) {
    Logger::LogError("PluxoHelper.Initialize() is called repeatedly!");
    return false;
  }
  const bool publish = ResourceFileBook::instance()->isPublishVer;
  if (publish && !m_loaders) {
    Logger::LogError("PluxoHelper has no loaders!");
    return false;
  }
  // Empties m_loadedPacks along with the cache; otherwise AddLuaPack would skip packs recorded by
  // an earlier run and the new cache would lack their chunks.
  ClearLuaCache();
  if (publish) {
    ProfilerSection section("Initialize() init lua", engine::LogType::Log);
    m_luaCache = vosklib_getOrCreateLuaCache();
    Logger::LogFormat("m_luaCache = {0}", static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_luaCache)));
    std::int32_t sum = 0;
    for (const auto& loader : *m_loaders) {
      std::int32_t count = 0;
      // A pack without bytes only logs and adds 0 to the sum, while a refused one throws out of
      // this function. At that point m_luaEnv is still null, so a later call is not declined as a
      // repeated one.
      AddLuaPack(loader, count);
      sum += count;
    }
    Logger::LogFormat("{0} luac in S&U", sum);
    // The loaders go only after their bytes have been through AddLuaPack. m_loaders is unset from
    // here on, so another publish-mode start needs a new preload.
    ClearLoaders();
  }
  {
    // The bare block ends this section before the next one begins, because the timing stops in the
    // section's destructor.
    ProfilerSection section("PluxoHelper: new LuaEnv()", engine::LogType::Log);
    m_luaEnv = std::make_unique<luabind::Env>();
    if (CoreHooks::registerExports) CoreHooks::registerExports(m_luaEnv->registry());
  }
  {
    ProfilerSection section("PluxoHelper.RegisterAllBuildin()", engine::LogType::Log);
    // The built-in modules are added before the entry chunk runs, so that Agent and Main can
    // require them.
    for (const auto& opener : native::BuiltinModuleOpeners()) m_luaEnv->AddBuildin(opener.name, opener.open);
  }
  if (publish) {
    ProfilerSection section("PluxoHelper.InitNativeLoader()", engine::LogType::Log);
    if (m_luaCache) vosklib_initLuaSearcher(m_luaEnv->L(), 3);
    // Code comes from the signed packs only, whatever a script sets package.path and
    // package.cpath to; no shell either.
    m_luaEnv->RemoveFileCodeAndShell();
  } else {
    ProfilerSection section("PluxoHelper.InitLoader()", engine::LogType::Log);
    // Capturing this is sound because the host owns the environment that holds the loader.
    m_luaEnv->AddLoader([this](const std::string& name) { return LoadDevelopmentFile(name); });
  }
  {
    ProfilerSection section("PluxoHelper: require Agent and Main", engine::LogType::Log);
    // A Lua error here leaves m_luaEnv set, so InitializeLua declines until Clear or Destroy has
    // dropped the environment.
    m_luaEnv->DoString(kEntryChunk, kEntryChunkName);
  }
  return true;
}

// ---- packs

BinaryAssetLoaderPtr PluxoHelper::CreateDebugLoader(const std::string& fileName, EExistLocation location) {
  const auto updatePath = UpdateFolderPath(fileName);
  if (location == EExistLocation::Update && !(updatePath && XFile::Exists(*updatePath))) return nullptr;
  // Local passes both tests, since its path comes from LocalPackAnswer when the loader asks for
  // it.
  if (location != EExistLocation::Local && !updatePath) return nullptr;
  PathProvider provider;
  if (location == EExistLocation::Local) {
    provider = PathProvider(&LocalPackAnswer);
  } else {
    const EExistLocation answer = location == EExistLocation::Update ? EExistLocation::Update : EExistLocation::Server;
    provider = PathProvider([answer](const std::string& relativePath, std::string& fullPath) {
      const auto path = UpdateFolderPath(relativePath);
      fullPath = path.value_or("");
      return path ? answer : EExistLocation::None;
    });
  }
  auto loader = ResourceLoader::instance();
  if (!loader) return nullptr;
  return loader->LoadBinaryAssetAsync(fileName, nullptr, 1, LoaderArgs{std::monostate{}, provider});
}

bool PluxoHelper::AddLuaPack(const BinaryAssetLoaderPtr& loader, std::int32_t& count) {
  count = 0;
  // A null loader and a pack already recorded both count as success with 0 chunks.
  if (!loader) return true;
  const std::string name = loader->assetPath;
  if (m_loadedPacks.count(name)) {
    Logger::LogFormat("已经加载过 {0}", name);
    return true;
  }
  if (!loader->rawData) {
    // The loader ended without bytes: a pack that is missing or could not be read was not added.
    Logger::LogErrorFormat("[PluxoHelper] {0} was not added: its load failed ({1})", name,
                           loader->error.value_or("no bytes"));
    return false;
  }
  std::int32_t error = 0;
  const std::int32_t taken = AddLuaPackData(name, loader->rawData, error);
  count = taken;
  // Recorded only when the cache took the pack: a refused or empty pack may come again.
  if (m_lastPackTaken) m_loadedPacks.insert(name);
  // A refused "u8.txt" arrives with error 0 and m_lastPackTaken false: nothing is thrown or
  // recorded, and the result is false. ERROR_ERROR_DATA_NULL does not throw either and is not
  // recorded, but the result is true.
  if (HasLoadError(error)) throw InvalidLuacException(Format("[PluxoHelper] AddLuacZip() failed! {0}-{1}", name, error));
  // A tolerated refusal (see AddLuaPackData) is no failure of the launch, but nothing was added.
  return m_lastPackTaken || error == ERROR_ERROR_DATA_NULL;
}

std::int32_t PluxoHelper::AddLuaPackData(const std::string& fileName, const BytesPtr& buffer, std::int32_t& error) {
  error = ERROR_OK;
  // Reset before the null test, so that a null buffer does not leave the previous pack's answer
  // behind.
  m_lastPackTaken = false;
  if (!buffer) return 0;
  std::int32_t count = 0;
  // The native call takes the size as a 32-bit signed integer, so a buffer over 2147483647 bytes
  // is refused here instead of having its size narrowed.
  if (buffer->size() > static_cast<std::size_t>(INT32_MAX)) {
    error = VOSKLIB_ERROR_INVALID_ARGUMENT;
  } else {
    error = vosklib_addLuacZip(m_luaCache, fileName.c_str(), buffer->data(), static_cast<std::int32_t>(buffer->size()),
                               "", &count);
  }
  // Taken from the native code before the tolerance below may turn error into 0; AddLuaPack relies
  // on this to tell a tolerated refusal from a pack that went in.
  m_lastPackTaken = error == ERROR_OK;
  if (error == ERROR_OK || error == ERROR_ERROR_DATA_NULL) {
    Logger::LogFormat("loaded {0} luac in {1}, error: {2}", count, fileName, error);
    return count;
  }
  Logger::LogErrorFormat("loaded {0} luac in {1}, error: {2}", count, fileName, error);
  Logger::LogErrorFormat("{0} was refused: {1}", fileName, std::string(native::PackResultText(error)));
  // A refused pack may be a damaged installed file (tolerated or not): its next use downloads it.
  ResourceFileBook::instance()->SetAsideDamagedFile(fileName);
  if (IsTolerated(fileName)) {
    error = ERROR_OK;
    Logger::LogWarningFormat("小程序平台 {0}，下载不存在的文件({1})也会返回数据(len={2})，导致读取报错，不清楚别的平台会不会也有问题", 0,
                             fileName, static_cast<std::int64_t>(buffer->size()));
  }
  return count;
}

bool PluxoHelper::HasAddedLuaPack(const std::string& fileName) const { return m_loadedPacks.count(fileName) != 0; }

std::string PluxoHelper::GetLuaFullPath(const std::string& luaFile) {
  auto book = ResourceFileBook::instance();
  const std::string product = book->GetProductPath();
  // These three names are looked up directly in the script folders, without a branch or trunk
  // tree.
  if (luaFile == "Main" || luaFile == "Agent" || luaFile == "Test") {
    const std::string path = Format("{0}Scripts/{1}.lua", product, luaFile);
    if (XFile::Exists(path)) {
      ResourceFileBook::DoFilePathCaseCheck(path);
      return path;
    }
    const std::string compiled = Format("{0}Scripts_c/{1}.lua", product, luaFile);
    return XFile::Exists(compiled) ? compiled : "";
  }
  // The slash is only reported; the lookup goes on and can still find the file.
  if (!book->isPublishVer && luaFile.find('/') != std::string::npos)
    engine::Debug::LogError(Format("路径{0}包含'/'，这在手机端会不支持，要改成'.'分隔", luaFile));
  std::string name = luaFile;
  for (char& c : name)
    if (c == '.') c = '/';
  auto gm = GameManager::instance();
  const std::string branch = gm ? gm->branch() : "Base", trunk = gm ? gm->trunk() : "Base";
  // The folder is the outer loop, so a trunk file in Scripts wins over a branch file in Scripts_c.
  // For "ui.main" with branch "en" and trunk "Base" the order is Scripts/en/ui/main.lua,
  // Scripts/Base/ui/main.lua, then the same two under Scripts_c.
  for (const char* folder : {"Scripts", "Scripts_c"}) {
    for (const std::string* tree : {&branch, &trunk}) {
      const std::string path = Format("{0}{1}/{2}/{3}.lua", product, folder, *tree, name);
      if (XFile::Exists(path)) {
        ResourceFileBook::DoFilePathCaseCheck(path);
        return path;
      }
    }
  }
  return "";
}

std::optional<std::string> PluxoHelper::LoadDevelopmentFile(const std::string& name) {
  if (ResourceFileBook::instance()->IsInPC()) {
    const std::string path = GetLuaFullPath(name);
    if (!path.empty()) {
      try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path);
        std::ostringstream text;
        text << in.rdbuf();
        // An empty file passes and gives an empty string rather than null: copying no characters
        // sets the fail bit on text, not on in.
        if (in.bad()) throw std::runtime_error("cannot read " + path);
        return text.str();
      } catch (const std::exception& e) {
        Logger::LogException(e);
      }
    }
  }
  Logger::LogWarningFormat("lua file not found: {0}", name);
  return std::nullopt;
}

// ---- manager operations

void PluxoHelper::Tick() {
  if (m_luaEnv) m_luaEnv->Tick();
}

void PluxoHelper::FullGc() {
  engine::Debug::Log("PluxoHelper.FullGc() start");
  if (m_luaEnv) {
    m_luaEnv->Tick();
    m_luaEnv->FullGc();
  }
  engine::Debug::Log("PluxoHelper.FullGc() end");
}

void PluxoHelper::CheckInvalidRef() {
  if (!m_luaEnv) return;
  try {
    m_luaEnv->DoString("PluxoUtil.print_func_ref_by_felmar()", kEntryChunkName);
  } catch (const std::exception& e) {
    // The error is logged and not passed on, because Clear calls this before it disposes of the
    // environment and must get that far.
    Logger::LogException(e);
  }
}

void PluxoHelper::ClearLoaders() {
  if (m_loaders) {
    // The list is moved out and the member reset before the first release, so anything reached
    // from ForceRelease already finds no loaders.
    const auto loaders = std::move(*m_loaders);
    m_loaders.reset();
    for (const auto& l : loaders)
      if (l) l->ForceRelease();
  }
  Logger::Log("PluxoHelper.ClearLoaders()");
}

void PluxoHelper::ClearLuaCache() {
  if (m_luaCache) {
    vosklib_destroyLuaCache();
    m_luaCache = nullptr;
  }
  // The record must go together with the cache, as it states which packs that cache holds.
  m_loadedPacks.clear();
  Logger::Log("PluxoHelper.ClearLuaCache()");
}

void PluxoHelper::Clear() {
  engine::Debug::Log("PluxoHelper.Clear() start");
  ClearLoaders();
  ClearLuaCache();
  FullGc();
  if (m_luaEnv) {
    m_luaEnv->ClearDelegateBridges();
    CheckInvalidRef();
    try {
      m_luaEnv->Dispose();
    } catch (const std::exception& e) {
      // Framework objects still hold script functions: they are reported and the environment
      // goes all the same (their functions then raise when called), so that the relaunch gets
      // a new one.
      Logger::LogException(e);
      try {
        m_luaEnv->SetIgnoreDelegateRef(true);
        m_luaEnv->Dispose();
      } catch (const std::exception& again) {
        Logger::LogException(again);  // the state is closed with the environment below
      }
    }
    m_luaEnv.reset();
  }
  engine::Debug::Log("PluxoHelper.Clear() end");
}

void PluxoHelper::Destroy() {
  ClearLoaders();
  ClearLuaCache();
  FullGc();
  // Unlike Clear, this does without the bridge clearing, the reference check and an explicit
  // Dispose, and leaves the closing to the environment's destructor.
  m_luaEnv.reset();
}

void PluxoHelper::SetCustomerErrorFunc(const std::string& funcName) {
  if (m_luaEnv) m_luaEnv->SetCustomerErrorFunc(funcName);
}

void PluxoHelper::SetIgnoreDelegateRef(bool value) {
  // The value is not remembered here: without an environment the call has no effect, and a new
  // environment needs it set again.
  if (m_luaEnv) m_luaEnv->SetIgnoreDelegateRef(value);
}

void PluxoHelper::SetRemoveOnRequire(bool flag) {
  // Acts on the current cache only, so it has no effect before InitializeLua has made one in
  // publish mode.
  if (m_luaCache) vosklib_setRemoveOnGet(m_luaCache, flag);
  Logger::LogFormat("PluxoHelper.SetRemoveOnRequire({0})", flag);
}

bool PluxoHelper::TryToQuit() {
  Logger::LogWarning("TryToQuit");
  bool result = true;
  // Without an environment there is no script to object, and the answer stays true.
  if (m_luaEnv) result = m_luaEnv->CallGlobalBool("tryToQuit", true);
  Logger::LogWarning(result ? "True" : "False");
  return result;
}

void PluxoHelper::ResetForTests() {
  if (!s_instance) return;
  s_instance->m_loaders.reset();
  s_instance->m_luaEnv.reset();
  if (s_instance->m_luaCache) vosklib_destroyLuaCache();
  // Pointers obtained from instance() earlier dangle after this; the next call to instance() makes
  // a new host.
  s_instance.reset();
}

}  // namespace QelGame
