// Immediate render work of the headless engine: blits, mesh draws with the current material
// pass, texture copies, the active target, and running a command buffer at once. Each goes
// through the engine's render context (its strict checks, RenderDevice.h) to the device. Main
// thread.
#pragma once

#include <vector>

#include "engine/CommandBuffer.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderTexture.h"

namespace engine {

class Graphics {
 public:
  // `dest` (null: the screen) becomes the active target, then `source` is copied over it, scaled
  // to fit (the source's filter mode decides bilinear or nearest; also into the CPU store of a
  // render texture). A null source copies nothing.
  static void Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest);
  // The same drawn with the material (pass -1: every pass); the CPU store is left alone.
  static void Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest, const Ref<Material>& material,
                   int pass = -1);
  // Runs the buffer now on the current targets.
  static void ExecuteCommandBuffer(const CommandBuffer& buffer);
  // Draws the mesh into the active target with the pass made current by Material::SetPass.
  static void DrawMeshNow(const Ref<Mesh>& mesh, const Matrix4x4& matrix, int subMesh = 0);
  // Draws `count` instances of the mesh (the first `count` matrices; clamped to their number and
  // to CommandBuffer::kMaxInstances, error logged above it) in every camera that renders this
  // frame, after its renderers of the material's range, with the block's values (copied). A null
  // mesh or material, or no instance, queues nothing.
  static void DrawMeshInstanced(const Ref<Mesh>& mesh, int subMesh, const Ref<Material>& material,
                                const std::vector<Matrix4x4>& matrices, int count,
                                const MaterialPropertyBlock* block = nullptr);
  // The same as RenderTexture::set_active.
  static void SetRenderTarget(const Ref<RenderTexture>& target) { RenderTexture::set_active(target); }
  // A GPU copy of a whole texture, or of a rectangle of element 0, mip 0 (equal formats; the
  // region must lie inside both). The destination's texels become the source's, as the device
  // samples them; a readable 2D texture's pixels show them too (the headless engine keeps one
  // store). Refused (render error, nothing copied) when the device reports no copy support.
  static void CopyTexture(const Ref<Texture>& source, const Ref<Texture>& dest);
  static void CopyTexture(const Ref<Texture>& source, int srcElement, int srcMip, int srcX, int srcY, int width,
                          int height, const Ref<Texture>& dest, int dstElement, int dstMip, int dstX, int dstY);
};

}  // namespace engine
