// Asset bundles: files of named, typed assets (format: BundleFormat.h, docs/formats.md).
//
//   auto bundle = AssetBundle::LoadFromFile(path);           // null on failure (error logged)
//   auto tex = bundle->LoadAsset<Texture2D>("CarPaint");      // made on first load, then the same
//   auto all = bundle->LoadAllAssets(&Sprite::StaticType());
//   bundle->Unload(true);                                     // also destroys what it made
//
// - Assets are made on their first load and kept by the bundle: loading again gives the same
//   object. Unload(false) forgets them (they live on); Unload(true) destroys them at once. Either
//   way the bundle object is destroyed (reads null). Destroying a bundle is Unload(false).
// - A name matches an asset's name or its path, ignoring ASCII case. A type matches an asset of
//   that type or a derived one; null (or Object) matches any.
// - References to assets of other bundles resolve when the asset is made, against the bundles
//   loaded then (by bundle name); a bundle not loaded leaves the reference missing (null), as a
//   renderer's material whose bundle failed.
// - A second bundle of the same name is refused while the first is loaded.
// - Scene-object templates live in no scene; Instantiate copies them. Their components are plain
//   components (no behaviour runs on a template).
// - Asynchronous operations are done asyncLoadFrames() frames after they start (reading the result
//   earlier completes them at once).
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace engine {

namespace detail {
class BundleArchive;
}

class AssetBundle;

// An asynchronous bundle load.
class AssetBundleCreateRequest {
 public:
  // Completes the load when its frame has come.
  bool isDone();
  float progress();
  // The bundle (null on failure); completes the load now if it is not done.
  Ref<AssetBundle> assetBundle();

 private:
  friend class AssetBundle;
  struct Source;
  std::shared_ptr<Source> source_;
  std::int32_t readyFrame_ = 0;
  std::int32_t startFrame_ = 0;
  bool done_ = false;
  Ref<AssetBundle> bundle_;
};

// An asynchronous asset load from a bundle.
class AssetBundleRequest {
 public:
  bool isDone();
  float progress();
  // The first asset (null when none); completes the load now if it is not done.
  Ref<Object> asset();
  const std::vector<Ref<Object>>& allAssets();

 private:
  friend class AssetBundle;
  void Complete();
  Ref<AssetBundle> bundle_;
  std::string name_;  // empty: all assets
  const TypeInfo* type_ = nullptr;
  std::int32_t readyFrame_ = 0;
  std::int32_t startFrame_ = 0;
  bool done_ = false;
  std::vector<Ref<Object>> assets_;
};

class AssetBundle : public Object {
 public:
  QEL_TYPE(AssetBundle, "Engine.AssetBundle", Object)

  // Null (error logged) when the file cannot be read or is not a valid bundle, or when a bundle of
  // the same name is loaded.
  static Ref<AssetBundle> LoadFromFile(const std::string& path);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
  static Ref<AssetBundle> LoadFromMemory(std::span<const std::uint8_t> bytes);
  static Ref<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<std::uint8_t> bytes);

  static std::vector<Ref<AssetBundle>> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllObjects);
  // Frames an asynchronous operation takes (0: done when first asked). Default 1.
  static int asyncLoadFrames();
  static void set_asyncLoadFrames(int frames);
  static void ResetForTests();

  AssetBundle();
  ~AssetBundle() override;

  // Lower-cased asset paths, in bundle order, each once.
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;
  // The first matching asset, or null (also when it cannot be made: error logged).
  Ref<Object> LoadAsset(std::string_view name, const TypeInfo* type = nullptr);
  template <class T>
  Ref<T> LoadAsset(std::string_view name) {
    return RefCast<T>(LoadAsset(name, &T::StaticType()));
  }
  // Every asset of the type, in bundle order (those that cannot be made are left out).
  std::vector<Ref<Object>> LoadAllAssets(const TypeInfo* type = nullptr);
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const TypeInfo* type = nullptr);
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(const TypeInfo* type = nullptr);

  void Unload(bool unloadAllLoadedObjects);

  // The engine type of a manifest type name ("Texture2D"), null when unknown.
  static const TypeInfo* AssetTypeOf(std::string_view typeName);

 protected:
  void OnObjectDestroy() override;

 private:
  friend class AssetBundleCreateRequest;
  struct Entry;
  static Ref<AssetBundle> Open(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& what);
  Ref<Object> Make(std::size_t index);
  void Release(bool destroyObjects);

  std::shared_ptr<detail::BundleArchive> archive_;
  std::vector<Entry> entries_;
};

namespace detail {
// Unloads every bundle (destroying their objects) and drops the render-target pool and the global
// shader state (Engine::ResetForTests).
void ResetAssetsForTests();
}  // namespace detail

}  // namespace engine
