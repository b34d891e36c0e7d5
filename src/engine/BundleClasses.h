// Classes that layers above the engine make bundles able to hold (docs/formats.md, "Bundles"):
// data assets ("DataAsset" records naming a registered class) and template components (a
// COMPONENT record whose type names a registered class). The engine knows nothing of them but
// their registration: a check of the record, run by the reader and the writer alike, and a maker
// run when the asset (or the template holding the component) is made.
//
// A record of a class that is not registered refuses the bundle, as an unknown asset type does.
// Register before opening bundles (the layers' install functions do). Main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Object.h"

namespace engine {

class GameObject;

namespace bundle {

// Thrown by the checks; the message names the place ("asset 3 (hero).fields.boneNames[2] ...").
struct FormatError {
  std::string message;
};

using Json = nlohmann::json;

// The record checks of the bundle format, for the registered classes' own checks. Each throws
// FormatError naming `where` (the record's place, to which the checks add the key); a missing key
// passes unless it is required.
void CheckBool(const Json& o, const char* key, const std::string& where);
void CheckInt(const Json& o, const char* key, const std::string& where, std::int64_t lo, std::int64_t hi,
              bool required = false);
void CheckNumber(const Json& o, const char* key, const std::string& where, bool required = false);
// A text of at most 1024 bytes without NUL.
void CheckText(const Json& o, const char* key, const std::string& where, bool required = false);
void CheckTexts(const Json& o, const char* key, const std::string& where);
// A REF to an asset (REF or null when nullable).
void CheckRef(const Json& o, const char* key, const std::string& where, bool nullable = true);
// A NODE-REF to an object of the same template, or null: {"node": PATH}, PATH being names of
// children separated by "/" from the object carrying the component ("" is that object).
void CheckNodeRef(const Json& o, const char* key, const std::string& where);
// An array of at most `max` elements, each passing `each(element, its place)`.
void CheckArray(const Json& o, const char* key, const std::string& where, std::size_t max,
                const std::function<void(const Json&, const std::string&)>& each);

}  // namespace bundle

// Resolves the REFs of the asset being made (a bundle not loaded or an asset missing gives null).
class BundleRefs {
 public:
  virtual ~BundleRefs() = default;
  virtual Ref<Object> Get(const bundle::Json& ref, const TypeInfo& type) const = 0;
  template <class T>
  Ref<T> Get(const bundle::Json& ref) const {
    return RefCast<T>(Get(ref, T::StaticType()));
  }
  // The REF at record[key]; null when the key is missing or null.
  template <class T>
  Ref<T> Field(const bundle::Json& record, const char* key) const {
    auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : Get<T>(*it);
  }
  // Runs `step` once the template being made is complete (children included), after every
  // component of it was added, in the order asked: where NODE-REFs are resolved.
  virtual void AfterTemplate(std::function<void()> step) const = 0;
  // The object a checked NODE-REF names from `from`; null for null or a path that is not there.
  static Ref<GameObject> Node(const GameObject& from, const bundle::Json& ref);
};

struct BundleDataClass {
  const TypeInfo* type = nullptr;  // what LoadAsset matches the asset's type against
  // Checks the record's "fields" object (given as an empty object when missing).
  std::function<void(const bundle::Json& fields, const std::string& where)> check;
  // Makes the asset from checked fields; null (with `error` set) when it cannot.
  std::function<Ref<Object>(const std::string& name, const bundle::Json& fields, const BundleRefs& refs,
                            std::string& error)>
      make;
};

struct BundleComponentClass {
  // Checks the COMPONENT record (its "type" is the class name).
  std::function<void(const bundle::Json& record, const std::string& where)> check;
  // Adds the component to a template object from a checked record.
  std::function<void(GameObject& object, const bundle::Json& record, const BundleRefs& refs)> add;
};

// `className` is what a record names ("QelGame.GPUSkinningAnimationInfo"). A second registration
// of a name replaces the first.
void RegisterBundleDataClass(std::string className, BundleDataClass cls);
void RegisterBundleComponentClass(std::string typeName, BundleComponentClass cls);
// Null when not registered.
const BundleDataClass* FindBundleDataClass(std::string_view className);
const BundleComponentClass* FindBundleComponentClass(std::string_view typeName);

}  // namespace engine
