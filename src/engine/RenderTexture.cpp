/*
 * Creates render textures, keeps their CPU texels and runs the pool of temporaries. A temporary
 * moves from the pooled list to the held list when taken and back when released, while BeginFrame
 * destroys those left idle too long. Descriptors are checked first and then lowered to what the
 * device supports, so pool matching compares only supported ones. The active target and the notes
 * about CPU writes go through the render context.
 */
#include "engine/RenderTexture.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/RenderContext.h"

namespace engine {
namespace {

// The held_ flag of a texture mirrors its presence in the held list, so the two must change
// together.
struct PoolState {
  std::vector<Ref<RenderTexture>> pooled;  // given back, oldest first
  std::vector<Ref<RenderTexture>> held;    // taken: a taker that drops one without giving it back leaks it
  RenderTexture::TemporaryStats stats;
  std::int32_t frame = 0;
};

PoolState& Pool() {
  static PoolState* s = new PoolState;  // main thread only; never destroyed (textures may outlive statics)
  return *s;
}

// Both sides are known to be at least 1 before the casts, so a negative size cannot wrap to a huge
// one, and the product is formed in size_t rather than int.
bool DescriptionAllowed(const RenderTextureDescriptor& d) {
  if (d.width < 1 || d.height < 1 || d.width > Texture::kMaxSize || d.height > Texture::kMaxSize ||
      static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * sizeof(Color) > Texture::kMaxStoreBytes) {
    Debug::LogError("RenderTexture: invalid size " + std::to_string(d.width) + "x" + std::to_string(d.height) + ".");
    return false;
  }
  if (d.depthBufferBits != 0 && d.depthBufferBits != 16 && d.depthBufferBits != 24 && d.depthBufferBits != 32) {
    Debug::LogError("RenderTexture: invalid depth buffer size " + std::to_string(d.depthBufferBits) + ".");
    return false;
  }
  return true;
}

// The descriptor as the device will make it: samples lowered to a supported count.
RenderTextureDescriptor Supported(RenderTextureDescriptor d) {
  // Must run before a descriptor is stored or compared. If the device lowers 8 samples to 4, a
  // request for 8 then matches a pooled texture made with 4; compared unlowered, it would never
  // match and each take would create another.
  d.msaaSamples = SystemInfo::GetRenderTextureSupportedMSAASampleCount(d.msaaSamples);
  return d;
}

}  // namespace

RenderTexture::RenderTexture(const RenderTextureDescriptor& desc) : Texture("", desc.width, desc.height), desc_(desc) {}

RenderTexture::~RenderTexture() = default;

Ref<RenderTexture> RenderTexture::Create(const RenderTextureDescriptor& desc) {
  if (!DescriptionAllowed(desc)) return nullptr;
  return New<RenderTexture>(Supported(desc));
}

Ref<RenderTexture> RenderTexture::Create(int width, int height, int depth, RenderTextureFormat format) {
  return Create(RenderTextureDescriptor(width, height, format, depth));
}

Ref<RenderTexture> RenderTexture::GetTemporary(const RenderTextureDescriptor& wanted) {
  if (!DescriptionAllowed(wanted)) return nullptr;
  const RenderTextureDescriptor desc = Supported(wanted);
  auto& s = Pool();
  Ref<RenderTexture> found;
  // Takes the first match, which is the one given back longest ago. The whole descriptor must be
  // equal, flags included.
  for (auto it = s.pooled.begin(); it != s.pooled.end(); ++it) {
    if (!*it) continue;  // destroyed meanwhile: dropped below
    if (!((*it)->desc_ == desc)) continue;
    found = std::move(*it);
    // Erasing invalidates the iterator, so the loop has to end here.
    s.pooled.erase(it);
    break;
  }
  std::erase_if(s.pooled, [](const Ref<RenderTexture>& t) { return !t; });
  if (!found) {
    found = New<RenderTexture>(desc);
    found->temporary_ = true;
    ++s.stats.created;
  }
  found->AssignName("TempBuffer");
  found->set_filterMode(FilterMode::Bilinear);
  // A reused texture still carries the states of its last use; resetting them makes a read before
  // any write count as undefined.
  found->colorContents_ = found->depthContents_ = ContentState::Undefined;
  found->held_ = true;
  s.held.push_back(found);
  ++s.stats.taken;
  return found;
}

Ref<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format,
                                               int antiAliasing, RenderTextureMemoryless memoryless) {
  // Fields without a parameter keep their defaults, so this overload never finds a pooled texture
  // made with bindMS, mipmaps or sRGB.
  RenderTextureDescriptor d(width, height, format, depth);
  d.msaaSamples = antiAliasing;
  d.memoryless = memoryless;
  return GetTemporary(d);
}

