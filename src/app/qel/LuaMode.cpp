// The headless engine as `qel lua` gives it to a script:
// - the start scene's managers (log console, timer, platform facade, download manager, HTTP
//   client, resource loader, configuration cache; the resource book is made on first use)
//   created and initialised, and ticked with every frame in the order of the application's
//   frame drive; logged lines reach standard error through the host's device log, as in qel run;
// - `...` and the global `arg` as the stock interpreter makes them (arg[0] is FILE);
// - the table `qel`, offered only in this mode:
//     qel.frames(n [, dt])  steps n frames of dt unscaled seconds (default 1/60); returns n
//     qel.seconds(s)        steps frames of 1/60 s until s seconds of game time have passed;
//                           returns the number of frames stepped
//   Both refuse to run inside a frame (from a routine, tween or component callback).
//     qel.journal()         the render journal of the frame in progress, one text line per
//                           entry (the recording device's; empty under another device)
// The file is loaded as text (a binary chunk is refused); a first line starting with '#' is
// skipped, as the stock interpreter does.
#include "app/qel/LuaMode.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/exports/AllExports.h"
#include "app/qel/Options.h"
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
#include "net/DownloadManager.h"
#include "net/HttpClient.h"
#include "net/NetKindsExports.h"
#include "platform/SDKManager.h"
#include "platform/SoundManager.h"
#include "platform/WindowStateManager.h"
#include "render/RenderHooks.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLoader.h"
#include "resources/ResourceManager.h"
#include "resources/UITextureManager.h"

namespace QelGame {
namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
// qel.seconds gives up rather than step for ever (a tiny time scale, a huge request).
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
    // The log console hands the framework's and the engine's lines to the host's device log,
    // which shows them on standard error.
    engine::GameObject::Create("ConsoleWindow")->AddComponent<ConsoleWindow>();
    timer = engine::GameObject::Create("GameManager")->AddComponent<Timer>();
    sdk = engine::GameObject::Create("SDKManager")->AddComponent<SDKManager>();
    downloads = engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
    http = engine::GameObject::Create("HttpClient")->AddComponent<HttpClient>();
    resources = engine::GameObject::Create("ResourceLoader")->AddComponent<ResourceLoader>();
    uiTextures = engine::GameObject::Create("UITextureManager")->AddComponent<UITextureManager>();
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

void RegisterQelTable(luabind::Registry& r) {
  r.Function("qel", "frames", [](int n) { return Frames(n, kFrameTime); });
  r.Function("qel", "frames", [](int n, float dt) { return Frames(n, dt); });
  r.Function("qel", "seconds", [](double s) { return Seconds(s); });
  r.Function("qel", "journal", [] {
    const auto* rec = engine::RecordingDevice::Current();
    return rec ? rec->Lines() : std::vector<std::string>{};
  });
}

// Stops the log console (its worker joined: the lines it took are written) and hands the lines
// still queued to the device log, so that what follows on standard error comes after them.
void StopConsole() {
  qel::StopConsole();
  qel::HandRestToDeviceLog();
}

// os.exit as the stock one (upvalue 1), after StopConsole: the process must not end under a
// running worker.
int ExitAfterTheConsole(lua_State* L) {
  StopConsole();
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

void WrapOsExit(lua_State* L) {
  lua_getglobal(L, "os");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "exit");
    lua_pushcclosure(L, ExitAfterTheConsole, 1);
    lua_setfield(L, -2, "exit");
  }
  lua_pop(L, 1);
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

// Reads FILE whole, at most kMaxScriptSize bytes (a device or pipe that never ends, such as
// /dev/zero, is refused there instead of filling the memory). Empty on success, else why not.
std::string ReadFile(const std::string& path, std::string& text) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "cannot read " + path + ": a directory";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  text.clear();
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (text.size() + static_cast<std::size_t>(in.gcount()) > kMaxScriptSize)
      return "cannot read " + path + ": larger than " + std::to_string(kMaxScriptSize >> 20) + " MiB";
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return "cannot read " + path;
  // A first line starting with '#' (a shebang) is skipped; its line break stays for line numbers.
  if (!text.empty() && text[0] == '#') text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n'));
  return {};
}

}  // namespace

int RunLuaMode(const std::vector<std::string>& commandLine) {
  // Options stand before FILE; everything from FILE on belongs to the script.
  const qel::ParsedArgs parsed = qel::ParseArgs(commandLine, qel::kOptData | qel::kOptHostConfig, true);
  if (parsed.positionals.empty()) throw qel::UsageError("missing FILE");
  const std::vector<std::string>& args = parsed.positionals;
  const std::string& file = args[0];
  std::string text;
  if (const std::string error = ReadFile(file, text); !error.empty()) {
    std::fprintf(stderr, "qel: %s\n", error.c_str());
    return qel::kExitFailure;
  }
  qel::ApplyCommonOptions(parsed.options);

  // The engine's lines reach standard error once, through the log console.
  engine::Debug::SetEchoToStderr(false);
  Scene scene;
  g_scene = &scene;
  scene.Create();

  int status = 0;
  {
    luabind::Env env;
    RegisterAllExports(env.registry());
    RegisterQelTable(env.registry());
    SetArgTable(env.L(), args);
    WrapOsExit(env.L());
    const std::vector<std::string> scriptArgs(args.begin() + 1, args.end());
    try {
      env.DoString(text, "@" + file, scriptArgs);
    } catch (const std::exception& e) {
      StopConsole();  // the script's lines before its error
      std::fprintf(stderr, "qel: %s\n", e.what());
      status = qel::kExitFailure;
    }
    std::fflush(stdout);
    StopConsole();
    // The resource managers' Destroy, as at quit: loaders drop the Lua callbacks they hold.
    NativeCache::instance()->Destroy();
    if (scene.uiTextures) scene.uiTextures->Destroy();
    ResourceManager::instance()->Destroy();
    if (scene.resources) scene.resources->Destroy();
    if (ResourceFileBook::exists()) ResourceFileBook::instance()->Destroy();
    // Components holding Lua functions go before the environment. Preferences that could not
    // be saved fail the run (the engine log says why).
    if (!qel::QuitAndSave() && status == 0) status = 1;
  }
  qel::HandRestToDeviceLog();
  g_scene = nullptr;
  Logger::Close();
  return status;
}

}  // namespace QelGame
