// The static script utilities. The class lives beside the resource system, which calls the
// renderer hiding for instances whose bundle lost a dependency; its members are split by concern
// into files named after it (PublicUtilScene.cpp: UI placement over the scene, picking, scene
// objects and material walks; PublicUtilText.cpp: text and process helpers;
// PublicUtilTextures.cpp: textures, sprites and UI images). Members that need the rendering or
// model layers reach them through PublicUtilHooks, which those layers fill.
//
// Wording: a *missing* engine object is null or destroyed; a *required* argument that is missing
// makes the call fail with std::invalid_argument (an error raised into the calling script). No
// member logs. Main thread. Hotfix class: every member carries a slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Physics.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "foundation/Hotfix.h"

namespace ui {
class GComponent;
class GObject;
class Image;
class Vexa;
}  // namespace ui

namespace QelGame {

// What PublicUtil needs of the rendering and model layers, filled by them at start-up (their
// install functions); an empty hook answers the default written beside it. Main thread.
struct PublicUtilHooks {
  using CameraRef = engine::Ref<engine::Camera>;
  // CameraManager.instance.sceneCamera and .sceneCameraUI. Empty: none.
  static inline std::function<CameraRef()> sceneCamera;
  static inline std::function<CameraRef()> sceneCameraUI;
  // customRTRatio while a post-process manager exists and has its off-screen frame buffer on;
  // nullopt otherwise (no manager is made by asking). Empty: the frame buffer is off.
  static inline std::function<std::optional<float>()> frameBufferRatio;
  // The `renderers` of a ModelShaderEffect; nullopt for a component of another type. Empty:
  // every component is of another type.
  static inline std::function<std::optional<std::vector<engine::Ref<engine::Renderer>>>(
      const engine::Ref<engine::Component>&)>
      modelShaderEffectRenderers;
  // The descriptor of the skill-effect extension component (a Behaviour). Null while no layer
  // defines that component: the switches then find none.
  static inline const engine::TypeInfo* skillEffectExtensionType = nullptr;

  static CameraRef SceneCamera() { return sceneCamera ? sceneCamera() : nullptr; }
  static CameraRef SceneCameraUI() { return sceneCameraUI ? sceneCameraUI() : nullptr; }
  static void ResetForTests() {
    sceneCamera = nullptr;
    sceneCameraUI = nullptr;
    frameBufferRatio = nullptr;
    modelShaderEffectRenderers = nullptr;
    skillEffectExtensionType = nullptr;
  }
};

class PublicUtil {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;
  using TransformRef = engine::Ref<engine::Transform>;
  using CameraRef = engine::Ref<engine::Camera>;
  using GObjectPtr = std::shared_ptr<ui::GObject>;

  // ---- UI objects placed over the scene. The scene camera and the UI scene camera are the
  // rig's (PublicUtilHooks); "no camera" (none given and no scene camera) is an error. While the
  // off-screen frame buffer is on, camera pixels are customRTRatio times screen pixels; a ratio
  // of 0 or less (or NaN) counts as 1.

  // The camera's pixel position of a world point, divided by the frame-buffer ratio. The camera
  // is required.
  static engine::Vector2 WorldToScreenPoint(const CameraRef& camera, engine::Vector3 position);
  // The world point on the near plane under a screen position (times the frame-buffer ratio).
  // A missing camera is the scene camera.
  static engine::Vector3 ScreenToWorldPoint(const CameraRef& camera, engine::Vector2 uiPos);
  // For the scene camera (also when `camera` is missing), the UI position: x times
  // screenWidthRatio, (screen height - y) times screenHeightRatio. For other cameras, the plain
  // WorldToScreenPoint.
  static engine::Vector2 GetScreenPosition(engine::Vector3 position, const CameraRef& camera);
  // Moves `headwear` over the world point as `camera` (null: the scene camera) sees it; for the
  // UI scene camera y is measured from the bottom of the parent (or screen). Nothing changes
  // while both axes are within 0.01 of the target; after a move the sorting order becomes
  // floor(y x 100), clamped to the int range (NaN: 0). A null `headwear` does nothing.
  static void SetUIPosCamera(const GObjectPtr& headwear, const CameraRef& camera, float x, float y, float z);
  static void SetUIPos(const GObjectPtr& headwear, float x, float y, float z);
  // The forms over arrays run for each index of `headwearList`; an index past the end of another
  // array is an error raised after the earlier elements were placed.
  static void SetUIPosEx(const std::vector<GObjectPtr>& headwearList, const std::vector<engine::Vector3>& posList);
  // Nothing for a null `headwear` or a missing transform.
  static void SetUIPosByTransform(const TransformRef& transform, const GObjectPtr& headwear);
  static void SetUIPosByTransformCamera(const TransformRef& transform, const GObjectPtr& headwear,
                                        const CameraRef& camera);
  static void SetUIPosByTransformEx(const std::vector<GObjectPtr>& headwearList,
                                    const std::vector<TransformRef>& transformList);
  static void SetUIPosByTransformExCamera(const std::vector<GObjectPtr>& headwearList,
                                          const std::vector<TransformRef>& transformList,
                                          const std::vector<CameraRef>& cameraList);

