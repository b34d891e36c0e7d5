// The native configuration cache: owns the handle of the configuration-table cache of the
// native support library and records the table names the scripts handed to it. A manager,
// made on first use and kept for the process. Main thread only. Hotfix class.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "native/vosklib.h"
#include "resources/BinaryAssetLoader.h"

namespace QelGame {

class NativeCache final : public engine::ObjectBase, public IManager {
 public:
  QEL_TYPE(NativeCache, "QelGame.NativeCache", engine::ObjectBase)

  static constexpr std::int32_t ERROR_OK = 0;
  static constexpr std::int32_t ERROR_ALREADY_ADDED = -1;
  static constexpr std::int32_t ERROR_FAIL = -100;
  static constexpr std::int32_t ERROR_NO_DATA = -101;

  NativeCache();
  ~NativeCache() override;

  static std::shared_ptr<NativeCache> instance();

  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  void ClearConfigCache();
  bool HasAddedConfig(const std::string& fileName);
  bool HasConfigData(const std::string& fileName);
  // ERROR_ALREADY_ADDED when held; ERROR_NO_DATA for a null loader or one without bytes; else
  // the native add's code (0 or -100). The name counts as added from the second step on.
  std::int32_t AddConfigDataFromLoader(const BinaryAssetLoaderPtr& loader, const std::string& fileName,
                                       bool needDecompress);

  vosklib_Configer handle() const { return m_configCache; }

  // Tests: destroys the native cache and drops the instance.
  static void ResetForTests();

  static inline HotfixSlot<void(NativeCache*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<NativeCache>()> Hotfix0_get_instance;
  static inline HotfixSlot<void(NativeCache*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(NativeCache*)> Hotfix0_Tick;
  static inline HotfixSlot<void(NativeCache*)> Hotfix0_Clear;
  static inline HotfixSlot<void(NativeCache*)> Hotfix0_Destroy;
  static inline HotfixSlot<void(NativeCache*)> Hotfix0_ClearConfigCache;
  static inline HotfixSlot<bool(NativeCache*, const std::string&)> Hotfix0_HasAddedConfig;
  static inline HotfixSlot<bool(NativeCache*, const std::string&)> Hotfix0_HasConfigData;
  static inline HotfixSlot<std::int32_t(NativeCache*, const BinaryAssetLoaderPtr&, const std::string&, bool)>
      Hotfix0_AddConfigDataFromLoader;

 private:
  friend class HotfixSingletonMaker<NativeCache>;
  void Construct();
  vosklib_Configer m_configCache = nullptr;
  std::set<std::string> m_loadedConfigs;
  static inline std::shared_ptr<NativeCache> s_instance;
};

}  // namespace QelGame
