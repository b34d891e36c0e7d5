// Dynamic bones: chain reading and its refusals, the texture rows, the fixed steps, the
// simulation's swing and settling, the re-aim's hard cases, and the C exports.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "BakedModelWriter.h"
#include "models/native/BoneMath.h"
#include "models/native/GPUN.h"

namespace {

using bakedmodel::ChainParticle;
using bakedmodel::Mat34;

struct ContextDeleter {
  void operator()(gpun::DBContext* c) const { gpun::DBDestroy(c); }
};
using Context = std::unique_ptr<gpun::DBContext, ContextDeleter>;

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

void ExpectNear34(const float* actual, const Mat34& expected, float tolerance) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

void ExpectNear3(gpun::Vec3 a, gpun::Vec3 e, float tolerance) {
  EXPECT_NEAR(a.x, e.x, tolerance);
  EXPECT_NEAR(a.y, e.y, tolerance);
  EXPECT_NEAR(a.z, e.z, tolerance);
}

// A model of `bones` bones with one frame per entry of `frames`; frame i at offset(i).
class DynamicBonesTest : public ::testing::Test {
 protected:
  void Bake(int bones, const std::vector<std::vector<Mat34>>& frames) {
    boneCount = bones;
    bakedmodel::AnimationTextureWriter writer(bones);
    offsets.clear();
    for (const auto& f : frames) offsets.push_back(writer.AddFrame(f));
    halves = writer.Halves();
    texture.assign(static_cast<std::size_t>(bones) * 16, 5.0f);
    gpun::Start({}, halves, halves);
    Frame(0);
  }
  void Frame(int i) { gpun::Anim(offsets[i], 0, 1, 0); }
  Context Create(const std::vector<ChainParticle>& chain, gpun::ChainStatus* status = nullptr) {
    const auto bytes = bakedmodel::ChainBytes(chain);
    return Context(gpun::DBCreate(boneCount, bytes, texture, status));
  }
  bool Simulate(gpun::DBContext* c, float dt, const Mat34& world = bakedmodel::kIdentity) {
    return gpun::DBSimulate(c, dt, world, texture);
  }
  const float* Row(int bone) const { return texture.data() + bone * 16; }
  void TearDown() override { gpun::Start({}, {}, {}); }

