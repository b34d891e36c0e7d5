/*
 * Holds the process-wide answers about platform, paths and run state, together with a record of
 * requested effects. Simple flags are atomics and can be read without a lock; strings, lists and
 * the remaining settings live in one State behind a mutex. Setters store overrides, and a getter
 * whose override is unset computes its default on the spot, from the current folder, the machine
 * or /proc. ResetForTests returns both groups to their defaults and empties the events.
 */
#include "engine/Application.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace engine {
namespace {

constexpr const char* kAssets = "/Assets";

// Turns backslashes into slashes and drops trailing ones, so `C:\data\` becomes `C:/data`. A lone
// "/" is kept, since it names the root, and an empty string stays empty, which the path setters
// rely on to mean "use the default".
std::string Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string CurrentFolder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // The error_code overload keeps a deleted or unreadable current folder from throwing; the answer
  // is then the relative ".".
  return ec ? std::string(".") : Slashes(cwd.generic_string());
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Asked once: the library reads it from the system's files at every call, and the download
// limits ask for it at every frame of every running download.
int DefaultProcessorCount() {
  static const int count = [] {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; callers then get 1, so the
    // result is always positive.
    return n ? static_cast<int>(n) : 1;
  }();
  return count;
}

// Flags: read from any thread.
std::atomic<bool> g_isEditor{false}, g_development{false}, g_playing{true}, g_quitting{false};
// Enums are stored as int and cast back in the getters. Each flag is independent, so two reads in
// a row may straddle a change made by another thread.
std::atomic<int> g_platform{static_cast<int>(RuntimePlatform::Android)};
std::atomic<int> g_reachability{static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork)};
std::atomic<int> g_processorCount{0};  // 0: not set, use the machine's

// Texts and effects, under one lock.
struct State {
  // Guards every field below. It is not recursive, so no function may call another locking member
  // while holding it.
  std::mutex mutex;
  std::string persistent, cache, data, streaming, working;  // empty: default
  std::string version = "1.0";
  bool runInBackground = false;
  int backgroundLoadingPriority = 2;
  int targetFrameRate = -1;
  std::vector<std::string> openedURLs;
  int quitCount = 0;
  int exitCode = 0;
  // Own process name first, then the names of the running ones; nullopt means /proc is read.
  std::optional<std::pair<std::string, std::vector<std::string>>> processTable;
};
State& S() {
  // Constructed on first use, so it is ready even for calls made while other globals are still
  // being initialised.
  static State state;
  return state;
}

std::string DefaultRoot() { return CurrentFolder() + "/qel-data"; }

// Shared by the path getters; `field` picks the override to read. The lock covers only the copy of
// the override, so the file system query behind DefaultRoot runs outside it. The default follows
// the current folder at each call: in /work, the cache path is /work/qel-data/cache.
std::string Get(std::string State::*field, const char* defaultTail) {
  {
    std::lock_guard lock(S().mutex);
    const std::string& value = S().*field;
    if (!value.empty()) return value;
  }
  return DefaultRoot() + defaultTail;
}

void Set(std::string State::*field, std::string value) {
  // Normalised before the lock is taken, which keeps the critical section to a move. Storing an
  // empty path removes the override.
  value = Slashes(std::move(value));
  std::lock_guard lock(S().mutex);
  S().*field = std::move(value);
}

}  // namespace

// ---------------------------------------------------------------- flags

