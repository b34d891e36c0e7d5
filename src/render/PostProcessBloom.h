// The bloom step of the post-process chain: down-samples the current image through a pyramid of
// temporaries, up-samples back adding each level, publishes the result under the caller's id and
// switches "BLOOM" on the uber material. Normal quality halves the size per level; low quality has
// three small levels (8, 16, 32) and then triples towards the top.
//
// A pyramid needs at least two levels for its result to outlive the step (the chain releases the
// result's target after its final pass): on a frame buffer whose shorter side is below 32 (normal)
// or 64 (low quality) the step records nothing and switches "BLOOM" off, as when disabled; a
// missing bloom shader does the same, logged once per step. Main thread; no hotfix slots.
#pragma once

#include <array>
#include <cstdint>

#include "engine/RenderTexture.h"
#include "render/PostProcessRenderContext.h"

namespace QelGame {

class PostProcessBloom {
 public:
  struct Level {
    std::int32_t down = 0;
    std::int32_t up = 0;
  };
  static constexpr std::int32_t s_maxPyramidSize = 16;
  static constexpr const char* kShaderName = "Hidden/Qel/PostProcess/Bloom";

  explicit PostProcessBloom(bool isGoBloom) : m_isGoBloom(isGoBloom) {}

  bool enable() const { return m_enable; }
  void set_enable(bool v) { m_enable = v; }
  bool isLowQuality() const { return m_isLowQuality; }
  void set_isLowQuality(bool v) { m_isLowQuality = v; }
  bool isGoBloom() const { return m_isGoBloom; }

  // Records the bloom into context.commandAfterEverything and publishes the result under
  // `bloomId`; `lastUpsampleTexture` (may be null) receives the last up-sample instead of level
  // 0's own target, and then nothing goes to the context's delayed-release list.
  void Render(PostProcessRenderContext& context, std::int32_t bloomId,
              const engine::Ref<engine::RenderTexture>& lastUpsampleTexture);

  // The number of levels for a frame buffer of that size (0 or -1 for a small one, -1 when the
  // short side is below 8, or 64 in low quality; at most s_maxPyramidSize), and the size of level
  // i of such a pyramid.
  static std::int32_t LevelCount(std::int32_t width, std::int32_t height, bool isLowQuality);
  static void LevelSize(std::int32_t width, std::int32_t height, bool isLowQuality, std::int32_t level,
                        std::int32_t& levelWidth, std::int32_t& levelHeight);
  // The 16 levels (filled on the first Render).
  const std::array<Level, s_maxPyramidSize>& pyramid() const { return m_pyramid; }

 private:
  void CheckInit();
  std::int32_t CreateRenderTextures(PostProcessRenderContext& context, bool hasLastUpsampleTexture);
  void ReleaseRenderTexture(PostProcessRenderContext& context, std::int32_t iterations, bool hasLastUpsampleTexture);

  bool m_enable = false;
  bool m_isLowQuality = false;
  std::array<Level, s_maxPyramidSize> m_pyramid{};
  bool m_pyramidReady = false;
  bool m_isGoBloom;
  bool m_missingShaderLogged = false;
};

}  // namespace QelGame
