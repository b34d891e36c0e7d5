// The bone routines' readers of baked data (gpun::ParseChain, DBCreate, the sampling range checks,
// DBSimulate): dynamic-bone chains, inverse bind poses and animation-texture sizes, all downloaded.
//
// Input: bone count (byte, mod 33), flags (byte: bit 0 blend, bits 1-2 frame time), offset1 and
// offset2 (U32 each, as int32), half count (U32) and bind float count (U32), each clamped to what
// is left, the halves, the bind floats, then the chain bytes (the rest). Each part is copied into
// a buffer of exactly its size, so any read past it is a memory error.
// Checks: a refused chain leaves no particles and an accepted one holds exactly its count of
// valid particles; the texture rows mark exactly the driven bones; a bone samples exactly when
// CanSampleBone says so, and a refused sample writes nothing; a simulation succeeds exactly when
// every driven bone can be sampled; particle queries outside the chain are refused; the C form of
// creation reads the same chain.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "models/native/GPUN.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::int32_t boneCount = in.Byte() % 33;
  const std::uint8_t flags = in.Byte();
  const auto offset1 = static_cast<std::int32_t>(in.U32());
  const auto offset2 = static_cast<std::int32_t>(in.U32());
  std::size_t halfCount = in.U32();
  std::size_t bindCount = in.U32();
  std::vector<std::uint8_t> rest;
  {
    const auto r = in.Rest();
    rest.assign(r.begin(), r.end());
  }
  halfCount = std::min(halfCount, rest.size() / 2);
  bindCount = std::min(bindCount, (rest.size() - halfCount * 2) / 4);
  std::vector<std::uint16_t> halves(halfCount);
  std::vector<float> binds(bindCount);
  std::size_t at = 0;
  if (halfCount) std::memcpy(halves.data(), rest.data(), halfCount * 2);
  at += halfCount * 2;
  if (bindCount) std::memcpy(binds.data(), rest.data() + at, bindCount * 4);
  at += bindCount * 4;
  const std::vector<std::uint8_t> chain(rest.begin() + static_cast<std::ptrdiff_t>(std::min(at, rest.size())), rest.end());

  // The chain reader on its own.
  std::vector<gpun::DBParticle> particles;
  const gpun::ChainStatus status = gpun::ParseChain(chain, boneCount, particles);
  if (status != gpun::ChainStatus::kOk) {
    QEL_FUZZ_CHECK(particles.empty(), "a refused chain kept particles");
  } else {
    std::int32_t count = 0;
    std::memcpy(&count, chain.data() + 4, 4);
    QEL_FUZZ_CHECK(static_cast<std::int32_t>(particles.size()) == count, "particle count differs from word 1");
    for (std::size_t i = 0; i < particles.size(); ++i) {
      const gpun::DBParticle& p = particles[i];
      QEL_FUZZ_CHECK(p.boneIndex >= -1 && p.boneIndex < boneCount, "bone index out of range");
      QEL_FUZZ_CHECK(p.parentIndex >= -1 && p.parentIndex < count && p.parentIndex != static_cast<std::int32_t>(i),
                     "parent index out of range");
      QEL_FUZZ_CHECK(i != 0 || p.parentIndex == -1, "particle 0 not a root");
      QEL_FUZZ_CHECK(p.boneIndex != -1 || p.parentIndex != -1, "end point without a parent");
    }
  }

  // Creation with a texture of exactly the model's rows.
  std::vector<float> texture(static_cast<std::size_t>(boneCount) * gpun::kTextureRowFloats, 9.0f);
  gpun::ChainStatus created{};
  gpun::DBContext* ctx = gpun::DBCreate(boneCount, chain, texture, &created);
  QEL_FUZZ_CHECK(ctx != nullptr, "no context for a well-formed job");
  QEL_FUZZ_CHECK(created == status, "creation read the chain differently");
  QEL_FUZZ_CHECK(ctx->particleCount == static_cast<std::int32_t>(particles.size()), "context count");
  for (std::int32_t b = 0; b < boneCount; ++b) {
    const bool driven = gpun::DBFindParticleIndex(ctx, b) >= 0;
    for (int k = 0; k < gpun::kTextureRowFloats; ++k) {
      const float expected = (k == 0 && driven) ? 1.0f : 0.0f;
      QEL_FUZZ_CHECK(texture[static_cast<std::size_t>(b) * 16 + k] == expected, "texture row not cleared or marked");
    }
  }

  // Sampling against the halves and bind records.
  gpun::Start(binds, halves, halves);
  const float weight2 = (flags & 1) ? 0.5f : 0.0f;
  gpun::Anim(offset1, offset2, 1 - weight2, weight2);
  bool allDrivenSample = true;
  for (std::int32_t b = -1; b <= boneCount; ++b) {
    gpun::Mat34 m;
    m.fill(-3.0f);
    const bool can = gpun::CanSampleBone(b);
    QEL_FUZZ_CHECK(gpun::SampleBone(b, m) == can, "SampleBone disagrees with CanSampleBone");
    if (!can) QEL_FUZZ_CHECK(m[0] == -3.0f && m[11] == -3.0f, "a refused sample wrote its output");
    if (!can && b >= 0 && gpun::DBFindParticleIndex(ctx, b) >= 0) allDrivenSample = false;
    float io[gpun::kBoneResultFloats];
    if (!can) QEL_FUZZ_CHECK(!gpun::CalcBone(b, io), "CalcBone of an unsampleable bone");
  }

  static constexpr float kFrameTimes[4] = {0.005f, 0.02f, 0.1f, 1e30f};
  const gpun::Mat34 world = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
  for (int frame = 0; frame < 3; ++frame) {
    const bool ok = gpun::DBSimulate(ctx, kFrameTimes[(flags >> 1) & 3], world, texture);
    QEL_FUZZ_CHECK(ok == allDrivenSample, "simulation refused or ran against its sampling");
  }
  float io[gpun::kBoneResultFloats];
  QEL_FUZZ_CHECK(!gpun::DBCalcParticle(ctx, -1, io), "particle -1");
  QEL_FUZZ_CHECK(!gpun::DBCalcParticle(ctx, ctx->particleCount, io), "particle past the chain");
  for (std::int32_t i = 0; i < ctx->particleCount; ++i) (void)gpun::DBCalcParticle(ctx, i, io);
  gpun::DBDestroy(ctx);

  // The C form, given the words its contract promises (not for data shorter than its header says).
  const std::size_t words = chain.size() / 4;
  if (words >= 1 && status != gpun::ChainStatus::kTruncated) {
    std::vector<std::int32_t> info(words);
    std::memcpy(info.data(), chain.data(), words * 4);
    void* handle = GPUNDBCreate(boneCount, info.data(), texture.data());
    QEL_FUZZ_CHECK(handle != nullptr, "the C form made no context");
    QEL_FUZZ_CHECK(static_cast<gpun::DBContext*>(handle)->particleCount == static_cast<std::int32_t>(particles.size()),
                   "the C form read another chain");
    GPUNDBDestroy(handle);
  }
  gpun::Start({}, {}, {});
  return 0;
}
