// Render textures of the headless engine: a colour store of float RGBA (origin bottom-left) and
// a depth-buffer size that is only recorded. Temporary ones come from a pool and go back to it.
//
// One render target is active at a time (null = the screen). Graphics::Blit copies a texture
// into a render target, scaled to fit, and makes that target active. Main thread.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/GraphicsFormats.h"
#include "engine/Texture.h"

namespace engine {

class RenderTexture : public Texture {
 public:
  QEL_TYPE(RenderTexture, "Engine.RenderTexture", Texture)

  // Null (error logged) for a size outside 1..kMaxSize or a depth other than 0, 16, 24 or 32.
  static Ref<RenderTexture> Create(int width, int height, int depth = 0,
                                   RenderTextureFormat format = RenderTextureFormat::ARGB32);
  // A pooled texture of that description: a released one when there is one, else a new one.
  static Ref<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                         RenderTextureFormat format = RenderTextureFormat::ARGB32);
  // Gives a temporary texture back to the pool; others and null are ignored (error logged for a
  // texture that is not a held temporary).
  static void ReleaseTemporary(const Ref<RenderTexture>& texture);
  // Temporaries handed out and not given back.
  static int heldTemporaryCount();

  static Ref<RenderTexture> active();
  static void set_active(const Ref<RenderTexture>& target);

  RenderTexture(int width, int height, int depth, RenderTextureFormat format);

  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }
  Color SampleTexel(int x, int y) const override;
  // Writes one texel of the store (ignored outside the texture).
  void SetTexel(int x, int y, Color c);
  // Sets every texel.
  void Fill(Color c);

  static void ResetForTests();

 protected:
  void OnObjectDestroy() override;

 private:
  int depth_;
  RenderTextureFormat format_;
  bool temporary_ = false;
  bool held_ = false;
  std::vector<Color> store_;
};

class Graphics {
 public:
  // Scaled copy of `source` into `dest` (the source's filter mode decides bilinear or nearest),
  // then `dest` becomes the active target. A null source or dest does nothing.
  static void Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest);
};

}  // namespace engine
