// Run flags, platform, data paths, application events and recorded outward effects.
//
// Everything the system reads here is settable from tests; every effect (quit, open URL, ...)
// is recorded instead of performed. Main thread, except the getters of flags and paths, which
// are safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "engine/Delegate.h"

namespace engine {

enum class RuntimePlatform : int {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
};

enum class NetworkReachability : int {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

class Application {
 public:
  // ---- flags
  static bool isEditor();
  static bool isDevelopmentBuild();
  static bool isPlaying();
  static bool isQuitting();
  static bool isMobilePlatform();
  static RuntimePlatform platform();
  static void SetIsEditor(bool on);
  static void SetDevelopmentBuild(bool on);
  static void SetIsPlaying(bool on);
  static void SetPlatform(RuntimePlatform p);

  // ---- device facts
  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability r);
  static std::string version();
  static void SetVersion(std::string v);
  static int processorCount();
  static void SetProcessorCount(int n);
  // The names of this process and of every running one (the system's process table, /proc),
  // unless tests set a table; nullopt gives the system's back.
  static std::string processName();
  static std::vector<std::string> runningProcessNames();
  static void SetProcessTable(std::optional<std::pair<std::string, std::vector<std::string>>> table);

  // ---- paths: full paths with "/" separators and no trailing "/"
  static std::string persistentDataPath();
  static std::string temporaryCachePath();
  // Ends with "/Assets".
  static std::string dataPath();
  static std::string streamingAssetsPath();
  // The process's working folder as a full path (the real current folder unless set).
  static std::string workingFolder();
  static void SetPersistentDataPath(std::string path);
  static void SetTemporaryCachePath(std::string path);
  // A path not ending in "/Assets" gets it appended.
  static void SetDataPath(std::string path);
  static void SetStreamingAssetsPath(std::string path);
  static void SetWorkingFolder(std::string path);
  // All data folders under one root: root/persistent, root/cache, root/Assets,
  // root/Assets/StreamingAssets. The working folder is left alone.
  static void SetDataRoots(const std::string& root);

  // ---- events (fired by the frame loop or by tests)
  static inline Event<> lowMemory;
  static inline Event<bool> focusChanged;
  static inline Event<> quitting;

  // ---- recorded effects
  static bool runInBackground();
  static void set_runInBackground(bool on);
  // 0 low, 1 below normal, 2 normal, 4 high.
  static int backgroundLoadingPriority();
  static void set_backgroundLoadingPriority(int priority);
  static int targetFrameRate();
  static void set_targetFrameRate(int fps);
  static void OpenURL(const std::string& url);
  static std::vector<std::string> openedURLs();
  // Marks the application as quitting and records the exit code; the frame loop ends the run.
  static void Quit(int exitCode = 0);
  static int quitCount();
  static int exitCode();

  // Defaults back: not editor, not development, playing, Android, paths under
  // "<current folder>/qel-data", events without handlers, effects forgotten.
  static void ResetForTests();
};

}  // namespace engine