  // ---- picking. Every cast first steps the physics by the frame's delta time (kept as the
  // scripts rely on it: N casts in a frame step N times), then casts the camera's ray through
  // the point (times the frame-buffer ratio) with no length limit, triggers as the global
  // setting says, into the one buffer of 20 hit records. The objects hit in the engine's order,
  // or nullopt (nil) for a missing camera or no hit.
  static constexpr int kMaxHits = 20;
  static std::optional<std::vector<GameObjectRef>> RaycastNonAlloc(const CameraRef& camera,
                                                                   engine::Vector3 mousePosition);
  static std::optional<std::vector<GameObjectRef>> RaycastNonAllocWithLayer(const CameraRef& camera,
                                                                            engine::Vector3 mousePosition,
                                                                            std::int32_t layerMask);
  // Every layer but "Hero" (layer 31 when there is no such layer), fixed at the first cast.
  static std::int32_t defaultLayerMask();
  // The hit records of the last cast.
  static const std::array<engine::RaycastHit, kMaxHits>& hitInfos() { return s_hitInfos; }

  // ---- scene objects
  // The bone node of that name when `root` is a model with a bone driver that has one; else the
  // first of root and its active descendants (root first, depth first) with exactly that name;
  // else null. `root` is required.
  static GameObjectRef FindChildByName(const GameObjectRef& root, const std::string& name);
  // Destroys (at the end of the frame) every direct child of a live object.
  static void DestroyChildren(const GameObjectRef& go);
  // Whether a live object itself has a live component of the type (false for no type).
  static bool HasComponent(const GameObjectRef& obj, const engine::TypeInfo* type);
  // Null or destroyed.
  static bool IsNull(const engine::Ref<engine::Object>& obj);
  // Only a plain null reference (a destroyed object is not).
  static bool EqualsNull(const engine::ObjectPtr& obj);
  // a's world position becomes b's, when both are live.
  static void Follow(const TransformRef& a, const TransformRef& b);
  // The forward axis along the direction, then a turn of 90 degrees about the own up axis. `go`
  // is required.
  static void MakeForward(engine::Vector3 direction, const GameObjectRef& go);
  // World rotation AngleAxis(90, up) * AngleAxis(angle, b - a) * LookRotation(b - a, up); equal
  // points give AngleAxis(90, up). `obj` is required.
  static void TanRotate(engine::Vector3 a, engine::Vector3 b, float angle, const GameObjectRef& obj);
  // The box collider on the object itself (children are not searched), when there is one.
  static void SetBoxColliderEnabled(const GameObjectRef& obj, bool enabled);
  // Destroys the object's own box collider, then adds a box collider to the object of the first
  // skinned mesh renderer of it and its active descendants (else of the first mesh renderer) and
  // returns that object; null when there is neither or the object is missing.
  static GameObjectRef AddMeshCollider(const GameObjectRef& obj);
  // The object of its own box collider, else of the first one on its active descendants, else
  // null.
  static GameObjectRef GetBoxColliderGameObjInChild(const GameObjectRef& gameObject);
  // With `enabled`, the tag of `obj` (required then) becomes "HeroObj"; without, nothing.
  static void SetRigidBodyEnabled(const GameObjectRef& obj, bool enabled);
  // Disables / enables the first skill-effect extension on the object or any descendant,
  // inactive ones included. Nothing for a missing object.
  static void CloseSkillEffectExtension(const GameObjectRef& obj);
  static void OpenSkillEffectExtension(const GameObjectRef& obj);
  static void SetTimeScale(float timeScale);

