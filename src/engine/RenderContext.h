// The engine's render context: the part of the engine between render work and the device.
//
// It runs command buffers and immediate operations: resolves targets (property ids to the
// temporaries taken under them, CameraTarget, CurrentActive), keeps the current targets and the
// contents model of render textures, applies the strict rules of RenderDevice.h (reporting each
// failure through Fail) and hands the device what passed. Internal to the engine stand-in
// (Graphics, CommandBuffer, RenderTexture, Material, Shader and cameras use it). Main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/CommandBuffer.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderDevice.h"
#include "engine/RenderTexture.h"

namespace engine::detail {

class RenderContext {
 public:
  static RenderContext& Get();

  // The engine's Step: device frame boundaries and the pool's ageing.
  void BeginFrame();
  void EndFrame();
  // Forgets everything (tests): targets, temporaries by id, the current pass.
  void Reset();

  // Runs the buffer on the current targets. At the end of the outermost run (or scope), every
  // temporary taken by id and still held is released and reported.
  void Execute(const CommandBuffer& buffer, const ExecutionScope& scope);
  // A scope around several runs (a camera's render): temporaries by id live until it ends.
  void BeginScope();
  void EndScope();
  // What CameraTarget names inside the current scope (default: the screen).
  void SetCameraTarget(const Ref<RenderTexture>& target) { cameraTarget_ = target; }

  // ---- camera renders (Camera.cpp)
  // Begins a camera's render on `binding` (its target, loaded and stored): the targets and the
  // CameraTarget of the work around it are kept until EndCamera, CameraTarget names
  // `cameraTarget`, and temporaries taken by id live until EndCamera. Renders nest.
  void BeginCamera(const TargetBinding& binding, const Ref<RenderTexture>& cameraTarget);
  void EndCamera();
  // Clears the bound targets (a camera's clear flags).
  void ClearTargets(const ClearOp& op, std::string_view what);
  // A renderer's draw in a camera's render (the strict rules of a draw).
  void DrawRenderer(const DrawOp& op, std::string_view what) { Draw(op, what); }

  // ---- instanced draws for the frame (Graphics::DrawMeshInstanced): kept until the frame ends and
  // drawn by every camera that renders the frame, after its renderers of the same range (opaque:
  // queue <= 2500). Entries are reused, so a steady frame allocates nothing.
  struct FrameDraw {
    Ref<Mesh> mesh;
    Ref<Material> material;
    int subMesh = 0;
    std::vector<Matrix4x4> matrices;
    PropertyValues block;
    bool hasBlock = false;
  };
  FrameDraw& QueueFrameDraw();
  std::span<const FrameDraw> frameDraws() const { return {frameDraws_.data(), frameDrawsUsed_}; }

  // ---- immediate work
  const Ref<RenderTexture>& active() const { return active_; }
  void SetActive(const Ref<RenderTexture>& target);
  void SetPass(const Material* material, int pass);
  void DrawMeshNow(const Mesh* mesh, const Matrix4x4& matrix, int subMesh);
  // Graphics::Blit: `dest` (null: the screen) becomes active, then the blit.
  void Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest, const Material* material, int pass);
  void CopyTexture(const cmd::CopyTexture& copy);
  void Discard(RenderTexture& target, bool color, bool depth);
  // A CPU write into a render texture's store defines its colour contents.
  static void NoteCpuWrite(RenderTexture& target) { RenderTextureAccess::SetColor(target, ContentState::Written); }
  // The strict read check of a texture (CPU read-backs use it too); false when it failed.
  bool CheckRead(const Texture* texture, std::string_view what);

  // Reports a strict-rule failure (engine log and device); returns false.
  bool Fail(std::string message);

  // The temporary held under a property id, or null.
  RenderTexture* HeldTemporary(int nameId) const;

 private:
  RenderContext();

  void Run(const Command& c, const CommandBuffer& buffer);
  void BeginPass(const TargetBinding& binding);
  void EndPass();
  void MarkWritten(bool color, bool depth);
  bool CheckTargetsForDrawing(std::string_view what);
  bool CheckDrawReads(const Material& material, const PropertyValues* block, std::string_view what);
  bool CheckTextureRead(const Ref<Texture>& texture, std::string_view what);
  DeviceTarget ResolveTarget(const RenderTargetIdentifier& id, std::string_view what);
  // The texture an identifier names for reading (null with `failed` set when it names none).
  Ref<Texture> ResolveTexture(const RenderTargetIdentifier& id, DeviceTarget& named, std::string_view what,
                              bool& failed);
  void Draw(const DrawOp& op, std::string_view what);
  void ReleaseLeftoverTemporaries();
  TargetBinding ImmediateBinding() const;

  Ref<RenderTexture> active_;
  Ref<RenderTexture> cameraTarget_;
  TargetBinding binding_;
  bool wroteColor_[kMaxColorTargets] = {};
  bool wroteDepth_ = false;
  std::vector<TargetBinding> saved_;
  std::vector<std::pair<int, Ref<RenderTexture>>> temporaries_;
  std::vector<int> samples_;
  std::size_t sampleBase_ = 0;  // samples_ of the runs around the current one
  int depth_ = 0;
  Ref<Material> passMaterial_;  // made current by Material::SetPass
  int pass_ = 0;
  std::vector<Ref<RenderTexture>> savedCameraTargets_;
  std::vector<FrameDraw> frameDraws_;
  std::size_t frameDrawsUsed_ = 0;  // of the renders around the current one
};

}  // namespace engine::detail
