// The recording render device (the headless engine's default): nothing is drawn; every operation
// the engine hands over is kept, typed, in the journal of the current frame (emptied when the
// engine's Step begins a frame; work done between frames joins the frame in progress), so tests
// and scripts can read what each frame did. Render errors (the strict rules of RenderDevice.h)
// are journaled and also kept in a list across frames.
//
// Text form of the entries (Lines), one line each; a target reads as its property name for a
// temporary taken by id ("_BloomMipDown0"), 'name' for a texture, screen, camera or none:
//   execute 'buffer' [at AfterEverything]        end 'buffer'
//   target T Load/Store [depth [D] Load/Store]    (several colours: target [A, B] ...)
//   active T                                      (an immediate change of the active target)
//   clear [color (r, g, b, a)] [depth 1]
//   draw 'mesh' with 'material' pass P [submesh S] [xN] [block] into T   (draw now ...: immediate)
//   blit S -> T [with 'material' pass P]          copy S -> T [(x, y, w, h) at (x, y)]
//   discard 'name' [color] [depth]
//   begin sample 'name'                           end sample 'name'
//   temporary _Id WxH Format depthN xS Filter     release _Id
//   global float|int _Id = v    global vector|color _Id = (x, y, z, w)    global matrix _Id
//   global texture _Id = T      keyword on K      keyword off K
//   render 'camera' into T [depth D] [manual] [inverted] [replacing with 'shader' tag 'Tag']
//   end render 'camera'
//   setting antiAliasing = N    setting invertCulling = on|off    setting lightmaps = N
//   error: message
// Targets bound implicitly (an execution starting or ending, a blit's destination) are journaled
// but have no line. The journal keeps at most kMaxEntries a frame (dropped counts the rest).
// Steady frames allocate nothing once the journal has grown to their size. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/RenderDevice.h"

namespace engine {

namespace journal {
struct Execute {
  int bufferName = 0;
  bool atCameraEvent = false;
  CameraEvent event = CameraEvent::AfterEverything;
  bool end = false;
};
struct Target {
  TargetBinding binding;
};
struct Clear {
  ClearOp op;
};
struct Draw {
  Ref<Mesh> mesh;
  Ref<Material> material;
  int pass = -1;
  int subMesh = 0;
  int instances = 1;
  bool block = false;
  bool immediate = false;
  Matrix4x4 matrix;
  DeviceTarget target;  // the first colour target
};
struct Blit {
  Ref<Texture> source;
  DeviceTarget sourceNamed;
  DeviceTarget dest;
  Ref<Material> material;
  int pass = -1;
};
struct Copy {
  Ref<Texture> source;
  Ref<Texture> dest;
  DeviceTarget sourceNamed;
  DeviceTarget destNamed;
  bool region = false;
  int srcX = 0, srcY = 0, width = 0, height = 0, dstX = 0, dstY = 0;
};
struct Discard {
  Ref<RenderTexture> target;
  bool color = false;
  bool depth = false;
};
struct Sample {
  int name = 0;
  bool begin = true;
};
struct Temporary {
  int nameId = 0;
  Ref<RenderTexture> texture;
  bool release = false;
};
struct Global {
  GlobalWrite::Kind kind = GlobalWrite::Kind::Float;
  int id = 0;
  float f = 0;
  Vector4 v;
  Matrix4x4 m;
  Ref<Texture> texture;
  DeviceTarget named;
};
struct Error {
  std::string message;
};
struct Camera {
  Ref<Object> camera;
  DeviceTarget color;
  DeviceTarget depth;
  bool separateDepth = false;
  bool manual = false;
  bool invertCulling = false;
  Ref<Shader> replacement;
  int replacementTag = 0;
  int nesting = 0;
  bool end = false;
};
struct Setting {
  SettingWrite write;
};
}  // namespace journal

using JournalEntry = std::variant<journal::Execute, journal::Target, journal::Clear, journal::Draw, journal::Blit,
                                  journal::Copy, journal::Discard, journal::Sample, journal::Temporary,
                                  journal::Global, journal::Error, journal::Camera, journal::Setting>;

class RecordingDevice final : public RenderDevice {
 public:
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 16;
  static constexpr std::size_t kMaxErrorTexts = 1024;

  // The device in use when it is a recording device, else null.
  static RecordingDevice* Current();

  std::string_view name() const override { return "recording"; }
  void BeginFrame(std::int32_t frame) override;
  void EndFrame() override {}
  void BeginExecute(const ExecutionScope& scope) override;
  void EndExecute(const ExecutionScope& scope) override;
  void SetRenderTarget(const TargetBinding& binding) override;
  void Clear(const ClearOp& op) override;
  void Draw(const DrawOp& op) override;
  void Blit(const BlitOp& op) override;
  void CopyTexture(const CopyOp& op) override;
  void Discard(const RenderTexture& target, bool color, bool depth) override;
  void Sample(int nameId, bool begin) override;
  void Temporary(const TemporaryOp& op) override;
  void GlobalChanged(const GlobalWrite& write) override;
  void Error(const RenderError& error) override;
  void BeginCamera(const CameraRenderOp& op) override;
  void EndCamera(const CameraRenderOp& op) override;
  void SettingChanged(const SettingWrite& write) override;

  // ---- what the frame did
  std::int32_t frame() const { return frame_; }
  const std::vector<JournalEntry>& entries() const { return entries_; }
  std::size_t dropped() const { return dropped_; }
  // The text form, one line per entry (implicit targets left out).
  std::vector<std::string> Lines() const;
  // The line of one entry ("" for an implicit target).
  static std::string Describe(const JournalEntry& entry);
  // Forgets this frame's entries.
  void ClearJournal();

  // Errors since the device was made or ClearErrors (texts of the first kMaxErrorTexts).
  const std::vector<std::string>& errors() const { return errors_; }
  std::int64_t errorCount() const { return errorCount_; }
  void ClearErrors();

 private:
  template <class E>
  void Add(E&& e);

  std::int32_t frame_ = 0;
  std::vector<JournalEntry> entries_;
  std::size_t dropped_ = 0;
  DeviceTarget current_;  // the first colour target bound
  std::vector<std::string> errors_;
  std::int64_t errorCount_ = 0;
};

}  // namespace engine
