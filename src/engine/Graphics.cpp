/*
 * Calls go to the render context, mostly with their arguments as given. Two do more: the plain
 * blit also rewrites the destination's CPU texels after the device blit, and the instanced draw
 * renders nothing at once but fills an entry in the frame's draw queue.
 */
#include "engine/Graphics.h"

#include <algorithm>
#include <string>

#include "engine/Debug.h"
#include "engine/RenderContext.h"

namespace engine {

void Graphics::Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest) {
  detail::RenderContext::Get().Blit(source, dest, nullptr, -1);
  // The context has already handled the blit, null arguments included. A temporary target that
  // isn't held stops here, so its CPU texels keep their earlier values.
  if (!source || !dest || (dest->isTemporary() && !dest->isHeldTemporary())) return;
  const int w = dest->width(), h = dest->height();
  const bool bilinear = source->filterMode() != FilterMode::Point;
  // Samples at texel centres: a width of 4 gives u = 0.125, 0.375, 0.625 and 0.875, so a
  // point-filtered source of equal size maps texel to texel.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      dest->SetTexel(x, y, source->SampleFiltered((x + 0.5f) / static_cast<float>(w), (y + 0.5f) / static_cast<float>(h),
                                                  bilinear));
}

void Graphics::Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest, const Ref<Material>& material,
                    int pass) {
  detail::RenderContext::Get().Blit(source, dest, material.get() ? material.get() : nullptr, pass);
}

void Graphics::ExecuteCommandBuffer(const CommandBuffer& buffer) {
  ExecutionScope scope;
  // The scope borrows the buffer by address and lives only for this call.
  scope.buffer = &buffer;
  detail::RenderContext::Get().Execute(buffer, scope);
}

void Graphics::DrawMeshNow(const Ref<Mesh>& mesh, const Matrix4x4& matrix, int subMesh) {
  detail::RenderContext::Get().DrawMeshNow(mesh.get(), matrix, subMesh);
}

void Graphics::DrawMeshInstanced(const Ref<Mesh>& mesh, int subMesh, const Ref<Material>& material,
                                 const std::vector<Matrix4x4>& matrices, int count, const MaterialPropertyBlock* block) {
  constexpr int kMax = CommandBuffer::kMaxInstances;
  if (count > kMax)
    Debug::LogError("Graphics.DrawMeshInstanced: " + std::to_string(count) + " instances (at most " +
                    std::to_string(kMax) + " are drawn).");
  // The size is limited while still a size_t, so a huge vector can't overflow the int cast. With
  // 20 matrices, a count of 50 gives 20 and a count of -3 gives 0.
  const int n = std::clamp(count, 0, std::min(static_cast<int>(std::min<std::size_t>(matrices.size(), kMax)), kMax));
  if (n == 0 || !mesh || !material) return;
  auto& d = detail::RenderContext::Get().QueueFrameDraw();
  d.mesh = mesh;
  d.material = material;
  d.subMesh = subMesh;
  d.matrices.assign(matrices.begin(), matrices.begin() + n);
  d.hasBlock = block && !block->isEmpty();
  // Both branches set the block, so values already in the entry can't leak into this draw.
  if (d.hasBlock)
    d.block = block->values();
  else
    d.block.Clear();
}

void Graphics::CopyTexture(const Ref<Texture>& source, const Ref<Texture>& dest) {
  detail::RenderContext::Get().CopyTexture(cmd::CopyTexture{RenderTargetIdentifier(source), RenderTargetIdentifier(dest)});
}

void Graphics::CopyTexture(const Ref<Texture>& source, int srcElement, int srcMip, int srcX, int srcY, int width,
                           int height, const Ref<Texture>& dest, int dstElement, int dstMip, int dstX, int dstY) {
  // Checked before the call because the region command built below carries no element or mip.
  if (srcElement != 0 || srcMip != 0 || dstElement != 0 || dstMip != 0) {
    detail::RenderContext::Get().Fail("CopyTexture: only element 0, mip 0 can be copied");
    return;
  }
  detail::RenderContext::Get().CopyTexture(cmd::CopyTexture{RenderTargetIdentifier(source), RenderTargetIdentifier(dest),
                                                            true, srcX, srcY, width, height, dstX, dstY});
}

}  // namespace engine
