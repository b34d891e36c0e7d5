// UI packages: a description (docs/formats.md, "UI package descriptions") and the resources
// it names, handed in by the package's resource callback, registered by id, name and asset
// path.
//
// The resource callback is asked (name, extension, requested type) and answers an object and
// what the toolkit does with it when it is done (DestroyMethod). Names are the asset path
// plus "_" plus the file's name without extension: the description of "ui/Loading" is
// "ui/Loading_gvx" ".bytes", its first atlas "ui/Loading_atlas0" ".png". Atlases and sounds
// are asked for when first needed and released by UnloadAssets.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Delegate.h"
#include "engine/Object.h"
#include "ui/PackageDescription.h"
#include "ui/UITypes.h"

namespace ui {

class GObject;
class UIPackage;
class Vexa;

// Raw bytes handed to the toolkit as an object (a description answered by AddPackageEx's
// callback).
class RawBytes : public engine::ObjectBase {
 public:
  QEL_TYPE(RawBytes, "Gavix.RawBytes", engine::ObjectBase)
  RawBytes() = default;
  explicit RawBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
  std::vector<std::uint8_t> bytes;
};

// A sound of a package: the engine clip and what releasing it means.
class NAudioClip : public engine::ObjectBase {
 public:
  QEL_TYPE(NAudioClip, "Gavix.NAudioClip", engine::ObjectBase)
  NAudioClip(engine::Ref<engine::AudioClip> clip, DestroyMethod method)
      : clip_(std::move(clip)), destroyMethod_(method) {}
  engine::Ref<engine::AudioClip> nativeClip() const { return clip_; }
  DestroyMethod destroyMethod() const { return destroyMethod_; }
  // Releases the clip as its destroy method says and forgets it.
  void Unload();

 private:
  engine::Ref<engine::AudioClip> clip_;
  DestroyMethod destroyMethod_;
};

class PackageItem : public engine::ObjectBase, public ItemDesc {
 public:
  QEL_TYPE(PackageItem, "Gavix.PackageItem", engine::ObjectBase)
  std::shared_ptr<UIPackage> owner() const { return owner_.lock(); }

 private:
  friend class UIPackage;
  std::weak_ptr<UIPackage> owner_;
  std::shared_ptr<Vexa> texture_;        // atlases and images, once loaded
  std::shared_ptr<NAudioClip> audioClip_;  // sounds, once loaded
  bool loadFailed_ = false;              // asked once and not answered
};

class UIPackage : public engine::ObjectBase {
 public:
  QEL_TYPE(UIPackage, "Gavix.UIPackage", engine::ObjectBase)

  static constexpr const char* URL_PREFIX = "ui://";

  // (name, extension, requested type, out destroy method) -> object or null.
  using LoadResource = engine::Delegate<engine::ObjectPtr(const std::string& name, const std::string& extension,
                                                          const engine::TypeInfo* type, DestroyMethod& destroyMethod)>;

  // The package registered under assetPath (as id or asset path), or a new one whose
  // description the callback answers as a text asset (raw bytes are taken too). No
  // description: a std::runtime_error while the application is playing, else a warning and
  // null. A description that does not read: an error logged and null.
  static std::shared_ptr<UIPackage> AddPackage(const std::string& assetPath, LoadResource loadFunc);
  // The same entry for a callback that answers the description as raw bytes (framework
  // addition); returns the package already registered under assetPath.
  static std::shared_ptr<UIPackage> AddPackageEx(const std::string& assetPath, LoadResource loadFunc);
  // A package from description bytes; resources named with `assetNamePrefix` + "_".
  static std::shared_ptr<UIPackage> AddPackage(std::span<const std::uint8_t> descData,
                                               const std::string& assetNamePrefix, LoadResource loadFunc);

  static std::shared_ptr<UIPackage> GetById(const std::string& id);
  static std::shared_ptr<UIPackage> GetByName(const std::string& name);
  static std::vector<std::shared_ptr<UIPackage>> GetPackages();
  // Unloads the package's assets and forgets it (by id, asset path or name); nothing when unknown.
  static void RemovePackage(const std::string& packageIdOrName);
  static void RemoveAllPackages();

  // "ui://<package name>/<item name>" or "ui://<package id><item id>".
  static std::shared_ptr<PackageItem> GetItemByURL(const std::string& url);
  static std::string GetItemURL(const std::string& pkgName, const std::string& resName);
  static std::shared_ptr<GObject> CreateObject(const std::string& pkgName, const std::string& resName);
  static std::shared_ptr<GObject> CreateObjectFromURL(const std::string& url);

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& assetPath() const { return assetPath_; }
  const std::vector<std::shared_ptr<PackageItem>>& GetItems() const { return items_; }
  std::shared_ptr<PackageItem> GetItem(const std::string& itemId) const;
  std::shared_ptr<PackageItem> GetItemByName(const std::string& itemName) const;
  // The object made from an item by name (components, images, movie clips); null with an
  // error logged when there is none.
  std::shared_ptr<GObject> CreateObject(const std::string& resName);

  // An image's (or atlas's) texture wrapper, loading its atlas on first use; the shared empty
  // wrapper (with a warning, once) when the callback has no texture for it.
  std::shared_ptr<Vexa> GetItemTexture(const std::shared_ptr<PackageItem>& item);
  // A sound item's clip, loaded on first use; null when the callback has none.
  std::shared_ptr<NAudioClip> GetItemAudioClip(const std::shared_ptr<PackageItem>& item);
  // Releases every loaded atlas and sound as its destroy method says; the package stays
  // registered and loads them again when asked.
  void UnloadAssets();

  LoadResource loadFunc() const { return loadFunc_; }

 private:
  static std::shared_ptr<UIPackage> Register(std::shared_ptr<UIPackage> pkg, const std::string& assetPath);
  bool LoadDescription(std::span<const std::uint8_t> bytes);
  engine::ObjectPtr Ask(const std::string& file, const engine::TypeInfo* type, DestroyMethod& method);

  std::string id_;
  std::string name_;
  std::string assetPath_;
  std::string assetNamePrefix_;
  LoadResource loadFunc_;
  std::vector<std::shared_ptr<PackageItem>> items_;
};

}  // namespace ui
