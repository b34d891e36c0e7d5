// The managed side of the bone routines: the shared I/O buffer, matrices into it, posing nodes
// from bone results, the calculator's choice of textures, and what Lua reaches of it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BakedModelWriter.h"
#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "luabind/Env.h"
#include "models/BonePose.h"
#include "models/GPUSkinningNative.h"

namespace {

using QelGame::BonePose;
using QelGame::GPUSkinningNative;

// Each test gets a fresh engine and one node at position (7, 8, 9) with scale 2. Those values
// match no expected pose, so a test can tell a node that was posed from one that was only shrunk.
class GPUSkinningNativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    node = engine::GameObject::Create("bone")->transform();
    node->set_localPosition({7, 8, 9});
    node->set_localScale({2, 2, 2});
  }
  void TearDown() override {
    // What Start was given stays in use across calls: the particle test starts, animates and
    // simulates in separate steps. Empty views replace it here so that no test begins with
    // another's textures.
    gpun::Start({}, {}, {});
    engine::Engine::ResetForTests();
  }
  // A node without a usable pose keeps its position and only has its scale set to 1e-6. A test
  // that has already posed the node must therefore put (7, 8, 9) back before calling this.
  void ExpectShrunk() {
    EXPECT_EQ(node->localScale(), (engine::Vector3{1e-6f, 1e-6f, 1e-6f}));
    EXPECT_EQ(node->localPosition(), (engine::Vector3{7, 8, 9}));
  }
  void ExpectPose(engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 scale) {
    EXPECT_NEAR(engine::Vector3::Distance(node->localPosition(), position), 0, 1e-5f);
    EXPECT_NEAR(engine::Vector3::Distance(node->localScale(), scale), 0, 1e-5f);
    // A quaternion and its negative are the same rotation, so the dot product may come out as 1 or
    // -1; only its size is compared.
    EXPECT_NEAR(std::fabs(engine::Quaternion::Dot(node->localRotation(), rotation)), 1, 1e-5f);
  }
  engine::Ref<engine::Transform> node;
};

TEST_F(GPUSkinningNativeTest, TheIOBufferIsOneZeroedBufferOfFortyFloats) {
  EXPECT_STREQ(GPUSkinningNative::DLLName, "__Internal");
  auto io = GPUSkinningNative::ioBuffer();
  EXPECT_EQ(io.size(), 40u);
  EXPECT_EQ(io.data(), GPUSkinningNative::ioBuffer().data());
  // The check starts at 12 because Matrix2FloatPtr writes the first twelve floats, and the buffer
  // outlives a single test.
  for (std::size_t i = 12; i < io.size(); ++i) EXPECT_EQ(io[i], 0.0f) << i;

  const engine::Matrix4x4 m = engine::Matrix4x4::TRS({1, 2, 3}, engine::Quaternion::Euler(0, 0, 90), {1, 1, 1});
  auto out = GPUSkinningNative::Matrix2FloatPtr(m);
  EXPECT_EQ(out.data(), io.data());
  for (int r = 0; r < 3; ++r) {
    // The layout is three rows of four, row by row: the y translation, m(1, 3) = 2, lands in
    // io[7]. The fourth row is not looked at.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(io[r * 4 + c], m(r, c)) << r << "," << c;
  }
}

TEST_F(GPUSkinningNativeTest, NodesArePosedFromMatricesOrShrunkWhenDegenerate) {
  const engine::Quaternion q = engine::Quaternion::Euler(30, 40, 50);
  BonePose::FromMatrix(*node, engine::Matrix4x4::TRS({1, 2, 3}, q, {1, 2, 3}));
  ExpectPose({1, 2, 3}, q, {1, 2, 3});

  node->set_localPosition({7, 8, 9});
  // A zero y scale leaves the matrix with an all-zero column, from which no rotation axis can be
  // taken.
  BonePose::FromMatrix(*node, engine::Matrix4x4::TRS({1, 2, 3}, q, {1, 0, 3}));
  ExpectShrunk();
}

