/*
 * Creates sound players, files them under ids and applies the group mute and volume to them. A
 * play call builds a player that is Loaded at once, sets its mute and id, and stores it either in
 * the single music slot or in the clip map. Tick ages the clip players and removes the expired;
 * the music player is not aged and goes when it is stopped with destroy, replaced by another path,
 * or swept out by Destroy. Public operations hand their arguments to a hotfix slot before their
 * own body.
 */
#include "platform/SoundManager.h"

#include <cstdint>

#include "engine/Time.h"

namespace QelGame {

// ---- XAudioPlayer

std::shared_ptr<XAudioPlayer> XAudioPlayer::CreateAudioPlayer(const std::string& path, float volume, bool loop,
                                                               float length) {
  auto player = std::make_shared<XAudioPlayer>();
  player->path_ = path;
  player->length_ = length;
  player->volume_ = volume;
  player->isLoop_ = loop;
  // Must come after length_ is set, because DoPlay copies it into lifeDt; earlier, the life would
  // start at 0.
  player->DoPlay();
  return player;
}

void XAudioPlayer::Destroy() {
  // The Destroyed state makes Tick drop the player at its next sweep, even a looping one.
  loadState_ = EState::Destroyed;
  lifeDt = -1;
}

void XAudioPlayer::DoPlay() {
  loadState_ = EState::Loaded;
  lifeDt = length_;
}

// ---- SoundManager

SoundManager::SoundManager() {
  // While the singleton maker defers, the constructor leaves the hook unrun. The maker is a
  // friend, so it can reach the private Construct.
  if (!HotfixSingletonMaker<SoundManager>::Deferring()) Construct();
}

void SoundManager::Construct() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

std::shared_ptr<SoundManager> SoundManager::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  if (!s_instance) HotfixSingletonMaker<SoundManager>::Make(s_instance);
  return s_instance;
}

std::optional<std::string> SoundManager::currentBgmId() {
  QEL_HOTFIX(Hotfix0_get_currentBgmId, this);
  if (!_curBgmPlayer) return std::nullopt;
  return _curBgmPlayer->id;
}

bool SoundManager::globalBgnMute() {
  QEL_HOTFIX(Hotfix0_get_globalBgnMute, this);
  return _globalBgnMute;
}

void SoundManager::set_globalBgnMute(bool value) {
  QEL_HOTFIX(Hotfix0_set_globalBgnMute, this, value);
  _globalBgnMute = value;
  // The stored flag serves players created later; this call reaches the one that exists now.
  // SetBgmMute alone would leave the stored flag as it was.
  SetBgmMute(value);
}

float SoundManager::globalBgmVolume() {
  QEL_HOTFIX(Hotfix0_get_globalBgmVolume, this);
  return _globalBgmVolume;
}

void SoundManager::set_globalBgmVolume(float value) {
  QEL_HOTFIX(Hotfix0_set_globalBgmVolume, this, value);
  _globalBgmVolume = value;
  SetBgmVolume(value);
}

bool SoundManager::globalClipMute() {
  QEL_HOTFIX(Hotfix0_get_globalClipMute, this);
  return _globalClipMute;
}

void SoundManager::set_globalClipMute(bool value) {
  QEL_HOTFIX(Hotfix0_set_globalClipMute, this, value);
  _globalClipMute = value;
  SetClipMute(value);
}

float SoundManager::globalClipVolume() {
  QEL_HOTFIX(Hotfix0_get_globalClipVolume, this);
  return _globalClipVolume;
}

void SoundManager::set_globalClipVolume(float value) {
  QEL_HOTFIX(Hotfix0_set_globalClipVolume, this, value);
  _globalClipVolume = value;
  SetClipVolume(value);
}

void SoundManager::SetBgmMute(bool flag) {
  QEL_HOTFIX(Hotfix0_SetBgmMute, this, flag);
  if (_curBgmPlayer) _curBgmPlayer->SetMute(flag);
}

void SoundManager::SetBgmVolume(float value) {
  QEL_HOTFIX(Hotfix0_SetBgmVolume, this, value);
  if (_curBgmPlayer) _curBgmPlayer->SetVolume(value);
}

void SoundManager::SetClipMute(bool flag) {
  QEL_HOTFIX(Hotfix0_SetClipMute, this, flag);
  for (auto& [id, player] : _clipPlayerDict) player->SetMute(flag);
}

void SoundManager::SetClipVolume(float value) {
  QEL_HOTFIX(Hotfix0_SetClipVolume, this, value);
  for (auto& [id, player] : _clipPlayerDict) player->SetVolume(value);
}

