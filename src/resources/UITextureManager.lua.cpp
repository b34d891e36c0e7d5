// Lua exports of the UI texture pool: instance, the two flags, requests, the idle check, the
// settings, the URL test and the debug texts; every hotfix slot. The manager life cycle and
// the image loader it installs are not reachable.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"
#include "resources/UITextureManager.h"

namespace QelGame {

// Everything is registered in one chained expression, so a new export belongs before the final
// semicolon. LoadTexture and LoadUrl go through lambdas because the C++ calls take a nullable type
// pointer while a script passes an optional TypeRef: no type becomes nullptr, a given one becomes
// its info pointer. For an item whose type is null, UITextureManager::LoadFromAssetBundle picks
// Texture2D when the URL starts with the single tag and Sprite otherwise. The other methods are
// bound by member pointer, so a change to one of their signatures also changes what scripts have
// to pass.
void RegisterUITextureManagerExports(luabind::Registry& r) {
  using U = UITextureManager;
  using luabind::TypeRef;
  // The quoted strings are the names scripts use, so a renamed C++ member needs no script change
  // as long as its string stays. Hotfix strings start with __Hotfix0_, but the C++ members drop
  // the leading underscores, since C++ reserves names that contain a double underscore; the
  // constructor slot is the one with another form, _c__Hotfix0_ctor. Slots are also bound for
  // methods that have no script export here, such as Awake, Tick and CreateCustomLoader, so a new
  // hotfix member needs its own line even when its method stays out of reach. The two flags are
  // bound by address.
  r.Class<U>("QelGame.UITextureManager")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", [] { return U::instance(); })
      .StaticField("s_EnableLog", &U::s_EnableLog)
      .StaticField("s_USE_DEFAULT_TEXTURE_ON_FAILED", &U::s_USE_DEFAULT_TEXTURE_ON_FAILED)
      .Method("LoadTexture", [](U& u, const std::string& url, const U::OnLoadSuccess& ok, const U::OnLoadFailed& failed,
                                bool async, const std::optional<TypeRef>& type,
                                std::int32_t priority) { u.LoadTexture(url, ok, failed, async, type ? type->info : nullptr, priority); })
      .Method("LoadUrl", [](U& u, const std::string& url, const U::OnLoadSuccess& ok, const U::OnLoadFailed& failed,
                            bool async, const std::optional<TypeRef>& type,
                            std::int32_t priority) { u.LoadUrl(url, ok, failed, async, type ? type->info : nullptr, priority); })
      .Method("UnloadTexture", &U::UnloadTexture)
      .Method("HasLoaded", &U::HasLoaded)
      .Method("IsRawAssets", &U::IsRawAssets)
      .Method("FreeIdleIcons", &U::FreeIdleIcons)
      .Method("StartTexturePoolCheck", &U::StartTexturePoolCheck)
      .Method("SetMaxCoroutineCount", &U::SetMaxCoroutineCount)
      .Method("SetSinglePrefix", &U::SetSinglePrefix)
      .Method("GetSinglePrefix", &U::GetSinglePrefix)
      .Method("SetSingleTag", &U::SetSingleTag)
      .Method("GetSingleTag", &U::GetSingleTag)
      .Method("SetRawAssetDir", &U::SetRawAssetDir)
      .Method("Debug_GetTexturePoolInfo", &U::Debug_GetTexturePoolInfo)
      .Method("Debug_GetAtlasPoolInfo", &U::Debug_GetAtlasPoolInfo)
      .Method("Debug_GetLoadItemInfo", &U::Debug_GetLoadItemInfo)
      .Method("Debug_GetAtlasInfo", &U::Debug_GetAtlasInfo)
      .Hotfix("_c__Hotfix0_ctor", &U::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &U::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_TextureToString", &U::Hotfix0_TextureToString)
      .Hotfix("__Hotfix0_Awake", &U::Hotfix0_Awake)
      .Hotfix("__Hotfix0_OnDestroy", &U::Hotfix0_OnDestroy)
      .Hotfix("__Hotfix0_Initialize", &U::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &U::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &U::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &U::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_LoadTexture", &U::Hotfix0_LoadTexture)
      .Hotfix("__Hotfix0_LoadUrl", &U::Hotfix0_LoadUrl)
      .Hotfix("__Hotfix0_UnloadTexture", &U::Hotfix0_UnloadTexture)
      .Hotfix("__Hotfix0_HasLoaded", &U::Hotfix0_HasLoaded)
      .Hotfix("__Hotfix0_IsRawAssets", &U::Hotfix0_IsRawAssets)
      .Hotfix("__Hotfix0_FreeIdleIcons", &U::Hotfix0_FreeIdleIcons)
      .Hotfix("__Hotfix0_StartTexturePoolCheck", &U::Hotfix0_StartTexturePoolCheck)
      .Hotfix("__Hotfix0_SetMaxCoroutineCount", &U::Hotfix0_SetMaxCoroutineCount)
      .Hotfix("__Hotfix0_SetSinglePrefix", &U::Hotfix0_SetSinglePrefix)
      .Hotfix("__Hotfix0_GetSinglePrefix", &U::Hotfix0_GetSinglePrefix)
      .Hotfix("__Hotfix0_SetSingleTag", &U::Hotfix0_SetSingleTag)
      .Hotfix("__Hotfix0_GetSingleTag", &U::Hotfix0_GetSingleTag)
      .Hotfix("__Hotfix0_SetRawAssetDir", &U::Hotfix0_SetRawAssetDir)
      .Hotfix("__Hotfix0_CreateCustomLoader", &U::Hotfix0_CreateCustomLoader)
      .Hotfix("__Hotfix0_ClearUnusedTexture", &U::Hotfix0_ClearUnusedTexture)
      .Hotfix("__Hotfix0_GetFullPathInProjectUI", &U::Hotfix0_GetFullPathInProjectUI)
      .Hotfix("__Hotfix0_GetFullPathInProjectUIWithAb", &U::Hotfix0_GetFullPathInProjectUIWithAb)
      .Hotfix("__Hotfix0_Debug_GetTexturePoolInfo", &U::Hotfix0_Debug_GetTexturePoolInfo)
      .Hotfix("__Hotfix0_Debug_GetAtlasPoolInfo", &U::Hotfix0_Debug_GetAtlasPoolInfo)
      .Hotfix("__Hotfix0_Debug_GetLoadItemInfo", &U::Hotfix0_Debug_GetLoadItemInfo)
      .Hotfix("__Hotfix0_Debug_GetAtlasInfo", &U::Hotfix0_Debug_GetAtlasInfo);
}

}  // namespace QelGame
