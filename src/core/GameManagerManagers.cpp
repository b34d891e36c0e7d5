// The four fixed orders in which GameManager drives the thirteen managers. Scene-component
// managers are reached through their registered instance; a missing one is a failure of the
// manager start (inside the launch's failure guard) and is passed over by the other orders.
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/CoreHooks.h"
#include "core/GameManager.h"
#include "core/PluxoHelper.h"
#include "core/ProfilerSection.h"
#include "engine/Debug.h"
#include "foundation/Timer.h"
#include "net/DownloadManager.h"
#include "net/HttpClient.h"
#include "net/NetworkManager.h"
#include "platform/SDKManager.h"
#include "platform/SoundManager.h"
#include "platform/WindowStateManager.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLoader.h"

namespace QelGame {
namespace {

// A manager held for the length of one call (a script may destroy a component meanwhile).
using Held = std::shared_ptr<IManager>;
using Getter = Held (*)();

template <class T>
Held Hold(const engine::Ref<T>& ref) {
  return ref ? Held(ref.shared(), static_cast<IManager*>(ref.get())) : nullptr;
}
template <class T>
Held Hold(const std::shared_ptr<T>& p) {
  return p;
}
// Managers owned elsewhere for the whole process.
Held Unowned(IManager* m) { return m ? Held(Held(), m) : nullptr; }

Held Book() { return Hold(ResourceFileBook::instance()); }
Held Sdk() { return Hold(SDKManager::instance()); }
Held TimerManager() { return Hold(Timer::instance()); }
Held Natives() { return Hold(NativeCache::instance()); }
Held Loader() { return Hold(ResourceLoader::instance()); }
Held Resources() { return Unowned(CoreHooks::ResourceManager()); }
Held UITextures() { return Unowned(CoreHooks::UITextureManager()); }
Held Downloads() { return Hold(DownloadManager::instance()); }
Held Http() { return Hold(HttpClient::instance()); }
Held Network() { return Hold(NetworkManager::instance()); }
Held Sound() { return Hold(SoundManager::instance()); }
Held WindowState() { return Hold(WindowStateManager::instance()); }
Held Lua() { return Unowned(PluxoHelper::instance()); }

// Each manager is looked up right before its call.
template <class Op>
void Each(std::initializer_list<Getter> order, Op op) {
  for (Getter get : order)
    if (Held m = get()) op(*m);
}

void StartManager(Getter get, const char* name) {
  Held m = get();
  if (!m) throw std::runtime_error(std::string("GameManager: the start scene has no ") + name);
  m->Initialize();
}

}  // namespace

void GameManager::Managers_Initialize() {
  QEL_HOTFIX(Hotfix0_Managers_Initialize);
  ProfilerSection section("Managers_Initialize", engine::LogType::Warning);
  StartManager(Book, "ResourceFileBook");
  StartManager(Sdk, "SDKManager");
  StartManager(TimerManager, "Timer");
  StartManager(Natives, "NativeCache");
  StartManager(Loader, "ResourceLoader");
  Each({Resources, UITextures}, [](IManager& m) { m.Initialize(); });
  StartManager(Downloads, "DownloadManager");
  StartManager(Http, "HttpClient");
  StartManager(Network, "NetworkManager");
  StartManager(Sound, "SoundManager");
  StartManager(WindowState, "WindowStateManager");
}

void GameManager::Managers_Tick() {
  QEL_HOTFIX(Hotfix0_Managers_Tick);
  Each({TimerManager, Lua, UITextures, Loader, WindowState, Sdk, Downloads, Http, Sound}, [](IManager& m) { m.Tick(); });
}

void GameManager::Managers_Clear() {
  QEL_HOTFIX(Hotfix0_Managers_Clear);
  ProfilerSection section("Managers_Clear", engine::LogType::Warning);
  Each({Sdk, TimerManager, Network, Downloads, Http, UITextures, Resources, Sound, Natives, Loader, Book},
       [](IManager& m) { m.Clear(); });
  PluxoHelper::instance()->FullGc();
}

void GameManager::Managers_Destroy() {
  QEL_HOTFIX(Hotfix0_Managers_Destroy);
  ProfilerSection section("Managers_Destroy", engine::LogType::Warning);
  Each({Sdk, TimerManager, Network, Downloads, Http, UITextures, Resources, Sound, Natives, Lua, Loader, Book,
        WindowState},
       [](IManager& m) { m.Destroy(); });
}

}  // namespace QelGame
