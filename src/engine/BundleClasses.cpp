/*
 * Keeps two name-to-class tables, one for data assets and one for components, which the Register
 * functions fill and the Find functions search for the bundle checks. Node stands apart: it turns
 * a checked node reference into an object found from a given one.
 */
#include "engine/BundleClasses.h"

#include <map>

#include "engine/GameObject.h"

namespace engine {
namespace {

struct Classes {
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, BundleDataClass, std::less<>> data;
  std::map<std::string, BundleComponentClass, std::less<>> components;
};

Classes& Registry() {
  static Classes c;  // main thread only
  return c;
}

}  // namespace

Ref<GameObject> BundleRefs::Node(const GameObject& from, const bundle::Json& ref) {
  if (!ref.is_object()) return nullptr;
  auto it = ref.find("node");
  if (it == ref.end() || !it->is_string()) return nullptr;
  auto t = from.transform();
  auto found = t ? t->Find(it->get_ref<const std::string&>()) : nullptr;
  return found ? found->gameObject() : nullptr;
}

void RegisterBundleDataClass(std::string className, BundleDataClass cls) {
  Registry().data.insert_or_assign(std::move(className), std::move(cls));
}

void RegisterBundleComponentClass(std::string typeName, BundleComponentClass cls) {
  Registry().components.insert_or_assign(std::move(typeName), std::move(cls));
}

const BundleDataClass* FindBundleDataClass(std::string_view className) {
  const auto& m = Registry().data;
  auto it = m.find(className);
  // The pointer stays good as the map grows, but registering the name again overwrites what it
  // points to.
  return it == m.end() ? nullptr : &it->second;
}

const BundleComponentClass* FindBundleComponentClass(std::string_view typeName) {
  const auto& m = Registry().components;
  auto it = m.find(typeName);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace engine
