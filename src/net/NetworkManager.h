// The network subsystem's manager: part of GameManager's manager life cycle, does nothing.
// Hotfix class.
#pragma once

#include <memory>

#include "foundation/Hotfix.h"
#include "foundation/IManager.h"

namespace QelGame {

class NetworkManager final : public IManager {
 public:
  NetworkManager();
  // The finaliser's Destroy().
  ~NetworkManager();

  // Made on first use.
  static std::shared_ptr<NetworkManager> instance();

  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  static inline HotfixSlot<void(NetworkManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<NetworkManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<void(NetworkManager*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(NetworkManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(NetworkManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(NetworkManager*)> Hotfix0_Destroy;
 private:
  friend class HotfixSingletonMaker<NetworkManager>;
  void Construct();
  static inline std::shared_ptr<NetworkManager> s_instance;
};

}  // namespace QelGame