  int boneCount = 0;
  std::vector<std::int32_t> offsets;
  std::vector<std::uint16_t> halves;
  std::vector<float> texture;
};

ChainParticle Root(int bone) { return {bone, -1}; }
ChainParticle Bone(int bone, int parent, float damping = 0, float elasticity = 0, float stiffness = 0) {
  return {bone, parent, damping, elasticity, stiffness};
}
ChainParticle EndPoint(int parent, std::array<float, 3> offset, float damping = 0, float elasticity = 0,
                       float stiffness = 0) {
  return {-1, parent, damping, elasticity, stiffness, offset};
}

TEST_F(DynamicBonesTest, CreationMarksDrivenRowsAndTheFirstFrameSnapsToTheAnimation) {
  Bake(3, {{bakedmodel::QuarterTurnsZ(1, 1, 2, 3), bakedmodel::kIdentity, bakedmodel::kIdentity}});
  gpun::ChainStatus status{};
  Context c = Create({Root(0), EndPoint(0, {0, 1, 0})}, &status);
  ASSERT_TRUE(c);
  EXPECT_EQ(status, gpun::ChainStatus::kOk);
  EXPECT_EQ(c->particleCount, 2);
  EXPECT_TRUE(c->reset);
  EXPECT_EQ(c->timeAccumulator, 0);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(texture[i], i == 0 ? 1.0f : 0.0f) << i;

  std::array<float, 10> io{};
  EXPECT_FALSE(gpun::DBCalcParticle(c.get(), 0, io));  // nothing simulated yet

  ASSERT_TRUE(Simulate(c.get(), 0.02f, bakedmodel::Translation(10, 0, 0)));
  EXPECT_FALSE(c->reset);
  // The end point sits at the root's animated pose applied to (0, 1, 0): R90z (0, 1, 0) = (-1, 0, 0).
  ExpectNear3(c->particles[1].position, {10, 2, 3}, 1e-6f);
  ExpectNear3(c->particles[0].position, {11, 2, 3}, 1e-6f);
  // The chain points where the animation does, so the skin matrix is the animated one.
  EXPECT_EQ(Row(0)[0], 1.0f);
  ExpectNear34(Row(0) + 4, bakedmodel::QuarterTurnsZ(1, 1, 2, 3), 1e-6f);
  for (int i = 16; i < 48; ++i) EXPECT_EQ(texture[i], 0.0f) << i;

  ASSERT_TRUE(gpun::DBCalcParticle(c.get(), 0, io));
  const float h = std::sqrt(0.5f);
  const std::array<float, 10> expected = {1, 2, 3, 1, 1, 1, 0, 0, h, h};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(io[i], expected[i], 1e-6f) << i;

  EXPECT_EQ(gpun::DBFindParticleIndex(c.get(), 0), 0);
  EXPECT_EQ(gpun::DBFindParticleIndex(c.get(), 1), -1);  // that bone's node follows the animation
  EXPECT_EQ(gpun::DBFindParticleIndex(c.get(), -1), 1);  // the end point, as the Part's search finds it
  for (int i : {-1, 2, 100}) EXPECT_FALSE(gpun::DBCalcParticle(c.get(), i, io)) << i;
  std::array<float, 9> shortIo{};
  EXPECT_FALSE(gpun::DBCalcParticle(c.get(), 0, shortIo));
}

TEST_F(DynamicBonesTest, FixedStepsAtMostThreeAndAlwaysOnePass) {
  Bake(1, {{bakedmodel::kIdentity}});
  Context c = Create({Root(0), EndPoint(0, {0, 1, 0})});
  struct Step {
    float dt;
    float accumulator;
  };
  const Step steps[] = {
      {0.1f, 0.0f},                     // 3 steps, the rest dropped
      {0.005f, 0.005f},                 // no whole step, still one pass (reset was consumed by it)
      {0.015f, 0.005f + 0.015f - gpun::kStepSeconds},
      {0.01667f, 0.005f + 0.015f - gpun::kStepSeconds},  // exactly one step: not more than 0.01667 left
      {std::nanf(""), 0.005f + 0.015f - gpun::kStepSeconds},  // counts as 0
  };
  bool first = true;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dt);
    if (!first) gpun::DBReset(c.get());
    ASSERT_TRUE(Simulate(c.get(), s.dt));
    EXPECT_FALSE(c->reset);
    EXPECT_NEAR(c->timeAccumulator, s.accumulator, 1e-6f);
    first = false;
  }
}

// The model moves sideways and stops: the chain swings behind it, then settles back to its rest
// pose (there are no outside forces, so rest is the animated pose).
TEST_F(DynamicBonesTest, AChainSwingsBehindAMovingModelAndSettlesBackToRest) {
  Bake(2, {{bakedmodel::kIdentity, bakedmodel::Translation(0, 1, 0)}});
  Context c = Create({Root(0), Bone(1, 0, 0.1f, 0.05f, 0.1f), EndPoint(1, {0, 1, 0}, 0.1f, 0.05f, 0.1f)});
  ASSERT_TRUE(Simulate(c.get(), 0.02f));
  float largestLag = 0;
  for (int frame = 1; frame <= 400; ++frame) {
    const float x = std::fmin(frame * 0.2f, 2.0f);
    ASSERT_TRUE(Simulate(c.get(), 0.02f, bakedmodel::Translation(x, 0, 0)));
    largestLag = std::fmax(largestLag, x - c->particles[2].position.x);
    ASSERT_TRUE(AllFinite(texture.data(), 32));
  }
  EXPECT_GT(largestLag, 0.1f);  // it did swing
  ExpectNear3(c->particles[1].position, {2, 1, 0}, 1e-3f);
  ExpectNear3(c->particles[2].position, {2, 2, 0}, 1e-3f);
  ExpectNear34(Row(0) + 4, bakedmodel::kIdentity, 1e-3f);
  ExpectNear34(Row(1) + 4, bakedmodel::Translation(0, 1, 0), 1e-3f);
}

