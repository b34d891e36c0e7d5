/*
 * Gives Lua a place in the manager life cycle: the four life-cycle methods only check their slots
 * and do nothing unless one is filled.
 */
#include "net/NetworkManager.h"

#include "engine/Debug.h"

namespace QelGame {

// While the singleton maker is deferring, the constructor hook is left out here; the maker has
// friend access to Construct.
NetworkManager::NetworkManager() {
  if (!HotfixSingletonMaker<NetworkManager>::Deferring()) Construct();
}

void NetworkManager::Construct() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

// A destructor never throws: a failing Lua replacement of Destroy is logged.
NetworkManager::~NetworkManager() {
  try {
    // Runs even after an earlier Destroy, so a replacement must tolerate a second call.
    Destroy();
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
  }
}


std::shared_ptr<NetworkManager> NetworkManager::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  if (!s_instance) HotfixSingletonMaker<NetworkManager>::Make(s_instance);
  return s_instance;
}

void NetworkManager::Initialize() { QEL_HOTFIX(Hotfix0_Initialize, this); }
void NetworkManager::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }
void NetworkManager::Clear() { QEL_HOTFIX(Hotfix0_Clear, this); }
void NetworkManager::Destroy() { QEL_HOTFIX(Hotfix0_Destroy, this); }

}  // namespace QelGame
