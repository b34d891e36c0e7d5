/*
 * Records a bloom pyramid into the context's command buffer. Render checks that it can run,
 * requests the temporaries, blits down from the source to the smallest level, then blits back up,
 * combining each level with the down-sampled image of the same size. CreateRenderTextures,
 * LevelSize and Render's own check share LevelCount, so they agree on the pyramid as long as size
 * and quality stay the same. The final image must outlive the step, so its target is treated apart
 * when the others are released.
 */
#include "render/PostProcessBloom.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Debug.h"
#include "engine/Shader.h"
#include "render/CommandBufferEx.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

using RTI = engine::RenderTargetIdentifier;

// floor(log_base(q)) for q >= 1, with the logarithm in double precision rounded to single
// precision, so exact powers give their exponent.
std::int32_t FloorLog(std::int32_t q, double base) {
  // For q = 243 and base 3 the double quotient can fall just below 5, which floor would turn into
  // 4; rounded to float it is 5.
  const double l = base == 2.0 ? std::log2(static_cast<double>(q)) : std::log(static_cast<double>(q)) / std::log(base);
  return static_cast<std::int32_t>(std::floor(static_cast<float>(l)));
}

// Base size of level i of an n-level pyramid (low quality: its e = n - 3).
std::int32_t LevelBase(std::int32_t n, bool isLowQuality, std::int32_t i) {
  // The smallest level, n - 1, is 8. With n = 7 in normal quality, level 0 is 8 doubled six times,
  // 512. With n = 5 in low quality, e is 2 and the sizes from the bottom are 8, 16, 32, 96, 288.
  std::int32_t base = 8;
  const std::int32_t e = n - 3;
  for (std::int32_t level = n - 2; level >= i; --level) base *= (!isLowQuality || level >= e) ? 2 : 3;
  return base;
}

}  // namespace

std::int32_t PostProcessBloom::LevelCount(std::int32_t width, std::int32_t height, bool isLowQuality) {
  // A short side below 8 (64 in low quality) has no level at all: its logarithm would be -inf.
  const std::int32_t q = std::min(width, height) / (isLowQuality ? 64 : 8);
  if (q < 1) return -1;
  // For 1920 x 1080, normal quality has q = 135 and 7 levels; low quality has q = 16, whose base-3
  // logarithm floors to 2, and 5 levels. The cap keeps indices inside m_pyramid.
  const std::int32_t n = isLowQuality ? FloorLog(q, 3.0) + 3 : FloorLog(q, 2.0);
  return std::min(n, s_maxPyramidSize);
}

void PostProcessBloom::LevelSize(std::int32_t width, std::int32_t height, bool isLowQuality, std::int32_t level,
                                 std::int32_t& levelWidth, std::int32_t& levelHeight) {
  float fw = 1, fh = 1;
  if (width > height)
    fw = static_cast<float>(width) / static_cast<float>(height);
  else if (width > 0)
    fh = static_cast<float>(height) / static_cast<float>(width);
  const auto base = static_cast<float>(LevelBase(LevelCount(width, height, isLowQuality), isLowQuality, level));
  // The shorter side gets the base and the longer one is scaled by the aspect: 1920 x 1080 at base
  // 512 gives 910 x 512. An exact half rounds down, so 12.5 becomes 12.
  levelWidth = static_cast<std::int32_t>(std::ceil(fw * base - 0.5f));
  levelHeight = static_cast<std::int32_t>(std::ceil(fh * base - 0.5f));
}

void PostProcessBloom::CheckInit() {
  // The ids depend only on the level index, so they are looked up once and kept for later renders.
  if (m_pyramidReady) return;
  for (std::int32_t i = 0; i < s_maxPyramidSize; ++i) {
    m_pyramid[i].down = engine::Shader::PropertyToID("_BloomMipDown" + std::to_string(i));
    m_pyramid[i].up = engine::Shader::PropertyToID("_BloomMipUp" + std::to_string(i));
  }
  m_pyramidReady = true;
}

