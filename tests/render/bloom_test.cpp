// The bloom step: its level count and sizes, the pyramid it records, and what it does on a frame
// too small for a pyramid, without its shader or switched off.
#include "engine/RenderTexture.h"
#include "render/PostProcessBloom.h"
#include "render/PostProcessRenderContext.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using RTI = engine::RenderTargetIdentifier;

// Gives each test a 256x128 source frame and a context whose chain buffer collects the commands
// Render records. Nothing is drawn until Run executes that buffer, and the tests then compare the
// journal lines. The BLOOM keyword on the uber material tells whether the step switched bloom on.
class BloomTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    auto shaders = Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom", "Hidden/Qel/PostProcess/Uber"});
    // Register returns the shaders in the order of the names, so index 1 is the bloom shader.
    bloomShader = shaders[1];
    // The order sets the pass numbers seen in the draw lines: 0 for the first step down from the
    // frame, 1 for the further steps down and 2 for the steps up.
    bloomShader->set_passes({"Down0", "Down", "Up"});
    frame = Target("Frame", 256, 128);
    ctx.commandAfterEverything = std::make_shared<engine::CommandBuffer>("Chain");
    ctx.propertySheets = std::make_shared<PropertySheetFactory>();
    ctx.uberMaterial = ShaderManager::CreateMaterial("Hidden/Qel/PostProcess/Uber");
    ctx.source = RTI(frame);
    ctx.width = 256;
    ctx.height = 128;
    ctx.format = engine::RenderTextureFormat::ARGBHalf;
  }
  // Runs the chain buffer (then releases what the delayed list holds) and gives its lines
  // between the execute and end lines.
  std::vector<std::string> Run() {
    // The releases are appended to the chain buffer itself, so they show up as the last lines,
    // after the sample has ended.
    for (std::int32_t i = 0; i < ctx.delayReleaseNameIDList->Count(); ++i)
      ctx.commandAfterEverything->ReleaseTemporaryRT(ctx.delayReleaseNameIDList->get_Item(i));
    // Clearing the journal right before executing keeps lines from the setup out of the result.
    Rec().ClearJournal();
    engine::Graphics::ExecuteCommandBuffer(*ctx.commandAfterEverything);
    auto lines = Lines();
    if (lines.size() >= 2) lines = std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    return lines;
  }
  bool Bloom() const { return ctx.uberMaterial->IsKeywordEnabled("BLOOM"); }
  Ref<engine::Shader> bloomShader;
  Ref<engine::RenderTexture> frame;
  PostProcessRenderContext ctx;
};

