// Command buffers of the headless engine: typed render commands recorded in order, run at once
// (Graphics::ExecuteCommandBuffer) or by a camera at one of its events.
//
// Recording copies what a command needs (a draw's property block too, as the engine does), so a
// buffer can be replayed every frame without allocating. Running a buffer hands its commands one
// by one to the engine's render context, which resolves and checks them (the strict rules of
// RenderDevice.h) and passes them to the device. A released buffer (Release) records and runs
// nothing and says so in the log. Not an engine object: held by shared pointer. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/Mesh.h"
#include "engine/Object.h"
#include "engine/RenderDevice.h"
#include "engine/RenderTarget.h"
#include "engine/RenderTexture.h"

namespace engine {

namespace cmd {
// Several colour targets are kept in the buffer's side list (firstColor, colorCount).
struct SetRenderTarget {
  RenderTargetIdentifier color;
  RenderTargetIdentifier depth;  // used when separateDepth
  bool separateDepth = false;
  std::uint16_t firstColor = 0;
  std::uint8_t colorCount = 0;  // 0: `color` alone; otherwise the side list
  RenderBufferLoadAction colorLoad = RenderBufferLoadAction::Load;
  RenderBufferStoreAction colorStore = RenderBufferStoreAction::Store;
  RenderBufferLoadAction depthLoad = RenderBufferLoadAction::Load;
  RenderBufferStoreAction depthStore = RenderBufferStoreAction::Store;
};
struct ClearRenderTarget {
  bool clearDepth = true;
  bool clearColor = true;
  Color background;
  float depth = 1;
};
struct SetGlobalTexture {
  int id = 0;
  RenderTargetIdentifier value;
};
struct SetGlobalFloat {
  int id = 0;
  float value = 0;
};
struct SetGlobalVector {
  int id = 0;
  Vector4 value;
};
struct SetGlobalMatrix {
  int id = 0;
  Matrix4x4 value;
};
struct GetTemporaryRT {
  int id = 0;
  RenderTextureDescriptor desc;
  FilterMode filter = FilterMode::Point;
};
struct ReleaseTemporaryRT {
  int id = 0;
};
struct Blit {
  RenderTargetIdentifier source;
  RenderTargetIdentifier dest;
  Ref<Material> material;  // null: a plain copy
  int pass = -1;
};
struct DrawMesh {
  Ref<Mesh> mesh;
  Matrix4x4 matrix;
  Ref<Material> material;
  int subMesh = 0;
  int pass = -1;
  std::shared_ptr<const PropertyValues> block;  // a copy made when recorded
  // Instanced: `count` matrices from the buffer's side list (firstMatrix); 0 for a plain draw.
  std::uint32_t firstMatrix = 0;
  std::uint32_t count = 0;
};
struct CopyTexture {
  RenderTargetIdentifier source;
  RenderTargetIdentifier dest;
  bool region = false;
  int srcX = 0, srcY = 0, width = 0, height = 0, dstX = 0, dstY = 0;
};
struct Sample {
  int nameId = 0;
  bool begin = true;
};
}  // namespace cmd

using Command = std::variant<cmd::SetRenderTarget, cmd::ClearRenderTarget, cmd::SetGlobalTexture, cmd::SetGlobalFloat,
                             cmd::SetGlobalVector, cmd::SetGlobalMatrix, cmd::GetTemporaryRT, cmd::ReleaseTemporaryRT,
                             cmd::Blit, cmd::DrawMesh, cmd::CopyTexture, cmd::Sample>;

class CommandBuffer {
 public:
  // The engine's limit of instances in one instanced draw.
  static constexpr int kMaxInstances = 1023;

  CommandBuffer() = default;
  explicit CommandBuffer(std::string name) { set_name(std::move(name)); }
  CommandBuffer(const CommandBuffer&) = delete;
  CommandBuffer& operator=(const CommandBuffer&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name);
  int nameId() const { return nameId_; }

  // Forgets every command (capacity kept).
  void Clear();
  // Drops the commands for good: later records and runs do nothing (error logged).
  void Release();
  bool released() const { return released_; }

