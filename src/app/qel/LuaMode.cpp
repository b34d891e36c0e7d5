// The headless engine as `qel lua` gives it to a script:
// - the start scene's managers (log console, timer, platform facade, download manager, HTTP
//   client, resource loader, configuration cache; the resource book is made on first use)
//   created and initialised, and ticked with every frame in the order of the application's
//   frame drive, beside what the start scene composes from the layers above the core (the
//   camera rig); logged lines reach standard error through the host's device log, as in qel run;
// - `...` and the global `arg` as the stock interpreter makes them (arg[0] is FILE);
// - the table `qel`, offered only in this mode:
//     qel.frames(n [, dt])  steps n frames of dt unscaled seconds (default 1/60); returns n
//     qel.seconds(s)        steps frames of 1/60 s until s seconds of game time have passed;
//                           returns the number of frames stepped
//     qel.journal()         the render journal of the frame in progress, one text line per
//                           entry (the recording device's; empty under another device)
//     qel.addPack(file [, name])  adds a compiled-Lua pack (qelpack luapack) under `name` (the
//                           file's name by default), verified under the key of --pack-key FILE;
//                           `require` finds its modules afterwards. Returns the number of
//                           modules; a refused pack raises an error saying why
//   qel.frames and qel.seconds refuse to run inside a frame (from a routine, tween or component
//   callback).
// The file is loaded as text (a binary chunk is refused); a first line starting with '#' is
// skipped, as the stock interpreter does. os.exit, SIGINT and SIGTERM as app/qel/LuaControl.h
// says; an interrupted script ends with status 130 (143 for SIGTERM).
#include "app/qel/LuaMode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/exports/AllExports.h"
#include "app/qel/LogOutput.h"
#include "app/qel/LuaControl.h"
#include "app/qel/Options.h"
#include "app/qel/ExportsReference.h"
#include "core/CoreHooks.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RecordingDevice.h"
#include "engine/Time.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"
#include "foundation/XPlayerPrefs.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "native/Signing.h"
#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/vosklib.h"
#include "net/DownloadManager.h"
#include "net/HttpClient.h"
#include "net/NetKindsExports.h"
#include "platform/SDKManager.h"
#include "platform/SoundManager.h"
#include "platform/WindowStateManager.h"
#include "models/ModelsHooks.h"
#include "render/RenderHooks.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLoader.h"
#include "resources/ResourceManager.h"
#include "resources/UITextureManager.h"

namespace QelGame {
namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
// qel.frames and qel.seconds give up rather than step for ever (a huge count, a tiny time scale).
constexpr long kMaxFramesPerCall = 10'000'000;
constexpr std::size_t kMaxScriptSize = std::size_t{128} << 20;

// The start scene's managers and the frame drive over them.
struct Scene {
  engine::Ref<Timer> timer;
  engine::Ref<SDKManager> sdk;
  engine::Ref<DownloadManager> downloads;
  engine::Ref<HttpClient> http;
  engine::Ref<ResourceLoader> resources;
  engine::Ref<UITextureManager> uiTextures;

  void Create() {
    RegisterDownloadTaskKinds();  // the scheduler makes real download tasks
    InstallRenderHooks();         // navmesh loads make navigation meshes; the shader registry
    InstallModelsHooks();         // bundles hold models
    // The log console hands the framework's and the engine's lines to the host's device log,
    // which shows them on standard error.
    engine::GameObject::Create("ConsoleWindow")->AddComponent<ConsoleWindow>();
    timer = engine::GameObject::Create("GameManager")->AddComponent<Timer>();
    sdk = engine::GameObject::Create("SDKManager")->AddComponent<SDKManager>();
    downloads = engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
    http = engine::GameObject::Create("HttpClient")->AddComponent<HttpClient>();
    resources = engine::GameObject::Create("ResourceLoader")->AddComponent<ResourceLoader>();
    uiTextures = engine::GameObject::Create("UITextureManager")->AddComponent<UITextureManager>();
    CoreHooks::ComposeStartScene();  // the camera rig, the models' updater, as in the start scene
    Logger::set_isLogFile(XPlayerPrefs::GetInt("isLogFile", 0) != 0);
    sdk->Initialize();
    timer->Initialize();
    NativeCache::instance()->Initialize();
    resources->Initialize();
    ResourceManager::instance()->Initialize();
    uiTextures->Initialize();
    downloads->Initialize();
    http->Initialize();
    SoundManager::instance()->Initialize();
    WindowStateManager::instance()->Initialize();
  }

