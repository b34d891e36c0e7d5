// The render device: what the engine hands render work to.
//
// Layers: the framework calls the engine (materials, command buffers, render textures,
// Graphics, cameras); the engine resolves what it is handed (property ids to the temporaries
// taken under them, the camera target, the active target), checks it against the strict rules
// below and passes the device plain operations on live objects; the device carries them out. The
// framework never calls the device, and nothing it sees depends on which device runs: the checks,
// the pool, the global shader state and the contents model belong to the engine. The default
// device records (RecordingDevice.h: a journal of each frame); another device (pixels on a
// software rasteriser) can be put behind the same interface with SetRenderDevice.
//
// Strict rules: each failure is a RenderError, written to the engine log as an error and handed
// to the device (the recorder lists it); the operation is skipped or goes on without the bad
// input as said.
// - A draw needs a live mesh and a live material whose shader has the pass (skipped).
// - Reading a texture that is destroyed, a temporary given back to the pool, a memoryless target,
//   or a render target whose contents are undefined (never written, discarded, stored with "don't
//   care"). A draw reads the textures set on its material and property block and the global
//   textures of the properties its shader declares; a blit or copy reads its source.
// - Binding nothing (property id 0), a property id under which no temporary is held, or a texture
//   that is not a render target; drawing while bound to nothing (skipped).
// - Temporaries taken by id still held when the outermost execution ends (released then), and
//   profiler samples not balanced within one execution.
// Contents: a pass (the work between two target changes) that clears or draws writes its targets;
// when it ends, a target stored with "don't care" (or memoryless) becomes undefined. A pass with
// no draws changes nothing. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/RenderTarget.h"

namespace engine {

class Material;
class Mesh;
class PropertyValues;
class Texture;
class CommandBuffer;
class Shader;

inline constexpr int kMaxColorTargets = 8;

// A resolved target. `texture` null means the screen, unless `none` (bound to nothing).
struct DeviceTarget {
  Ref<RenderTexture> texture;
  // How the work named it: PropertyName (nameId), RenderTexture, CameraTarget, CurrentActive.
  BuiltinRenderTextureType namedAs = BuiltinRenderTextureType::RenderTexture;
  int nameId = 0;
  bool none = false;
  bool isScreen() const { return !none && !texture.get(); }
};

// Where a change of targets comes from.
enum class BindingOrigin : std::uint8_t {
  Command,   // a command buffer's SetRenderTarget (or a blit's destination)
  Active,    // RenderTexture::set_active / Graphics::SetRenderTarget
  Implicit,  // an execution starting or ending on the target it inherits
};

struct TargetBinding {
  int colorCount = 1;
  std::array<DeviceTarget, kMaxColorTargets> colors;
  DeviceTarget depth;  // when !separateDepth: the depth buffer of colors[0]
  bool separateDepth = false;
  RenderBufferLoadAction colorLoad = RenderBufferLoadAction::Load;
  RenderBufferStoreAction colorStore = RenderBufferStoreAction::Store;
  RenderBufferLoadAction depthLoad = RenderBufferLoadAction::Load;
  RenderBufferStoreAction depthStore = RenderBufferStoreAction::Store;
  BindingOrigin origin = BindingOrigin::Command;
};

struct ClearOp {
  bool depth = true;
  bool color = true;
  Color background;
  float depthValue = 1;
};

// A mesh draw. Pointers are valid for the call.
struct DrawOp {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  const Matrix4x4* matrix = nullptr;  // the first of `instances`
  int instances = 1;                  // more than 1: instanced
  int subMesh = 0;
  int pass = -1;  // -1: every pass
  const PropertyValues* block = nullptr;
  bool immediate = false;  // Graphics::DrawMeshNow
};

// The engine's blit: `source` drawn over `dest` (already bound) with a material (null: plain copy).
struct BlitOp {
  const Texture* source = nullptr;  // null: nothing bound as the source
  DeviceTarget sourceNamed;
  DeviceTarget dest;
  const Material* material = nullptr;
  int pass = -1;
};

struct CopyOp {
  const Texture* source = nullptr;
  const Texture* dest = nullptr;
  DeviceTarget sourceNamed;
  DeviceTarget destNamed;
  bool region = false;  // a rectangle of element 0, mip 0
  int srcX = 0, srcY = 0, width = 0, height = 0, dstX = 0, dstY = 0;
};

// What an execution runs for.
struct ExecutionScope {
  const CommandBuffer* buffer = nullptr;
  bool atCameraEvent = false;
  CameraEvent event = CameraEvent::AfterEverything;
  const Object* camera = nullptr;
};

// A write to the global shader state.
struct GlobalWrite {
  enum class Kind : std::uint8_t { Float, Int, Vector, Color, Matrix, Texture, KeywordOn, KeywordOff };
  Kind kind = Kind::Float;
  int id = 0;  // property id, or keyword id (KeywordName)
  float f = 0;
  Vector4 v;
  const Matrix4x4* m = nullptr;
  const Texture* texture = nullptr;
  DeviceTarget named;  // a texture set from render work: how it was named
};

struct RenderError {
  std::string message;
};

// One camera's render (Camera.h): what it renders into and how.
struct CameraRenderOp {
  const Object* camera = nullptr;
  DeviceTarget color;  // the screen, or the target texture or colour buffer's texture
  DeviceTarget depth;  // when separateDepth: the depth buffer's texture
  bool separateDepth = false;
  bool manual = false;         // Camera::Render, not the frame loop
  bool invertCulling = false;  // GL::invertCulling while it renders
  const Shader* replacement = nullptr;
  int replacementTag = 0;  // RenderNameId of the tag
  int nesting = 0;         // 0 for a render not inside another
};

// A render setting of the engine that changed (Lightmaps: the lightmap table was assigned, value
// its entry count).
struct SettingWrite {
  enum class Kind : std::uint8_t { AntiAliasing, InvertCulling, Lightmaps };
  Kind kind = Kind::AntiAliasing;
  int value = 0;
};

// Takes and gives back by property id, and profiler samples.
struct TemporaryOp {
  int nameId = 0;
  const RenderTexture* texture = nullptr;
  bool release = false;
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual std::string_view name() const = 0;