  // ---- material walks over the renderers of `go` (required) and its descendants (inactive
  // ones with includeDeactive), every live shared material slot: they change every user of
  // those materials.
  static void EnableMaterialsKeywords(const GameObjectRef& go, const std::string& key, bool enable,
                                      bool includeDeactive);
  // Sets "_UIPerspective0" to (-1, -1, -1, -1).
  static void DisableSim3d(const GameObjectRef& go, bool includeDeactive);
  // For each renderer of the model's list, in order: its own material (made on first access)
  // gets the shader of its shader's name again from the engine's lookup. Nothing for a missing
  // component; a component that is no ModelShaderEffect is an error; missing renderers and
  // materials without a shader are passed over.
  static void TestResetBaseShader(const engine::Ref<engine::Component>& modelShaderEffect);

  // ---- text and process helpers
  // "test" + the device's unique identifier + a non-negative 32-bit random number in decimal,
  // from the system's secure random source. For test logins only; never logged.
  static std::string RandomAccountId();
  // `count` characters, each a UTF-16 unit drawn uniformly from U+4E00..U+9FA4, UTF-8 encoded
  // (3 bytes each); "" for a count of 0 or less.
  static std::string RandomChineseName(std::int32_t count);
  // Running processes named as this one.
  static std::int32_t GetProcessAmount();
  // The names of the component's ancestors from the outermost down, each followed by "/", then
  // its own name, all as they are; nullopt (nil) for null.
  static std::optional<std::string> GetGComponentUniquePath(const std::shared_ptr<ui::GComponent>& com);
  // `str` with every occurrence of `src` replaced by `dst` (bytes compared); an empty `src` is an
  // error.
  static std::string StringReplace(const std::string& str, const std::string& src, const std::string& dst);

  // The layer mask is worked out again at the next cast; the hit records are emptied.
  static void ResetForTests();

  // For every renderer of the object's hierarchy (the active ones, as the engine's child search
  // gives them) with at least one missing shared material: deactivates the renderer's object,
  // and destroys it too when isDel. A null object does nothing.
  static void HideInvalidMaterialRender(const engine::Ref<engine::GameObject>& go, bool isDel);

  // ---- UI units per screen pixel (read by the camera utilities; scripts may write them)
  static inline float screenWidthRatio = 1;
  static inline float screenHeightRatio = 1;
  // screenWidthRatio = UI root width / screen width, screenHeightRatio = UI root height / screen
  // height. A ratio whose screen side is 0 pixels keeps its value.
  static void UpdateScreenRatio();

  // ---- textures, sprites and UI images. Every texture returned is new, without mipmaps, and
  // the caller's; intermediate textures are destroyed before the call returns.
  using TextureRef = engine::Ref<engine::Texture2D>;
  using SpriteRef = engine::Ref<engine::Sprite>;
  using VexaPtr = std::shared_ptr<ui::Vexa>;
  using ImagePtr = std::shared_ptr<ui::Image>;