  void Frame(float dt) {
    if (timer) timer->Tick();
    if (uiTextures) uiTextures->Tick();
    if (resources) resources->Tick();
    WindowStateManager::instance()->Tick();
    if (sdk) sdk->Tick();
    if (downloads) downloads->Tick();
    if (http) http->Tick();
    SoundManager::instance()->Tick();
    engine::Engine::Step(dt);
  }
};

Scene* g_scene = nullptr;

void RequireOutsideFrame(const char* fn) {
  if (engine::Engine::inFrame())
    throw luabind::LuaException(std::string("qel.") + fn + " cannot step the engine from inside a frame");
}

int Frames(int n, float dt) {
  RequireOutsideFrame("frames");
  if (n < 0) throw luabind::LuaException("qel.frames: the frame count must not be negative");
  if (n > kMaxFramesPerCall)
    throw luabind::LuaException("qel.frames: more than " + std::to_string(kMaxFramesPerCall) + " frames");
  if (!(std::isfinite(dt) && dt >= 0)) throw luabind::LuaException("qel.frames: dt must be a finite number >= 0");
  for (int i = 0; i < n; ++i) g_scene->Frame(dt);
  return n;
}

long Seconds(double seconds) {
  RequireOutsideFrame("seconds");
  if (!(std::isfinite(seconds) && seconds >= 0))
    throw luabind::LuaException("qel.seconds: the time must be a finite number >= 0");
  if (seconds > 0 && !(engine::Time::timeScale() > 0))
    throw luabind::LuaException("qel.seconds: game time does not advance while the time scale is 0");
  const double end = engine::Time::time() + seconds;
  long frames = 0;
  while (engine::Time::time() < end) {
    if (frames == kMaxFramesPerCall)
      throw luabind::LuaException("qel.seconds: more than " + std::to_string(kMaxFramesPerCall) + " frames");
    g_scene->Frame(kFrameTime);
    ++frames;
  }
  return frames;
}

// Reads FILE whole, at most `max` bytes (a device or pipe that never ends, such as /dev/zero, is
// refused there instead of filling the memory). Empty on success, else why not.
std::string ReadWhole(const std::string& path, std::string& text, std::size_t max) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "cannot read " + path + ": a directory";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  text.clear();
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (text.size() + static_cast<std::size_t>(in.gcount()) > max)
      return "cannot read " + path + ": larger than " + std::to_string(max >> 20) + " MiB";
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return "cannot read " + path;
  return {};
}

lua_State* g_L = nullptr;
bool g_searcher = false;

std::int32_t AddPack(const std::string& file, const std::string& name) {
  std::string bytes;
  if (const std::string error = ReadWhole(file, bytes, kMaxScriptSize); !error.empty())
    throw luabind::LuaException("qel.addPack: " + error);
  if (name.empty() || name.find('\0') != std::string::npos)
    throw luabind::LuaException("qel.addPack: the pack name must not be empty or hold a NUL byte");
  const vosklib_LuaCache cache = vosklib_getOrCreateLuaCache();
  std::int32_t count = 0;
  const std::int32_t code = vosklib_addLuacZip(cache, name.c_str(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<std::int32_t>(bytes.size()), "", &count);
  if (code != 0)
    throw luabind::LuaException("qel.addPack: " + file + " (as " + name + ") was refused: " +
                                native::PackResultText(code) + " (" + std::to_string(code) + ")" +
                                (native::PackSettings::PublicKey() ? "" : "; no --pack-key FILE was given"));
  if (!g_searcher && g_L) g_searcher = vosklib_initLuaSearcher(g_L, 3) == 0;
  return count;
}

void RegisterQelTable(luabind::Registry& r) {
  r.Function("qel", "frames", [](int n) { return Frames(n, kFrameTime); });
  r.Function("qel", "frames", [](int n, float dt) { return Frames(n, dt); });
  r.Function("qel", "seconds", [](double s) { return Seconds(s); });
  r.Function("qel", "journal", [] {
    const auto* rec = engine::RecordingDevice::Current();
    return rec ? rec->Lines() : std::vector<std::string>{};
  });
  r.Function("qel", "addPack", [](const std::string& file) {
    return AddPack(file, std::filesystem::path(file).filename().string());
  });
  r.Function("qel", "addPack", [](const std::string& file, const std::string& name) { return AddPack(file, name); });
}

// Stops the log console (its worker joined: the lines it took are written) and hands the lines
// still queued to the device log, so that what follows on standard error comes after them.
void StopConsole() {
  qel::StopConsole();
  qel::HandRestToDeviceLog();
}

// os.exit under qel lua: the log handed on, the process ended inside the script's call.
void ExitFromScript(int status) {
  StopConsole();
  Logger::Close();
  qel::CloseLog();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// The global `arg`: arg[0] = FILE, arg[1..] = its arguments, the command before it at -1, -2.
void SetArgTable(lua_State* L, const std::vector<std::string>& args) {
  lua_createtable(L, static_cast<int>(args.size()), 2);
  lua_pushliteral(L, "qel");
  lua_rawseti(L, -2, -2);
  lua_pushliteral(L, "lua");
  lua_rawseti(L, -2, -1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    lua_pushlstring(L, args[i].data(), args[i].size());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i));
  }
  lua_setglobal(L, "arg");
}

