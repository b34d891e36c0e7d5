// Lua exports of the loading front door (requests, release, the Lua-pack forwarders, the
// persistent bundles and fonts, local files and textures), the auto-release component and the
// game-resources lookup. The manager slots stay hidden; their hotfix slots can be filled. The
// rendering layer adds LoadNavMeshAsync (render/NavMesh.lua.cpp), with the class it makes.
#include "luabind/Registry.h"
#include "resources/GameResources.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"
#include "resources/ResourceLoader.h"

namespace QelGame {

// Binds three classes to Lua in one pass: the loader, the auto-release component and the resource
// lookup. Most loader entries are small lambdas that take the receiver by reference and pass their
// arguments on in the same order, so the work and its checks stay in the C++ methods. The quoted
// strings are what scripts look up: renaming a C++ member leaves them valid, while editing a
// string breaks its callers without a compile error. Loader arguments travel as an optional that
// is handed on unopened, so the loader itself decides what an absent value means.
void RegisterResourceLoaderExports(luabind::Registry& r) {
  using R = ResourceLoader;
  using Args = std::optional<LoaderArgs>;
  // Method entries and Hotfix entries do different jobs: the first let a script call in, the
  // second expose a static slot that a script can fill with its own function. The two lists don't
  // match one to one. ResizeTexture, LoadLocalAssetData and ClearFontsAndBundle, for instance,
  // have a slot here but no callable entry. Keep the exact spelling of each slot name, including
  // the constructor's single leading underscore where the others have two. Several loads take two
  // strings in a row, bundle path b before asset name n as passed on, and swapping them would
  // still compile.
  r.Class<R>("QelGame.ResourceLoader")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", &R::instance)
      .Method("LoadAssetBundleAsync", [](R& f, const std::string& p, const R::LoadAssetCallback& cb, std::int32_t prio,
                                         const Args& a) { return f.LoadAssetBundleAsync(p, cb, prio, a); })
      .Method("LoadAssetAsync", [](R& f, const std::string& b, const std::string& n, const R::LoadAssetCallback& cb,
                                   std::int32_t prio, const Args& a) { return f.LoadAssetAsync(b, n, cb, prio, a); })
      .Method("LoadInstanceAssetAsync",
              [](R& f, const std::string& b, const std::string& n, const R::LoadAssetCallback& cb, std::int32_t prio,
                 const Args& a) { return f.LoadInstanceAssetAsync(b, n, cb, prio, a); })
      .Method("LoadBinaryAssetAsync", [](R& f, const std::string& p, const R::LoadBinaryAssetCallback& cb,
                                         std::int32_t prio, const Args& a) { return f.LoadBinaryAssetAsync(p, cb, prio, a); })
      .Method("LoadBinaryAssetAutoNewAsync",
              [](R& f, const std::string& p, const R::LoadBinaryAssetCallback& cb, std::int32_t prio, const Args& a) {
                // This lambda has the same parameter list as the one for LoadBinaryAssetAsync, so
                // the types can't reveal a mix-up between the two. The called method must match
                // the exported name, and the result has to be returned, since the script gets its
                // loader from it.
                return f.LoadBinaryAssetAutoNewAsync(p, cb, prio, a);
              })
      .Method("DestroyLoader", [](R& f, const BaseLoaderPtr& l) { f.DestroyLoader(l); })
      .Method("ForceDestroyLoader", [](R& f, const BaseLoaderPtr& l) { f.ForceDestroyLoader(l); })
      .Method("ForceCollectAssets", [](R& f) { f.ForceCollectAssets(); })
      .Method("LoadBinaryAssetData", [](R& f, const std::string& p) { return f.LoadBinaryAssetData(p); })
      .Method("HasLoadedLuaPack", [](R& f, const std::string& n) { return f.HasLoadedLuaPack(n); })
      .Method("CreateLuaPackLoader", [](R& f, const std::string& n) { return f.CreateLuaPackLoader(n); })
      .Method("CreateDebugLuaPackLoader",
              [](R& f, const std::string& n, EExistLocation loc) { return f.CreateDebugLuaPackLoader(n, loc); })
      .Method("LoadLuaPack", [](R& f, const BinaryAssetLoaderPtr& l, luabind::InOut<std::int32_t>& count) {
        // Lua numbers are values, so a plain integer parameter would leave the script no way to
        // see a changed count. The InOut wrapper gives the count a place of its own for the length
        // of the call, and just its value member goes to LoadLuaPack. The method's return value
        // travels separately from the count.
        return f.LoadLuaPack(l, count.value);
      })
      .Method("HasInitedShaders", [](R& f) { return f.HasInitedShaders(); })
      .Method("CreateShaderBundleLoader", [](R& f) { return f.CreateShaderBundleLoader(); })
      .Method("LoadAllShaderFromLoader", [](R& f, const AssetBundleLoaderPtr& l, const R::Callback& done,
                                            const R::ProgressCallback& p) { return f.LoadAllShaderFromLoader(l, done, p); })
      .Method("WarmUpShaders", [](R& f, const AssetBundleLoaderPtr& l, const std::string& type, const R::Callback& done,
                                  const R::ProgressCallback& p) { f.WarmUpShaders(l, type, done, p); })
      .Method("HasInitedGameResources", [](R& f) { return f.HasInitedGameResources(); })
      .Method("CreateGameResourcesBundleLoader", [](R& f) { return f.CreateGameResourcesBundleLoader(); })
      .Method("OnLoadedGameResources", [](R& f, const engine::Ref<engine::Object>& o) { f.OnLoadedGameResources(o); })
      .Method("HasInitedFont", [](R& f, const std::string& p) { return f.HasInitedFont(p); })
      .Method("CreateFontBundleLoader",
              [](R& f, const std::string& p, const PathProvider& pp) { return f.CreateFontBundleLoader(p, pp); })
      .Method("RegisterFont", [](R& f, const engine::Ref<engine::AssetBundle>& b) { f.RegisterFont(b); })
      .Property("useInternelResForMinigame", [](R& f) { return f.useInternelResForMinigame(); })
      .Method("IsLocalAssetExist", [](R& f, const std::string& p) { return f.IsLocalAssetExist(p); })
      .Method("LoadLocalAssetString", [](R& f, const std::string& p, const BytesPtr& b) { return f.LoadLocalAssetString(p, b); })
      .Method("LoadLocalTexture", [](R& f, const std::string& p, const BytesPtr& b) { return f.LoadLocalTexture(p, b); })
      .Method("LoadLocalTextureAsync",
              [](R& f, const std::string& p, const R::LoadTextureCallback& cb) { return f.LoadLocalTextureAsync(p, cb); })
      .Method("LoadLocalTextureAsyncWithFullPath", [](R& f, const std::string& p, const R::LoadTextureCallback& cb) {
        // Takes the same string and callback types as LoadLocalTextureAsync, so one script
        // callback fits both. What differs is which method receives the path, and the compiler
        // can't tell a full path from a local one.
        return f.LoadLocalTextureAsyncWithFullPath(p, cb);
      })
      .Method("CompressTextureAndSave_2",
              [](R& f, const std::string& in, const std::string& out, std::int32_t maxFile, std::int32_t maxTex,
                 std::int32_t quality, bool useRT, const std::string& format, engine::Ref<engine::Texture2D>& made) {
                // The argument order is the contract here, because neighbours share types: two
                // paths, then three integers. A call passing 500, 1024, 75 gives maxFile 500,
                // maxTex 1024 and quality 75, and a reordering would compile unnoticed. The last
                // parameter, made, is a non-const reference, unlike the strings before it, so the
                // method can assign a texture to it besides returning its own result.
                return f.CompressTextureAndSave_2(in, out, maxFile, maxTex, quality, useRT, format, made);
              })
      .Hotfix("_c__Hotfix0_ctor", &R::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Initialize", &R::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &R::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &R::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &R::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_LoadAssetBundleAsync", &R::Hotfix0_LoadAssetBundleAsync)
      .Hotfix("__Hotfix0_LoadAssetAsync", &R::Hotfix0_LoadAssetAsync)
      .Hotfix("__Hotfix0_LoadInstanceAssetAsync", &R::Hotfix0_LoadInstanceAssetAsync)
      .Hotfix("__Hotfix0_LoadBinaryAssetAsync", &R::Hotfix0_LoadBinaryAssetAsync)
      .Hotfix("__Hotfix0_LoadBinaryAssetAutoNewAsync", &R::Hotfix0_LoadBinaryAssetAutoNewAsync)
      .Hotfix("__Hotfix0_DestroyLoader", &R::Hotfix0_DestroyLoader)
      .Hotfix("__Hotfix0_ForceDestroyLoader", &R::Hotfix0_ForceDestroyLoader)
      .Hotfix("__Hotfix0_ForceCollectAssets", &R::Hotfix0_ForceCollectAssets)
      .Hotfix("__Hotfix0_LoadBinaryAssetData", &R::Hotfix0_LoadBinaryAssetData)
      .Hotfix("__Hotfix0_CreateShaderBundleLoader", &R::Hotfix0_CreateShaderBundleLoader)
      .Hotfix("__Hotfix0_CreateGameResourcesBundleLoader", &R::Hotfix0_CreateGameResourcesBundleLoader)
      .Hotfix("__Hotfix0_OnLoadedGameResources", &R::Hotfix0_OnLoadedGameResources)
      .Hotfix("__Hotfix0_RegisterFont", &R::Hotfix0_RegisterFont)
      .Hotfix("__Hotfix0_IsLocalAssetExist", &R::Hotfix0_IsLocalAssetExist)
      .Hotfix("__Hotfix0_LoadLocalTextureAsync", &R::Hotfix0_LoadLocalTextureAsync)
      .Hotfix("__Hotfix0_LoadLocalTextureAsyncWithFullPath", &R::Hotfix0_LoadLocalTextureAsyncWithFullPath)
      .Hotfix("__Hotfix0_get_instance", &R::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_HasLoadedLuaPack", &R::Hotfix0_HasLoadedLuaPack)
      .Hotfix("__Hotfix0_CreateLuaPackLoader", &R::Hotfix0_CreateLuaPackLoader)
      .Hotfix("__Hotfix0_CreateDebugLuaPackLoader", &R::Hotfix0_CreateDebugLuaPackLoader)
      .Hotfix("__Hotfix0_LoadLuaPack", &R::Hotfix0_LoadLuaPack)
      .Hotfix("__Hotfix0_HasInitedShaders", &R::Hotfix0_HasInitedShaders)
      .Hotfix("__Hotfix0_LoadAllShaderFromLoader", &R::Hotfix0_LoadAllShaderFromLoader)
      .Hotfix("__Hotfix0_WarmUpShaders", &R::Hotfix0_WarmUpShaders)
      .Hotfix("__Hotfix0_HasInitedGameResources", &R::Hotfix0_HasInitedGameResources)
      .Hotfix("__Hotfix0_HasInitedFont", &R::Hotfix0_HasInitedFont)
      .Hotfix("__Hotfix0_CreateFontBundleLoader", &R::Hotfix0_CreateFontBundleLoader)
      .Hotfix("__Hotfix0_UnregisterFont", &R::Hotfix0_UnregisterFont)
      .Hotfix("__Hotfix0_RegisterDefaultFont", &R::Hotfix0_RegisterDefaultFont)
      .Hotfix("__Hotfix0_UnregisterDefaultFont", &R::Hotfix0_UnregisterDefaultFont)
      .Hotfix("__Hotfix0_ClearShadersAndBundle", &R::Hotfix0_ClearShadersAndBundle)
      .Hotfix("__Hotfix0_ClearGameResourcesAndBundle", &R::Hotfix0_ClearGameResourcesAndBundle)
      .Hotfix("__Hotfix0_ClearFontsAndBundle", &R::Hotfix0_ClearFontsAndBundle)
      .Hotfix("__Hotfix0_OnAllShadersLoaded", &R::Hotfix0_OnAllShadersLoaded)
      .Hotfix("__Hotfix0_get_useInternelResForMinigame", &R::Hotfix0_get_useInternelResForMinigame)
      .Hotfix("__Hotfix0_LoadLocalAssetData", &R::Hotfix0_LoadLocalAssetData)
      .Hotfix("__Hotfix0_LoadLocalAssetString", &R::Hotfix0_LoadLocalAssetString)
      .Hotfix("__Hotfix0_LoadLocalTexture", &R::Hotfix0_LoadLocalTexture)
      .Hotfix("__Hotfix0_CompressTextureAndSave_2", &R::Hotfix0_CompressTextureAndSave_2)
      .Hotfix("__Hotfix0_ResizeTexture", &R::Hotfix0_ResizeTexture)
      .Hotfix("__Hotfix0_Awake", &R::Hotfix0_Awake)
      .Hotfix("__Hotfix0_OnDestroy", &R::Hotfix0_OnDestroy);

  using D = AutoDestroyLoader;
  // The key and loader are bound as data members, not through accessors, so no method of the
  // component runs when a script touches them. Setup is static and needs no instance, while
  // Trigger works on the component it is called on. OnDestroy has a slot but no callable entry: a
  // script can supply a replacement for it but can't call it through this table.
  r.Class<D>("QelGame.AutoDestroyLoader")
      .Base<engine::MonoBehaviour>()
      .Field("key", &D::key)
      .Field("loader", &D::loader)
      .StaticMethod("Setup", &D::Setup)
      .Method("Trigger", [](D& d) { d.Trigger(); })
      .Hotfix("__Hotfix0_Setup", &D::Hotfix0_Setup)
      .Hotfix("__Hotfix0_Trigger", &D::Hotfix0_Trigger)
      .Hotfix("_c__Hotfix0_ctor", &D::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_OnDestroy", &D::Hotfix0_OnDestroy);

  // Only static functions are bound, so scripts use the class table directly and need no instance.
  // Init copies the map it receives into a new shared, constant map before handing it over.
  // Entries added to or removed from the received map afterwards therefore don't reach the
  // installed one; a script must call Init again to change the set. The copy costs time in
  // proportion to the number of entries. No hotfix slots are bound for this class.
  r.Class<GameResources>("QelGame.GameResources")
      .StaticMethod("Init",
                    [](const GameResources::Map& map) { GameResources::Init(std::make_shared<const GameResources::Map>(map)); })
      .StaticMethod("Clear", &GameResources::Clear)
      .StaticMethod("HasInited", &GameResources::HasInited)
      .StaticMethod("Load", [](const std::string& p, const std::optional<luabind::TypeRef>& t) {
        // Turns the optional script type into the pointer that Load takes. A call with just a path
        // passes nullptr, and a call with a type passes that type's info pointer. The test must
        // come first, since reading info from an empty optional is undefined. The typed loads
        // below need no such conversion and are bound directly.
        return GameResources::Load(p, t ? t->info : nullptr);
      })
      .StaticMethod("LoadPrefab", &GameResources::LoadPrefab)
      .StaticMethod("LoadTexture", &GameResources::LoadTexture)
      .StaticMethod("LoadMaterial", &GameResources::LoadMaterial)
      .StaticMethod("LoadAudio", &GameResources::LoadAudio)
      .StaticMethod("LoadAudioMixer", &GameResources::LoadAudioMixer);
}

}  // namespace QelGame