  // `ori` turned by 90 degrees clockwise, in its format: pixel (i, j) lands on (j, W - 1 - i).
  // `ori` is required and must be readable (its CPU pixels are read).
  static TextureRef Texture2DRotate(const TextureRef& ori);
  // The pixels of `source` (in pixels; its size truncated) read back through a pooled target
  // of the full size of `texture`, as RGBA32. Null for a missing texture, or a size of less than
  // one pixel or beyond the engine's texture limits. The active target is restored.
  static TextureRef Texture2Texture2d(const engine::Ref<engine::Texture>& texture, engine::Rect source);
  // A texture of `targetScope`'s size in `source`'s format holding the `cutScope` pixels of
  // `source` at targetScope's (x, y), copied on the device (no read-back, no apply). Null for a
  // missing source, a target size the engine cannot make, or a region that does not lie inside
  // the source or the new texture.
  static TextureRef CopyOrCutTexture2d(const TextureRef& source, engine::RectInt cutScope,
                                       engine::RectInt targetScope);
  // The whole of `source`: CopyOrCutTexture2d with its full rectangle twice.
  static TextureRef CaptureTexture2d(const TextureRef& source);
  // The pixels of `rt` as ARGB32; `rt` is left the active target. Null for a missing target.
  static TextureRef RenderTexture2Texture2d(const engine::Ref<engine::RenderTexture>& rt);
  // CaptureTexture2d of RenderTexture2Texture2d.
  static TextureRef CaptureRenderTexture(const engine::Ref<engine::RenderTexture>& rt);
  // The wrapper's region of its native texture (required) as a new texture, turned back upright
  // when the wrapper is stored rotated. Null for a null wrapper or an empty region.
  static TextureRef Vexa2Texture2d(const VexaPtr& nTex);
  // A sprite over the whole texture, pivot (0, 0). Null for a missing texture.
  static SpriteRef Texture2Sprite(const TextureRef& t2d);
  static SpriteRef Vexa2Sprite(const VexaPtr& nTex);
  // A sprite straight on the wrapper's native texture (required, a 2D texture): the region's
  // origin and the wrapper's width and height, pivot (0, 0). Null for a null wrapper.
  static SpriteRef Vexa2SpriteWithoutRotation(const VexaPtr& nTex);
  // The texture coordinates that `localRect` (the image's local space, y down) shows of the
  // image's texture: the image's whole rectangle maps to the wrapper's UV rectangle, a nine-slice
  // grid maps its centre cell only (parts over the fixed borders land on the cell's edge). `uv`
  // receives the four corners (min-min, min-max, max-max, max-min), turned inside the UV
  // rectangle when the wrapper is stored rotated; the unturned rectangle is returned. A zero
  // divisor (an empty image, wrapper or stretched cell) counts as the start of its range. The
  // image (with its texture wrapper) is required.
  static engine::Rect GetImageUVRect(const ImagePtr& image, engine::Rect localRect, std::span<engine::Vector2, 4> uv);
  // Places `background` at the camera's far clip distance and gives it a quad spanning -1..1
  // with the texture coordinates of the part of image1's picture (and image2's, when it has a
  // UI image) under the rectangle (0, 0, width, height) of `image`, white vertex colours, no
  // shadows, and a material of the shader "Game/FullScreen" with image1's texture as its main
  // texture (image2's as "_Tex2"). The mesh and material of an earlier call on the same object
  // are destroyed. camera, background, image and image1 are required; image1 and a given
  // image2 must show UI images.
  static void SetRendererTextureBackground(const engine::Ref<engine::Camera>& camera,
                                           const engine::Ref<engine::Transform>& background, const ImagePtr& image,
                                           int width, int height, const std::shared_ptr<ui::GObject>& image1,
                                           const std::shared_ptr<ui::GObject>& image2);

