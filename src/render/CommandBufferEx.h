// Full-screen passes recorded into command buffers: the shared triangle that covers the target
// (clip-space vertices (-1, -1), (-1, 3), (3, -1), drawn with the identity matrix, the source
// bound as "_MainTex"), the shared copy material and its sheet, render-target changes with
// explicit load and store actions, the blit forms, the engine's own blits and a texture copy
// that draws when the device cannot copy.
//
// A pass whose material is missing (no copy shader in the registry, a released sheet, none given)
// is not recorded: it is skipped and logged (the missing copy material once until Clear), so a
// buffer never holds a draw without a material. Static; main thread; no hotfix slots.
#pragma once

#include <memory>
#include <vector>

#include "engine/CommandBuffer.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderTexture.h"
#include "render/PropertySheet.h"

namespace QelGame {

class CommandBufferEx {
 public:
  using CommandBuffer = engine::CommandBuffer;
  using RTI = engine::RenderTargetIdentifier;
  using Load = engine::RenderBufferLoadAction;
  using Store = engine::RenderBufferStoreAction;

  // The mesh "Fullscreen Triangle": made on first read (again if destroyed), kept for the run.
  static engine::Ref<engine::Mesh> fullscreenTriangle();
  // A material of "Hidden/Qel/BlitCopy", flagged hide-and-don't-save, made on first read; null
  // while the shader cannot be found.
  static engine::Ref<engine::Material> copyMaterial();
  // A sheet around the copy material, made on first read (around none without it).
  static std::shared_ptr<PropertySheet> copySheet();
  // Destroys the copy material and the copy sheet's material, drops the sheet; the triangle stays.
  static void Clear();

  static void SetRenderTargetWithLoadStoreAction(CommandBuffer& cmd, const RTI& rt, Load loadAction,
                                                 Store storeAction);
  static void SetRenderTargetWithLoadStoreAction(CommandBuffer& cmd, const RTI& color, Load colorLoadAction,
                                                 Store colorStoreAction, const RTI& depth, Load depthLoadAction,
                                                 Store depthStoreAction);

  // The form the others rest on: "_MainTex" = source; the target set to destination (with the
  // clear action: not loaded, stored, then cleared to (0, 0, 0, 0); otherwise loaded by
  // `loadAction` and stored); the triangle drawn with the sheet's material, pass and block.
  static void BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                     PropertySheet& propertySheet, int pass, Load loadAction);
  // The clear action when `clear`, else not loaded.
  static void BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                     PropertySheet& propertySheet, int pass, bool clear);
  // A plain material, pass 0, no block; not loaded, stored, cleared after when `clear`.
  static void BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                     const engine::Ref<engine::Material>& material, bool clear);
  // The previous form with the copy material.
  static void BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination, bool clear);
  // A separate depth target: with `clear` both not loaded and stored, then cleared; without,
  // colour not loaded and stored, depth loaded and stored.
  static void BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination, const RTI& depth,
                                     PropertySheet& propertySheet, int pass, bool clear);
  // Several colour targets and one depth target with the engine's default actions; cleared after
  // when `clear`.
  static void BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const std::vector<RTI>& destinations,
                                     const RTI& depth, PropertySheet& propertySheet, int pass, bool clear);
  // At once, without a buffer: the pass made current, "_MainTex" of the material set to source
  // (when given), destination's colour discarded (when given) and made the target (none: the
  // screen), the triangle drawn, the active render texture as it was before.
  static void BlitFullscreenTriangle(const engine::Ref<engine::Texture>& source,
                                     const engine::Ref<engine::RenderTexture>& destination,
                                     const engine::Ref<engine::Material>& material, int pass);

  // The target set to dest (not loaded, stored), then the engine's blit from source into it.
  static void BuiltinBlit(CommandBuffer& cmd, const RTI& source, const RTI& dest);
  static void BuiltinBlit(CommandBuffer& cmd, const RTI& source, const RTI& dest,
                          const engine::Ref<engine::Material>& mat, int pass);
  // The GPU copy, or, when the device reports no copy support, the copy material's triangle from
  // source into destination (no clear).
  static void CopyTexture(CommandBuffer& cmd, const RTI& source, const RTI& destination);
};

}  // namespace QelGame
