/*
 * Records render commands as plain values in a list that is read back in order when the buffer
 * runs. Data of varying length, such as the colours of a multi-target bind or the matrices of an
 * instanced draw, goes into side lists that a command refers to by start index and count, so the
 * commands and these lists have to be emptied together. Property blocks are copied into a pool
 * that outlives Clear, which lets the next recording overwrite old copies. Once the buffer is
 * released, recording is refused.
 */
#include "engine/CommandBuffer.h"

#include <algorithm>

#include "engine/Debug.h"

namespace engine {

void CommandBuffer::set_name(std::string name) {
  name_ = std::move(name);
  nameId_ = RenderNameId(name_);
}

// Dropping the commands also drops their shares in the block copies. With blocksUsed_ back at 0,
// CopyBlock can then start again from the first slot.
void CommandBuffer::Clear() {
  commands_.clear();
  colorTargets_.clear();
  matrices_.clear();
  blocksUsed_ = 0;
  ++recordings_;
}

// Unlike Clear this empties the block pool too, and nothing sets released_ back to false.
void CommandBuffer::Release() {
  commands_ = {};
  colorTargets_ = {};
  matrices_ = {};
  blocks_ = {};
  blocksUsed_ = 0;
  released_ = true;
}

// A null or empty block gives null, so the draw carries no block. The result shares ownership with
// the pool, so a use count above 1 means someone still reads that copy and its slot is skipped.
// With three slots, blocksUsed_ at 0 and slot 0 still held, the call overwrites slot 1 and leaves
// blocksUsed_ at 2.
std::shared_ptr<const PropertyValues> CommandBuffer::CopyBlock(const MaterialPropertyBlock* block) {
  if (!block || block->isEmpty()) return nullptr;
  // A copy the recording does not hold any more (only this list does) is overwritten in place.
  while (blocksUsed_ < blocks_.size() && blocks_[blocksUsed_].use_count() > 1) ++blocksUsed_;
  if (blocksUsed_ == blocks_.size()) blocks_.push_back(std::make_shared<PropertyValues>());
  auto& copy = blocks_[blocksUsed_++];
  *copy = block->values();
  return copy;
}

bool CommandBuffer::Writable() {
  if (!released_) return true;
  Debug::LogError("CommandBuffer '" + name_ + "' was released; the command is dropped.");
  return false;
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& rt) {
  SetRenderTarget(rt, RenderBufferLoadAction::Load, RenderBufferStoreAction::Store);
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& rt, RenderBufferLoadAction load,
                                    RenderBufferStoreAction store) {
  SetRenderTarget(rt, load, store, load, store);
}

// One identifier serves for colour and depth: separateDepth stays false, so the depth field is not
// used.
void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& rt, RenderBufferLoadAction colorLoad,
                                    RenderBufferStoreAction colorStore, RenderBufferLoadAction depthLoad,
                                    RenderBufferStoreAction depthStore) {
  cmd::SetRenderTarget c;
  c.color = rt;
  c.colorLoad = colorLoad;
  c.colorStore = colorStore;
  c.depthLoad = depthLoad;
  c.depthStore = depthStore;
  Add(std::move(c));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth) {
  SetRenderTarget(color, RenderBufferLoadAction::Load, RenderBufferStoreAction::Store, depth,
                  RenderBufferLoadAction::Load, RenderBufferStoreAction::Store);
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, RenderBufferLoadAction colorLoad,
                                    RenderBufferStoreAction colorStore, const RenderTargetIdentifier& depth,
                                    RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore) {
  cmd::SetRenderTarget c;
  c.color = color;
  c.depth = depth;
  c.separateDepth = true;
  c.colorLoad = colorLoad;
  c.colorStore = colorStore;
  c.depthLoad = depthLoad;
  c.depthStore = depthStore;
  Add(std::move(c));
}

void CommandBuffer::SetRenderTarget(const std::vector<RenderTargetIdentifier>& colors,
                                    const RenderTargetIdentifier& depth) {
  if (colors.empty() || colors.size() > static_cast<std::size_t>(kMaxColorTargets)) {
    Debug::LogError("CommandBuffer.SetRenderTarget: " + std::to_string(colors.size()) +
                    " colour targets (1 to " + std::to_string(kMaxColorTargets) + " allowed).");
    return;
  }
  // Asked before colorTargets_ grows, so a refused command leaves no stray entries there.
  if (!Writable()) return;
  cmd::SetRenderTarget c;
  c.firstColor = static_cast<std::uint16_t>(std::min<std::size_t>(colorTargets_.size(), 0xFFFF));
  // Set even for a single colour, because 0 would make the reader use the color field, which is
  // left at its default here.
  c.colorCount = static_cast<std::uint8_t>(colors.size());
  c.depth = depth;
  c.separateDepth = true;
  colorTargets_.insert(colorTargets_.end(), colors.begin(), colors.end());
  commands_.emplace_back(std::move(c));
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color background, float depth) {
  Add(cmd::ClearRenderTarget{clearDepth, clearColor, background, depth});
}

void CommandBuffer::GetTemporaryRT(int id, int width, int height, int depth, FilterMode filter,
                                   RenderTextureFormat format, int antiAliasing) {
  RenderTextureDescriptor d(width, height, format, depth);
  d.msaaSamples = antiAliasing;
  Add(cmd::GetTemporaryRT{id, d, filter});
}

void CommandBuffer::DrawMesh(const Ref<Mesh>& mesh, const Matrix4x4& matrix, const Ref<Material>& material, int subMesh,
                             int pass, const MaterialPropertyBlock* block) {
  cmd::DrawMesh c;
  c.mesh = mesh;
  c.matrix = matrix;
  c.material = material;
  c.subMesh = subMesh;
  c.pass = pass;
  // Has to come before CopyBlock, or a dropped draw would still take a pool slot.
  if (!Writable()) return;
  c.block = CopyBlock(block);
  commands_.emplace_back(std::move(c));
}

void CommandBuffer::DrawMeshInstanced(const Ref<Mesh>& mesh, int subMesh, const Ref<Material>& material, int pass,
                                      const std::vector<Matrix4x4>& matrices, int count,
                                      const MaterialPropertyBlock* block) {
  // A count of 2000 with 1500 matrices gives 1023, 10 with 4 matrices gives 4, and a negative
  // count gives 0.
  const int n = std::clamp(count, 0, std::min<int>(static_cast<int>(std::min<std::size_t>(matrices.size(), kMaxInstances)),
                                                    kMaxInstances));
  if (count > kMaxInstances)
    Debug::LogError("CommandBuffer.DrawMeshInstanced: " + std::to_string(count) + " instances (at most " +
                    std::to_string(kMaxInstances) + " are drawn).");
  // An empty draw must not be recorded, since a count of 0 marks a plain, non-instanced draw.
  if (n == 0 || !Writable()) return;
  cmd::DrawMesh c;
  c.mesh = mesh;
  c.material = material;
  c.subMesh = subMesh;
  c.pass = pass;
  c.block = CopyBlock(block);
  // Read before the insert: after an earlier draw of 3 matrices, this one starts at 3.
  c.firstMatrix = static_cast<std::uint32_t>(matrices_.size());
  c.count = static_cast<std::uint32_t>(n);
  matrices_.insert(matrices_.end(), matrices.begin(), matrices.begin() + n);
  commands_.emplace_back(std::move(c));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int srcX, int srcY, int width, int height,
                                const RenderTargetIdentifier& dest, int dstX, int dstY) {
  cmd::CopyTexture c{source, dest, true, srcX, srcY, width, height, dstX, dstY};
  Add(std::move(c));
}

}  // namespace engine