bool Application::isEditor() { return g_isEditor.load(); }
bool Application::isDevelopmentBuild() { return g_development.load(); }
bool Application::isPlaying() { return g_playing.load(); }
bool Application::isQuitting() { return g_quitting.load(); }
RuntimePlatform Application::platform() { return static_cast<RuntimePlatform>(g_platform.load()); }
bool Application::isMobilePlatform() {
  const RuntimePlatform p = platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
void Application::SetIsEditor(bool on) { g_isEditor.store(on); }
void Application::SetDevelopmentBuild(bool on) { g_development.store(on); }
void Application::SetIsPlaying(bool on) { g_playing.store(on); }
void Application::SetPlatform(RuntimePlatform p) { g_platform.store(static_cast<int>(p)); }

// ---------------------------------------------------------------- device facts

NetworkReachability Application::internetReachability() {
  return static_cast<NetworkReachability>(g_reachability.load());
}
void Application::SetInternetReachability(NetworkReachability r) { g_reachability.store(static_cast<int>(r)); }

std::string Application::version() {
  std::lock_guard lock(S().mutex);
  return S().version;
}
void Application::SetVersion(std::string v) {
  std::lock_guard lock(S().mutex);
  S().version = std::move(v);
}

int Application::processorCount() {
  const int n = g_processorCount.load();
  // A stored 0 selects the machine's count, which is why SetProcessorCount turns negative numbers
  // into 0.
  return n > 0 ? n : DefaultProcessorCount();
}
void Application::SetProcessorCount(int n) { g_processorCount.store(n > 0 ? n : 0); }

// ---------------------------------------------------------------- paths

std::string Application::persistentDataPath() { return Get(&State::persistent, "/persistent"); }
std::string Application::temporaryCachePath() { return Get(&State::cache, "/cache"); }
std::string Application::dataPath() { return Get(&State::data, kAssets); }
std::string Application::streamingAssetsPath() { return Get(&State::streaming, "/Assets/StreamingAssets"); }

// Differs from the other paths in its default, which is the current folder itself and not a folder
// under qel-data.
std::string Application::workingFolder() {
  {
    std::lock_guard lock(S().mutex);
    if (!S().working.empty()) return S().working;
  }
  return CurrentFolder();
}

void Application::SetPersistentDataPath(std::string path) { Set(&State::persistent, std::move(path)); }
void Application::SetTemporaryCachePath(std::string path) { Set(&State::cache, std::move(path)); }
void Application::SetDataPath(std::string path) {
  path = Slashes(std::move(path));
  // Runs after Slashes, so "/game/Assets/" is recognised and stays "/game/Assets", while "/game"
  // becomes "/game/Assets". An empty path must skip this step, or clearing the override would set
  // it to "/Assets" instead.
  if (!path.empty() && !EndsWith(path, kAssets)) path += kAssets;
  Set(&State::data, std::move(path));
}
void Application::SetStreamingAssetsPath(std::string path) { Set(&State::streaming, std::move(path)); }
void Application::SetWorkingFolder(std::string path) { Set(&State::working, std::move(path)); }

// Goes through the individual setters, each taking the lock on its own, so another thread may see
// some folders moved and others not yet.
void Application::SetDataRoots(const std::string& root) {
  const std::string r = Slashes(root);
  SetPersistentDataPath(r + "/persistent");
  SetTemporaryCachePath(r + "/cache");
  SetDataPath(r + kAssets);
  SetStreamingAssetsPath(r + "/Assets/StreamingAssets");
}

// ---------------------------------------------------------------- effects

bool Application::runInBackground() {
  std::lock_guard lock(S().mutex);
  return S().runInBackground;
}
void Application::set_runInBackground(bool on) {
  std::lock_guard lock(S().mutex);
  S().runInBackground = on;
}

int Application::backgroundLoadingPriority() {
  std::lock_guard lock(S().mutex);
  return S().backgroundLoadingPriority;
}
void Application::set_backgroundLoadingPriority(int priority) {
  std::lock_guard lock(S().mutex);
  S().backgroundLoadingPriority = priority;
}

int Application::targetFrameRate() {
  std::lock_guard lock(S().mutex);
  return S().targetFrameRate;
}
void Application::set_targetFrameRate(int fps) {
  std::lock_guard lock(S().mutex);
  S().targetFrameRate = fps;
}

void Application::OpenURL(const std::string& url) {
  std::lock_guard lock(S().mutex);
  S().openedURLs.push_back(url);
}

std::vector<std::string> Application::openedURLs() {
  std::lock_guard lock(S().mutex);
  // Returns a copy made under the lock, so the caller can walk it while further URLs are recorded.
  return S().openedURLs;
}

void Application::Quit(int exitCode) {
  // The flag is raised before the lock is taken, so another thread can see isQuitting() true while
  // exitCode() still gives the old value. Repeated calls add to the count, and the last exit code
  // wins. The quitting event is not fired here.
  g_quitting.store(true);
  std::lock_guard lock(S().mutex);
  ++S().quitCount;
  S().exitCode = exitCode;
}

int Application::quitCount() {
  std::lock_guard lock(S().mutex);
  return S().quitCount;
}

int Application::exitCode() {
  std::lock_guard lock(S().mutex);
  return S().exitCode;
}

// ---------------------------------------------------------------- processes

namespace {
// The name in /proc/<entry>/comm (the kernel's, cut to 15 bytes), or "".
std::string ProcName(const std::filesystem::path& entry) {
  // A process can exit between being listed and being read; the open or the read then fails and
  // the name stays empty.
  std::ifstream in(entry / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}
}  // namespace

std::string Application::processName() {
  {
    std::lock_guard lock(S().mutex);
    if (S().processTable) return S().processTable->first;
  }
  return ProcName("/proc/self");
}

// The lock is released before /proc is walked, so slow file reads do not block the other getters.
std::vector<std::string> Application::runningProcessNames() {
  {
    std::lock_guard lock(S().mutex);
    if (S().processTable) return S().processTable->second;
  }
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep errors from throwing. A failure to open /proc gives an empty list,
  // and one midway ends the walk with the names found so far.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    // Only all-digit entries are processes: "1234" passes, "self" and "meminfo" do not. This also
    // keeps the current process from being listed twice through "self".
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::string name = ProcName(it->path()); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

void Application::SetProcessTable(std::optional<std::pair<std::string, std::vector<std::string>>> table) {
  std::lock_guard lock(S().mutex);
  S().processTable = std::move(table);
}

// ---------------------------------------------------------------- tests

void Application::ResetForTests() {
  g_isEditor.store(false);
  g_development.store(false);
  g_playing.store(true);
  g_quitting.store(false);
  g_platform.store(static_cast<int>(RuntimePlatform::Android));
  g_reachability.store(static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork));
  g_processorCount.store(0);
  {
    std::lock_guard lock(S().mutex);
    State& s = S();
    s.persistent.clear();
    s.cache.clear();
    s.data.clear();
    s.streaming.clear();
    s.working.clear();
    s.version = "1.0";
    s.runInBackground = false;
    s.backgroundLoadingPriority = 2;
    s.targetFrameRate = -1;
    s.openedURLs.clear();
    s.quitCount = 0;
    s.exitCode = 0;
    s.processTable.reset();
  }
  // The events are not part of State and are not guarded by its mutex, so they are cleared after
  // it is released.
  lowMemory.Clear();
  focusChanged.Clear();
  quitting.Clear();
}

}  // namespace engine
