#include "resources/NativeCache.h"

#include <limits>

#include "foundation/Logger.h"
#include "resources/ResourceFileBook.h"

namespace QelGame {

NativeCache::NativeCache() {
  if (!HotfixSingletonMaker<NativeCache>::Deferring()) Construct();
}

void NativeCache::Construct() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

// The instance lives until the process ends (its finaliser never runs while s_instance holds
// it), and at exit the native library may be gone: nothing is called here.
NativeCache::~NativeCache() = default;

std::shared_ptr<NativeCache> NativeCache::instance() {
  // A script's replacement may answer nil; callers rely on an instance, so the own one serves then.
  if (Hotfix0_get_instance.filled())
    if (auto fn = Hotfix0_get_instance.Take())
      if (auto cache = (*fn)()) return cache;
  if (!s_instance) HotfixSingletonMaker<NativeCache>::Make(s_instance);
  return s_instance;
}

void NativeCache::Initialize() {
  QEL_HOTFIX(Hotfix0_Initialize, this);
  ClearConfigCache();
  if (!m_configCache) m_configCache = vosklib_getOrCreateConfiger();
}

void NativeCache::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }

void NativeCache::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  ClearConfigCache();
}

void NativeCache::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  ClearConfigCache();
}

void NativeCache::ClearConfigCache() {
  QEL_HOTFIX(Hotfix0_ClearConfigCache, this);
  if (m_configCache) {
    vosklib_destroyConfiger();
    m_configCache = nullptr;
  }
  m_loadedConfigs.clear();
  Logger::Log("NativeCache.ClearConfigCache()");
}

bool NativeCache::HasAddedConfig(const std::string& fileName) {
  QEL_HOTFIX(Hotfix0_HasAddedConfig, this, fileName);
  return m_loadedConfigs.count(fileName) != 0;
}

bool NativeCache::HasConfigData(const std::string& fileName) {
  QEL_HOTFIX(Hotfix0_HasConfigData, this, fileName);
  return vosklib_hasConfigData(m_configCache, fileName.c_str());
}

std::int32_t NativeCache::AddConfigDataFromLoader(const BinaryAssetLoaderPtr& loader, const std::string& fileName,
                                                  bool needDecompress) {
  QEL_HOTFIX(Hotfix0_AddConfigDataFromLoader, this, loader, fileName, needDecompress);
  if (HasConfigData(fileName)) return ERROR_ALREADY_ADDED;
  m_loadedConfigs.insert(fileName);
  const BytesPtr bytes = loader ? loader->rawData : nullptr;
  if (!bytes) return ERROR_NO_DATA;
  if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return ERROR_FAIL;
  const std::int32_t result = vosklib_addConfigData(m_configCache, fileName.c_str(), bytes->data(),
                                                    static_cast<std::int32_t>(bytes->size()), needDecompress, "");
  // A table refused for its bytes may be a damaged installed file: its next use downloads it.
  if (result == ERROR_FAIL) ResourceFileBook::instance()->SetAsideDamagedFile(loader->assetPath);
  return result;
}

void NativeCache::ResetForTests() {
  if (s_instance) s_instance->ClearConfigCache();
  s_instance.reset();
}

}  // namespace QelGame
