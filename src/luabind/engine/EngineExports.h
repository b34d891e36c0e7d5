// What Lua reaches of the engine stand-in: objects and scene objects, components, transforms,
// behaviours, the maths value types (extending the binding's core classes), time, application,
// preferences, the engine log, layers and a minimal tween surface.
//
// Component types are named in Lua by type objects (Engine.Type): AddComponent,
// GetComponent and friends take a type object, a class table (Engine.Transform,
// QelGame.OriginInfo) or a type name ("Transform" or "Engine.Transform").
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "luabind/Registry.h"

namespace luabind {

void RegisterEngineExports(Registry& r);

// A component type as Lua holds it. Null for an unknown type.
struct TypeRef {
  const engine::TypeInfo* info = nullptr;
};

// The component type of that short or full name among the exported ones; null when unknown.
const engine::TypeInfo* FindExportedType(std::string_view name);

namespace detail {
// The registration files of the engine exports (src/luabind/engine/*.lua.cpp).
void RegisterObjectExports(Registry& r);     // Object, GameObject, Component, Behaviour, Type
void RegisterTransformExports(Registry& r);  // Transform, Space
void RegisterMathExports(Registry& r);       // members of the core value types
void RegisterRuntimeExports(Registry& r);    // Time, Application, PlayerPrefs, Debug, LayerMask, Input, scenes
void RegisterTweenExports(Registry& r);      // the tween package's types (Tween.lua.cpp)
// The platform's generic collections: five text-keyed maps, the lists of text and of int
// (src/luabind/collections).
void RegisterCollectionExports(Registry& r);
void RegisterAssetExports(Registry& r);      // textures, shaders, materials, bundles, ... (Assets.lua.cpp)
// Command buffers, render-target identifiers, descriptors, meshes, property blocks, Graphics,
// the device's capabilities (Graphics.lua.cpp).
void RegisterGraphicsExports(Registry& r);
// Cameras, GL and QualitySettings (Camera.lua.cpp).
void RegisterCameraExports(Registry& r);
void RegisterPhysicsExports(Registry& r);  // colliders, rays, queries, cube maps, screen conversions
// The camera-rig package's types (Rig.lua.cpp).
void RegisterRigExports(Registry& r);
void RegisterAnimatorExports(Registry& r);  // Animator, AnimationClip, RuntimeAnimatorController, Animation
void RegisterParticleExports(Registry& r);  // particle systems (Particles.lua.cpp)
void RegisterTimelineExports(Registry& r);  // the timeline package's director, assets and tracks

// Records the type under its short and full name and ties the class table `dottedName` to it.
void NoteExportedType(Registry& r, const engine::TypeInfo& info, const std::string& dottedName);
}  // namespace detail

// Makes an exported component class reachable as a type object and, when `creatable`,
// creatable through AddComponent by type (base classes and Transform are not).
template <class T>
void ExportComponentType(Registry& r, const std::string& dottedName, bool creatable = true) {
  static_assert(std::is_base_of_v<engine::Component, T>, "ExportComponentType: T must be a component");
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    if (creatable) engine::RegisterComponentType<T>();
  detail::NoteExportedType(r, T::StaticType(), dottedName);
}

// Type objects: an Engine.Type userdata, a class table of an exported component, or a name.
template <>
struct Converter<TypeRef> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "type";
  static void Push(lua_State* L, const TypeRef& t);
  static bool Get(lua_State* L, int idx, TypeRef& out);
};

}  // namespace luabind
