// Render textures of the headless engine and the pool of temporary ones.
//
// A render texture is described by a RenderTextureDescriptor (size, colour format, depth
// buffer, samples, resolve, memoryless, mip flags). Its pixels are a CPU store of float RGBA
// (origin bottom-left), made on the first CPU write (Fill, SetTexel, Graphics::Blit without a
// material) and read back by Texture2D::ReadPixels. Render work (command buffers, draws) does
// not touch the store: the device model tracks only whether the colour and depth contents are
// defined (written) or not (never written, discarded, or stored with "don't care"), which the
// strict rules of RenderDevice.h check on every read.
//
// Temporaries: GetTemporary hands out a pooled texture of the same descriptor (a given-back one
// when there is one, else a new one named "TempBuffer"; name and filter are reset on every take,
// contents are undefined); ReleaseTemporary gives it back. Every take and give-back is counted
// (temporaryStats, HeldTemporaryReport), so tests can assert that the pool balances. A pooled
// texture unused for kPoolIdleFrames frames is destroyed at the start of a frame.
//
// One render target is active at a time (null = the screen); immediate draws go to it. Main
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/GraphicsFormats.h"
#include "engine/RenderTarget.h"
#include "engine/Texture.h"

namespace engine {

// Buffers a target keeps only while a pass renders (flags).
enum class RenderTextureMemoryless : int { None = 0, Color = 1, Depth = 2, MSAA = 4 };

struct RenderTextureDescriptor {
  int width = 0;
  int height = 0;
  RenderTextureFormat colorFormat = RenderTextureFormat::ARGB32;
  int depthBufferBits = 0;  // 0, 16, 24 or 32
  int msaaSamples = 1;      // 1, 2, 4, 8, ...: lowered to the device's best supported count
  bool bindMS = false;      // sampled unresolved (multisampled)
  RenderTextureMemoryless memoryless = RenderTextureMemoryless::None;
  bool useMipMap = false;
  bool autoGenerateMips = true;
  bool sRGB = false;

  RenderTextureDescriptor() = default;
  RenderTextureDescriptor(int w, int h, RenderTextureFormat format = RenderTextureFormat::ARGB32, int depth = 0)
      : width(w), height(h), colorFormat(format), depthBufferBits(depth) {}
  friend bool operator==(const RenderTextureDescriptor&, const RenderTextureDescriptor&) = default;
};

// Defined or not, as the device model sees a target's colour or depth contents.
enum class ContentState : std::uint8_t { Undefined = 0, Written = 1 };

class RenderTexture : public Texture {
 public:
  QEL_TYPE(RenderTexture, "Engine.RenderTexture", Texture)

  static constexpr int kPoolIdleFrames = 15;

  // Null (error logged) for a size outside 1..kMaxSize or a depth other than 0, 16, 24 or 32.
  static Ref<RenderTexture> Create(const RenderTextureDescriptor& desc);
  static Ref<RenderTexture> Create(int width, int height, int depth = 0,
                                   RenderTextureFormat format = RenderTextureFormat::ARGB32);
  // A pooled texture of that description (see the header comment); null as Create.
  static Ref<RenderTexture> GetTemporary(const RenderTextureDescriptor& desc);
  static Ref<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                         RenderTextureFormat format = RenderTextureFormat::ARGB32,
                                         int antiAliasing = 1,
                                         RenderTextureMemoryless memoryless = RenderTextureMemoryless::None);
  // Gives a temporary texture back to the pool; others and null are ignored (error logged for a
  // texture that is not a held temporary). The screen becomes active when it was active.
  static void ReleaseTemporary(const Ref<RenderTexture>& texture);

  // Pool accounting.
  struct TemporaryStats {
    int held = 0;                  // taken and not given back
    int pooled = 0;                // given back, waiting for reuse
    std::int64_t taken = 0;        // takes since the reset
    std::int64_t released = 0;     // give-backs since the reset
    std::int64_t created = 0;      // textures the pool made
    std::int64_t destroyed = 0;    // pooled textures destroyed for idleness
  };
  static TemporaryStats temporaryStats();
  static int heldTemporaryCount() { return temporaryStats().held; }
  // One line per held temporary: "name WxH format depthN xS" (what leaked).
  static std::vector<std::string> HeldTemporaryReport();

  // The active target (null: the screen). Setting it is an immediate render-target change.
  static Ref<RenderTexture> active();
  static void set_active(const Ref<RenderTexture>& target);

  // Use Create; the descriptor must already be valid.
  explicit RenderTexture(const RenderTextureDescriptor& desc);
  ~RenderTexture() override;

  const RenderTextureDescriptor& descriptor() const { return desc_; }
  int depth() const { return desc_.depthBufferBits; }
  RenderTextureFormat format() const { return desc_.colorFormat; }
  int antiAliasing() const { return desc_.msaaSamples; }
  bool bindTextureMS() const { return desc_.bindMS; }
  RenderTextureMemoryless memorylessMode() const { return desc_.memoryless; }
  bool useMipMap() const { return desc_.useMipMap; }
  bool autoGenerateMips() const { return desc_.autoGenerateMips; }
  // A texture of the pool, and whether it is taken (a temporary given back is "released").
  bool isTemporary() const { return temporary_; }
  bool isHeldTemporary() const { return temporary_ && held_; }
  RenderBuffer colorBuffer() const;
  RenderBuffer depthBuffer() const;

  // The colour contents are read as depth for the depth formats.
  bool isDepthFormat() const {
    return desc_.colorFormat == RenderTextureFormat::Depth || desc_.colorFormat == RenderTextureFormat::Shadowmap;
  }
  ContentState colorContents() const { return colorContents_; }
  ContentState depthContents() const { return depthContents_; }
  // Marks the contents undefined (the device may drop them).
  void DiscardContents() { DiscardContents(true, true); }
  void DiscardContents(bool discardColor, bool discardDepth);

  Color SampleTexel(int x, int y) const override;
  // Writes one texel of the store (ignored outside the texture).
  void SetTexel(int x, int y, Color c);
  // Sets every texel.
  void Fill(Color c);

  static void ResetForTests();

 protected:
  void OnObjectDestroy() override;

 private:
  friend struct RenderTextureAccess;
  void EnsureStore();

  RenderTextureDescriptor desc_;
  bool temporary_ = false;
  bool held_ = false;
  std::int32_t lastReleasedFrame_ = 0;
  ContentState colorContents_ = ContentState::Undefined;
  ContentState depthContents_ = ContentState::Undefined;
  std::vector<Color> store_;  // empty until the first CPU write
};

// What the device model changes on a render texture (the engine's render context).
struct RenderTextureAccess {
  static void SetColor(RenderTexture& t, ContentState s) { t.colorContents_ = s; }
  static void SetDepth(RenderTexture& t, ContentState s) { t.depthContents_ = s; }
  // Renames without allocating when the name fits.
  static void Name(RenderTexture& t, std::string_view name) { t.AssignName(name); }
  // Pool ageing at the start of a frame.
  static void BeginFrame(std::int32_t frame);
};

}  // namespace engine