  // The engine's Step, at its start and end.
  virtual void BeginFrame(std::int32_t frame) = 0;
  virtual void EndFrame() = 0;
  // One command buffer's execution; executions nest.
  virtual void BeginExecute(const ExecutionScope& scope) = 0;
  virtual void EndExecute(const ExecutionScope& scope) = 0;

  virtual void SetRenderTarget(const TargetBinding& binding) = 0;
  virtual void Clear(const ClearOp& op) = 0;
  virtual void Draw(const DrawOp& op) = 0;
  virtual void Blit(const BlitOp& op) = 0;
  virtual void CopyTexture(const CopyOp& op) = 0;
  virtual void Discard(const RenderTexture& target, bool color, bool depth) = 0;
  virtual void Sample(int nameId, bool begin) = 0;
  virtual void Temporary(const TemporaryOp& op) = 0;
  virtual void GlobalChanged(const GlobalWrite& write) = 0;
  virtual void Error(const RenderError& error) = 0;
  // A camera's render, around the work it does (its target, clear, draws and command buffers);
  // renders nest (a manual render inside another camera's callbacks).
  virtual void BeginCamera(const CameraRenderOp& op) { (void)op; }
  virtual void EndCamera(const CameraRenderOp& op) { (void)op; }
  virtual void SettingChanged(const SettingWrite& write) { (void)write; }
};

// The device in use (a recording device unless one was installed).
RenderDevice& CurrentRenderDevice();
// Installs a device; null puts a fresh recording device back.
void SetRenderDevice(std::unique_ptr<RenderDevice> device);

// Names of render work (command buffers, samples) and keywords, interned to ids.
int RenderNameId(std::string_view name);
const std::string& RenderName(int id);
int KeywordId(std::string_view keyword);
const std::string& KeywordName(int id);

}  // namespace engine
