// Dynamic bones: the chain reader, the context, the simulation, and their C exports.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "models/native/BoneLanes.h"
#include "models/native/BoneMath.h"
#include "models/native/GPUN.h"

static_assert(std::endian::native == std::endian::little, "chain words are read as little-endian");

namespace gpun {
namespace {

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// The cast would turn a negative count into a huge size, so DBCreate rejects negative counts
// before calling this.
std::size_t TextureFloats(std::int32_t boneCount) {
  return static_cast<std::size_t>(boneCount) * kTextureRowFloats;
}

bool IsEndPoint(const DBParticle& p) { return p.boneIndex == -1; }
// End points (-1) drive no bone: they have no sample, no texture row and no matrix of their own,
// and serve to give their parent a direction.
bool Drives(const DBContext& c, const DBParticle& p) { return p.boneIndex >= 0 && p.boneIndex < c.boneCount; }

// Pass A: Verlet integration, or the snap to the animation while reset is set.
void IntegratePass(DBContext& c) {
  for (DBParticle& p : c.particles) {
    if (c.reset) {
      // An end point is placed through its parent's matrix. ParseChain rejects an end point
      // without a parent, so the index is valid here.
      const Vec3 at = IsEndPoint(p) ? MultiplyPoint34(c.particles[p.parentIndex].animMatrix, p.endOffset)
                                    : Translation34(p.animMatrix);
      // Equal positions mean zero velocity, so no motion from before the reset carries over.
      p.position = p.prevPosition = at;
    } else if (p.parentIndex < 0) {
      // Roots follow the animation exactly; damping and the constraints do not touch them.
      p.prevPosition = p.position;
      p.position = Translation34(p.animMatrix);
    } else {
      // Velocity is the distance covered in the last pass, so no time step appears. With x going
      // from 1.0 to 1.2 and damping 0.25, the next x is 1.2 + 0.2 * 0.75 = 1.35.
      const Vec3 v = Sub(p.position, p.prevPosition);
      p.prevPosition = p.position;
      p.position = Add(p.position, Mul(v, 1.0f - p.damping));
    }
  }
  // Cleared after the first pass, so further passes in the same frame integrate normally.
  c.reset = false;
}

// Pass B: pull towards the animated pose (elasticity, stiffness), then keep the rest length.
void ConstrainPass(DBContext& c) {
  // Particle 0 is a root, so the loop starts at 1. Array order matters: a parent stored before its
  // child has already been corrected in this pass, which carries the correction down the chain.
  for (std::size_t i = 1; i < c.particles.size(); ++i) {
    DBParticle& p = c.particles[i];
    if (p.parentIndex < 0) continue;
    const DBParticle& parent = c.particles[p.parentIndex];
    const Vec3 parentAt = Translation34(parent.animMatrix);
    // The two forms point in opposite directions (parent to end point, but child to parent). Only
    // the length is used here.
    const Vec3 rest = IsEndPoint(p) ? MultiplyVector34(parent.animMatrix, p.endOffset)
                                    : Sub(parentAt, Translation34(p.animMatrix));
    const float restLen = Length(rest);

    if (p.elasticity > 0 || p.stiffness > 0) {
      // The target is the animated position moved by however far the simulated parent is from its
      // animated place.
      const Vec3 target = IsEndPoint(p) ? Add(parent.position, MultiplyVector34(parent.animMatrix, p.endOffset))
                                        : Add(Translation34(p.animMatrix), Sub(parent.position, parentAt));
      const Vec3 d = Sub(target, p.position);
      float k = p.elasticity;
      if (p.stiffness > 0) {
        // Stiffness limits the distance from the target. With restLen 1 and stiffness 0.8 the
        // limit is 0.4, so a particle 1.0 away gets k = 0.6 and ends 0.4 away. Elasticity adds to
        // the same k. At stiffness 1 the limit is 0, and the len > 0 test prevents a division by
        // zero on the target itself.
        const float maxLen = 2.0f * restLen * (1.0f - p.stiffness);
        const float len = Length(d);
        if (len > maxLen && len > 0) k += (len - maxLen) / len;
      }
      p.position = Add(p.position, Mul(d, k));
    }

    // Only the child moves, along the line to its parent: at len 1.5 and restLen 1 it goes a third
    // of the way, 0.5, and ends at distance 1. At len 0 there is no direction, so it stays put.
    const Vec3 dd = Sub(parent.position, p.position);
    const float len = Length(dd);
    if (len > 0) p.position = Add(p.position, Mul(dd, (len - restLen) / len));
  }
}

// The turn taking unit vector a onto unit vector b, per lane; opposite vectors turn half way round
// an axis perpendicular to a (any such axis takes a onto b).
lanes::Quatx4 RotationBetween(lanes::Vec3x4 a, lanes::Vec3x4 b) {
  using namespace lanes;
  const F4 one = Splat(1), zero = Splat(0);
  const F4 d = Dot(a, b);
  // Near d = -1 the value s below goes to zero and 1 / s blows up, so these lanes take the
  // separate half turn.
  const M4 opposite = d < Splat(-1.0f + 1e-6f);
  // The helper axis is x, or y when a already lies close to x, so the cross product below cannot
  // come out near zero.
  const M4 nearX = ~(Abs(a.x) < Splat(0.9f));
  const Vec3x4 other{Select(nearX, zero, one), Select(nearX, one, zero), zero};
  const Vec3x4 axis = Cross(a, other);
  const Vec3x4 unit = Scaled(axis, one / Length(axis));
  // s is twice the cosine of half the angle, which gives the quaternion without trigonometry. At a
  // right angle d = 0, s = 1.414, w = 0.707, and the axis part is the cross product times 0.707.
  const F4 s = Sqrt(Splat(2.0f) * (d + one));
  const Vec3x4 c = Scaled(Cross(a, b), one / s);
  // Both results are computed in all lanes and one is selected, so infinities or NaNs from 1 / s
  // in an opposite lane are discarded. There w = 0 with a unit axis is the half turn.
  return {Select(opposite, unit.x, c.x), Select(opposite, unit.y, c.y), Select(opposite, unit.z, c.z),
          Select(opposite, zero, s * Splat(0.5f))};
}

// The re-aims of up to four children (particle indices), none of which needs another's result:
// each turns its parent so that the child's animated direction points at its simulated one. A
// child whose rest or simulated vector is not longer than 1e-5 (no direction to turn from or to),
// or whose parent cannot be decomposed (nothing to rebuild from), leaves its parent as it is.
void ReaimLanes(DBContext& c, const std::size_t* children, int count) {
  using namespace lanes;
  const DBParticle* child[4];
  DBParticle* parent[4];
  const float* from[4];
  float* to[4];
  M4 active{}, endPoint{};
  for (int j = 0; j < 4; ++j) {
    child[j] = &c.particles[children[j < count ? j : 0]];  // spare lanes repeat the first
    parent[j] = &c.particles[child[j]->parentIndex];
    from[j] = parent[j]->animMatrix.data();
    // from and to name the same matrices. All four lanes must be read before Store writes, because
    // one lane's parent may be another lane's child.
    to[j] = parent[j]->animMatrix.data();
    // Lane masks are -1 (all bits set) for true and 0 for false. The spare lanes stay 0, so their
    // repeated results are not stored.
    active[j] = j < count ? -1 : 0;
    endPoint[j] = IsEndPoint(*child[j]) ? -1 : 0;
  }
  auto gather = [&](auto get) {
    return Vec3x4{F4{get(0).x, get(1).x, get(2).x, get(3).x}, F4{get(0).y, get(1).y, get(2).y, get(3).y},
                  F4{get(0).z, get(1).z, get(2).z, get(3).z}};
  };
  const Vec3x4 childAt = gather([&](int j) { return Translation34(child[j]->animMatrix); });
  const Vec3x4 endOffset = gather([&](int j) { return child[j]->endOffset; });
  const Vec3x4 childPosition = gather([&](int j) { return child[j]->position; });
  const Vec3x4 parentPosition = gather([&](int j) { return parent[j]->position; });
  Mat34x4 anim;
  Load(from, anim);

  const F4 one = Splat(1);
  // Here the direction matters, and both forms run from parent to child, as sim does.
  Vec3x4 rest = Select(endPoint, MultiplyVector(anim, endOffset), Sub(childAt, Translation(anim)));
  Vec3x4 sim = Sub(childPosition, parentPosition);
  const F4 restLen = Length(rest), simLen = Length(sim);
  // Taken before the divisions below: a lane with a zero length produces values that are not
  // finite, and this mask keeps them from being stored.
  M4 write = active & (restLen > Splat(1e-5f)) & (simLen > Splat(1e-5f));
  rest = Scaled(rest, one / restLen);
  sim = Scaled(sim, one / simLen);
  const Quatx4 q = RotationBetween(rest, sim);

  Vec3x4 scale;
  Quatx4 rotation;
  write &= Decompose(anim, scale, rotation);
  // The turn was measured in the space of the animated matrices, so it multiplies the parent's
  // rotation from the left. Normalising afterwards keeps rounding errors out of the rebuilt
  // matrix.
  Quatx4 r = Multiply(q, rotation);
  const F4 len2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  const M4 positive = len2 > Splat(0);
  const F4 inv = one / Sqrt(len2);
  r = {Select(positive, r.x * inv, r.x), Select(positive, r.y * inv, r.y), Select(positive, r.z * inv, r.z),
       Select(positive, r.w * inv, r.w)};
  // The parent keeps its scale but takes its simulated position as translation. Writing it here is
  // what carries the simulation into animMatrix; a driven particle without children keeps its
  // animated matrix.
  Store(ComposeRotationScale(r, scale, parentPosition), write, to);
}

// Turns the parents, child by child in array order (a parent with several children turns once per
// child, each turn starting from the previous result). Children are taken four at a time while
// none needs an earlier one's result: one that turns the same parent, or the earlier one's parent
// itself (its rest vector reads its own translation), starts the next group.
void ReaimParents(DBContext& c) {
  // In a plain chain 0 to 4, children 1 to 4 turn parents 0 to 3 and share one group. Child 2's
  // lane rewrites particle 1, whose old translation child 1's lane needs, and this works because
  // ReaimLanes loads everything before it stores.
  std::size_t group[4];
  int count = 0;
  for (std::size_t i = 1; i < c.particles.size(); ++i) {
    const std::int32_t parent = c.particles[i].parentIndex;
    if (parent < 0) continue;
    bool waits = count == 4;
    for (int j = 0; j < count; ++j) {
      const std::int32_t earlier = c.particles[group[j]].parentIndex;
      waits = waits || earlier == parent || earlier == static_cast<std::int32_t>(i);
    }
    if (waits) {
      ReaimLanes(c, group, count);
      count = 0;
    }
    group[count++] = i;
  }
  if (count > 0) ReaimLanes(c, group, count);
}

}  // namespace

const char* ChainStatusText(ChainStatus status) {
  switch (status) {
    case ChainStatus::kOk: return "ok";
    case ChainStatus::kNotTagged: return "not tagged 100";
    case ChainStatus::kBadCount: return "negative particle count";
    case ChainStatus::kTruncated: return "shorter than its particle count";
    case ChainStatus::kRootNotFirst: return "particle 0 is not a root";
    case ChainStatus::kBadBone: return "bone index out of range";
    case ChainStatus::kBadParent: return "parent index out of range";
    case ChainStatus::kEndPointWithoutParent: return "end point without a parent";
  }
  return "unknown";
}

ChainStatus ParseChain(std::span<const std::uint8_t> words, std::int32_t boneCount,
                       std::vector<DBParticle>& particles) {
  // On any failure the list is left empty, so callers do not see a half-read chain. A count of 0
  // is valid and also gives an empty list.
  particles.clear();
  const std::size_t wordCount = words.size() / 4;
  auto word = [&](std::size_t i) {
    std::int32_t v;
    // Copied bytewise because the span may not be aligned for 32-bit reads.
    std::memcpy(&v, words.data() + 4 * i, 4);
    return v;
  };
  auto real = [&](std::size_t i) { return std::bit_cast<float>(word(i)); };

  if (wordCount < 1 || word(0) != kChainTag) return ChainStatus::kNotTagged;
  if (wordCount < 2) return ChainStatus::kTruncated;
  const std::int32_t n = word(1);
  if (n < 0) return ChainStatus::kBadCount;
  // Dividing the available words avoids overflow in count times size, and checking before the
  // resize limits the allocation to what the data can hold.
  if ((wordCount - kChainHeaderWords) / kParticleWords < static_cast<std::size_t>(n)) return ChainStatus::kTruncated;

  ChainStatus status = ChainStatus::kOk;
  particles.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n && status == ChainStatus::kOk; ++i) {
    const std::size_t w = kChainHeaderWords + static_cast<std::size_t>(kParticleWords) * i;
    DBParticle& p = particles[i];
    p.boneIndex = word(w + 0);
    p.parentIndex = word(w + 1);
    p.damping = real(w + 2);
    p.elasticity = real(w + 3);
    p.stiffness = real(w + 4);
    p.endOffset = {real(w + 5), real(w + 6), real(w + 7)};
    // The 8 words above and these 12 matrix floats make up one 20-word record.
    for (int k = 0; k < kMatrixFloats; ++k) p.bindMatrix[k] = real(w + 8 + k);

    // These checks let the simulation passes index particles by parentIndex unchecked once
    // negative parents are handled. Their order decides the status: with 3 particles, a parent of
    // 5 on particle 0 is kBadParent, a parent of 2 is kRootNotFirst.
    if (p.boneIndex < -1 || p.boneIndex >= boneCount) {
      status = ChainStatus::kBadBone;
    } else if (p.parentIndex < -1 || p.parentIndex >= n || p.parentIndex == i) {
      status = ChainStatus::kBadParent;
    } else if (i == 0 && p.parentIndex != -1) {
      status = ChainStatus::kRootNotFirst;
    } else if (p.boneIndex == -1 && p.parentIndex == -1) {
      status = ChainStatus::kEndPointWithoutParent;
    }
  }
  if (status != ChainStatus::kOk) particles.clear();
  return status;
}

