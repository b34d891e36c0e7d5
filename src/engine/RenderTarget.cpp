/*
 * Builds render-target identifiers and turns them, along with load and store actions and camera
 * events, into text. The constructors reduce a texture kind that comes without a texture to None,
 * so isNone and ToString agree that it names nothing.
 */
#include "engine/RenderTarget.h"

#include "engine/RenderTexture.h"
#include "engine/Shader.h"

namespace engine {

std::string_view ToString(RenderBufferLoadAction a) {
  switch (a) {
    case RenderBufferLoadAction::Load: return "Load";
    case RenderBufferLoadAction::Clear: return "Clear";
    case RenderBufferLoadAction::DontCare: return "DontCare";
  }
  // Reached only by a number cast to the enum that matches none of its values.
  return "?";
}

std::string_view ToString(RenderBufferStoreAction a) {
  switch (a) {
    case RenderBufferStoreAction::Store: return "Store";
    case RenderBufferStoreAction::Resolve: return "Resolve";
    case RenderBufferStoreAction::StoreAndResolve: return "StoreAndResolve";
    case RenderBufferStoreAction::DontCare: return "DontCare";
  }
  return "?";
}

std::string_view ToString(CameraEvent e) {
  // Indexed by the enum's value, so the order must follow CameraEvent without gaps: AfterSkybox is
  // 15 and sits at index 15.
  static constexpr const char* kNames[] = {
      "BeforeDepthTexture",      "AfterDepthTexture",       "BeforeDepthNormalsTexture",
      "AfterDepthNormalsTexture", "BeforeGBuffer",          "AfterGBuffer",
      "BeforeLighting",          "AfterLighting",           "BeforeFinalPass",
      "AfterFinalPass",          "BeforeForwardOpaque",     "AfterForwardOpaque",
      "BeforeImageEffectsOpaque", "AfterImageEffectsOpaque", "BeforeSkybox",
      "AfterSkybox",             "BeforeForwardAlpha",      "AfterForwardAlpha",
      "BeforeImageEffects",      "AfterImageEffects",       "AfterEverything",
      "BeforeReflections",       "AfterReflections",        "BeforeHaloAndLensFlares",
      "AfterHaloAndLensFlares"};
  const int i = static_cast<int>(e);
  // The table has 25 entries, so 24 is the last valid index; 25 or -1 gives "?".
  return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "?";
}

RenderTargetIdentifier::RenderTargetIdentifier(BuiltinRenderTextureType builtin) : type(builtin) {
  if (builtin == BuiltinRenderTextureType::RenderTexture || builtin == BuiltinRenderTextureType::BindableTexture)
    type = BuiltinRenderTextureType::None;  // a texture kind without a texture names nothing
}

// The type is set before the texture because it is declared first, so t is tested before it is
// moved from.
RenderTargetIdentifier::RenderTargetIdentifier(Ref<Texture> t)
    : type(t.get() ? BuiltinRenderTextureType::RenderTexture : BuiltinRenderTextureType::None),
      texture(std::move(t)) {}

// The depth flag is not carried over: a texture's colour and depth buffers give equal identifiers.
RenderTargetIdentifier::RenderTargetIdentifier(const RenderBuffer& buffer) : RenderTargetIdentifier(buffer.texture) {}

std::string RenderTargetIdentifier::ToString() const {
  switch (type) {
    case BuiltinRenderTextureType::PropertyName:
      return nameId == 0 ? std::string("none") : Shader::PropertyName(nameId);
    case BuiltinRenderTextureType::RenderTexture:
    case BuiltinRenderTextureType::BindableTexture:
      if (!texture.get()) return "none";
      // An unnamed texture with instance id 42 prints as '#42'.
      return "'" + (texture->name().empty() ? "#" + std::to_string(texture->GetInstanceID()) : texture->name()) + "'";
    case BuiltinRenderTextureType::CameraTarget: return "camera";
    case BuiltinRenderTextureType::CurrentActive: return "active";
    default: return "none";
  }
}

}  // namespace engine
