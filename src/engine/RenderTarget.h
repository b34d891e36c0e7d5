// How render work names its targets: render-target identifiers, load and store actions, the
// camera events command buffers run at, and a render texture's colour and depth buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Object.h"

namespace engine {

class Texture;
class RenderTexture;

// What a pass does with a target's contents when it starts.
enum class RenderBufferLoadAction : int { Load = 0, Clear = 1, DontCare = 2 };
// What it does with them when it ends (Resolve: multisampled contents are resolved).
enum class RenderBufferStoreAction : int { Store = 0, Resolve = 1, StoreAndResolve = 2, DontCare = 3 };
std::string_view ToString(RenderBufferLoadAction a);
std::string_view ToString(RenderBufferStoreAction a);

// Where in a camera's render a command buffer runs (the engine's codes).
enum class CameraEvent : int {
  BeforeDepthTexture = 0,
  AfterDepthTexture = 1,
  BeforeDepthNormalsTexture = 2,
  AfterDepthNormalsTexture = 3,
  BeforeGBuffer = 4,
  AfterGBuffer = 5,
  BeforeLighting = 6,
  AfterLighting = 7,
  BeforeFinalPass = 8,
  AfterFinalPass = 9,
  BeforeForwardOpaque = 10,
  AfterForwardOpaque = 11,
  BeforeImageEffectsOpaque = 12,
  AfterImageEffectsOpaque = 13,
  BeforeSkybox = 14,
  AfterSkybox = 15,
  BeforeForwardAlpha = 16,
  AfterForwardAlpha = 17,
  BeforeImageEffects = 18,
  AfterImageEffects = 19,
  AfterEverything = 20,
  BeforeReflections = 21,
  AfterReflections = 22,
  BeforeHaloAndLensFlares = 23,
  AfterHaloAndLensFlares = 24,
};
std::string_view ToString(CameraEvent e);

// Targets the engine names itself (the engine's codes).
enum class BuiltinRenderTextureType : int {
  PropertyName = -4,  // a property id: a temporary taken under that id
  BindableTexture = -3,
  RenderTexture = -2,  // a texture object
  None = 0,            // no texture: as a target the screen, as a source nothing
  CurrentActive = 1,   // whatever is bound when the command runs
  CameraTarget = 2,    // the target of the camera rendering (the screen outside a camera)
};

// A render texture's colour or depth buffer (what a camera can target separately).
struct RenderBuffer {
  Ref<RenderTexture> texture;
  bool depth = false;
  friend bool operator==(const RenderBuffer& a, const RenderBuffer& b) {
    return a.texture.get() == b.texture.get() && a.depth == b.depth;
  }
};

// Names a texture for render work: a texture object, a property id (a temporary taken under that
// id by a command buffer), or a built-in target. A default identifier names property id 0,
// which is nothing: binding it or reading it is an error.
struct RenderTargetIdentifier {
  BuiltinRenderTextureType type = BuiltinRenderTextureType::PropertyName;
  int nameId = 0;        // for PropertyName
  Ref<Texture> texture;  // for RenderTexture (null texture: None)

  RenderTargetIdentifier() = default;
  explicit RenderTargetIdentifier(int propertyId) : nameId(propertyId) {}
  explicit RenderTargetIdentifier(BuiltinRenderTextureType builtin);
  template <class T, class = std::enable_if_t<std::is_base_of_v<Texture, T>>>
  RenderTargetIdentifier(const Ref<T>& t) : RenderTargetIdentifier(Ref<Texture>(t)) {}
  RenderTargetIdentifier(Ref<Texture> t);
  RenderTargetIdentifier(const RenderBuffer& buffer);

  // Names nothing: property id 0 or None.
  bool isNone() const {
    return (type == BuiltinRenderTextureType::PropertyName && nameId == 0) || type == BuiltinRenderTextureType::None;
  }
  // "_Name" for a property id, "'name'" for a texture ("'#<id>'" when unnamed), "camera",
  // "active", "none".
  std::string ToString() const;

  friend bool operator==(const RenderTargetIdentifier& a, const RenderTargetIdentifier& b) {
    return a.type == b.type && a.nameId == b.nameId && a.texture.get() == b.texture.get();
  }
};

}  // namespace engine