  // ---- hotfix slots
  static inline HotfixSlot<void(const engine::Ref<engine::GameObject>&, bool)> Hotfix0_HideInvalidMaterialRender;
  static inline HotfixSlot<void()> Hotfix0_UpdateScreenRatio;
  static inline HotfixSlot<engine::Vector2(const CameraRef&, engine::Vector3)> Hotfix0_WorldToScreenPoint;
  static inline HotfixSlot<engine::Vector3(const CameraRef&, engine::Vector2)> Hotfix0_ScreenToWorldPoint;
  static inline HotfixSlot<engine::Vector2(engine::Vector3, const CameraRef&)> Hotfix0_GetScreenPosition;
  static inline HotfixSlot<void(const GObjectPtr&, const CameraRef&, float, float, float)> Hotfix0_SetUIPosCamera;
  static inline HotfixSlot<void(const GObjectPtr&, float, float, float)> Hotfix0_SetUIPos;
  static inline HotfixSlot<void(const std::vector<GObjectPtr>&, const std::vector<engine::Vector3>&)>
      Hotfix0_SetUIPosEx;
  static inline HotfixSlot<void(const TransformRef&, const GObjectPtr&)> Hotfix0_SetUIPosByTransform;
  static inline HotfixSlot<void(const TransformRef&, const GObjectPtr&, const CameraRef&)>
      Hotfix0_SetUIPosByTransformCamera;
  static inline HotfixSlot<void(const std::vector<GObjectPtr>&, const std::vector<TransformRef>&)>
      Hotfix0_SetUIPosByTransformEx;
  static inline HotfixSlot<void(const std::vector<GObjectPtr>&, const std::vector<TransformRef>&,
                                const std::vector<CameraRef>&)>
      Hotfix0_SetUIPosByTransformExCamera;
  static inline HotfixSlot<std::optional<std::vector<GameObjectRef>>(const CameraRef&, engine::Vector3)>
      Hotfix0_RaycastNonAlloc;
  static inline HotfixSlot<std::optional<std::vector<GameObjectRef>>(const CameraRef&, engine::Vector3, std::int32_t)>
      Hotfix0_RaycastNonAllocWithLayer;
  static inline HotfixSlot<GameObjectRef(const GameObjectRef&, const std::string&)> Hotfix0_FindChildByName;
  static inline HotfixSlot<void(const GameObjectRef&)> Hotfix0_DestroyChildren;
  static inline HotfixSlot<bool(const GameObjectRef&, const engine::TypeInfo*)> Hotfix0_HasComponent;
  static inline HotfixSlot<bool(const engine::Ref<engine::Object>&)> Hotfix0_IsNull;
  static inline HotfixSlot<bool(const engine::ObjectPtr&)> Hotfix0_EqualsNull;
  static inline HotfixSlot<void(const TransformRef&, const TransformRef&)> Hotfix0_Follow;
  static inline HotfixSlot<void(engine::Vector3, const GameObjectRef&)> Hotfix0_MakeForward;
  static inline HotfixSlot<void(engine::Vector3, engine::Vector3, float, const GameObjectRef&)> Hotfix0_TanRotate;
  static inline HotfixSlot<void(const GameObjectRef&, bool)> Hotfix0_SetBoxColliderEnabled;
  static inline HotfixSlot<GameObjectRef(const GameObjectRef&)> Hotfix0_AddMeshCollider;
  static inline HotfixSlot<GameObjectRef(const GameObjectRef&)> Hotfix0_GetBoxColliderGameObjInChild;
  static inline HotfixSlot<void(const GameObjectRef&, bool)> Hotfix0_SetRigidBodyEnabled;
  static inline HotfixSlot<void(const GameObjectRef&)> Hotfix0_CloseSkillEffectExtension;
  static inline HotfixSlot<void(const GameObjectRef&)> Hotfix0_OpenSkillEffectExtension;
  static inline HotfixSlot<void(float)> Hotfix0_SetTimeScale;
  static inline HotfixSlot<void(const GameObjectRef&, const std::string&, bool, bool)> Hotfix0_EnableMaterialsKeywords;
  static inline HotfixSlot<void(const GameObjectRef&, bool)> Hotfix0_DisableSim3d;
  static inline HotfixSlot<void(const engine::Ref<engine::Component>&)> Hotfix0_TestResetBaseShader;
  static inline HotfixSlot<std::string()> Hotfix0_RandomAccountId;
  static inline HotfixSlot<std::string(std::int32_t)> Hotfix0_RandomChineseName;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetProcessAmount;
  static inline HotfixSlot<std::optional<std::string>(const std::shared_ptr<ui::GComponent>&)>
      Hotfix0_GetGComponentUniquePath;
  static inline HotfixSlot<std::string(const std::string&, const std::string&, const std::string&)>
      Hotfix0_StringReplace;
  static inline HotfixSlot<TextureRef(const TextureRef&)> Hotfix0_Texture2DRotate;
  static inline HotfixSlot<TextureRef(const engine::Ref<engine::Texture>&, engine::Rect)> Hotfix0_Texture2Texture2d;
  static inline HotfixSlot<TextureRef(const TextureRef&, engine::RectInt, engine::RectInt)> Hotfix0_CopyOrCutTexture2d;
  static inline HotfixSlot<TextureRef(const TextureRef&)> Hotfix0_CaptureTexture2d;
  static inline HotfixSlot<TextureRef(const engine::Ref<engine::RenderTexture>&)> Hotfix0_RenderTexture2Texture2d;
  static inline HotfixSlot<TextureRef(const engine::Ref<engine::RenderTexture>&)> Hotfix0_CaptureRenderTexture;
  static inline HotfixSlot<TextureRef(const VexaPtr&)> Hotfix0_Vexa2Texture2d;
  static inline HotfixSlot<SpriteRef(const TextureRef&)> Hotfix0_Texture2Sprite;
  static inline HotfixSlot<SpriteRef(const VexaPtr&)> Hotfix0_Vexa2Sprite;
  static inline HotfixSlot<SpriteRef(const VexaPtr&)> Hotfix0_Vexa2SpriteWithoutRotation;
  static inline HotfixSlot<engine::Rect(const ImagePtr&, engine::Rect, std::span<engine::Vector2, 4>)>
      Hotfix0_GetImageUVRect;
  static inline HotfixSlot<void(const engine::Ref<engine::Camera>&, const engine::Ref<engine::Transform>&,
                                const ImagePtr&, int, int, const std::shared_ptr<ui::GObject>&,
                                const std::shared_ptr<ui::GObject>&)>
      Hotfix0_SetRendererTextureBackground;

 private:
  static inline std::array<engine::RaycastHit, kMaxHits> s_hitInfos{};
  static inline std::optional<std::int32_t> s_layerMask;
};

}  // namespace QelGame
