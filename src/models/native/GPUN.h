// The native bone and dynamic-bone routines of the GPU-skinned models.
//
// Two faces over one implementation:
//
// - The checked interface (namespace gpun, below): every job names its input and output
//   buffers as spans with their lengths, owns none of them, and is validated against those
//   lengths before it runs. A bad job returns a failure (false, -1, null, or a chain status)
//   and reads and writes nothing outside its buffers. The framework calls only this face.
//
// - The C-linkage exports by their names (GPUNVersion ... GPUNDBDump, at the end). Their
//   signatures carry no lengths for the half data and the chain words, so each forwards to the
//   checked interface with the lengths its contract promises: the caller vouches that the
//   buffers are as long as stated there. Everything the routines can check without a length
//   (null pointers and handles, negative counts, indices, the chain's own counts and links) they
//   still check.
//
// Baked data (all downloaded with the content, so never trusted):
// - half data: the raw bytes of an RGBA half-float animation texture, as 16-bit halves; bone b of
//   a frame at pixel offset o is the 3 pixels from o + 3b, i.e. the 12 halves from (o + 3b) x 4,
//   rows 0 to 2 of its 3x4 matrix;
// - inverse bind poses: 13 floats per bone, a 3x4 matrix then a flag (applied when below 0.5);
// - chains (dynamic bones): 32-bit little-endian words, tag 100, particle count n, then 20 words
//   per particle (see ParseChain).
//
// Sampling state: Start and Anim set one process-wide state; CalcBone and DBSimulate sample with
// it. The state holds views of the caller's data, not copies: set it before each model's bone
// work, and clear it (Start({}, {}, {})) before freeing data it may still view. Main thread only:
// nothing here is guarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "models/native/BoneMath.h"

namespace gpun {

inline constexpr const char* kVersion = "3.0.4";
inline constexpr int kBindRecordFloats = 13;
inline constexpr int kTextureRowFloats = 16;  // 4 RGBA float pixels per bone row
inline constexpr std::int32_t kChainTag = 100;
inline constexpr int kChainHeaderWords = 2;
inline constexpr int kParticleWords = 20;
inline constexpr float kStepSeconds = 0.01667f;
inline constexpr int kMaxStepsPerFrame = 3;

// ---- bone sampling

// Sets the sampling state's data: the inverse bind pose records (any length; a record that does
// not lie wholly inside is not applied) and the half data of the first and second clip.
void Start(std::span<const float> inverseBindPoses, std::span<const std::uint16_t> halfData,
           std::span<const std::uint16_t> halfData2);

// Sets the frames and weights: bone b is sampled at halves (offset1 + 3b) x 4 of the first data
// and, when weight2 >= 0.01, blended as weight1 x first + weight2 x (halves (offset2 + 3b) x 4 of
// the second data). Below 0.01 the first frame is taken unscaled.
void Anim(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2);

// True when bone b can be sampled with the current state: b >= 0 and its 12 halves (24 when
// blending) lie inside the data.
bool CanSampleBone(std::int32_t boneIndex);

// Samples bone b into out (12 floats) and applies its inverse bind record. False, out untouched,
// when CanSampleBone(b) is false.
bool SampleBone(std::int32_t boneIndex, std::span<float, kMatrixFloats> out);

// SampleBone, then Decompose34 into io (at least 10 floats). False, io untouched, when the bone
// cannot be sampled, io is shorter than 10 floats, or the matrix is degenerate.
bool CalcBone(std::int32_t boneIndex, std::span<float> io);

// ---- dynamic bones

// One particle of a chain. The first block is the chain data, the second the simulation's state.
struct DBParticle {
  std::int32_t boneIndex = -1;   // driven bone, or -1 for an end point
  std::int32_t parentIndex = -1; // parent particle, or -1 for a root
  float damping = 0;
  float elasticity = 0;
  float stiffness = 0;
  Vec3 endOffset;                // end points: offset in the parent's space
  Mat34 bindMatrix{};            // model-space pose -> skin matrix