void RenderTexture::ReleaseTemporary(const Ref<RenderTexture>& texture) {
  if (!texture) return;
  // The held_ test also stops a second release, which would put the texture in the pool twice and
  // let two takers share it.
  if (!texture->temporary_ || !texture->held_) {
    Debug::LogError("RenderTexture.ReleaseTemporary: '" + texture->name() + "' is not a held temporary texture.");
    return;
  }
  auto& s = Pool();
  texture->held_ = false;
  // BeginFrame measures idleness from this stamp.
  texture->lastReleasedFrame_ = s.frame;
  std::erase_if(s.held, [&](const Ref<RenderTexture>& h) { return h.get() == texture.get(); });
  ++s.stats.released;
  // A pooled texture must not stay the active target, or immediate draws would go into a texture
  // the next taker owns.
  if (detail::RenderContext::Get().active().get() == texture.get()) detail::RenderContext::Get().SetActive(nullptr);
  s.pooled.push_back(texture);
}

RenderTexture::TemporaryStats RenderTexture::temporaryStats() {
  auto& s = Pool();
  TemporaryStats t = s.stats;
  t.held = static_cast<int>(s.held.size());
  // Destroyed entries stay in the list until the next sweep, so they are skipped here instead of
  // using the list's size.
  t.pooled = static_cast<int>(std::count_if(s.pooled.begin(), s.pooled.end(), [](const auto& p) { return !!p; }));
  return t;
}

std::vector<std::string> RenderTexture::HeldTemporaryReport() {
  std::vector<std::string> lines;
  for (const Ref<RenderTexture>& t : Pool().held) {
    const auto& d = t->desc_;
    // Uses the current name, so a temporary renamed after the take is easier to trace than one
    // still called TempBuffer.
    lines.push_back(t->name() + " " + std::to_string(d.width) + "x" + std::to_string(d.height) + " " +
                    std::string(engine::ToString(d.colorFormat)) + " depth" + std::to_string(d.depthBufferBits) + " x" +
                    std::to_string(d.msaaSamples));
  }
  return lines;
}

Ref<RenderTexture> RenderTexture::active() {
  const Ref<RenderTexture>& a = detail::RenderContext::Get().active();
  return a ? a : nullptr;  // a destroyed target reads as the screen
}

void RenderTexture::set_active(const Ref<RenderTexture>& target) { detail::RenderContext::Get().SetActive(target); }

RenderBuffer RenderTexture::colorBuffer() const {
  return RenderBuffer{RefOf(const_cast<RenderTexture*>(this)), false};
}

RenderBuffer RenderTexture::depthBuffer() const { return RenderBuffer{RefOf(const_cast<RenderTexture*>(this)), true}; }

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth) {
  detail::RenderContext::Get().Discard(*this, discardColor, discardDepth);
}

void RenderTexture::EnsureStore() {
  // Texels start clear, the same colour SampleTexel gives while there is no store, so creating it
  // does not change what unwritten texels read as.
  if (store_.empty())
    store_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Color::clear());
}

Color RenderTexture::SampleTexel(int x, int y) const {
  if (IsDestroyed() || store_.empty()) return Color::clear();
  // Reads outside the texture take the nearest edge texel: in a 4x4 texture, (5, 1) becomes (3,
  // 1), which is index 1 * 4 + 3 = 7.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return store_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void RenderTexture::SetTexel(int x, int y, Color c) {
  // Tested before EnsureStore, so an ignored write does not allocate the store.
  if (IsDestroyed() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  EnsureStore();
  store_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
  detail::RenderContext::NoteCpuWrite(*this);
}

void RenderTexture::Fill(Color c) {
  if (IsDestroyed()) return;
  EnsureStore();
  std::fill(store_.begin(), store_.end(), c);
  detail::RenderContext::NoteCpuWrite(*this);
}

void RenderTexture::OnObjectDestroy() {
  auto& s = Pool();
  // A texture destroyed while held leaves the held list without counting as released. One in the
  // pooled list is not removed here: BeginFrame destroys entries while walking that list, and the
  // sweeps there and in GetTemporary drop them.
  if (held_) {
    held_ = false;
    std::erase_if(s.held, [this](const Ref<RenderTexture>& h) { return h.get() == this; });
  }
  store_.clear();
  // Clearing alone keeps the capacity, and remaining references can keep the destroyed object
  // alive for long.
  store_.shrink_to_fit();
}

void RenderTextureAccess::BeginFrame(std::int32_t frame) {
  auto& s = Pool();
  s.frame = frame;
  for (auto& t : s.pooled) {
    // With a limit of 15, a texture released in frame 10 survives frame 24 and is destroyed at the
    // start of frame 25.
    if (!t || frame - t->lastReleasedFrame_ < RenderTexture::kPoolIdleFrames) continue;
    ++s.stats.destroyed;
    DestroyImmediate(t);
    t = nullptr;
  }
  std::erase_if(s.pooled, [](const Ref<RenderTexture>& p) { return !p; });
}

void RenderTexture::ResetForTests() { Pool() = PoolState{}; }

}  // namespace engine
