// Lua exports of SoundManager: the instance, the music id, the global mute flags and volumes,
// and the play and music operations, with every hotfix slot. Hidden: the four Set* operations
// and the manager life cycle (their slots stay fillable). XAudioPlayer is not exported.
#include "luabind/Registry.h"
#include "platform/PlatformExports.h"
#include "platform/SoundManager.h"

namespace QelGame {

// Binds script names to SoundManager's members. The strings are what scripts look up, so renaming
// a C++ member is harmless to them while changing a string is not. Property accessors are the same
// functions C++ callers use, so a filled get or set slot also takes effect when a script reads or
// writes the property.
void RegisterSoundManagerLua(luabind::Registry& r) {
  using S = SoundManager;
  // Ctor lets a script build a manager besides the one behind instance; it has its own players and
  // volumes but shares the static clip counter and hotfix slots. currentBgmId has a getter only,
  // while the mute and volume properties take a getter and a setter. Slot names are the C++ names
  // with two leading underscores, except the constructor's, which starts with "_c__". The slots of
  // the hidden Set operations still matter to scripts: set_globalBgnMute, for one, calls
  // SetBgmMute, which consults its own slot.
  r.Class<S>("QelGame.SoundManager")
      .Ctor<>()
      .StaticProperty("instance", &S::instance)
      .Property("currentBgmId", &S::currentBgmId)
      .Property("globalBgnMute", &S::globalBgnMute, &S::set_globalBgnMute)
      .Property("globalBgmVolume", &S::globalBgmVolume, &S::set_globalBgmVolume)
      .Property("globalClipMute", &S::globalClipMute, &S::set_globalClipMute)
      .Property("globalClipVolume", &S::globalClipVolume, &S::set_globalClipVolume)
      .Method("PlayClipOneShot", &S::PlayClipOneShot)
      .Method("PlayBgm", &S::PlayBgm)
      .Method("PauseBgm", &S::PauseBgm)
      .Method("ResumeBgm", &S::ResumeBgm)
      .Method("StopBgm", &S::StopBgm)
      .Hotfix("_c__Hotfix0_ctor", &S::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &S::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_get_currentBgmId", &S::Hotfix0_get_currentBgmId)
      .Hotfix("__Hotfix0_get_globalBgnMute", &S::Hotfix0_get_globalBgnMute)
      .Hotfix("__Hotfix0_set_globalBgnMute", &S::Hotfix0_set_globalBgnMute)
      .Hotfix("__Hotfix0_get_globalBgmVolume", &S::Hotfix0_get_globalBgmVolume)
      .Hotfix("__Hotfix0_set_globalBgmVolume", &S::Hotfix0_set_globalBgmVolume)
      .Hotfix("__Hotfix0_get_globalClipMute", &S::Hotfix0_get_globalClipMute)
      .Hotfix("__Hotfix0_set_globalClipMute", &S::Hotfix0_set_globalClipMute)
      .Hotfix("__Hotfix0_get_globalClipVolume", &S::Hotfix0_get_globalClipVolume)
      .Hotfix("__Hotfix0_set_globalClipVolume", &S::Hotfix0_set_globalClipVolume)
      .Hotfix("__Hotfix0_SetBgmMute", &S::Hotfix0_SetBgmMute)
      .Hotfix("__Hotfix0_SetBgmVolume", &S::Hotfix0_SetBgmVolume)
      .Hotfix("__Hotfix0_SetClipMute", &S::Hotfix0_SetClipMute)
      .Hotfix("__Hotfix0_SetClipVolume", &S::Hotfix0_SetClipVolume)
      .Hotfix("__Hotfix0_PlayClipOneShot", &S::Hotfix0_PlayClipOneShot)
      .Hotfix("__Hotfix0_PlayBgm", &S::Hotfix0_PlayBgm)
      .Hotfix("__Hotfix0_PauseBgm", &S::Hotfix0_PauseBgm)
      .Hotfix("__Hotfix0_ResumeBgm", &S::Hotfix0_ResumeBgm)
      .Hotfix("__Hotfix0_StopBgm", &S::Hotfix0_StopBgm)
      .Hotfix("__Hotfix0_Initialize", &S::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &S::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &S::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &S::Hotfix0_Destroy);
}

}  // namespace QelGame