// A bone-driving particle without children is never re-aimed: its row keeps the animated pose
// times its bind matrix, while its parent turns towards its simulated position.
TEST_F(DynamicBonesTest, ALeafParticleKeepsItsAnimatedPose) {
  Bake(2, {{bakedmodel::kIdentity, bakedmodel::Translation(0, 1, 0)},
           {bakedmodel::kIdentity, bakedmodel::Translation(1, 0, 0)}});
  ChainParticle leaf = Bone(1, 0);
  leaf.bindMatrix = bakedmodel::Translation(0, -1, 0);
  Context c = Create({Root(0), leaf});
  ASSERT_TRUE(Simulate(c.get(), 0.02f));
  ExpectNear34(Row(1) + 4, bakedmodel::kIdentity, 1e-6f);
  Frame(1);  // the animation swings bone 1 a quarter turn round bone 0; the particle lags
  ASSERT_TRUE(Simulate(c.get(), 0.02f));
  ExpectNear34(Row(1) + 4, bakedmodel::Translation(1, -1, 0), 1e-6f);
  ExpectNear3(c->particles[1].position, {0, 1, 0}, 1e-6f);
  // The root turned so that the animated direction (1, 0, 0) points at the particle (0, 1, 0).
  ExpectNear34(Row(0) + 4, bakedmodel::QuarterTurnsZ(1), 1e-6f);
}

