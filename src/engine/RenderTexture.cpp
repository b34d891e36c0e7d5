#include "engine/RenderTexture.h"

#include <algorithm>

#include "engine/Debug.h"

namespace engine {
namespace {

struct RenderTargetState {
  Ref<RenderTexture> active;
  std::vector<Ref<RenderTexture>> pool;  // released temporaries, oldest first
  int held = 0;
};

RenderTargetState& State() {
  static RenderTargetState s;  // main thread only
  return s;
}

bool DescriptionAllowed(int width, int height, int depth) {
  if (width < 1 || height < 1 || width > Texture::kMaxSize || height > Texture::kMaxSize ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(Color) > Texture::kMaxStoreBytes) {
    Debug::LogError("RenderTexture: invalid size " + std::to_string(width) + "x" + std::to_string(height) + ".");
    return false;
  }
  if (depth != 0 && depth != 16 && depth != 24 && depth != 32) {
    Debug::LogError("RenderTexture: invalid depth buffer size " + std::to_string(depth) + ".");
    return false;
  }
  return true;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture("", width, height),
      depth_(depth),
      format_(format),
      store_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color::clear()) {}

Ref<RenderTexture> RenderTexture::Create(int width, int height, int depth, RenderTextureFormat format) {
  if (!DescriptionAllowed(width, height, depth)) return nullptr;
  return New<RenderTexture>(width, height, depth, format);
}

Ref<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
  auto& s = State();
  std::erase_if(s.pool, [](const Ref<RenderTexture>& t) { return !t; });
  for (auto it = s.pool.begin(); it != s.pool.end(); ++it) {
    const auto& t = *it;
    if (t->width() != width || t->height() != height || t->depth_ != depth || t->format_ != format) continue;
    Ref<RenderTexture> found = t;
    s.pool.erase(it);
    found->held_ = true;
    ++s.held;
    return found;
  }
  auto made = Create(width, height, depth, format);
  if (!made) return nullptr;
  made->set_name("TempBuffer");
  made->temporary_ = true;
  made->held_ = true;
  ++s.held;
  return made;
}

void RenderTexture::ReleaseTemporary(const Ref<RenderTexture>& texture) {
  if (!texture) return;
  if (!texture->temporary_ || !texture->held_) {
    Debug::LogError("RenderTexture.ReleaseTemporary: '" + texture->name() + "' is not a held temporary texture.");
    return;
  }
  auto& s = State();
  texture->held_ = false;
  --s.held;
  if (s.active.get() == texture.get()) s.active = nullptr;
  s.pool.push_back(texture);
}

int RenderTexture::heldTemporaryCount() { return State().held; }

Ref<RenderTexture> RenderTexture::active() {
  auto& s = State();
  if (!s.active) s.active = nullptr;  // a destroyed target reads as the screen
  return s.active;
}

void RenderTexture::set_active(const Ref<RenderTexture>& target) { State().active = target ? target : nullptr; }

Color RenderTexture::SampleTexel(int x, int y) const {
  if (IsDestroyed() || store_.empty()) return Color::clear();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return store_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void RenderTexture::SetTexel(int x, int y, Color c) {
  if (IsDestroyed() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  store_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
}

void RenderTexture::Fill(Color c) {
  if (!IsDestroyed()) std::fill(store_.begin(), store_.end(), c);
}

void RenderTexture::OnObjectDestroy() {
  auto& s = State();
  if (held_) {
    held_ = false;
    --s.held;
  }
  store_.clear();
  store_.shrink_to_fit();
}

void RenderTexture::ResetForTests() {
  auto& s = State();
  s.active = nullptr;
  s.pool.clear();
  s.held = 0;
}

void Graphics::Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest) {
  if (!source || !dest) return;
  const int w = dest->width(), h = dest->height();
  const bool bilinear = source->filterMode() != FilterMode::Point;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      dest->SetTexel(x, y, source->SampleFiltered((x + 0.5f) / static_cast<float>(w), (y + 0.5f) / static_cast<float>(h),
                                                  bilinear));
  RenderTexture::set_active(dest);
}

}  // namespace engine