// The caller owns the result and frees it with DBDestroy. Null means a bad bone count or a texture
// that is too small, and status is then not written. A chain that fails to parse still gives a
// context, one without particles, so status is the way to tell.
DBContext* DBCreate(std::int32_t boneCount, std::span<const std::uint8_t> chain, std::span<float> texture,
                    ChainStatus* status) {
  if (boneCount < 0 || texture.size() < TextureFloats(boneCount)) return nullptr;
  std::fill_n(texture.begin(), TextureFloats(boneCount), 0.0f);
  auto* c = new DBContext;
  c->boneCount = boneCount;
  const ChainStatus parsed = ParseChain(chain, boneCount, c->particles);
  if (status) *status = parsed;
  c->particleCount = static_cast<std::int32_t>(c->particles.size());
  for (const DBParticle& p : c->particles) {
    // Float 0 of a row marks a bone driven by a particle. DBSimulate writes from float 4 on and
    // does not set this mark, so it needs the texture prepared here.
    if (Drives(*c, p)) texture[static_cast<std::size_t>(p.boneIndex) * kTextureRowFloats] = 1.0f;
  }
  return c;
}

void DBDestroy(DBContext* context) { delete context; }

void DBReset(DBContext* context) {
  if (context) context->reset = true;
}

// Start and Anim must have set the frame to sample. A false return leaves the context and texture
// unchanged, since all checks come before the first write.
bool DBSimulate(DBContext* context, float deltaTime, std::span<const float> worldMatrix, std::span<float> texture) {
  if (!context || worldMatrix.size() < static_cast<std::size_t>(kMatrixFloats) ||
      texture.size() < TextureFloats(context->boneCount)) {
    return false;
  }
  DBContext& c = *context;
  for (const DBParticle& p : c.particles) {
    if (Drives(c, p) && !CanSampleBone(p.boneIndex)) return false;
  }
  // A NaN or infinity would otherwise enter timeAccumulator, and a NaN would stay there for later
  // frames.
  if (!std::isfinite(deltaTime)) deltaTime = 0;
  Mat34 world;
  std::copy_n(worldMatrix.begin(), kMatrixFloats, world.begin());

  // Rebuilding the matrices each frame discards the turns that ReaimParents wrote in the previous
  // one, so these do not add up.
  for (DBParticle& p : c.particles) {
    if (!Drives(c, p)) continue;
    Mat34 sample;
    SampleBone(p.boneIndex, sample);
    Multiply34(world.data(), sample.data(), p.animMatrix.data());
  }

  c.timeAccumulator += deltaTime;
  int steps = 0;
  // Whole steps are counted and the remainder is kept: 2.5 steps of stored time give 2 steps, if
  // the cap allows, and leave 0.5. At the cap the rest is dropped, so a long stall is not caught
  // up over later frames.
  while (c.timeAccumulator > kStepSeconds) {
    ++steps;
    c.timeAccumulator -= kStepSeconds;
    if (steps == kMaxStepsPerFrame) {
      c.timeAccumulator = 0;
      break;
    }
  }
  // At least one pass runs even when no step is due, so roots follow the animation and a pending
  // reset takes effect in this frame.
  for (int pass = 0; pass < std::max(1, steps); ++pass) {
    IntegratePass(c);
    ConstrainPass(c);
  }
  // Must follow the passes: they read the animated pose from animMatrix, which this overwrites.
  ReaimParents(c);

  Mat34 toModel;
  if (!Inverse34(world, toModel)) return true;  // no inverse: keep the last output
  for (DBParticle& p : c.particles) {
    if (!Drives(c, p)) continue;
    // Takes the world matrix out again. localMatrix is also what DBCalcParticle decomposes, so it
    // holds the result of the last frame that reached this point.
    Multiply34(toModel.data(), p.animMatrix.data(), p.localMatrix.data());
    float* row = texture.data() + static_cast<std::size_t>(p.boneIndex) * kTextureRowFloats;
    Multiply34(p.localMatrix.data(), p.bindMatrix.data(), row + 4);
  }
  return true;
}