TEST_F(DynamicBonesTest, HardCasesOfTheReaimStayFinite) {
  struct Case {
    const char* what;
    Mat34 rootSecondFrame;
    std::array<float, 3> endOffset;
    float stiffness;
    Mat34 expectedRow;  // bone 0's skin matrix after the second frame
  };
  const Case cases[] = {
      // The animation turns the root half round: the end point lags exactly opposite, and the
      // half turn about a perpendicular axis brings the root back onto it.
      {"opposite directions", bakedmodel::QuarterTurnsZ(2), {0, 1, 0}, 0, bakedmodel::kIdentity},
      {"no rest direction", bakedmodel::QuarterTurnsZ(1), {0, 0, 0}, 0, bakedmodel::QuarterTurnsZ(1)},
      // A root flattened along z cannot be decomposed; it keeps its animated matrix.
      {"degenerate parent", Mat34{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0}, 0,
       Mat34{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"stiffness above 1 at zero distance", bakedmodel::kIdentity, {0, 1, 0}, 1.5f, bakedmodel::kIdentity},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bake(1, {{bakedmodel::kIdentity}, {k.rootSecondFrame}});
    Context c = Create({Root(0), EndPoint(0, k.endOffset, 0, 0, k.stiffness)});
    ASSERT_TRUE(Simulate(c.get(), 0.02f));
    Frame(1);
    ASSERT_TRUE(Simulate(c.get(), 0.02f));
    for (const gpun::DBParticle& p : c->particles) {
      EXPECT_TRUE(AllFinite(&p.position.x, 3));
      EXPECT_TRUE(AllFinite(p.animMatrix.data(), 12));
    }
    ExpectNear34(Row(0) + 4, k.expectedRow, 1e-5f);
  }
}

// The re-aim turns parents child by child in array order, each turn starting from the previous
// result. The particles are placed by hand after the first frame (at rest lengths, at rest, so
// the next frame's passes leave them where they are); bind matrices are identity, so each row is
// the bone's re-aimed pose.
TEST_F(DynamicBonesTest, ReaimTurnsParentsChildByChildInArrayOrder) {
  struct Placed {
    int particle;
    gpun::Vec3 position;
  };
  struct Case {
    const char* what;
    std::vector<ChainParticle> chain;
    std::vector<Placed> placed;
    std::vector<Mat34> expectedRows;
  };
  std::vector<ChainParticle> line = {Root(0)};
  for (int i = 1; i <= 5; ++i) line.push_back(Bone(i, i - 1));
  line.push_back(EndPoint(5, {0, 1, 0}));
  const Case cases[] = {
      // A turns the root a quarter about z; B's rest direction is then read from the turned root
      // (about x). Turned from the animated root alone, B's turn would replace A's.
      {"two children of one parent",
       {Root(0), EndPoint(0, {0, 1, 0}), EndPoint(0, {0, 0, 1})},
       {{1, {1, 0, 0}}, {2, {0, 1, 0}}},
       {Mat34{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}}},
      // The end point (particle 1) first re-aims particle 2, which moves its translation to its
      // simulated position; particle 2's own rest direction is then (1, 0, 0): no turn of the root.
      {"a child before its parent",
       {Root(0), EndPoint(2, {0, 1, 0}), Bone(1, 0)},
       {{2, {1, 0, 0}}, {1, {1, 1, 0}}},
       {bakedmodel::kIdentity, bakedmodel::Translation(1, 0, 0)}},
      // A line up y bent a quarter turn at bone 2: bones 2 to 5 turn, each at its simulated
      // position; six children, so more than one group of four.
      {"a bent line",
       line,
       {{3, {1, 2, 0}}, {4, {2, 2, 0}}, {5, {3, 2, 0}}, {6, {4, 2, 0}}},
       {bakedmodel::kIdentity, bakedmodel::Translation(0, 1, 0), bakedmodel::QuarterTurnsZ(-1, 0, 2, 0),
        bakedmodel::QuarterTurnsZ(-1, 1, 2, 0), bakedmodel::QuarterTurnsZ(-1, 2, 2, 0),
        bakedmodel::QuarterTurnsZ(-1, 3, 2, 0)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int bones = static_cast<int>(k.expectedRows.size());
    std::vector<Mat34> frame;
    for (int b = 0; b < bones; ++b) frame.push_back(bakedmodel::Translation(0, static_cast<float>(b), 0));
    Bake(bones, {frame});
    Context c = Create(k.chain);
    ASSERT_EQ(c->particleCount, static_cast<int>(k.chain.size()));
    ASSERT_TRUE(Simulate(c.get(), 0.005f));
    for (const Placed& p : k.placed) c->particles[p.particle].position = c->particles[p.particle].prevPosition = p.position;
    ASSERT_TRUE(Simulate(c.get(), 0.005f));
    for (const Placed& p : k.placed) ExpectNear3(c->particles[p.particle].position, p.position, 1e-6f);
    for (int b = 0; b < bones; ++b) {
      SCOPED_TRACE(b);
      ExpectNear34(Row(b) + 4, k.expectedRows[b], 1e-5f);
    }
  }
}

// A model scaled to nothing has no inverse: the chain moves on, the rows and local matrices keep
// their last values.
TEST_F(DynamicBonesTest, AWorldMatrixWithoutInverseKeepsTheLastOutput) {
  Bake(1, {{bakedmodel::QuarterTurnsZ(1, 1, 2, 3)}});
  Context c = Create({Root(0), EndPoint(0, {0, 1, 0})});
  ASSERT_TRUE(Simulate(c.get(), 0.02f));
  const std::vector<float> before = texture;
  const gpun::Mat34 local = c->particles[0].localMatrix;
  const Mat34 flat = {1e-2f, 0, 0, 5, 0, 1e-2f, 0, 0, 0, 0, 1e-2f, 0};  // det 1e-6
  ASSERT_TRUE(Simulate(c.get(), 0.02f, flat));
  EXPECT_EQ(texture, before);
  EXPECT_EQ(c->particles[0].localMatrix, local);
  for (const gpun::DBParticle& p : c->particles) EXPECT_TRUE(AllFinite(&p.position.x, 3));
  ExpectNear3(c->particles[0].position, {5.01f, 0.02f, 0.03f}, 1e-6f);
}

TEST_F(DynamicBonesTest, ChainsThatDisagreeWithTheirDataAreRefused) {
  using S = gpun::ChainStatus;
  const std::vector<ChainParticle> good = {Root(0), Bone(1, 0), EndPoint(1, {0, 1, 0})};
  auto words = [&](std::vector<ChainParticle> chain) { return bakedmodel::ChainWords(chain); };
  struct Case {
    const char* what;
    std::vector<std::int32_t> words;
    S status;
  };
  std::vector<std::int32_t> truncated = words(good);
  truncated.pop_back();
  std::vector<std::int32_t> trailing = words(good);
  trailing.push_back(12345);
  const Case cases[] = {
      {"good", words(good), S::kOk},
      {"trailing words ignored", trailing, S::kOk},
      {"empty chain", words({}), S::kOk},
      {"tag 99", bakedmodel::ChainWords(good, 99), S::kNotTagged},
      {"no words", {}, S::kNotTagged},
      {"tag only", {100}, S::kTruncated},
      {"negative count", bakedmodel::ChainWords(good, 100, -1), S::kBadCount},
      {"count above the data", bakedmodel::ChainWords(good, 100, 4), S::kTruncated},
      {"huge count", bakedmodel::ChainWords(good, 100, 0x7FFFFFFF), S::kTruncated},
      {"one word short", truncated, S::kTruncated},
      {"particle 0 not a root", words({Bone(0, 1), Root(1)}), S::kRootNotFirst},
      {"bone at the bone count", words({Root(0), Bone(2, 0)}), S::kBadBone},
      {"bone below -1", words({Root(0), Bone(-2, 0)}), S::kBadBone},
      {"parent at the particle count", words({Root(0), Bone(1, 2)}), S::kBadParent},
      {"parent below -1", words({Root(0), Bone(1, -2)}), S::kBadParent},
      {"own parent", words({Root(0), Bone(1, 1)}), S::kBadParent},
      {"end point without a parent", words({Root(0), EndPoint(-1, {0, 1, 0})}), S::kEndPointWithoutParent},
      {"end point as particle 0", words({EndPoint(-1, {0, 1, 0})}), S::kEndPointWithoutParent},
  };
  Bake(2, {{bakedmodel::kIdentity, bakedmodel::kIdentity}});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto bytes = bakedmodel::BytesOf(k.words);
    std::vector<gpun::DBParticle> parsed;
    EXPECT_EQ(gpun::ParseChain(bytes, 2, parsed), k.status) << gpun::ChainStatusText(k.status);
    texture.assign(32, 5.0f);
    gpun::ChainStatus status{};
    Context c(gpun::DBCreate(2, bytes, texture, &status));
    ASSERT_TRUE(c);
    EXPECT_EQ(status, k.status);
    const int expectedCount = k.status == S::kOk ? static_cast<int>(parsed.size()) : 0;
    EXPECT_EQ(c->particleCount, expectedCount);
    EXPECT_EQ(static_cast<int>(c->particles.size()), expectedCount);
    EXPECT_TRUE(Simulate(c.get(), 0.02f));
    for (int i = 0; i < 32; ++i) {
      const bool driven = expectedCount > 0 && i % 16 == 0;
      if (k.status != S::kOk) {
        EXPECT_EQ(texture[i], 0.0f) << i;
      }
      if (driven) {
        EXPECT_EQ(texture[i], 1.0f) << i;
      }
    }
  }
  // Chain bytes need not be aligned, and a last partial word is ignored.
  std::vector<std::uint8_t> shifted(1, 0);
  const auto bytes = bakedmodel::BytesOf(words(good));
  shifted.insert(shifted.end(), bytes.begin(), bytes.end());
  shifted.push_back(0xAB);
  std::vector<gpun::DBParticle> parsed;
  EXPECT_EQ(gpun::ParseChain(std::span<const std::uint8_t>(shifted).subspan(1), 2, parsed), S::kOk);
  EXPECT_EQ(parsed.size(), 3u);
}

TEST_F(DynamicBonesTest, BadJobsAreRefusedWithoutTouchingTheirBuffers) {
  Bake(2, {{bakedmodel::kIdentity, bakedmodel::kIdentity}});
  const auto chain = bakedmodel::ChainBytes({Root(0), Bone(1, 0)});
  // Creation: a negative bone count, a texture shorter than the bones.
  std::vector<float> shortTexture(31, 5.0f);
  EXPECT_EQ(gpun::DBCreate(-1, chain, texture), nullptr);
  EXPECT_EQ(gpun::DBCreate(2, chain, shortTexture), nullptr);
  EXPECT_EQ(shortTexture, std::vector<float>(31, 5.0f));
  Context empty(gpun::DBCreate(0, chain, {}));  // no bones: every particle's bone is out of range
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->particleCount, 0);

  Context c = Create({Root(0), Bone(1, 0)});
  const std::vector<float> fresh = texture;
  const Mat34 world = bakedmodel::kIdentity;
  struct Case {
    const char* what;
    gpun::DBContext* context;
    std::span<const float> world;
    std::span<float> texture;
    std::int32_t offset;
  };
  const Case cases[] = {
      {"null context", nullptr, world, texture, 0},
      {"world matrix of 11 floats", c.get(), std::span<const float>(world).first(11), texture, 0},
      {"texture one float short", c.get(), world, std::span<float>(texture).first(31), 0},
      {"a driven bone past the data", c.get(), world, texture, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gpun::Anim(k.offset, 0, 1, 0);
    EXPECT_FALSE(gpun::DBSimulate(k.context, 0.02f, k.world, k.texture));
    EXPECT_EQ(texture, fresh);
    EXPECT_TRUE(c->reset);
    EXPECT_EQ(c->timeAccumulator, 0);
  }
  std::array<float, 10> io{};
  EXPECT_EQ(gpun::DBFindParticleIndex(nullptr, 0), -1);
  EXPECT_FALSE(gpun::DBCalcParticle(nullptr, 0, io));
  gpun::DBReset(nullptr);
  gpun::DBDestroy(nullptr);
}

TEST_F(DynamicBonesTest, TheCExportsForwardAndAcceptNullHandles) {
  EXPECT_STREQ(GPUNVersion(), "3.0.4");
  EXPECT_EQ(GPUNDBDump(), 0);
  Bake(2, {{bakedmodel::kIdentity, bakedmodel::Translation(0, 1, 0)}});
  GPUNStart(nullptr, 0, halves.data(), halves.data());
  GPUNAnim(offsets[0], 0, 1, 0);

  std::vector<std::int32_t> words = bakedmodel::ChainWords({Root(0), Bone(1, 0), EndPoint(1, {0, 1, 0})});
  void* handle = GPUNDBCreate(2, words.data(), texture.data());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(texture[0], 1.0f);
  EXPECT_EQ(texture[16], 1.0f);
  const Mat34 world = bakedmodel::Translation(1, 0, 0);
  GPUNDBSimulate(handle, 0.02f, world.data(), texture.data());
  EXPECT_EQ(GPUNDBFindParticleIndex(handle, 1), 1);
  std::array<float, 10> io{};
  ASSERT_TRUE(GPUNDBCalcParticle(handle, 1, io.data()));
  EXPECT_NEAR(io[1], 1, 1e-6f);
  EXPECT_FALSE(GPUNDBCalcParticle(handle, 1, nullptr));
  EXPECT_FALSE(GPUNDBCalcParticle(handle, 3, io.data()));
  GPUNDBReset(handle);
  EXPECT_TRUE(static_cast<gpun::DBContext*>(handle)->reset);
  GPUNDBSimulate(handle, 0.02f, nullptr, texture.data());  // refused: still reset
  EXPECT_TRUE(static_cast<gpun::DBContext*>(handle)->reset);
  GPUNDBDestroy(handle);

  // The C form reads only the words its header announces: one for untagged data, two for a
  // negative count (ASan sees any read past these vectors).
  std::vector<std::int32_t> untagged = {7};
  std::vector<std::int32_t> negative = {100, -3};
  for (std::vector<std::int32_t>* info : {&untagged, &negative}) {
    void* h = GPUNDBCreate(2, info->data(), texture.data());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<gpun::DBContext*>(h)->particleCount, 0);
    GPUNDBDestroy(h);
  }
  void* noChain = GPUNDBCreate(2, nullptr, texture.data());
  ASSERT_NE(noChain, nullptr);
  GPUNDBDestroy(noChain);
  EXPECT_EQ(GPUNDBCreate(2, words.data(), nullptr), nullptr);
  EXPECT_EQ(GPUNDBCreate(-1, words.data(), texture.data()), nullptr);

  GPUNDBReset(nullptr);
  GPUNDBSimulate(nullptr, 0.02f, world.data(), texture.data());
  EXPECT_EQ(GPUNDBFindParticleIndex(nullptr, 0), -1);
  EXPECT_FALSE(GPUNDBCalcParticle(nullptr, 0, io.data()));
  GPUNDBDestroy(nullptr);
}

}  // namespace
