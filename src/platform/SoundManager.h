// Sound bookkeeping: one background-music player at a time and any number of one-shot clip
// players, global mute flags and volumes for the two groups, and a per-frame sweep that
// retires finished one-shot players. The players are records: this build loads and plays
// nothing, so what the scripts see is the books (ids, the music id, mute and volume state,
// lifetimes). A manager: initialised, ticked every frame, cleared on relaunch and restart,
// destroyed at quit. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Hotfix.h"
#include "foundation/IManager.h"

namespace QelGame {

// One sound player's record. It goes Loaded as soon as it is created and then only counts
// down its life; Play, Pause, Stop and UpdateVolume have nothing to drive.
class XAudioPlayer {
 public:
  enum class EState : std::int32_t { Init = 0, Downloading = 1, Loaded = 2, Destroyed = 3 };

  // A player for `path` that is Loaded at once with `length` seconds of life.
  static std::shared_ptr<XAudioPlayer> CreateAudioPlayer(const std::string& path, float volume, bool loop,
                                                         float length);

  void SetMute(bool flag) { mute_ = flag; }
  void SetVolume(float scale) { volumeScale = scale; }
  void Destroy();
  void DoPlay();
  void Play() {}
  void Pause() {}
  void Stop() {}
  void UpdateVolume() {}

  const std::string& path() const { return path_; }
  void set_path(std::string v) { path_ = std::move(v); }
  const std::optional<std::string>& md5Path() const { return md5Path_; }
  void set_md5Path(std::optional<std::string> v) { md5Path_ = std::move(v); }
  float length() const { return length_; }
  void set_length(float v) { length_ = v; }
  EState loadState() const { return loadState_; }
  void set_loadState(EState v) { loadState_ = v; }
  bool isLoop() const { return isLoop_; }
  void set_isLoop(bool v) { isLoop_ = v; }
  float volume() const { return volume_; }
  void set_volume(float v) { volume_ = v; }
  bool mute() const { return mute_; }
  void set_mute(bool v) { mute_ = v; }

  float lifeDt = -1;  // remaining life of a one-shot player, seconds
  std::string id;     // the manager's key for this player
  float volumeScale = 1;

 private:
  std::string path_;
  std::optional<std::string> md5Path_;  // reserved for the file's MD5 path; never set
  float length_ = 0;
  EState loadState_ = EState::Init;
  bool isLoop_ = false;
  float volume_ = 1;  // group volume x caller's volume, fixed at creation
  bool mute_ = false;
};

class SoundManager : public IManager {
 public:
  using Player = std::shared_ptr<XAudioPlayer>;

  SoundManager();
  virtual ~SoundManager() = default;

  // The single instance, created at the first read.
  static std::shared_ptr<SoundManager> instance();

  // The music player's id; none without music.
  std::optional<std::string> currentBgmId();
  bool globalBgnMute();
  void set_globalBgnMute(bool value);
  float globalBgmVolume();
  void set_globalBgmVolume(float value);
  bool globalClipMute();
  void set_globalClipMute(bool value);
  float globalClipVolume();
  void set_globalClipVolume(float value);

  void SetBgmMute(bool flag);
  void SetBgmVolume(float value);
  void SetClipMute(bool flag);
  void SetClipVolume(float value);

  // A new one-shot player; its id is "<path>_<n>" with n counting every one-shot of the run.
  std::string PlayClipOneShot(const std::string& path, float length, float volume, bool loop);
  // Starts the music for `path` (or keeps the current one when it already plays `path`);
  // the id is the path.
  std::string PlayBgm(const std::string& path, float length, float volume, bool loop);
  // These act when `id` is none or empty, or names the music by its id or path.
  void PauseBgm(const std::optional<std::string>& id);
  void ResumeBgm(const std::optional<std::string>& id);
  void StopBgm(const std::optional<std::string>& id, bool destroy);

  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  // Read access for tests and tools.
  Player bgmPlayer() const { return _curBgmPlayer; }
  Player FindClipPlayer(const std::string& id) const;
  std::size_t clipPlayerCount() const { return _clipPlayerDict.size(); }

  // Tests: forgets the instance and restarts the one-shot counter (a fresh process).
  static void ResetForTests();

  static inline HotfixSlot<void(SoundManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<SoundManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<std::optional<std::string>(SoundManager*)> Hotfix0_get_currentBgmId;
  static inline HotfixSlot<bool(SoundManager*)> Hotfix0_get_globalBgnMute;
  static inline HotfixSlot<void(SoundManager*, bool)> Hotfix0_set_globalBgnMute;
  static inline HotfixSlot<float(SoundManager*)> Hotfix0_get_globalBgmVolume;
  static inline HotfixSlot<void(SoundManager*, float)> Hotfix0_set_globalBgmVolume;
  static inline HotfixSlot<bool(SoundManager*)> Hotfix0_get_globalClipMute;
  static inline HotfixSlot<void(SoundManager*, bool)> Hotfix0_set_globalClipMute;
  static inline HotfixSlot<float(SoundManager*)> Hotfix0_get_globalClipVolume;
  static inline HotfixSlot<void(SoundManager*, float)> Hotfix0_set_globalClipVolume;
  static inline HotfixSlot<void(SoundManager*, bool)> Hotfix0_SetBgmMute;
  static inline HotfixSlot<void(SoundManager*, float)> Hotfix0_SetBgmVolume;
  static inline HotfixSlot<void(SoundManager*, bool)> Hotfix0_SetClipMute;
  static inline HotfixSlot<void(SoundManager*, float)> Hotfix0_SetClipVolume;
  static inline HotfixSlot<std::string(SoundManager*, const std::string&, float, float, bool)> Hotfix0_PlayClipOneShot;
  static inline HotfixSlot<std::string(SoundManager*, const std::string&, float, float, bool)> Hotfix0_PlayBgm;
  static inline HotfixSlot<void(SoundManager*, const std::optional<std::string>&)> Hotfix0_PauseBgm;
  static inline HotfixSlot<void(SoundManager*, const std::optional<std::string>&)> Hotfix0_ResumeBgm;
  static inline HotfixSlot<void(SoundManager*, const std::optional<std::string>&, bool)> Hotfix0_StopBgm;
  static inline HotfixSlot<void(SoundManager*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(SoundManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(SoundManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(SoundManager*)> Hotfix0_Destroy;

 private:
  friend class HotfixSingletonMaker<SoundManager>;
  void Construct();
  bool MatchesBgm(const std::optional<std::string>& id) const;

  static inline std::shared_ptr<SoundManager> s_instance;
  static inline std::int32_t uniqueId = 0;

  std::vector<std::string> _toRemove;
  // The walk order of this map has no visible effect (the sweep removes after its walk).
  std::map<std::string, Player> _clipPlayerDict;
  Player _curBgmPlayer;
  bool _globalBgnMute = false;
  float _globalBgmVolume = 1;
  bool _globalClipMute = false;
  float _globalClipVolume = 1;
};

}  // namespace QelGame
