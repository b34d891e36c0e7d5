// What Lua reaches of the UI toolkit stand-in, under the table "Gavix": events, the display
// tree and the stage, UI objects of every kind with the UI root, packages and their items,
// texture wrappers, fonts and settings, the object factory with its pooling hooks and the
// object pool, and the toolkit's enumerations.
//
// Hidden, as the binding's configuration says: the pool hooks every dispatcher carries
// (OnEnterPool, OnExitPool, OnDestroyFromPool) and its engine root transform, and the
// generic EnsureGObject<T>. UI object kinds are type objects (Gavix.GButton) wherever a type
// is taken (EnsureGObject, SetTypeMax, an image loader's assetType takes engine types).
#pragma once

#include "luabind/Registry.h"

namespace luabind {

void RegisterUIExports(Registry& r);

namespace detail {
// The registration files of the UI exports (src/luabind/ui/*.lua.cpp).
void RegisterUIEventExports(Registry& r);    // EventContext, InputEvent, EventListener, EventDispatcher
void RegisterUIDisplayExports(Registry& r);  // display objects, Stage
void RegisterUIObjectExports(Registry& r);   // GObject and every kind, Controller, GRoot, TextFormat
void RegisterUIPackageExports(Registry& r);  // UIPackage, PackageItem, NAudioClip, Vexa, fonts, settings, shaders
void RegisterUIPoolExports(Registry& r);     // UIObjectFactory, FObjectPool
void RegisterUIEnums(Registry& r);
}  // namespace detail

}  // namespace luabind