std::string SoundManager::PlayClipOneShot(const std::string& path, float length, float volume, bool loop) {
  QEL_HOTFIX(Hotfix0_PlayClipOneShot, this, path, length, volume, loop);
  // Counts on in two's complement past the largest int32 instead of overflowing.
  uniqueId = static_cast<std::int32_t>(static_cast<std::uint32_t>(uniqueId) + 1u);
  // With a group volume of 0.5 and a caller's volume of 0.8 the player is created with 0.4.
  Player player = XAudioPlayer::CreateAudioPlayer(path, globalClipVolume() * volume, loop, length);
  player->SetMute(globalClipMute());
  // The counter has already moved on, so the first clip "a" of a run gets "a_1". It is static and
  // Clear leaves it alone, so an old id does not come to name a newer clip after a restart.
  std::string id = path + "_" + std::to_string(uniqueId);
  player->id = id;
  _clipPlayerDict[id] = std::move(player);
  return id;
}

std::string SoundManager::PlayBgm(const std::string& path, float length, float volume, bool loop) {
  QEL_HOTFIX(Hotfix0_PlayBgm, this, path, length, volume, loop);
  if (_curBgmPlayer) {
    // The running player is kept as it is: length, volume and loop of this call are ignored.
    if (_curBgmPlayer->path() == path) return _curBgmPlayer->id;
    // Others may still hold this shared player through bgmPlayer(), so it is marked Destroyed
    // before the slot lets go.
    _curBgmPlayer->Destroy();
    _curBgmPlayer.reset();
  }
  Player player = XAudioPlayer::CreateAudioPlayer(path, globalBgmVolume() * volume, loop, length);
  player->SetMute(globalBgnMute());
  player->id = path;
  _curBgmPlayer = std::move(player);
  return path;
}

bool SoundManager::MatchesBgm(const std::optional<std::string>& id) const {
  if (!_curBgmPlayer) return false;
  // A true result also promises that _curBgmPlayer is set; the callers dereference it on that
  // ground.
  return !id || id->empty() || *id == _curBgmPlayer->id || *id == _curBgmPlayer->path();
}

void SoundManager::PauseBgm(const std::optional<std::string>& id) {
  QEL_HOTFIX(Hotfix0_PauseBgm, this, id);
  if (MatchesBgm(id)) _curBgmPlayer->Pause();
}

void SoundManager::ResumeBgm(const std::optional<std::string>& id) {
  QEL_HOTFIX(Hotfix0_ResumeBgm, this, id);
  if (MatchesBgm(id)) _curBgmPlayer->Play();
}

void SoundManager::StopBgm(const std::optional<std::string>& id, bool destroy) {
  QEL_HOTFIX(Hotfix0_StopBgm, this, id, destroy);
  if (!MatchesBgm(id)) return;
  if (destroy) {
    _curBgmPlayer->Destroy();
    _curBgmPlayer.reset();
  } else {
    // The player stays in the slot, so currentBgmId still reports it and PlayBgm with the same
    // path returns it.
    _curBgmPlayer->Stop();
  }
}

void SoundManager::Initialize() { QEL_HOTFIX(Hotfix0_Initialize, this); }

void SoundManager::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  const float dt = engine::Time::deltaTime();
  for (auto& [id, player] : _clipPlayerDict) {
    // A 0.5 s clip at 0.2 s per tick goes 0.3, 0.1, -0.1 and is removed on the third tick. Looping
    // players count down too, but their life is not tested.
    if (player->loadState() == XAudioPlayer::EState::Loaded) player->lifeDt -= dt;
    if (player->loadState() == XAudioPlayer::EState::Destroyed)
      _toRemove.push_back(id);
    else if (!player->isLoop() && player->lifeDt <= 0)
      _toRemove.push_back(id);
  }
  if (_toRemove.empty()) return;
  // Erasing inside the walk above would invalidate its iterator, so the ids are gathered first.
  for (const std::string& id : _toRemove) {
    auto it = _clipPlayerDict.find(id);
    if (it == _clipPlayerDict.end()) continue;
    it->second->Destroy();
    _clipPlayerDict.erase(it);
  }
  // The list is a member reused on each tick; left filled, it would defeat the early return above.
  _toRemove.clear();
}

void SoundManager::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  // Goes through the public Destroy, so a hotfix on that slot also sees every Clear that gets this
  // far.
  Destroy();
}

void SoundManager::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  if (_curBgmPlayer) {
    _curBgmPlayer->Destroy();
    _curBgmPlayer.reset();
  }
  for (auto& [id, player] : _clipPlayerDict) player->Destroy();
  _clipPlayerDict.clear();
}

SoundManager::Player SoundManager::FindClipPlayer(const std::string& id) const {
  auto it = _clipPlayerDict.find(id);
  return it == _clipPlayerDict.end() ? nullptr : it->second;
}

void SoundManager::ResetForTests() {
  // Releases only the static reference; a manager held elsewhere lives on.
  s_instance.reset();
  uniqueId = 0;
}

}  // namespace QelGame
