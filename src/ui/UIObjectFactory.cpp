/*
 * Makes UI objects by kind, by type or from a package item, and decides which discarded objects
 * may go back to the pool. Types are known by their full name: making one by type tries
 * FObjectPool first and then the registered maker. An item extension or the loader extension gets
 * the first say, and the built-in kind stands in when it is absent or yields null. The settings
 * live in one state object, filled with the built-in kinds on first use; Clear drops the
 * extensions but leaves those kinds in place.
 */
#include "ui/UIObjectFactory.h"

#include <map>
#include <stdexcept>
#include <string>

#include "engine/Debug.h"
#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/Stage.h"
#include "ui/UIPackage.h"

namespace ui {
namespace {

// itemCreators is keyed by item URL; makers, poolable and disabled by a type's full name. When a
// UI object is returned, disabled wins over poolable.
struct FactoryState {
  UIObjectFactory::GLoaderCreator loaderCreator;
  std::map<std::string, UIObjectFactory::GComponentCreator, std::less<>> itemCreators;
  std::map<std::string, std::function<std::shared_ptr<GObject>()>, std::less<>> makers;
  std::set<std::string> poolable;
  std::set<std::string> disabled;
  bool built = false;
};

template <class T>
void Known(FactoryState& s, bool poolable) {
  s.makers[T::StaticType().fullName] = [] { return std::static_pointer_cast<GObject>(GObject::Make<T>()); };
  if (poolable) s.poolable.insert(T::StaticType().fullName);
}

FactoryState& S() {
  // Never freed, so the state stays usable while other statics are torn down at exit.
  static FactoryState* s = new FactoryState;
  if (!s->built) {
    // The kind sets are built when the factory is first used.
    s->built = true;
    Known<GObject>(*s, true);
    Known<GImage>(*s, true);
    Known<GMovieClip>(*s, true);
    Known<GComponent>(*s, true);
    Known<GTextField>(*s, true);
    Known<GRichTextField>(*s, true);
    Known<GTextInput>(*s, true);
    Known<GGroup>(*s, true);
    Known<GGraph>(*s, true);
    Known<GLoader>(*s, true);
    Known<GButton>(*s, true);
    Known<GLabel>(*s, true);
    Known<GProgressBar>(*s, true);
    Known<GSlider>(*s, true);
    Known<GScrollBar>(*s, true);
    Known<GComboBox>(*s, true);
    // These three can be made but are not in the poolable set, so ReturnObject refuses them.
    Known<GList>(*s, false);
    Known<GTree>(*s, false);
    Known<Window>(*s, false);
  }
  return *s;
}

}  // namespace

void UIObjectFactory::SetLoaderExtension(GLoaderCreator creator) { S().loaderCreator = std::move(creator); }
bool UIObjectFactory::hasLoaderExtension() { return static_cast<bool>(S().loaderCreator); }

// An empty creator removes the entry. The URL is turned into prefix, package id and item id only
// if it resolves at this moment, so the item has to be known before the call. An unresolved URL is
// stored as given, while NewObject looks up the id form alone.
void UIObjectFactory::SetPackageItemExtension(const std::string& url, GComponentCreator creator) {
  // Stored under the item's id form, so both URL forms find it.
  std::string key = url;
  if (auto item = UIPackage::GetItemByURL(url); item && item->owner())
    key = std::string(UIPackage::URL_PREFIX) + item->owner()->id() + item->id;
  if (creator)
    S().itemCreators[key] = std::move(creator);
  else
    S().itemCreators.erase(key);
}

void UIObjectFactory::Clear() {
  S().loaderCreator = nullptr;
  S().itemCreators.clear();
}

// Replaces an earlier maker of the same full name. It does not make the type poolable, and objects
// already in the pool are still handed out before the new maker is asked.
void UIObjectFactory::RegisterMaker(const engine::TypeInfo& type, std::function<std::shared_ptr<GObject>()> make) {
  S().makers[type.fullName] = std::move(make);
}

std::shared_ptr<GObject> UIObjectFactory::NewObject(ObjectType type) {
  switch (type) {
    case ObjectType::Image: return EnsureGObject<GImage>();
    case ObjectType::MovieClip: return EnsureGObject<GMovieClip>();
    case ObjectType::Graph: return EnsureGObject<GGraph>();
    case ObjectType::Loader:
      if (auto& creator = S().loaderCreator) {
        auto creator0 = creator;  // the creator may replace itself
        if (auto l = creator0()) return l;
        engine::Debug::LogError("Gavix: the image-loader creator made no loader");
      }
      return EnsureGObject<GLoader>();
    case ObjectType::Group: return EnsureGObject<GGroup>();
    case ObjectType::Text: return EnsureGObject<GTextField>();
    case ObjectType::RichText: return EnsureGObject<GRichTextField>();
    case ObjectType::InputText: return EnsureGObject<GTextInput>();
    case ObjectType::Component: return EnsureGObject<GComponent>();
    case ObjectType::List: return EnsureGObject<GList>();
    case ObjectType::Label: return EnsureGObject<GLabel>();
    case ObjectType::Button: return EnsureGObject<GButton>();
    case ObjectType::ComboBox: return EnsureGObject<GComboBox>();
    case ObjectType::ProgressBar: return EnsureGObject<GProgressBar>();
    case ObjectType::Slider: return EnsureGObject<GSlider>();
    case ObjectType::ScrollBar: return EnsureGObject<GScrollBar>();
    case ObjectType::Tree: return EnsureGObject<GTree>();
  }
  return nullptr;
}

std::shared_ptr<GObject> UIObjectFactory::NewObject(const std::shared_ptr<PackageItem>& item) {
  if (!item) return nullptr;
  std::shared_ptr<GObject> obj;
  switch (item->type) {
    case PackageItemType::Image:
      obj = NewObject(ObjectType::Image);
      break;
    case PackageItemType::MovieClip:
      obj = NewObject(ObjectType::MovieClip);
      break;
    case PackageItemType::Component: {
      if (auto pkg = item->owner()) {
        auto it = S().itemCreators.find(std::string(UIPackage::URL_PREFIX) + pkg->id() + item->id);
        if (it != S().itemCreators.end()) {
          // Copied so that a creator which registers or clears extensions while running does not
          // destroy the function being called.
          auto creator = it->second;
          obj = creator();
        }
      }
      // Covers an item without an extension as well as a creator that returned null.
      if (!obj) obj = NewObject(item->objectType);
      break;
    }
    default:
      engine::Debug::LogError("Gavix: item '" + item->name + "' makes no object");
      return nullptr;
  }
  if (!obj) return nullptr;
  // ConstructFromResource takes no argument, so the item must be on the object before it runs.
  // This holds for objects made by an extension too.
  obj->SetPackageItem(item);
  obj->ConstructFromResource();
  return obj;
}

std::shared_ptr<GObject> UIObjectFactory::EnsureGObject(const engine::TypeInfo* type) {
  if (!type) return nullptr;
  if (auto p = std::dynamic_pointer_cast<GObject>(FObjectPool::GetObject(type))) return p;
  auto it = S().makers.find(type->fullName);
  return it == S().makers.end() ? nullptr : it->second();
}

bool UIObjectFactory::ReturnObject(const std::shared_ptr<GObject>& obj) {
  if (!obj || obj->isDisposed()) return false;
  const std::string name = obj->GetType().fullName;
  if (S().disabled.count(name) || !S().poolable.count(name)) return false;
  return FObjectPool::ReturnObject(obj);
}

bool UIObjectFactory::ReturnDisplayObject(const std::shared_ptr<DisplayObject>& obj) {
  // Display objects carry their own poolable flag instead of a name in the poolable set; the
  // disabled names apply to both sorts.
  if (!obj || obj->isDisposed() || !obj->poolable()) return false;
  if (std::dynamic_pointer_cast<Stage>(obj)) return false;
  // A display object still owned by a UI object goes with it, never alone.
  if (obj->gOwner()) return false;
  if (S().disabled.count(obj->GetType().fullName)) return false;
  return FObjectPool::ReturnObject(obj);
}

void UIObjectFactory::SetTypeMax(const engine::TypeInfo* type, int max) { FObjectPool::SetTypeMax(type, max); }

namespace {
// False when the pool refused the new object (it is disposed then).
template <class T>
bool PoolNewObject() {
  auto obj = GObject::Make<T>();
  if (FObjectPool::ReturnObject(obj)) return true;
  obj->Dispose();
  return false;
}
template <class T>
bool PoolNewDisplayObject() {
  auto obj = DisplayObject::Make<T>();
  if (FObjectPool::ReturnObject(obj)) return true;
  obj->Dispose();
  return false;
}

// eachCount rounds of Make..., in order; the rounds end once the pool refuses every object of one.
template <auto... Make>
void PreCreateRounds(const char* what, int eachCount) {
  // Checked before the first object is made, so a refused count leaves the pool untouched. Zero or
  // less runs no round.
  if (eachCount > UIObjectFactory::kMaxPreCreateCount)
    throw std::out_of_range(std::string(what) + ": eachCount must be at most " +
                            std::to_string(UIObjectFactory::kMaxPreCreateCount));
  for (int i = 0; i < eachCount; ++i) {
    // Make() stands left of the || so that it runs for each type; with taken first, one success
    // would skip the rest. If the pool takes only the second of nine objects, taken is true and
    // another round may follow. If it takes none, all nine were disposed and further rounds would
    // be wasted work.
    bool taken = false;
    ((taken = Make() || taken), ...);
    if (!taken) return;
  }
}
}  // namespace

void UIObjectFactory::PreCreateGObjects(int eachCount) {
  PreCreateRounds<&PoolNewObject<GComponent>, &PoolNewObject<GImage>, &PoolNewObject<GTextField>,
                  &PoolNewObject<GRichTextField>, &PoolNewObject<GGraph>, &PoolNewObject<GLoader>,
                  &PoolNewObject<GButton>, &PoolNewObject<GLabel>, &PoolNewObject<GMovieClip>>("PreCreateGObjects",
                                                                                                 eachCount);
}

// Container is listed twice, so a round makes two: an eachCount of 3 gives up to 6 containers but
// at most 3 of each other type.
void UIObjectFactory::PreCreateDisplayObjects(int eachCount) {
  PreCreateRounds<&PoolNewDisplayObject<Container>, &PoolNewDisplayObject<Container>, &PoolNewDisplayObject<Shape>,
                  &PoolNewDisplayObject<Image>, &PoolNewDisplayObject<TextField>,
                  &PoolNewDisplayObject<RichTextField>, &PoolNewDisplayObject<MovieClip>>("PreCreateDisplayObjects",
                                                                                          eachCount);
}

void UIObjectFactory::AddDisablePoolableTypeName(const std::string& typeName) { S().disabled.insert(typeName); }

void UIObjectFactory::UsePoolMaxCountPreset(int) {}

const std::set<std::string>& UIObjectFactory::poolableGObjectTypeNames() { return S().poolable; }
const std::set<std::string>& UIObjectFactory::disablePoolableTypeNames() { return S().disabled; }

void UIObjectFactory::ResetForTests() {
  Clear();
  // The built-in makers and the poolable set stay, since S() fills them only once.
  S().disabled.clear();
}

}  // namespace ui
