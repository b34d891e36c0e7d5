// Bone sampling (frames, blends, inverse bind records), the decomposition into bone results, and
// every refusal of a bad sampling job.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "BakedModelWriter.h"
#include "models/native/BoneLanes.h"
#include "models/native/BoneMath.h"
#include "models/native/GPUN.h"
#include "models/native/HalfFloat.h"

namespace {

using bakedmodel::Mat34;

// Two bones, two frames: A at pixel offset 0, B at 6.
class BoneSamplingTest : public ::testing::Test {
 protected:
  // Each bone takes three pixels of four halves, one pixel per matrix row, so a frame of two bones
  // is six pixels and both frames together are 12 pixels, or 48 halves. The values are exact as
  // half floats, which lets the sampling test compare without a tolerance.
  void SetUp() override {
    bakedmodel::AnimationTextureWriter tex(2);
    frameA = tex.AddFrame({bakedmodel::QuarterTurnsZ(1, 1, 2, 3), bakedmodel::Translation(0.5f, -1, 2)});
    frameB = tex.AddFrame({Mat34{2, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, -2}, bakedmodel::Translation(1.5f, 1, 0)});
    halves = tex.Halves();
    // A record is 13 floats, the 3x4 matrix and then its flag. Bone 0's flag of 0 has its record
    // multiplied in; bone 1's 0.6 leaves the sample as it is.
    binds = bakedmodel::BindPoseFloats({{bakedmodel::Translation(0, -1, 0), 0.0f},
                                        {bakedmodel::Translation(10, 10, 10), 0.6f}});
  }
  // The sampling job is shared state that outlasts the test, so an empty job replaces the one
  // built over the vectors that die with the fixture.
  void TearDown() override { gpun::Start({}, {}, {}); }

  bool Sample(int bone, Mat34& out) { return gpun::SampleBone(bone, out); }

