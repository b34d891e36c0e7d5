// The desktop UI-package source: resolves a UI file against the debug branch, the branch and the
// trunk folders under the local UI path, registers UI packages whose description, textures and
// sounds are loose files, and preloads a package's OGG sounds. Registration and preloading act
// only in desktop mode (ResourceFileBook::IsInPC); the path resolution also serves the UI
// texture pool's desktop and raw-file paths.
//
// A manager, made on first use and kept for the process. Main thread only. Hotfix class.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/AudioClip.h"
#include "engine/Object.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "ui/UIPackage.h"

namespace QelGame {

class ResourceManager final : public engine::ObjectBase, public IManager {
 public:
  QEL_TYPE(ResourceManager, "QelGame.ResourceManager", engine::ObjectBase)

  ResourceManager();
  ~ResourceManager() override;

  static std::shared_ptr<ResourceManager> instance();

  // A branch folder tried before the application's branch (empty: none).
  std::string debugBranch;

  // ---- manager slots
  void Initialize() override;
  void Tick() override;
  // Destroys every preloaded clip and drops the map (the next preload starts over).
  void Clear() override;
  void Destroy() override;

  // root + debugBranch + "/" + uiPath when that file exists (and debugBranch is set), else
  // root + branch + "/" + uiPath when it exists, else root + trunk + "/" + uiPath. "" for a
  // path that is not a plain relative one ("..", absolute, "\", ":"), or a branch that is not.
  std::string GetUIFullPath(const std::string& uiPath);
  // Desktop mode: the package registered under assetPath (registered now from loose files when
  // new); otherwise null. A missing description raises what the toolkit raises.
  std::shared_ptr<ui::UIPackage> AddPackageInPc(const std::string& assetPath);
  // Desktop mode, once per clear: starts reading the package's OGG sounds; each one that is read
  // becomes what the package's resource callback answers for that sound.
  void PreloadOggInPc(const std::shared_ptr<ui::UIPackage>& package);
  void preloadOggInPc(const std::shared_ptr<ui::UIPackage>& package);

  // The preloaded clips by package file path (null before the first preload after a clear).
  const std::optional<std::map<std::string, engine::Ref<engine::AudioClip>>>& preloadedOgg() const {
    return m_stringAudioDict;
  }

  // Tests: drops the instance.
  static void ResetForTests();

  static inline HotfixSlot<void(ResourceManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<ResourceManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<void(ResourceManager*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(ResourceManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(ResourceManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(ResourceManager*)> Hotfix0_Destroy;
  static inline HotfixSlot<std::string(ResourceManager*, const std::string&)> Hotfix0_GetUIFullPath;
  static inline HotfixSlot<std::shared_ptr<ui::UIPackage>(ResourceManager*, const std::string&)> Hotfix0_AddPackageInPc;
  static inline HotfixSlot<void(ResourceManager*, const std::shared_ptr<ui::UIPackage>&)> Hotfix0_PreloadOggInPc;
  static inline HotfixSlot<void(ResourceManager*, const std::shared_ptr<ui::UIPackage>&)> Hotfix0_preloadOggInPc;

 private:
  friend class HotfixSingletonMaker<ResourceManager>;
  void Construct();
  // The resource callback of a desktop package.
  engine::ObjectPtr LoadPackageFile(const std::string& name, const std::string& extension,
                                    const engine::TypeInfo* type, ui::DestroyMethod& destroyMethod);

  std::optional<std::map<std::string, engine::Ref<engine::AudioClip>>> m_stringAudioDict;
  // Raised by every clear: a preload that ends after it keeps nothing.
  std::uint64_t generation_ = 0;
  static inline std::shared_ptr<ResourceManager> s_instance;
};

}  // namespace QelGame