// In normal quality the count is log2(short side / 8) rounded down, and level 0 has a short side
// of 8 * 2^(count - 1). For 1920x1080, 1080 / 8 = 135 gives 7 levels starting at 512, and the long
// side is 512 * 1920 / 1080, rounded to 910. In low quality the last three short sides are 32, 16
// and 8, and each level above them is three times the next: 288, 96, 32. The count can be 0 or -1,
// which both mean that there is no level to size.
TEST(BloomLevels, CountAndSizesFollowTheShortSideAndTheAspect) {
  struct Case {
    int width, height;
    bool low;
    int count;
    std::vector<std::pair<int, int>> sizes;  // level 0 first
  };
  const std::vector<Case> cases = {
      {1920, 1080, false, 7, {{910, 512}, {455, 256}, {228, 128}, {114, 64}, {57, 32}, {28, 16}, {14, 8}}},
      {1920, 1080, true, 5, {{512, 288}, {171, 96}, {57, 32}, {28, 16}, {14, 8}}},
      {720, 1280, false, 6, {{256, 455}, {128, 228}, {64, 114}, {32, 57}, {16, 28}, {8, 14}}},
      {128, 128, false, 4, {{64, 64}, {32, 32}, {16, 16}, {8, 8}}},  // exactly 2^4 after the division
      {127, 200, false, 3, {{32, 50}, {16, 25}, {8, 13}}},
      {1944, 1944, true, 6, {{864, 864}, {288, 288}, {96, 96}, {32, 32}, {16, 16}, {8, 8}}},  // 3^3 exactly
      {31, 31, false, 1, {{8, 8}}},
      {15, 40, false, 0, {}},
      {7, 7, false, -1, {}},
      {63, 63, true, -1, {}},
      {64, 64, true, 3, {{32, 32}, {16, 16}, {8, 8}}},
      {0, 0, false, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.low ? " low" : ""));
    EXPECT_EQ(PostProcessBloom::LevelCount(c.width, c.height, c.low), c.count);
    std::vector<std::pair<int, int>> sizes;
    // The count may be -1, and LevelSize is asked only about levels that exist.
    for (int i = 0; i < std::max(c.count, 0); ++i) {
      int w = 0, h = 0;
      PostProcessBloom::LevelSize(c.width, c.height, c.low, i, w, h);
      sizes.emplace_back(w, h);
    }
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST_F(BloomTest, ThePyramidGoesDownAndUpAndLeavesItsResultForTheUberPass) {
  PostProcessBloom bloom(false);
  bloom.set_enable(true);
  bloom.Render(ctx, ShaderIDs::Get().BloomTex, nullptr);
  EXPECT_TRUE(Bloom());
  ASSERT_EQ(ctx.delayReleaseNameIDList->Count(), 1);
  EXPECT_EQ(ctx.delayReleaseNameIDList->get_Item(0), Id("_BloomMipUp0"));
  // Names are prepared for 16 levels or more, although this frame uses just four.
  EXPECT_EQ(bloom.pyramid()[15].down, Id("_BloomMipDown15"));
  const std::string tex = "global texture _MainTex = ";
  const std::string draw = "draw 'Fullscreen Triangle' with 'PostProcess - Bloom' pass ";
  // A short side of 128 gives four levels, 128x64 down to 16x8, and 0.25 is one over that count.
  // Each step up reads the smaller result as _MainTex and the down texture of its own size as
  // _BloomTex. The first one starts from _BloomMipDown3, because _BloomMipUp3 is allocated but not
  // drawn into. _BloomMipUp0 is released last, through the delayed list, since the uber pass still
  // has to read it.
  EXPECT_THAT(Run(), ElementsAre(
      "begin sample 'BloomPyramid'",
      "temporary _BloomMipDown3 16x8 ARGBHalf depth0 x1 Bilinear", "temporary _BloomMipUp3 16x8 ARGBHalf depth0 x1 Bilinear",
      "temporary _BloomMipDown2 32x16 ARGBHalf depth0 x1 Bilinear", "temporary _BloomMipUp2 32x16 ARGBHalf depth0 x1 Bilinear",
      "temporary _BloomMipDown1 64x32 ARGBHalf depth0 x1 Bilinear", "temporary _BloomMipUp1 64x32 ARGBHalf depth0 x1 Bilinear",
      "temporary _BloomMipDown0 128x64 ARGBHalf depth0 x1 Bilinear", "temporary _BloomMipUp0 128x64 ARGBHalf depth0 x1 Bilinear",
      "global vector _BloomIterations = (0.25, 0.25, 0.25, 0.25)",
      tex + "'Frame'", "target _BloomMipDown0 DontCare/Store", draw + "0 into _BloomMipDown0",
      tex + "_BloomMipDown0", "target _BloomMipDown1 DontCare/Store", draw + "1 into _BloomMipDown1",
      tex + "_BloomMipDown1", "target _BloomMipDown2 DontCare/Store", draw + "1 into _BloomMipDown2",
      tex + "_BloomMipDown2", "target _BloomMipDown3 DontCare/Store", draw + "1 into _BloomMipDown3",
      "global texture _BloomTex = _BloomMipDown2",
      tex + "_BloomMipDown3", "target _BloomMipUp2 DontCare/Store", draw + "2 into _BloomMipUp2",
      "global texture _BloomTex = _BloomMipDown1",
      tex + "_BloomMipUp2", "target _BloomMipUp1 DontCare/Store", draw + "2 into _BloomMipUp1",
      "global texture _BloomTex = _BloomMipDown0",
      tex + "_BloomMipUp1", "target _BloomMipUp0 DontCare/Store", draw + "2 into _BloomMipUp0",
      "release _BloomMipDown0", "release _BloomMipDown1", "release _BloomMipUp1", "release _BloomMipDown2",
      "release _BloomMipUp2", "release _BloomMipDown3", "release _BloomMipUp3",
      "global texture _BloomTex = _BloomMipUp0", "end sample 'BloomPyramid'", "release _BloomMipUp0"));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // Every temporary taken above must have been released, including the one on the delayed list.
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
}

TEST_F(BloomTest, LowQualityAndACallersLastTargetChangeTheLevelsKeywordsAndResult) {
  PostProcessBloom bloom(true);  // the "GO_BLOOM" variant
  bloom.set_enable(true);
  bloom.set_isLowQuality(true);
  ctx.width = 1920;
  ctx.height = 1080;
  frame = Target("Frame", 1920, 1080);
  ctx.source = RTI(frame);
  // 512x288 is the size of level 0 for a 1920x1080 frame in low quality.
  auto mine = Target("Mine", 512, 288);
  bloom.Render(ctx, Id("_MyBloom"), mine);
  auto sheet = ctx.propertySheets->Get("Hidden/Qel/PostProcess/Bloom");
  EXPECT_TRUE(sheet->material->IsKeywordEnabled("GO_BLOOM"));
  EXPECT_TRUE(sheet->material->IsKeywordEnabled("LOW_BLOOM"));
  // The result goes into the caller's target, so there is no temporary to keep alive for a later
  // pass.
  EXPECT_EQ(ctx.delayReleaseNameIDList->Count(), 0);
  const auto lines = Run();
  // Five levels give 1/5, and in low quality the last component is 0.
  EXPECT_THAT(lines, testing::Contains("global vector _BloomIterations = (0.2, 0.2, 0.2, 0)"));
  EXPECT_THAT(lines, testing::Contains("temporary _BloomMipDown0 512x288 ARGBHalf depth0 x1 Bilinear"));
  EXPECT_THAT(lines, testing::Not(testing::Contains(HasSubstr("_BloomMipUp0"))));
  EXPECT_THAT(lines, testing::Contains("draw 'Fullscreen Triangle' with 'PostProcess - Bloom' pass 2 into 'Mine'"));
  // The last line ends the sample, so the result is bound just before it, under the id the caller
  // passed in.
  EXPECT_EQ(lines[lines.size() - 2], "global texture _MyBloom = 'Mine'");
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
  // Back to normal quality: "LOW_BLOOM" goes off, "GO_BLOOM" stays.
  bloom.set_isLowQuality(false);
  // The buffer still holds the commands of the first render, so it is emptied before recording
  // again. The sheet and its material are the same as before, which is why the keyword has to be
  // switched off explicitly.
  ctx.commandAfterEverything->Clear();
  bloom.Render(ctx, Id("_MyBloom"), mine);
  EXPECT_TRUE(sheet->material->IsKeywordEnabled("GO_BLOOM"));
  EXPECT_FALSE(sheet->material->IsKeywordEnabled("LOW_BLOOM"));
}

// The error lines saying the bloom was skipped for its missing shader.
int Skipped(const engine::Debug::Capture& capture) {
  // Each comparison adds 0 or 1, so n ends up as the number of matching lines.
  int n = 0;
  for (const auto& l : capture.lines())
    n += l.type == engine::LogType::Error &&
         l.message.find("bloom is skipped: no sheet of the shader Hidden/Qel/PostProcess/Bloom") != std::string::npos;
  return n;
}

// In each of these cases Render must leave no commands and no delayed release, and must turn the
// keyword off. A single level is not enough for a pyramid: 31x31 has a count of 1 and is skipped
// like the smaller frames. Only the missing shader is reported as an error.
TEST_F(BloomTest, OffTooSmallOrWithoutItsShaderItRecordsNothingAndSwitchesBloomOff) {
  engine::Debug::Capture capture;
  struct Case {
    const char* what;
    bool enable;
    int width, height;
    bool low;
    bool dropShader;
    int errors;
  };
  // The row without the shader has to stay last, because the shader is destroyed for good and
  // later rows would run without it.
  const std::vector<Case> cases = {
      {"off", false, 256, 128, false, false, 0},
      {"one level", true, 31, 31, false, false, 0},
      {"no level", true, 8, 8, false, false, 0},
      {"below 64 in low quality", true, 63, 200, true, false, 0},
      {"no bloom shader", true, 256, 128, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The keyword is switched on first, so finding it off afterwards proves that Render did it.
    ctx.uberMaterial->EnableKeyword("BLOOM");
    ctx.commandAfterEverything->Clear();
    ctx.width = c.width;
    ctx.height = c.height;
    if (c.dropShader) {
      engine::DestroyImmediate(bloomShader);
      // A new factory has no sheet left over from the destroyed shader, so Render has to look for
      // it again.
      ctx.propertySheets = std::make_shared<PropertySheetFactory>();
    }
    PostProcessBloom bloom(false);
    bloom.set_enable(c.enable);
    bloom.set_isLowQuality(c.low);
    // The capture spans the whole table, so each row compares against the count taken before it.
    const auto before = Skipped(capture);
    bloom.Render(ctx, ShaderIDs::Get().BloomTex, nullptr);
    bloom.Render(ctx, ShaderIDs::Get().BloomTex, nullptr);  // logged once
    EXPECT_FALSE(Bloom());
    EXPECT_EQ(ctx.commandAfterEverything->commandCount(), 0u);
    EXPECT_EQ(ctx.delayReleaseNameIDList->Count(), 0);
    EXPECT_EQ(Skipped(capture) - before, c.errors);
  }
  EXPECT_EQ(Skipped(capture), 1);
}

}  // namespace
}  // namespace rendertest