  // Pixel offsets as Anim takes them; bone b of a frame starts 3 * b pixels further on.
  std::int32_t frameA = 0, frameB = 0;
  std::vector<std::uint16_t> halves;
  std::vector<float> binds;
};

// Each case starts a fresh job, picks frames and weights, then compares one sampled matrix
// exactly. The blend comes first and the bind record is multiplied on the right of the result, so
// its translation is turned and scaled by the blended matrix.
TEST_F(BoneSamplingTest, SamplesBlendsAndAppliesBindRecords) {
  struct Case {
    const char* what;
    // Used as a switch: any nonzero value selects frameB, zero passes offset 0.
    std::int32_t offset2;
    float w1, w2;
    int bone;
    float flag1;         // bone 1's record flag
    std::size_t nBinds;  // floats of bind data handed to Start
    Mat34 expected;
  };
  // In the fourth case the halves of A and B add up to the translation (2.5, 1, 0.5); the record's
  // (0, -1, 0) then subtracts the second column (-0.5, 0.5, 0), which gives (3, 0.5, 0.5). In the
  // last case 25 floats end just before the flag of bone 1's record, so the whole record is
  // ignored and the sample still succeeds.
  const Case cases[] = {
      // R90z (0, -1, 0) + (1, 2, 3) = (2, 2, 3)
      {"frame A, bind record applied", 0, 1, 0, 0, 0.6f, 26, bakedmodel::QuarterTurnsZ(1, 2, 2, 3)},
      {"weight2 below 0.01: first frame unscaled", 6, 0.3f, 0.005f, 1, 0.6f, 26, bakedmodel::Translation(0.5f, -1, 2)},
      {"blend 1/4 A + 3/4 B", 6, 0.25f, 0.75f, 1, 0.6f, 26, bakedmodel::Translation(1.25f, 0.5f, 0.5f)},
      {"blend of bone 0 then its record", 6, 0.5f, 0.5f, 0, 0.6f, 26, Mat34{1, -0.5f, 0, 3, 0.5f, 0.5f, 0, 0.5f, 0, 0, 1, 0.5f}},
      {"flag 0.4 applies the record", 0, 1, 0, 1, 0.4f, 26, bakedmodel::Translation(10.5f, 9, 12)},
      {"a record partly outside is not applied", 0, 1, 0, 1, 0.4f, 25, bakedmodel::Translation(0.5f, -1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> b = binds;
    // Index 25 is 13 + 12, the flag that closes bone 1's record. The copy keeps one case's flag
    // out of the next.
    b[25] = c.flag1;
    // The same halves serve as first and second data, so an offset means the same frame in either.
    gpun::Start(std::span<const float>(b.data(), c.nBinds), halves, halves);
    gpun::Anim(frameA, c.offset2 ? frameB : 0, c.w1, c.w2);
    Mat34 m{};
    ASSERT_TRUE(Sample(c.bone, m));
    EXPECT_EQ(m, c.expected);
  }
}

// Bone 0 of frame A with its record applied is a quarter turn about z at (2, 2, 3). The ten
// results are position, scale and then the quaternion as x, y, z, w, so z and w are both
// sqrt(0.5).
TEST_F(BoneSamplingTest, CalcBoneDecomposesTheSample) {
  gpun::Start(binds, halves, halves);
  gpun::Anim(frameA, 0, 1, 0);
  std::array<float, 10> io{};
  ASSERT_TRUE(gpun::CalcBone(0, io));
  const float h = std::sqrt(0.5f);
  const std::array<float, 10> expected = {2, 2, 3, 1, 1, 1, 0, 0, h, h};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(io[i], expected[i], 1e-6f) << i;

  // The C export over the same state.
  std::array<float, 10> viaC{};
  ASSERT_TRUE(GPUNCalcBone(0, viaC.data()));
  // Exact equality is right here: both calls run on the same job, so not even rounding may differ.
  EXPECT_EQ(viaC, io);
}

// Weights of 0.3 and 0.7 are not exact in binary, so the blend has to round and a difference
// between the two conversions would show in the last bits.
TEST_F(BoneSamplingTest, BothHalfConversionsSampleTheSameBits) {
  gpun::Start(binds, halves, halves);
  gpun::Anim(frameA, frameB, 0.3f, 0.7f);
  // The conversion is a setting shared by all sampling, so the one in force is remembered and put
  // back at the end.
  const gpun::HalfConversion before = gpun::ActiveHalfConversion();
  ASSERT_TRUE(gpun::SetHalfConversion(gpun::HalfConversion::kTable));
  Mat34 table{}, hardware{};
  ASSERT_TRUE(Sample(1, table));
  // Selecting the hardware conversion can be refused; the comparison is then skipped and only the
  // table path has been run.
  if (gpun::SetHalfConversion(gpun::HalfConversion::kHardware)) {
    ASSERT_TRUE(Sample(1, hardware));
    using Bits = std::array<std::uint32_t, 12>;
    // Compared as integers because float equality would let 0 and -0 pass as the same.
    EXPECT_EQ(std::bit_cast<Bits>(table), std::bit_cast<Bits>(hardware));
  }
  gpun::SetHalfConversion(before);
}

// Every refusal must show in three places, CanSampleBone, SampleBone and CalcBone, and must leave
// the output buffers alone.
TEST_F(BoneSamplingTest, RefusesJobsOutsideTheirData) {
  const std::span<const std::uint16_t> none;
  struct Case {
    const char* what;
    std::span<const std::uint16_t> second;
    std::int32_t offset1, offset2;
    float w2;
    int bone;
  };
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The data holds 12 pixels. Bone 2 at frameB would start at pixel 6 + 2 * 3 = 12, just past the
  // end; bone 1 at frameB + 1 would need pixels 10 to 12, one too many. The two kMax cases would
  // wrap round in 32-bit arithmetic and could then look like valid positions.
  const Case cases[] = {
      {"negative bone", halves, 0, 0, 0, -1},
      {"bone past the data", halves, frameB, 0, 0, 2},
      {"negative offset", halves, -3, 0, 0, 0},
      {"offset that overflows 32 bits", halves, kMax, 0, 0, 0},
      {"bone that overflows 32 bits", halves, 0, 0, 0, kMax},
      {"second frame past the data", halves, 0, frameB + 1, 0.5f, 1},
      {"second data empty while blending", none, 0, 0, 0.5f, 0},
      {"second offset negative while blending", halves, 0, -1, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gpun::Start(binds, halves, c.second);
    gpun::Anim(c.offset1, c.offset2, 1 - c.w2, c.w2);
    EXPECT_FALSE(gpun::CanSampleBone(c.bone));
    Mat34 m;
    // 7 is a marker: it can still be there afterwards only if the refused call wrote nothing.
    m.fill(7);
    EXPECT_FALSE(Sample(c.bone, m));
    EXPECT_EQ(m[0], 7);
    std::array<float, 10> io;
    io.fill(7);
    EXPECT_FALSE(gpun::CalcBone(c.bone, io));
    EXPECT_EQ(io, (std::array<float, 10>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
  }

  // Without blending the second data is not read at all.
  gpun::Start(binds, halves, none);
  // Both the empty second data and the kMax offset would be refused in a blend, but a second
  // weight of 0.005 counts as no blend. Bone 1 at frameB reads pixels 9 to 11, the very last ones.
  gpun::Anim(frameB, kMax, 1, 0.005f);
  EXPECT_TRUE(gpun::CanSampleBone(1));
  // A short I/O buffer, and the C forms' null pointers.
  std::array<float, 9> shortIo{};
  // Bone 1 can be sampled in this job, so the buffer, one float short of ten, is the only reason
  // to refuse.
  EXPECT_FALSE(gpun::CalcBone(1, shortIo));
  EXPECT_FALSE(GPUNCalcBone(1, nullptr));
  // A count of 13 with a null pointer must not lead to a read; with no halves either, the CalcBone
  // below has nothing to sample.
  GPUNStart(nullptr, 13, nullptr, nullptr);
  std::array<float, 10> io{};
  EXPECT_FALSE(GPUNCalcBone(0, io.data()));
}

// Builds a matrix from a known rotation, scale and position and expects the same parts back. The
// half turns have a trace of -1 and so reach the x, y and z branches of the quaternion extraction,
// which the identity does not.
TEST(DecomposeTest, GivesPositionScaleAndAUnitRotation) {
  const float h = std::sqrt(0.5f);
  const float n14 = std::sqrt(14.0f);
  // The half angle of the 2.5 radian turn; a quaternion holds the sine and cosine of half the
  // angle, and n14 is the length of its axis (1, 2, 3).
  const float s25 = std::sin(1.25f), c25 = std::cos(1.25f);
  struct Case {
    const char* what;
    gpun::Quat q;
    gpun::Vec3 scale;
  };
  const Case cases[] = {
      {"identity (trace branch)", {0, 0, 0, 1}, {1, 1, 1}},
      {"90 degrees about z", {0, 0, h, h}, {1, 2, 3}},
      {"half turn about x (x branch)", {1, 0, 0, 0}, {1, 1, 1}},
      {"half turn about y (y branch)", {0, 1, 0, 0}, {2, 2, 2}},
      {"half turn about z (z branch)", {0, 0, 1, 0}, {1, 0.5f, 1}},
      {"2.5 rad about (1, 2, 3)", {s25 / n14, 2 * s25 / n14, 3 * s25 / n14, c25}, {1, 1, 1}},
      {"negative y scale", {0, 0, h, h}, {1, -2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const gpun::Mat34 m = gpun::ComposeRotationScale(c.q, c.scale, {4, 5, 6});
    std::array<float, 10> io{};
    ASSERT_TRUE(gpun::Decompose34(m.data(), io.data()));
    // The position is the fourth column copied through, so it is compared exactly, unlike the
    // computed scale and rotation.
    EXPECT_EQ(io[0], 4);
    EXPECT_EQ(io[1], 5);
    EXPECT_EQ(io[2], 6);
    EXPECT_NEAR(io[3], c.scale.x, 1e-6f);
    EXPECT_NEAR(io[4], c.scale.y, 1e-6f);
    EXPECT_NEAR(io[5], c.scale.z, 1e-6f);
    // q and -q are the same rotation. A negative dot product means the other sign came back, and
    // the results are flipped before comparing.
    const float sign = (io[6] * c.q.x + io[7] * c.q.y + io[8] * c.q.z + io[9] * c.q.w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * io[6], c.q.x, 1e-6f);
    EXPECT_NEAR(sign * io[7], c.q.y, 1e-6f);
    EXPECT_NEAR(sign * io[8], c.q.z, 1e-6f);
    EXPECT_NEAR(sign * io[9], c.q.w, 1e-6f);
  }

  // A mirror on x comes back as a negative y scale whose pose rebuilds the same matrix.
  const gpun::Mat34 mirror = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::array<float, 10> io{};
  ASSERT_TRUE(gpun::Decompose34(mirror.data(), io.data()));
  EXPECT_GT(io[3], 0);
  EXPECT_LT(io[4], 0);
  // Scale (1, -1, 1) leaves a half turn about z as the rotation: diag(-1, -1, 1) times diag(1, -1,
  // 1) is diag(-1, 1, 1), the mirror again.
  const gpun::Mat34 back = gpun::ComposeRotationScale({io[6], io[7], io[8], io[9]}, {io[3], io[4], io[5]}, {0, 0, 0});
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(back[i], mirror[i], 1e-6f) << i;
}

// A blend of two rotations about different axes is sheared: the basis is made orthonormal, so
// the rotation is a unit quaternion whose z axis is the matrix's third column.
TEST(DecomposeTest, BlendedPosesGiveUnitQuaternions) {
  const gpun::Mat34 ry = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  const gpun::Mat34 rx = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
  for (float w : {0.1f, 0.5f, 0.8f}) {
    SCOPED_TRACE(w);
    gpun::Mat34 m;
    // At w = 0.5 the first column is (0.5, 0, -0.5) and the third (0.5, -0.5, 0). Their dot
    // product is 0.25, not 0, so no rotation and scale alone can rebuild this matrix.
    for (int i = 0; i < 12; ++i) m[i] = (1 - w) * ry[i] + w * rx[i];
    std::array<float, 10> io{};
    ASSERT_TRUE(gpun::Decompose34(m.data(), io.data()));
    const float len = std::sqrt(io[6] * io[6] + io[7] * io[7] + io[8] * io[8] + io[9] * io[9]);
    EXPECT_NEAR(len, 1, 1e-6f);
    // Composed with unit scale, so the columns of r are the bare rotation axes; elements 2, 6 and
    // 10 are the z axis.
    const gpun::Mat34 r = gpun::ComposeRotationScale({io[6], io[7], io[8], io[9]}, {1, 1, 1}, {0, 0, 0});
    const float c2 = std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]);
    EXPECT_NEAR(r[2], m[2] / c2, 1e-6f);
    EXPECT_NEAR(r[6], m[6] / c2, 1e-6f);
    EXPECT_NEAR(r[10], m[10] / c2, 1e-6f);
    EXPECT_NEAR(io[5], c2, 1e-6f);
  }
}

// Refusal covers columns that are too short as well as zero ones: 0.0009 squared is 8.1e-7, under
// the 1e-6 limit. NaN needs its own case because every ordered comparison with it is false, so a
// plain "shorter than" check would let it through.
TEST(DecomposeTest, DegenerateMatricesAreRefusedUntouched) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const gpun::Mat34 cases[] = {
      {0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3},              // c0 zero
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},              // c1 zero
      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.0009f, 0},        // |c2|^2 below 1e-6
      {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0},              // c0 parallel to c2
      {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},            // not a number
  };
  for (const gpun::Mat34& m : cases) {
    std::array<float, 10> io;
    io.fill(7);
    EXPECT_FALSE(gpun::Decompose34(m.data(), io.data()));
    EXPECT_EQ(io, (std::array<float, 10>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
  }
  std::array<float, 10> io{};
  const gpun::Mat34 justLongEnough = {0.0011f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // |c0|^2 = 1.21e-6
  EXPECT_TRUE(gpun::Decompose34(justLongEnough.data(), io.data()));
}

// The re-aim decomposes four parents at once: every lane must give Decompose34's bits, whatever
// branch its neighbours take, and refuse exactly the matrices Decompose34 refuses.
TEST(DecomposeTest, FourAtATimeGivesTheSameBitsAsOneByOne) {
  const float h = std::sqrt(0.5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const gpun::Mat34 ry = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  const gpun::Mat34 rx = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
  gpun::Mat34 blended;
  for (int i = 0; i < 12; ++i) blended[i] = 0.3f * ry[i] + 0.7f * rx[i];
  const gpun::Mat34 matrices[] = {
      gpun::ComposeRotationScale({0, 0, 0, 1}, {1, 1, 1}, {4, 5, 6}),        // trace branch
      gpun::ComposeRotationScale({1, 0, 0, 0}, {1, 2, 1}, {0, 0, 0}),        // x branch
      gpun::ComposeRotationScale({0, 1, 0, 0}, {2, 2, 2}, {1, 0, 0}),        // y branch
      gpun::ComposeRotationScale({0, 0, 1, 0}, {1, 0.5f, 1}, {0, 1, 0}),     // z branch
      gpun::ComposeRotationScale({0.1f, 0.7f, 0.1f, h}, {1, -2, 3}, {7, 8, 9}),  // negative scale
      {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},                                 // mirror
      blended,
      {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0},                                  // degenerate: c0 parallel to c2
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},                                  // degenerate: c1 zero
      {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},                                // degenerate: not a number
      {0.0011f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},                            // just long enough
  };
  constexpr int n = sizeof(matrices) / sizeof(matrices[0]);
  auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  // The window wraps round: with 11 matrices, first = 10 loads numbers 10, 0, 1 and 2. Over the
  // whole loop each matrix visits each lane once.
  for (int first = 0; first < n; ++first) {  // each matrix in each lane, beside different ones
    const float* rows[4];
    for (int j = 0; j < 4; ++j) rows[j] = matrices[(first + j) % n].data();
    gpun::lanes::Mat34x4 m;
    gpun::lanes::Load(rows, m);
    gpun::lanes::Vec3x4 scale;
    gpun::lanes::Quatx4 rotation;
    // One mask entry per lane, nonzero where that lane's matrix was accepted; a refused neighbour
    // must not spoil the others.
    const gpun::lanes::M4 ok = gpun::lanes::Decompose(m, scale, rotation);
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(testing::Message() << "matrix " << (first + j) % n << " in lane " << j);
      std::array<float, 10> io{};
      const bool expected = gpun::Decompose34(rows[j], io.data());
      ASSERT_EQ(ok[j] != 0, expected);
      // For a refused matrix only the mask is compared; nothing is expected of the lane's scale
      // and rotation.
      if (!expected) continue;
      // Same order as Decompose34's results 3 to 9. The lane form gives no position, so results 0
      // to 2 have no counterpart here.
      const float lanes[7] = {scale.x[j], scale.y[j], scale.z[j], rotation.x[j], rotation.y[j], rotation.z[j],
                              rotation.w[j]};
      for (int k = 0; k < 7; ++k) EXPECT_EQ(bits(lanes[k]), bits(io[3 + k])) << "result " << 3 + k;
    }
  }
}

// Multiply34(a, b) applies b first and then a, as the translated point shows. The inverse is
// checked by multiplying back to the identity.
TEST(BoneMathTest, AffineProductAndInverse) {
  const gpun::Mat34 a = gpun::ComposeRotationScale({0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}, {2, 1, 4}, {1, 2, 3});
  const gpun::Mat34 b = bakedmodel::Translation(1, 0, 0);
  const gpun::Mat34 ab = gpun::Multiply34(a, b);
  // a applied to the point (1, 0, 0): 90 degrees about z of (2, 0, 0), plus (1, 2, 3).
  EXPECT_NEAR(ab[3], 1, 1e-6f);
  EXPECT_NEAR(ab[7], 4, 1e-6f);
  EXPECT_NEAR(ab[11], 3, 1e-6f);
  gpun::Mat34 inv;
  ASSERT_TRUE(gpun::Inverse34(a, inv));
  const gpun::Mat34 id = gpun::Multiply34(inv, a);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(id[i], gpun::kIdentity34[i], 1e-6f) << i;
  gpun::Mat34 untouched = gpun::kIdentity34;
  // Invertible on paper, but so nearly flat that Inverse34 treats it as singular and must leave
  // its output as it was.
  const gpun::Mat34 flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 9e-6f, 0};  // det 9e-6
  EXPECT_FALSE(gpun::Inverse34(flat, untouched));
  EXPECT_EQ(untouched, gpun::kIdentity34);
}

}  // namespace