// Returns the first match in array order. End points store -1, so asking for -1 finds the first
// end point if there is one.
std::int32_t DBFindParticleIndex(const DBContext* context, std::int32_t boneIndex) {
  if (!context) return -1;
  for (std::size_t i = 0; i < context->particles.size(); ++i) {
    if (context->particles[i].boneIndex == boneIndex) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool DBCalcParticle(const DBContext* context, std::int32_t particleIndex, std::span<float> io) {
  if (!context || particleIndex < 0 || particleIndex >= context->particleCount ||
      io.size() < static_cast<std::size_t>(kBoneResultFloats)) {
    return false;
  }
  return Decompose34(context->particles[particleIndex].localMatrix.data(), io.data());
}

}  // namespace gpun

namespace {

gpun::DBContext* Context(void* handle) { return static_cast<gpun::DBContext*>(handle); }

// The words GPUNDBCreate's contract promises: the header, then count x 20 when tagged 100.
std::span<const std::uint8_t> ChainWords(const std::int32_t* info) {
  // The count is read only behind a matching tag, so an untagged buffer needs just one readable
  // word. A negative count yields the header alone, which ParseChain reports as kBadCount.
  if (!info) return {};
  std::size_t words = 1;
  if (info[0] == gpun::kChainTag) {
    words = gpun::kChainHeaderWords;
    if (info[1] > 0) words += static_cast<std::size_t>(info[1]) * gpun::kParticleWords;
  }
  return {reinterpret_cast<const std::uint8_t*>(info), words * 4};
}

std::span<float> TextureOf(float* buffer, std::int32_t boneCount) {
  // With bones but no buffer the empty span is too small, so DBCreate returns null and DBSimulate
  // returns false; with zero bones an empty span is enough.
  if (!buffer || boneCount <= 0) return {};
  return {buffer, static_cast<std::size_t>(boneCount) * gpun::kTextureRowFloats};
}

}  // namespace

extern "C" {

void* GPUNDBCreate(std::int32_t boneCount, const std::int32_t* info, float* textureBuffer) {
  return gpun::DBCreate(boneCount, ChainWords(info), TextureOf(textureBuffer, boneCount));
}

void GPUNDBReset(void* context) { gpun::DBReset(Context(context)); }

void GPUNDBSimulate(void* context, float deltaTime, const float* transformMatrix, float* textureBuffer) {
  gpun::DBContext* c = Context(context);
  if (!c || !transformMatrix) return;
  // The buffer must have a row for each bone counted at creation. A rejected frame is not reported
  // to the caller.
  gpun::DBSimulate(c, deltaTime, {transformMatrix, static_cast<std::size_t>(gpun::kMatrixFloats)},
                   TextureOf(textureBuffer, c->boneCount));
}

std::int32_t GPUNDBFindParticleIndex(void* context, std::int32_t boneIndex) {
  return gpun::DBFindParticleIndex(Context(context), boneIndex);
}

bool GPUNDBCalcParticle(void* context, std::int32_t particleIndex, float* ioBuffer) {
  if (!ioBuffer) return false;
  return gpun::DBCalcParticle(Context(context), particleIndex,
                              {ioBuffer, static_cast<std::size_t>(gpun::kBoneResultFloats)});
}

void GPUNDBDestroy(void* context) { gpun::DBDestroy(Context(context)); }

std::int32_t GPUNDBDump() { return 0; }

}  // extern "C"