// Reads the script; a first line starting with '#' (a shebang) is skipped, its line break kept
// for the line numbers.
std::string ReadFile(const std::string& path, std::string& text) {
  if (std::string error = ReadWhole(path, text, kMaxScriptSize); !error.empty()) return error;
  if (!text.empty() && text[0] == '#') text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n'));
  return {};
}

}  // namespace

int RunLuaMode(const std::vector<std::string>& commandLine) {
  if (!commandLine.empty() && commandLine[0] == "--exports") {
    if (commandLine.size() > 1) throw qel::UsageError("--exports takes no other argument");
    return qel::PrintExportsReference(stdout);
  }
  // Options stand before FILE; everything from FILE on belongs to the script.
  const qel::ParsedArgs parsed =
      qel::ParseArgs(commandLine, qel::kOptData | qel::kOptHostConfig | qel::kOptLog | qel::kOptPackKey, true);
  if (parsed.positionals.empty()) throw qel::UsageError("missing FILE");
  const std::vector<std::string>& args = parsed.positionals;
  const std::string& file = args[0];
  std::string text;
  if (const std::string error = ReadFile(file, text); !error.empty()) {
    std::fprintf(stderr, "qel: %s\n", error.c_str());
    return qel::kExitFailure;
  }
  if (!parsed.options.packKey.empty()) {
    std::string error;
    const auto key = native::ReadKeyFile(parsed.options.packKey, native::KeyHalf::kPublic, error);
    if (!key) throw qel::UsageError("--pack-key " + parsed.options.packKey + ": " + error);
    native::PackSettings::SetPublicKey(*key);
  }
  qel::ApplyCommonOptions(parsed.options);

  // The engine's lines reach standard error (or the log file) once, through the log console.
  engine::Debug::SetEchoToStderr(false);
  Scene scene;
  g_scene = &scene;
  scene.Create();
  qel::LuaControl::InstallSignals();

  int status = 0;
  {
    luabind::Env env;
    g_L = env.L();
    RegisterAllExports(env.registry());
    RegisterQelTable(env.registry());
    SetArgTable(env.L(), args);
    qel::LuaControl::Attach(env.L(), &ExitFromScript);
    const std::vector<std::string> scriptArgs(args.begin() + 1, args.end());
    try {
      env.DoString(text, "@" + file, scriptArgs);
    } catch (const std::exception& e) {
      StopConsole();  // the script's lines before its error
      std::fprintf(stderr, "qel: %s\n", e.what());
      status = qel::kExitFailure;
    }
    qel::LuaControl::Disarm();
    if (qel::LuaControl::signal()) status = qel::LuaControl::interruptedStatus();
    std::fflush(stdout);
    StopConsole();
    // The resource managers' Destroy, as at quit: loaders drop the Lua callbacks they hold.
    NativeCache::instance()->Destroy();
    if (scene.uiTextures) scene.uiTextures->Destroy();
    ResourceManager::instance()->Destroy();
    if (scene.resources) scene.resources->Destroy();
    if (ResourceFileBook::exists()) ResourceFileBook::instance()->Destroy();
    // Components holding Lua functions go before the environment. Preferences that could not
    // be saved fail the run (a line on standard error says why).
    if (!qel::QuitAndSave() && status == 0) status = 1;
    g_L = nullptr;
    g_searcher = false;
  }
  qel::LuaControl::UninstallSignals();
  qel::HandRestToDeviceLog();
  g_scene = nullptr;
  Logger::Close();
  qel::CloseLog();
  return status;
}

}  // namespace QelGame

namespace qel {

int PrintExportsReference(std::FILE* out) {
  luabind::Env env;
  QelGame::RegisterAllExports(env.registry());
  QelGame::RegisterQelTable(env.registry());
  const std::string text = ExportsReference(env.registry());
  std::fwrite(text.data(), 1, text.size(), out);
  if (std::fflush(out) == 0 && !std::ferror(out)) return kExitOk;
  std::fprintf(stderr, "qel: the reference could not be written: %s\n", std::strerror(errno));
  return kExitFailure;
}

}  // namespace qel