// The calculator samples the first clip from data2 when secondRaw, the second clip from data2
// when secondRaw2, and poses the node from the result.
TEST_F(GPUSkinningNativeTest, TheCalculatorPicksItsTexturesAndPosesNodes) {
  bakedmodel::AnimationTextureWriter first(1), second(1);
  first.AddFrame({bakedmodel::Translation(1, 0, 0)});
  second.AddFrame({bakedmodel::Translation(0, 2, 0)});
  const auto bytes1 = first.Bytes(), bytes2 = second.Bytes();
  GPUSkinningNative::Calculator calc;
  calc.data = GPUSkinningNative::HalfView(bytes1);
  calc.data2 = GPUSkinningNative::HalfView(bytes2);
  const std::vector<float> binds = bakedmodel::BindPoseFloats({{bakedmodel::Translation(0, 0, 4), 0}});
  calc.inverseBindPoseDatas = binds;
  // One frame of one bone takes 12 halves, which is 24 bytes.
  ASSERT_EQ(calc.data.size(), 12u);

  struct Case {
    bool secondRaw, secondRaw2;
    engine::Vector3 position;  // half of each clip, then the bind record's (0, 0, 4)
  };
  // Both clips weigh 0.5. With secondRaw alone, the first clip gives half of (0, 2, 0) and the
  // second half of (1, 0, 0), so (0.5, 1, 0), and the bind record adds 4 in z. The equal weights
  // make both mixed cases end at the same position.
  const Case cases[] = {{false, false, {1, 0, 4}}, {true, false, {0.5f, 1, 4}}, {false, true, {0.5f, 1, 4}},
                        {true, true, {0, 2, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.secondRaw) + std::to_string(c.secondRaw2));
    calc.Start(0, 0, 0.5f, 0.5f, c.secondRaw, c.secondRaw2);
    calc.CalcTranform(0, *node);
    ExpectPose(c.position, engine::Quaternion::identity(), {1, 1, 1});
  }
  node->set_localPosition({7, 8, 9});
  calc.CalcTranform(1, *node);  // no such bone in the data
  ExpectShrunk();

  // Misaligned bytes give no view rather than a misaligned one; an odd byte is dropped.
  std::vector<std::uint8_t> odd(bytes1.begin(), bytes1.end());
  // The extra byte in front moves the same data to an odd address once subspan(1) skips it.
  odd.insert(odd.begin(), 0);
  EXPECT_TRUE(GPUSkinningNative::HalfView(std::span<const std::uint8_t>(odd).subspan(1)).empty());
  // 23 bytes hold 11 whole halves, with one byte left over.
  EXPECT_EQ(GPUSkinningNative::HalfView(std::span<const std::uint8_t>(bytes1).first(23)).size(), 11u);
}

TEST_F(GPUSkinningNativeTest, ParticleTransformsComeFromTheChain) {
  bakedmodel::AnimationTextureWriter tex(1);
  tex.AddFrame({bakedmodel::Translation(0, 3, 0)});
  const auto halves = tex.Halves();
  std::vector<float> texture(16);
  const auto chain = bakedmodel::ChainBytes({{0, -1}, {-1, 0, 0, 0, 0, {0, 1, 0}}});
  gpun::DBContext* ctx = GPUSkinningNative::GPUNDBCreate(1, chain, texture);
  ASSERT_NE(ctx, nullptr);

  GPUSkinningNative::DBCalcParticleTransform(ctx, 0, *node);  // not simulated yet
  ExpectShrunk();
  // The order matters: the textures are set, then the frame is chosen, then the chain is
  // simulated, and only after that does a particle yield a pose.
  GPUSkinningNative::GPUNStart({}, halves, halves);
  GPUSkinningNative::GPUNAnim(0, 0, 1, 0);
  // This is a view of the shared I/O buffer, not a copy, so it has to be used before the next
  // matrix is written there.
  const auto world = GPUSkinningNative::Matrix2FloatPtr(engine::Matrix4x4::Translate({5, 0, 0}));
  ASSERT_TRUE(GPUSkinningNative::GPUNDBSimulate(ctx, 0.02f, world.first(12), texture));
  GPUSkinningNative::DBCalcParticleTransform(ctx, 0, *node);
  // The world matrix's x offset of 5 does not appear in the result: the node receives the bone's
  // pose relative to the model.
  ExpectPose({0, 3, 0}, engine::Quaternion::identity(), {1, 1, 1});
  node->set_localPosition({7, 8, 9});
  GPUSkinningNative::DBCalcParticleTransform(ctx, 1, *node);  // the end point drives no bone
  ExpectShrunk();
  GPUSkinningNative::DBCalcParticleTransform(nullptr, 0, *node);
  ExpectShrunk();
  // The context came from GPUNDBCreate and is given back by hand; the fixture does not do it.
  GPUSkinningNative::GPUNDBDestroy(ctx);
}

TEST_F(GPUSkinningNativeTest, LuaReachesOnlyTheNameAndTheHalfConversion) {
  auto env = std::make_unique<luabind::Env>();
  QelGame::RegisterAllExports(env->registry());
  // Convert reads the low 16 bits as a half: 0x3C00 is 1, 0xC000 is -2, 1 is the smallest
  // subnormal, 2^-24, and 0x13C00 loses its top bit and gives 1 again. A negative number, a
  // fraction, a non-numeric string, 2^40 or a missing argument raises a Lua error, which pcall
  // catches.
  env->DoString(R"(
    local N, H = QelGame.GPUSkinningNative, QelGame.GPUSKinningHalf2Float
    assert(N.DLLName == "__Internal")
    for _, name in ipairs({"ioBuffer", "Matrix2FloatPtr", "DBCalcParticleTransform", "GPUNStart", "GPUNAnim",
                           "GPUNCalcBone", "GPUNDBCreate", "GPUNDBSimulate", "GPUNDBCalcParticle",
                           "GPUNDBDestroy", "Calculator"}) do
      assert(N[name] == nil, name)
    end
    assert(H.Convert(0x3C00) == 1.0 and H.Convert(0xC000) == -2.0 and H.Convert(1) == 2^-24)
    assert(H.Convert(0x13C00) == 1.0)
    for _, bad in ipairs({-1, 0.5, "x", 2^40}) do
      assert(not pcall(H.Convert, bad), tostring(bad))
    end
    assert(not pcall(H.Convert))
  )");
  env->SetIgnoreDelegateRef(true);
}

}  // namespace