  Vec3 position;                 // world space, set by the first simulation
  Vec3 prevPosition;
  Mat34 animMatrix{};            // world space: the animated pose, then the re-aimed one
  Mat34 localMatrix{};           // model space: the simulated pose; zero until first written
};

// One chain's simulation (the handle of the C exports).
struct DBContext {
  std::int32_t boneCount = 0;
  std::int32_t particleCount = 0;
  std::vector<DBParticle> particles;
  bool reset = true;
  float timeAccumulator = 0;
};

enum class ChainStatus {
  kOk,
  kNotTagged,        // word 0 is not 100 (or fewer than 2 words): a chain without particles
  kBadCount,         // the particle count is negative
  kTruncated,        // the words end before count x 20 particle words
  kRootNotFirst,     // particle 0 has a parent
  kBadBone,          // a boneIndex outside -1..boneCount-1
  kBadParent,        // a parentIndex outside -1..n-1, or a particle that is its own parent
  kEndPointWithoutParent,  // an end point (boneIndex -1) must hang on a parent
};

const char* ChainStatusText(ChainStatus status);

// Reads chain data (little-endian words; trailing bytes after the last particle are ignored)
// for a model of boneCount bones. kOk: particles holds the chain. Anything else: particles is
// empty (kNotTagged is the chain without particles that untagged data means; the others are
// refusals of data that would make the simulation read or write outside the chain).
ChainStatus ParseChain(std::span<const std::uint8_t> words, std::int32_t boneCount,
                       std::vector<DBParticle>& particles);

// Clears the texture's first boneCount x 16 floats, then makes a context (reset set) holding the
// chain of ParseChain, or no particles when it refused the data (status says why); for each
// particle that drives a bone, that bone's texture row starts with 1. Null, texture untouched,
// when boneCount < 0 or the texture is shorter than boneCount x 16 floats (status is then left
// alone). Free with DBDestroy.
DBContext* DBCreate(std::int32_t boneCount, std::span<const std::uint8_t> chain, std::span<float> texture,
                    ChainStatus* status = nullptr);

void DBDestroy(DBContext* context);
void DBReset(DBContext* context);

// One frame: samples the driven bones with the current state, advances the chain by fixed steps
// of 0.01667 s (at most 3, at least one pass), re-aims the parents, and writes each driven bone's
// skin matrix into pixels 1 to 3 of its texture row. worldMatrix: rows 0 to 2 of the model's
// local-to-world matrix.
//
// False, nothing changed, when the context is null, worldMatrix is shorter than 12 floats, the
// texture is shorter than boneCount x 16 floats, or a driven bone cannot be sampled. A non-finite
// deltaTime counts as 0. When the world matrix has no inverse (|det| < 1e-5, a model scaled to
// nothing) the chain still moves but the texture rows and local matrices keep their last values.
bool DBSimulate(DBContext* context, float deltaTime, std::span<const float> worldMatrix,
                std::span<float> texture);

// Index of the first particle driving boneIndex; -1 when none or the context is null.
std::int32_t DBFindParticleIndex(const DBContext* context, std::int32_t boneIndex);

// Decompose34 of particle i's localMatrix into io (at least 10 floats). False, io untouched, when
// the context is null, i is outside 0..particleCount-1, io is short, or the matrix is degenerate
// (also before the first simulation has written it).
bool DBCalcParticle(const DBContext* context, std::int32_t particleIndex, std::span<float> io);

}  // namespace gpun

// ---- C-linkage exports
//
// Contracts (what the caller vouches for, beyond what the routines check):
// - GPUNStart: pInverseBindPoses holds nInverseBindPoses floats; the half data holds every half
//   that the offsets given to GPUNAnim and the bone indices given later sample (no length is
//   passed, so these ranges are not checked). Null pointers are empty data.
// - GPUNCalcBone, GPUNDBCalcParticle: the buffer holds 10 floats.
// - GPUNDBCreate: info holds the 2 header words and, when tagged 100, count x 20 more;
//   textureBuffer holds boneCount x 16 floats.
// - GPUNDBSimulate: transformMatrix holds 12 floats, textureBuffer the context's bone count x 16.
// Handles come from GPUNDBCreate; null is accepted everywhere (nothing, -1 or false).
extern "C" {
const char* GPUNVersion();
void GPUNStart(const float* pInverseBindPoses, std::int32_t nInverseBindPoses, const std::uint16_t* pHalfData,
               const std::uint16_t* pHalfData2);
void GPUNAnim(std::int32_t offset1, std::int32_t offset2, float weight, float weight2);
bool GPUNCalcBone(std::int32_t boneIndex, float* pIOBuffer);
void* GPUNDBCreate(std::int32_t boneCount, const std::int32_t* info, float* textureBuffer);
void GPUNDBReset(void* context);
void GPUNDBSimulate(void* context, float deltaTime, const float* transformMatrix, float* textureBuffer);
std::int32_t GPUNDBFindParticleIndex(void* context, std::int32_t boneIndex);
bool GPUNDBCalcParticle(void* context, std::int32_t particleIndex, float* ioBuffer);
void GPUNDBDestroy(void* context);
std::int32_t GPUNDBDump();
}