  // ---- targets
  void SetRenderTarget(const RenderTargetIdentifier& rt);
  void SetRenderTarget(const RenderTargetIdentifier& rt, RenderBufferLoadAction load, RenderBufferStoreAction store);
  void SetRenderTarget(const RenderTargetIdentifier& rt, RenderBufferLoadAction colorLoad,
                       RenderBufferStoreAction colorStore, RenderBufferLoadAction depthLoad,
                       RenderBufferStoreAction depthStore);
  void SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth);
  void SetRenderTarget(const RenderTargetIdentifier& color, RenderBufferLoadAction colorLoad,
                       RenderBufferStoreAction colorStore, const RenderTargetIdentifier& depth,
                       RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore);
  // Several colour targets (1 to kMaxColorTargets; others are refused, error logged) and one depth
  // target, loaded and stored.
  void SetRenderTarget(const std::vector<RenderTargetIdentifier>& colors, const RenderTargetIdentifier& depth);
  void ClearRenderTarget(bool clearDepth, bool clearColor, Color background, float depth = 1);

  // ---- global state
  void SetGlobalTexture(int id, const RenderTargetIdentifier& value) { Add(cmd::SetGlobalTexture{id, value}); }
  void SetGlobalFloat(int id, float value) { Add(cmd::SetGlobalFloat{id, value}); }
  void SetGlobalVector(int id, Vector4 value) { Add(cmd::SetGlobalVector{id, value}); }
  void SetGlobalMatrix(int id, const Matrix4x4& value) { Add(cmd::SetGlobalMatrix{id, value}); }

  // ---- temporaries by property id (filter: the engine's default Point)
  void GetTemporaryRT(int id, int width, int height, int depth = 0, FilterMode filter = FilterMode::Point,
                      RenderTextureFormat format = RenderTextureFormat::ARGB32, int antiAliasing = 1);
  void GetTemporaryRT(int id, const RenderTextureDescriptor& desc, FilterMode filter = FilterMode::Point) {
    Add(cmd::GetTemporaryRT{id, desc, filter});
  }
  void ReleaseTemporaryRT(int id) { Add(cmd::ReleaseTemporaryRT{id}); }

  // ---- drawing
  // The engine's blit: `dest` becomes the target (unless it names CurrentActive), then `source`
  // is drawn over it with the material (pass -1: all) or plainly copied.
  void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest) { Add(cmd::Blit{source, dest, nullptr, -1}); }
  void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest, const Ref<Material>& material,
            int pass = -1) {
    Add(cmd::Blit{source, dest, material, pass});
  }
  void DrawMesh(const Ref<Mesh>& mesh, const Matrix4x4& matrix, const Ref<Material>& material, int subMesh = 0,
                int pass = -1, const MaterialPropertyBlock* block = nullptr);
  // `count` of the matrices (clamped to their number and to kMaxInstances).
  void DrawMeshInstanced(const Ref<Mesh>& mesh, int subMesh, const Ref<Material>& material, int pass,
                         const std::vector<Matrix4x4>& matrices, int count,
                         const MaterialPropertyBlock* block = nullptr);
  void CopyTexture(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest) {
    Add(cmd::CopyTexture{source, dest});
  }
  // A rectangle of element 0, mip 0.
  void CopyTexture(const RenderTargetIdentifier& source, int srcX, int srcY, int width, int height,
                   const RenderTargetIdentifier& dest, int dstX, int dstY);

  // ---- profiler samples
  void BeginSample(std::string_view name) { Add(cmd::Sample{RenderNameId(name), true}); }
  void EndSample(std::string_view name) { Add(cmd::Sample{RenderNameId(name), false}); }

  // ---- what was recorded
  const std::vector<Command>& commands() const { return commands_; }
  std::size_t commandCount() const { return commands_.size(); }
  const std::vector<RenderTargetIdentifier>& colorTargets() const { return colorTargets_; }
  const std::vector<Matrix4x4>& matrices() const { return matrices_; }
  // Times the buffer was cleared (a new recording).
  std::uint32_t recordings() const { return recordings_; }

 private:
  bool Writable();
  template <class C>
  void Add(C&& c) {
    if (Writable()) commands_.emplace_back(std::forward<C>(c));
  }

  std::string name_;
  int nameId_ = 0;
  bool released_ = false;
  std::uint32_t recordings_ = 0;
  std::vector<Command> commands_;
  std::vector<RenderTargetIdentifier> colorTargets_;
  std::vector<Matrix4x4> matrices_;
  // Copies of property blocks; the first `blocksUsed_` belong to the current recording, the rest
  // are reused by the next ones (a buffer re-recorded every frame allocates none).
  std::vector<std::shared_ptr<PropertyValues>> blocks_;
  std::size_t blocksUsed_ = 0;
  std::shared_ptr<const PropertyValues> CopyBlock(const MaterialPropertyBlock* block);
};

}  // namespace engine
