/*
 * Reads package descriptions into items, registers each package process-wide, and turns names or
 * URLs into items, objects, textures and sounds. A load runs from the callback through a byte
 * copy, the parse and a clash check to the registry; failing any step leaves the package
 * unregistered. Textures and clips come later through the same callback, when an item first needs
 * them, and stay in the item until UnloadAssets drops them. The registry holds packages strongly
 * while items point back weakly, so an item kept after its package is freed has no owner.
 */
#include "ui/UIPackage.h"

#include <map>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "ui/GObject.h"
#include "ui/UIObjectFactory.h"
#include "ui/Vexa.h"

namespace ui {
namespace {

// The three containers describe the same set of packages and must change together. A package with
// an asset path has two keys in byId, its id and that path, so both share one key space.
struct Registry {
  std::map<std::string, std::shared_ptr<UIPackage>, std::less<>> byId;  // ids and asset paths
  std::map<std::string, std::shared_ptr<UIPackage>, std::less<>> byName;
  std::vector<std::shared_ptr<UIPackage>> list;
};

Registry& Packages() {
  static Registry* r = new Registry;  // never freed: packages may be reached at exit
  return *r;
}

// Splits at the last dot: "a.b.png" gives "a.b" here and ".png" from ExtensionOf. Without a dot,
// or with only a leading one, the whole name stays here and the extension is empty, so the two
// parts still join back into the file name.
std::string WithoutExtension(const std::string& file) {
  const auto dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string ExtensionOf(const std::string& file) {
  const auto dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string{} : file.substr(dot);
}

// The bytes of a description answer: raw bytes or a text asset.
bool DescriptionBytes(const engine::ObjectPtr& answer, std::vector<std::uint8_t>& out) {
  if (auto raw = std::dynamic_pointer_cast<RawBytes>(answer)) {
    out = raw->bytes;
    return true;
  }
  if (auto text = std::dynamic_pointer_cast<engine::TextAsset>(answer); text && text->IsAlive()) {
    out.assign(text->text().begin(), text->text().end());
    return true;
  }
  return false;
}

// Byte loading and registration are left to the span overload of AddPackage. A path already
// registered returns its package without asking the callback again.
std::shared_ptr<UIPackage> AddFromCallback(const std::string& assetPath, const UIPackage::LoadResource& loadFunc) {
  if (auto existing = UIPackage::GetById(assetPath)) return existing;
  // A callback that leaves the method alone gets None for its description, whereas the texture and
  // sound getters start from Destroy.
  DestroyMethod method = DestroyMethod::None;
  engine::ObjectPtr answer;
  if (loadFunc) answer = loadFunc(assetPath + "_gvx", ".bytes", &engine::TextAsset::StaticType(), method);
  std::vector<std::uint8_t> bytes;
  // The copy must come before the release, which may destroy the asset holding the text. An answer
  // of an unusable kind is released too, as the failure check comes afterwards.
  const bool answered = DescriptionBytes(answer, bytes);
  // The description's asset is not needed once its bytes are copied.
  if (auto obj = std::dynamic_pointer_cast<engine::Object>(answer)) ReleaseResource(engine::Ref<engine::Object>(obj), method);
  if (!answered) {
    const std::string msg = "Gavix: Cannot load ui package in '" + assetPath + "'";
    if (engine::Application::isPlaying()) throw std::runtime_error(msg);
    engine::Debug::LogWarning(msg);
    return nullptr;  // no data: nothing to load
  }
  return UIPackage::AddPackage(bytes, assetPath, loadFunc);
}

}  // namespace

// The wrapper is shared, so whoever still holds it sees a null nativeClip() from here on.
void NAudioClip::Unload() {
  ReleaseResource(clip_, destroyMethod_);
  clip_ = nullptr;
}

std::shared_ptr<UIPackage> UIPackage::AddPackage(const std::string& assetPath, LoadResource loadFunc) {
  return AddFromCallback(assetPath, loadFunc);
}

// No separate path is needed, because DescriptionBytes accepts raw bytes and text assets alike.
std::shared_ptr<UIPackage> UIPackage::AddPackageEx(const std::string& assetPath, LoadResource loadFunc) {
  return AddPackage(assetPath, std::move(loadFunc));
}

std::shared_ptr<UIPackage> UIPackage::AddPackage(std::span<const std::uint8_t> descData,
                                                 const std::string& assetNamePrefix, LoadResource loadFunc) {
  // The package must already be owned by a shared_ptr when LoadDescription runs, since that calls
  // shared_from_this. The asset path is set beforehand as well, because the parse error message
  // prints it.
  auto pkg = std::make_shared<UIPackage>();
  pkg->loadFunc_ = std::move(loadFunc);
  pkg->assetPath_ = assetNamePrefix;
  pkg->assetNamePrefix_ = assetNamePrefix;
  if (!pkg->LoadDescription(descData)) return nullptr;
  return Register(std::move(pkg), assetNamePrefix);
}

// Parsing fills a local description first, so bytes that do not read leave id, name and items
// untouched.
bool UIPackage::LoadDescription(std::span<const std::uint8_t> bytes) {
  PackageDesc desc;
  std::string error;
  if (!ParsePackageDescription(bytes, desc, error)) {
    engine::Debug::LogError("Gavix: the package in '" + assetPath_ + "' does not read: " + error);
    return false;
  }
  id_ = desc.id;
  name_ = desc.name;
  auto self = std::static_pointer_cast<UIPackage>(shared_from_this());
  items_.reserve(desc.items.size());
  for (auto& d : desc.items) {
    auto item = std::make_shared<PackageItem>();
    // Moves the parsed fields into the item's ItemDesc base; `d` is spent after this.
    static_cast<ItemDesc&>(*item) = std::move(d);
    // Stored weakly: the package owns its items, and a strong pointer back would keep both alive
    // forever.
    item->owner_ = self;
    items_.push_back(std::move(item));
  }
  return true;
}

// Checks id, name and asset path before inserting anything, so a refusal leaves the registry as it
// was. Loading the same description bytes twice makes a second package object, which clashes with
// the first and yields null, not the registered one.
std::shared_ptr<UIPackage> UIPackage::Register(std::shared_ptr<UIPackage> pkg, const std::string& assetPath) {
  Registry& r = Packages();
  auto clash = [&](const std::shared_ptr<UIPackage>& other) { return other && other != pkg; };
  if (clash(GetById(pkg->id_)) || clash(GetByName(pkg->name_)) || (!assetPath.empty() && clash(GetById(assetPath)))) {
    engine::Debug::LogError("Gavix: package '" + pkg->name_ + "' (" + pkg->id_ + ") in '" + assetPath +
                            "' clashes with a registered package");
    return nullptr;
  }
  r.byId[pkg->id_] = pkg;
  // An empty path is never a key; otherwise two packages made from bytes without a prefix would
  // collide on "".
  if (!assetPath.empty()) r.byId[assetPath] = pkg;
  r.byName[pkg->name_] = pkg;
  r.list.push_back(pkg);
  return pkg;
}

std::shared_ptr<UIPackage> UIPackage::GetById(const std::string& id) {
  auto& m = Packages().byId;
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second;
}

std::shared_ptr<UIPackage> UIPackage::GetByName(const std::string& name) {
  auto& m = Packages().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// Returns a copy, so a caller can remove packages while looping over the result.
std::vector<std::shared_ptr<UIPackage>> UIPackage::GetPackages() { return Packages().list; }

// An id or asset path wins over a name when the text matches both. The local pointer keeps the
// package alive while its registry entries go.
void UIPackage::RemovePackage(const std::string& packageIdOrName) {
  auto pkg = GetById(packageIdOrName);
  if (!pkg) pkg = GetByName(packageIdOrName);
  if (!pkg) return;
  pkg->UnloadAssets();
  Registry& r = Packages();
  // Erases by package, not by key, since the id and the asset path may both lead to it.
  std::erase_if(r.byId, [&](const auto& kv) { return kv.second == pkg; });
  std::erase_if(r.byName, [&](const auto& kv) { return kv.second == pkg; });
  std::erase(r.list, pkg);
}

void UIPackage::RemoveAllPackages() {
  Registry& r = Packages();
  // The registry is emptied before any asset is released, so lookups made during the unloading
  // find no package.
  auto list = std::move(r.list);
  r.list.clear();
  r.byId.clear();
  r.byName.clear();
  for (auto& p : list) p->UnloadAssets();
}

std::string UIPackage::GetItemURL(const std::string& pkgName, const std::string& resName) {
  auto pkg = GetByName(pkgName);
  if (!pkg) return {};
  auto item = pkg->GetItemByName(resName);
  return item ? URL_PREFIX + pkg->id_ + item->id : std::string{};
}

std::shared_ptr<PackageItem> UIPackage::GetItemByURL(const std::string& url) {
  const std::string prefix = URL_PREFIX;
  if (url.size() <= prefix.size() || url.compare(0, prefix.size(), prefix) != 0) return nullptr;
  const std::string rest = url.substr(prefix.size());
  const auto slash = rest.find('/');
  if (slash != std::string::npos) {
    auto pkg = GetByName(rest.substr(0, slash));
    return pkg ? pkg->GetItemByName(rest.substr(slash + 1)) : nullptr;
  }
  // "<package id><item id>": the registered id that starts the text, the longest first.
  std::shared_ptr<UIPackage> best;
  // With ids "ab" and "abcd", the text "abcdx1" picks "abcd" and item "x1"; there is no second try
  // with "ab" if that item is missing. An id with nothing after it does not match.
  for (auto& p : Packages().list)
    if (rest.size() > p->id_.size() && rest.compare(0, p->id_.size(), p->id_) == 0 &&
        (!best || p->id_.size() > best->id_.size()))
      best = p;
  return best ? best->GetItem(rest.substr(best->id_.size())) : nullptr;
}

std::shared_ptr<GObject> UIPackage::CreateObject(const std::string& pkgName, const std::string& resName) {
  auto pkg = GetByName(pkgName);
  if (!pkg) {
    engine::Debug::LogError("Gavix: package not found - " + pkgName);
    return nullptr;
  }
  return pkg->CreateObject(resName);
}

std::shared_ptr<GObject> UIPackage::CreateObjectFromURL(const std::string& url) {
  auto item = GetItemByURL(url);
  if (!item) {
    engine::Debug::LogError("Gavix: resource not found - " + url);
    return nullptr;
  }
  // The factory may still return null for an item that makes no object, and no error is logged
  // here for that.
  return UIObjectFactory::NewObject(item);
}

std::shared_ptr<PackageItem> UIPackage::GetItem(const std::string& itemId) const {
  for (auto& i : items_)
    if (i->id == itemId) return i;
  return nullptr;
}

// The first match in description order wins; a later item of the same name can be reached only by
// its id.
std::shared_ptr<PackageItem> UIPackage::GetItemByName(const std::string& itemName) const {
  for (auto& i : items_)
    if (i->name == itemName) return i;
  return nullptr;
}

std::shared_ptr<GObject> UIPackage::CreateObject(const std::string& resName) {
  auto item = GetItemByName(resName);
  if (!item) {
    engine::Debug::LogError("Gavix: resource not found - " + resName + " in " + name_);
    return nullptr;
  }
  return UIObjectFactory::NewObject(item);
}

// With an empty prefix the underscore is dropped too, so "atlas0.png" is asked for as "atlas0".
// Without a callback the answer is null, which the getters record as a failed load.
engine::ObjectPtr UIPackage::Ask(const std::string& file, const engine::TypeInfo* type, DestroyMethod& method) {
  if (!loadFunc_) return nullptr;
  const std::string stem = WithoutExtension(file);
  const std::string name = assetNamePrefix_.empty() ? stem : assetNamePrefix_ + "_" + stem;
  return loadFunc_(name, ExtensionOf(file), type, method);
}

// An atlas is loaded through the callback; an image calls back into this method for its atlas and
// wraps the part given by its rectangle. Items of another package, or whose owner is gone, give
// null, as do other kinds.
std::shared_ptr<Vexa> UIPackage::GetItemTexture(const std::shared_ptr<PackageItem>& item) {
  if (!item || item->owner().get() != this) return nullptr;
  if (item->type == PackageItemType::Atlas) {
    if (!item->texture_ && !item->loadFailed_) {
      DestroyMethod method = DestroyMethod::Destroy;
      auto answer = std::dynamic_pointer_cast<NativeTexture>(Ask(item->file, &NativeTextureType(), method));
      if (answer && answer->IsAlive()) {
        item->texture_ = std::make_shared<Vexa>(engine::Ref<NativeTexture>(answer));
        item->texture_->set_destroyMethod(method);
      } else {
        // Remembered so that later calls neither ask nor warn again until UnloadAssets clears it.
        item->loadFailed_ = true;
        engine::Debug::LogWarning("Gavix: texture '" + item->file + "' not found in " + name_);
      }
    }
    return item->texture_ ? item->texture_ : Vexa::Empty();
  }
  if (item->type == PackageItemType::Image) {
    if (!item->texture_) {
      auto atlas = GetItem(item->atlas);
      auto root = GetItemTexture(atlas);
      // A missing atlas item arrives as null and a failed load as the empty wrapper. Neither is
      // stored in the image, so it can pick up the real atlas once a later load works.
      if (!root || root == Vexa::Empty()) return Vexa::Empty();
      item->texture_ = std::make_shared<Vexa>(root, item->rect, item->rotated);
    }
    return item->texture_;
  }
  return nullptr;
}

// A failed load is remembered as for textures, but the result is null and no warning is logged.
std::shared_ptr<NAudioClip> UIPackage::GetItemAudioClip(const std::shared_ptr<PackageItem>& item) {
  if (!item || item->owner().get() != this || item->type != PackageItemType::Sound) return nullptr;
  if (!item->audioClip_ && !item->loadFailed_) {
    DestroyMethod method = DestroyMethod::Destroy;
    auto clip = std::dynamic_pointer_cast<engine::AudioClip>(Ask(item->file, &engine::AudioClip::StaticType(), method));
    if (clip && clip->IsAlive())
      item->audioClip_ = std::make_shared<NAudioClip>(engine::Ref<engine::AudioClip>(clip), method);
    else
      item->loadFailed_ = true;
  }
  return item->audioClip_;
}

void UIPackage::UnloadAssets() {
  for (auto& item : items_) {
    // Only atlases are disposed, because image textures are parts of an atlas and own no resource
    // to release; they are just dropped.
    if (item->type == PackageItemType::Atlas && item->texture_) item->texture_->Dispose();
    item->texture_.reset();
    if (item->audioClip_) item->audioClip_->Unload();
    item->audioClip_.reset();
    item->loadFailed_ = false;
  }
}

}  // namespace ui
