// Lua exports of engine objects: Object, GameObject, Component, Behaviour, MonoBehaviour and
// the type objects of components.
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/Object.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {
namespace {

using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Ref;
using engine::Transform;

using ComponentList = std::vector<Ref<Component>>;

// Object is the root that GameObject and Component name as their base, so its members are written
// once here. Destroy has two C++ signatures, and the casts choose the one with a delay and the one
// without. The Instantiate overloads differ by argument count.
void RegisterObject(Registry& r) {
  r.Class<Object>("Engine.Object")
      .Property("name", &Object::name, &Object::set_name)
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Method("ToString", [](const Object& o) { return o.ToString(); })
      .StaticMethod("Destroy", static_cast<void (*)(const Ref<Object>&)>(&engine::Destroy))
      .StaticMethod("Destroy", static_cast<void (*)(const Ref<Object>&, float)>(&engine::Destroy))
      .StaticMethod("DestroyImmediate", &engine::DestroyImmediate)
      .StaticMethod("DontDestroyOnLoad", &engine::DontDestroyOnLoad)
      .StaticMethod("Instantiate", [](const Ref<GameObject>& original) { return engine::Instantiate(original); })
      .StaticMethod("Instantiate", [](const Ref<GameObject>& original, const Ref<Transform>& parent) {
        // The short form fixes the last argument to false, so Instantiate(original, parent) makes
        // the same engine call as Instantiate(original, parent, false). Changing the value here
        // would change where clones land in scripts that leave the flag out.
        return engine::Instantiate(original, parent, false);
      })
      .StaticMethod("Instantiate",
                    [](const Ref<GameObject>& original, const Ref<Transform>& parent, bool worldPositionStays) {
                      // The script's own flag is handed on unchanged.
                      return engine::Instantiate(original, parent, worldPositionStays);
                    });
}

void RegisterGameObject(Registry& r) {
  // Both the constructor and the static Create go through GameObject::Create, so the two spellings
  // give a script the same kind of object. The name is taken by value and moved on, which spares a
  // second copy of the string.
  r.Class<GameObject>("Engine.GameObject")
      .Base<Object>()
      .CtorWith([] { return GameObject::Create(); })
      .CtorWith([](std::string name) { return GameObject::Create(std::move(name)); })
      .StaticMethod("Create", [] { return GameObject::Create(); })
      .StaticMethod("Create", [](std::string name) { return GameObject::Create(std::move(name)); })
      .StaticMethod("Find", &GameObject::Find)
      .Property("transform", &GameObject::transform)
      .Property("tag", &GameObject::tag, &GameObject::set_tag)
      .Property("layer", &GameObject::layer, &GameObject::set_layer)
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Method("SetActive", &GameObject::SetActive)
      .Method("CompareTag", &GameObject::CompareTag)
      .Method("AddComponent",
              [](GameObject& go, const TypeRef& type) -> Ref<Component> {
                // A TypeRef may carry a null info, so it is tested before it is dereferenced.
                // Adding with such a type logs an error and returns null, unlike the lookups
                // below, which return null or an empty list without a log.
                if (!type.info) {
                  engine::Debug::LogError("AddComponent: unknown component type.");
                  return nullptr;
                }
                return go.AddComponent(*type.info);
              })
      .Method("GetComponent",
              [](const GameObject& go, const TypeRef& type) -> Ref<Component> {
                // The test comes first because GetComponent takes a reference to the type info,
                // and a null pointer can't be dereferenced to make one.
                return type.info ? go.GetComponent(*type.info) : nullptr;
              })
      .Method("GetComponents",
              [](const GameObject& go, const TypeRef& type) {
                // An unknown type gives an empty list, not null, so the caller has a list to walk
                // in either case. Both arms of the conditional need a common type, which is why
                // ComponentList is spelled out.
                return type.info ? go.GetComponents(*type.info) : ComponentList{};
              })
      .Method("GetComponentInChildren",
              [](const GameObject& go, const TypeRef& type) -> Ref<Component> {
                // Without the flag, the engine's own default decides whether inactive children
                // count. The overload below lets the script decide.
                return type.info ? go.GetComponentInChildren(*type.info) : nullptr;
              })
      .Method("GetComponentInChildren",
              [](const GameObject& go, const TypeRef& type, bool includeInactive) -> Ref<Component> {
                // Forwards includeInactive after the same null test, so an unknown type gives null
                // whatever the flag is.
                return type.info ? go.GetComponentInChildren(*type.info, includeInactive) : nullptr;
              })
      .Method("GetComponentsInChildren",
              [](const GameObject& go, const TypeRef& type, bool includeInactive) {
                // The list form is registered with the flag only, so there is no short form as
                // there is for the single lookup.
                return type.info ? go.GetComponentsInChildren(*type.info, includeInactive) : ComponentList{};
              })
      .Method("GetComponentInParent", [](const GameObject& go, const TypeRef& type) -> Ref<Component> {
        // Searches upwards from the object, with the same null result for an unknown type.
        return type.info ? go.GetComponentInParent(*type.info) : nullptr;
      });
}

// A component's lookups go through its object (null once the object is gone).
template <class F>
auto OnObject(const Component& c, F f) -> decltype(f(std::declval<const GameObject&>())) {
  // The object is fetched once and kept in a local, so the test and the call to f work on the same
  // one. The empty braces build a default value of f's result type: for a callback returning
  // Ref<Component> that is a null Ref. A callback must therefore return something that can be
  // built from empty braces.
  auto go = c.gameObject();
  if (!go) return {};
  return f(*go);
}

// Registers the chain Component, Behaviour, MonoBehaviour from the base down, so the class named
// in Base is already described when the next one needs it.
void RegisterComponent(Registry& r) {
  r.Class<Component>("Engine.Component")
      .Base<Object>()
      .Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform)
      .Method("CompareTag", &Component::CompareTag)
      .Method("GetComponent",
              [](const Component& c, const TypeRef& type) {
                // Two tests run before the lookup: OnObject stops if the object is gone, then the
                // lambda stops if the type is unknown. Both end in a null Ref. Capturing by
                // reference is fine because OnObject runs the lambda before it returns.
                return OnObject(c, [&](const GameObject& go) -> Ref<Component> {
                  return type.info ? go.GetComponent(*type.info) : nullptr;
                });
              })
      .Method("GetComponentInChildren",
              [](const Component& c, const TypeRef& type) {
                return OnObject(c, [&](const GameObject& go) -> Ref<Component> {
                  return type.info ? go.GetComponentInChildren(*type.info) : nullptr;
                });
              })
      .Method("GetComponentInChildren", [](const Component& c, const TypeRef& type, bool includeInactive) {
        // Same path as the form without the flag, with includeInactive captured and passed on.
        return OnObject(c, [&](const GameObject& go) -> Ref<Component> {
          return type.info ? go.GetComponentInChildren(*type.info, includeInactive) : nullptr;
        });
      });

  // enabled can be set, while isActiveAndEnabled has a getter alone and is read as a result.
  r.Class<engine::Behaviour>("Engine.Behaviour")
      .Base<Component>()
      .Property("enabled", &engine::Behaviour::enabled, &engine::Behaviour::set_enabled)
      .Property("isActiveAndEnabled", &engine::Behaviour::isActiveAndEnabled);

  // Routines: an Engine.Routine the framework returned, or a Lua enumerator table.
  r.Class<engine::MonoBehaviour>("Engine.MonoBehaviour")
      .Base<engine::Behaviour>()
      .Method("StartCoroutine",
              [](engine::MonoBehaviour& m, engine::Routine routine) { return m.StartCoroutine(std::move(routine)); })
      .Method("StopCoroutine", [](engine::MonoBehaviour& m, const engine::RoutineHandle& h) { m.StopCoroutine(h); })
      .Method("StopAllCoroutines", [](engine::MonoBehaviour& m) { m.StopAllCoroutines(); });
}

void RegisterTypes(Registry& r) {
  // Name and FullName test info first and fall back to an empty string. Equality compares the info
  // pointers, so two separate userdata for one type are equal in Lua, and so are two with a null
  // info. GetType hands its argument back.
  r.Class<TypeRef>("Engine.Type")
      .Property("Name", [](const TypeRef& t) { return std::string(t.info ? t.info->name : ""); })
      .Property("FullName", [](const TypeRef& t) { return std::string(t.info ? t.info->fullName : ""); })
      .StaticMethod("GetType", [](const TypeRef& t) { return t; })
      .MetaMethod("__eq", [](const TypeRef& a, const TypeRef& b) { return a.info == b.info; });
  // These three exports pass false, as Collider's does, whereas BoxCollider, MeshCollider and
  // ParticleSystem leave that argument at its default.
  ExportComponentType<Component>(r, "Engine.Component", false);
  ExportComponentType<engine::Behaviour>(r, "Engine.Behaviour", false);
  ExportComponentType<engine::MonoBehaviour>(r, "Engine.MonoBehaviour", false);
}

}  // namespace

// Runs from base to derived: Object first, then the classes that name it as their base, and last
// the type objects for the component classes. Keep a new step after the classes it builds on.
void RegisterObjectExports(Registry& r) {
  RegisterObject(r);
  RegisterGameObject(r);
  RegisterComponent(r);
  RegisterTypes(r);
}

}  // namespace luabind::detail