void PostProcessBloom::Render(PostProcessRenderContext& context, std::int32_t bloomId,
                              const engine::Ref<engine::RenderTexture>& lastUpsampleTexture) {
  static const std::string kBloom = "BLOOM";
  if (!m_enable || !context.commandAfterEverything) {
    // Every early exit switches the keyword off, so the uber material does not keep it from an
    // earlier frame that had bloom.
    ShaderManager::SetKeywordEnabled(kBloom, false, context.uberMaterial);
    return;
  }
  CheckInit();
  std::shared_ptr<PropertySheet> sheet = context.propertySheets ? context.propertySheets->Get(kShaderName) : nullptr;
  if (!sheet || !sheet->material) {
    if (!m_missingShaderLogged)
      engine::Debug::LogError(std::string("bloom is skipped: no sheet of the shader ") + kShaderName);
    m_missingShaderLogged = true;
    ShaderManager::SetKeywordEnabled(kBloom, false, context.uberMaterial);
    return;
  }
  // Finding the sheet rearms the message, so a shader that goes missing later is logged again.
  m_missingShaderLogged = false;
  // Fewer than two levels: the result's target would be released before the uber pass reads it.
  if (LevelCount(context.width, context.height, m_isLowQuality) < 2) {
    ShaderManager::SetKeywordEnabled(kBloom, false, context.uberMaterial);
    return;
  }
  engine::CommandBuffer& cmd = *context.commandAfterEverything;
  cmd.BeginSample("BloomPyramid");
  if (m_isGoBloom) sheet->EnableKeyword("GO_BLOOM");
  // Set either way, since the quality can change between renders while the sheet keeps its
  // keywords.
  if (m_isLowQuality)
    sheet->EnableKeyword("LOW_BLOOM");
  else
    sheet->DisableKeyword("LOW_BLOOM");
  const bool hasLast = static_cast<bool>(lastUpsampleTexture);
  const std::int32_t n = CreateRenderTextures(context, hasLast);
  // The check above guarantees n of at least 2, so this cannot divide by zero; 7 levels give about
  // 0.143.
  const float inv = 1.0f / static_cast<float>(n);
  cmd.SetGlobalVector(ShaderIDs::Get().BloomIterations, {inv, inv, inv, m_isLowQuality ? 0.0f : inv});

  RTI last = context.source;
  for (std::int32_t i = 0; i < n; ++i) {
    const RTI down(m_pyramid[i].down);
    // Pass 0 reads the source image into level 0; pass 1 makes each further level from the one
    // before.
    CommandBufferEx::BlitFullscreenTriangle(cmd, last, down, *sheet, i == 0 ? 0 : 1, false);
    last = down;
  }
  last = RTI(m_pyramid[n - 1].down);
  // Starts one above the smallest level, so 7 levels take six up-samples. BloomTex holds the
  // down-sampled image of the target's size, while the blit source is the smaller result so far.
  for (std::int32_t i = n - 2; i >= 0; --i) {
    cmd.SetGlobalTexture(ShaderIDs::Get().BloomTex, RTI(m_pyramid[i].down));
    const RTI target = (i == 0 && hasLast) ? RTI(lastUpsampleTexture) : RTI(m_pyramid[i].up);
    CommandBufferEx::BlitFullscreenTriangle(cmd, last, target, *sheet, 2, false);
    last = target;
  }
  // The release commands are recorded after the last blit that reads these targets. `last` is now
  // level 0's up target or the caller's texture, and neither is released here.
  ReleaseRenderTexture(context, n, hasLast);
  cmd.SetGlobalTexture(bloomId, last);
  cmd.EndSample("BloomPyramid");
  ShaderManager::SetKeywordEnabled(kBloom, true, context.uberMaterial);
}

std::int32_t PostProcessBloom::CreateRenderTextures(PostProcessRenderContext& context, bool hasLastUpsampleTexture) {
  const std::int32_t n = LevelCount(context.width, context.height, m_isLowQuality);
  if (n < 1) return n;
  engine::CommandBuffer& cmd = *context.commandAfterEverything;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    std::int32_t w = 0, h = 0;
    LevelSize(context.width, context.height, m_isLowQuality, i, w, h);
    cmd.GetTemporaryRT(m_pyramid[i].down, w, h, 0, engine::FilterMode::Bilinear, context.format);
    // The caller's texture replaces level 0's up target, so that one is not requested; the release
    // step uses the same condition.
    if (i > 0 || !hasLastUpsampleTexture)
      cmd.GetTemporaryRT(m_pyramid[i].up, w, h, 0, engine::FilterMode::Bilinear, context.format);
  }
  return n;
}

void PostProcessBloom::ReleaseRenderTexture(PostProcessRenderContext& context, std::int32_t iterations,
                                            bool hasLastUpsampleTexture) {
  engine::CommandBuffer& cmd = *context.commandAfterEverything;
  for (std::int32_t i = 0; i < iterations; ++i) {
    cmd.ReleaseTemporaryRT(m_pyramid[i].down);
    if (i > 0) cmd.ReleaseTemporaryRT(m_pyramid[i].up);
  }
  // Level 0's up target is still to be read under bloomId, so its release is left to whoever works
  // through the context's list.
  if (!hasLastUpsampleTexture && context.delayReleaseNameIDList) context.delayReleaseNameIDList->Add(m_pyramid[0].up);
}

}  // namespace QelGame
