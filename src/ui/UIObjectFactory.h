// The object factory: makes UI objects by kind or from package items, with settable creators
// (the image loader's, and one per component item URL), and the pooling hooks of the object
// pool (framework addition).
//
// Disposal comes here first: ReturnObject pools a UI object of one of the 16 poolable kinds
// (plain object, image, movie clip, component, text field, rich text field, text input, group,
// graph, image loader, button, label, progress bar, slider, scroll bar, combo box) unless the
// scripts disabled its kind; lists, trees, windows and the UI root are destroyed as usual.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/Delegate.h"
#include "ui/DisplayObject.h"
#include "ui/FObjectPool.h"
#include "ui/GObject.h"

namespace ui {

class GLoader;
class GComponent;

class UIObjectFactory {
 public:
  using GLoaderCreator = engine::Delegate<std::shared_ptr<GLoader>()>;
  using GComponentCreator = engine::Delegate<std::shared_ptr<GComponent>()>;

  // Every image loader made from then on comes from `creator` (null: the toolkit's own).
  static void SetLoaderExtension(GLoaderCreator creator);
  static bool hasLoaderExtension();
  // Objects made from the component item at `url` come from `creator` (null: removed).
  static void SetPackageItemExtension(const std::string& url, GComponentCreator creator);
  // Drops every creator.
  static void Clear();

  // A new object of a kind (pooled when the pool has one).
  static std::shared_ptr<GObject> NewObject(ObjectType type);
  // The object made from a package item, built from it; null for items that make no object.
  static std::shared_ptr<GObject> NewObject(const std::shared_ptr<PackageItem>& item);

  // ---- pooling hooks
  // A pooled object of the kind when the pool gives one, else a new instance; null for a
  // null type or one the factory cannot make.
  static std::shared_ptr<GObject> EnsureGObject(const engine::TypeInfo* type);
  template <class T>
  static std::shared_ptr<T> EnsureGObject() {
    if (auto p = FObjectPool::GetObject<T>()) return p;
    return GObject::Make<T>();
  }
  // Display objects of the toolkit's kinds are taken from the pool the same way.
  template <class T>
  static std::shared_ptr<T> EnsureDisplayObject() {
    if (auto p = FObjectPool::GetObject<T>()) return p;
    return DisplayObject::Make<T>();
  }
  // Lets EnsureGObject(type) make T (the built-in kinds are known already).
  template <class T>
  static void RegisterType() {
    RegisterMaker(T::StaticType(), [] { return std::static_pointer_cast<GObject>(GObject::Make<T>()); });
  }

  static bool ReturnObject(const std::shared_ptr<GObject>& obj);
  static bool ReturnDisplayObject(const std::shared_ptr<DisplayObject>& obj);
  static void SetTypeMax(const engine::TypeInfo* type, int max);
  // Pools eachCount new objects of every poolable kind; a kind the pool refuses (at its cap, or
  // the pool off) gets no more, and the call ends once every kind is refused. A count above
  // kMaxPreCreateCount is refused with std::out_of_range before anything is made.
  static constexpr int kMaxPreCreateCount = 1000;
  static void PreCreateGObjects(int eachCount);
  static void PreCreateDisplayObjects(int eachCount);
  static void AddDisablePoolableTypeName(const std::string& typeName);
  static void UsePoolMaxCountPreset(int level);

  static const std::set<std::string>& poolableGObjectTypeNames();
  static const std::set<std::string>& disablePoolableTypeNames();

  // Creators and disabled kinds back to start (tests).
  static void ResetForTests();

 private:
  static void RegisterMaker(const engine::TypeInfo& type, std::function<std::shared_ptr<GObject>()> make);
};

}  // namespace ui
