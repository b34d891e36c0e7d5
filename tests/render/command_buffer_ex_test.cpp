// The full-screen helpers, property sheets and the camera store action, recorded into command
// buffers and run on the recording device.
#include "engine/GameObject.h"
#include "engine/Mesh.h"
#include "render/CameraTargetStoreAction.h"
#include "render/PropertySheet.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::CommandBuffer;
using engine::RenderBufferLoadAction;
using engine::RenderBufferStoreAction;
using RTI = engine::RenderTargetIdentifier;

// Records full-screen helpers into command buffers, runs them on the recording device and compares
// the journal's text line by line. SetUp registers the two shaders and makes the textures src, dst
// and depth, whose names are the ones quoted in the expected lines. A test that replays a buffer
// once passes it to Run, which also fails on any device error. Tests that draw at once, or replay
// a buffer over frames, read the journal directly. Shaders, the copy material and the triangle are
// reached through static calls, so a test that changes the registrations does so before it
// records.
class CommandBufferExTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Index 1 is the second name in the list, Bloom. It gets three passes because the blits below
    // draw with passes 0, 1 and 2.
    Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom"})[1]->set_passes({"Down0", "Down", "Up"});
    src = Target("Src");
    dst = Target("Dst", 16, 16, 24);
    depth = Target("Depth", 16, 16, 24);
  }
  // Runs the buffer and gives the journal's lines between its execute and end lines.
  std::vector<std::string> Run(const CommandBuffer& cb) {
    // Cleared here, after the caller has recorded its commands, so that nothing journaled during
    // setup or recording reaches the returned lines or the error count.
    Rec().ClearJournal();
    Rec().ClearErrors();
    engine::Graphics::ExecuteCommandBuffer(cb);
    auto lines = Lines();
    EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
    // The size check guards the iterator arithmetic: with one line, begin + 1 would lie past end -
    // 1. Such a short journal is returned as it is, so the caller's comparison shows it.
    if (lines.size() >= 2) lines = std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    return lines;
  }
  Ref<engine::RenderTexture> src, dst, depth;
};

TEST_F(CommandBufferExTest, TheSharedTriangleCoversTheTargetAndOutlivesTheClear) {
  auto tri = CommandBufferEx::fullscreenTriangle();
  ASSERT_TRUE(tri);
  EXPECT_EQ(tri->name(), "Fullscreen Triangle");
  // The long edge runs from (-1, 3) to (3, -1), the line x + y = 2, which passes through (1, 1).
  // The whole square from -1 to 1 on both axes therefore lies inside one triangle.
  EXPECT_EQ(tri->vertices(), (std::vector<engine::Vector3>{{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}}));
  EXPECT_EQ(tri->GetIndices(0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(tri->bounds(), engine::Bounds{});  // not recomputed
  EXPECT_EQ(tri->uploadCount(), 1);
  EXPECT_TRUE(tri->isReadable());
  EXPECT_EQ(CommandBufferEx::fullscreenTriangle(), tri);
  auto copy = CommandBufferEx::copyMaterial();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->shader(), ShaderManager::Get("Hidden/Qel/BlitCopy"));
  EXPECT_EQ(copy->hideFlags(), engine::HideFlags::HideAndDontSave);
  // The sheet wraps the shared copy material itself, not a second one, so both depend on the same
  // object staying alive.
  EXPECT_EQ(CommandBufferEx::copySheet()->material, copy);

  ShaderManager::Clear();  // runs CommandBufferEx.Clear
  Frame();
  // The test still holds this reference, but a reference reads as false once its object is
  // destroyed. The triangle is not part of that clear, so the next check finds the same mesh.
  EXPECT_FALSE(copy);
  EXPECT_EQ(CommandBufferEx::fullscreenTriangle(), tri);
  engine::DestroyImmediate(tri);  // a script may destroy it: made again
  EXPECT_TRUE(CommandBufferEx::fullscreenTriangle());
}

// Each case pairs one call with the exact journal lines it must give, in order. The closures run
// only in the loop at the end, each into a fresh buffer.
TEST_F(CommandBufferExTest, EveryBlitFormRecordsItsTargetsActionsAndDraw) {
  PropertySheetFactory sheets;
  auto bloom = sheets.Get("Hidden/Qel/PostProcess/Bloom");
  ASSERT_TRUE(bloom);
  // Puts a value into the sheet's property block. The draws made through a sheet are expected with
  // the word "block"; those given a bare material are expected without it.
  bloom->properties->SetFloat(Id("_Threshold"), 1);
  auto plain = engine::New<engine::Material>(MakeShader("Plain"));
  plain->set_name("Plain");
  const std::string mainTex = "global texture _MainTex = 'Src'";
  const std::string draw = "draw 'Fullscreen Triangle' with ";
  struct Case {
    const char* form;
    std::function<void(CommandBuffer&)> record;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"sheet, clear action", [&](CommandBuffer& c) {
         // A Clear action is not passed on as a load action: the target is set with DontCare and a
         // separate clear command follows, to zero colour and depth 1.
         CommandBufferEx::BlitFullscreenTriangle(c, src, dst, *bloom, 1, RenderBufferLoadAction::Clear);
       }, {mainTex, "target 'Dst' DontCare/Store", "clear color (0, 0, 0, 0) depth 1",
           draw + "'PostProcess - Bloom' pass 1 block into 'Dst'"}},
      {"sheet, load action", [&](CommandBuffer& c) {
         CommandBufferEx::BlitFullscreenTriangle(c, src, dst, *bloom, 2, RenderBufferLoadAction::Load);
       }, {mainTex, "target 'Dst' Load/Store", draw + "'PostProcess - Bloom' pass 2 block into 'Dst'"}},
      {"sheet, no clear", [&](CommandBuffer& c) { CommandBufferEx::BlitFullscreenTriangle(c, src, dst, *bloom, 0, false); },
       {mainTex, "target 'Dst' DontCare/Store", draw + "'PostProcess - Bloom' pass 0 block into 'Dst'"}},
      {"material, clear", [&](CommandBuffer& c) { CommandBufferEx::BlitFullscreenTriangle(c, src, dst, plain, true); },
       {mainTex, "target 'Dst' DontCare/Store", "clear color (0, 0, 0, 0) depth 1", draw + "'Plain' pass 0 into 'Dst'"}},
      {"copy", [&](CommandBuffer& c) { CommandBufferEx::BlitFullscreenTriangle(c, src, dst, false); },
       {mainTex, "target 'Dst' DontCare/Store", draw + "'Hidden/Qel/BlitCopy' pass 0 into 'Dst'"}},
      {"depth, clear", [&](CommandBuffer& c) {
         CommandBufferEx::BlitFullscreenTriangle(c, src, dst, depth, *bloom, 0, true);
       }, {mainTex, "target 'Dst' DontCare/Store depth 'Depth' DontCare/Store", "clear color (0, 0, 0, 0) depth 1",
           draw + "'PostProcess - Bloom' pass 0 block into 'Dst'"}},
      {"depth, no clear", [&](CommandBuffer& c) {
         // Without the clear, colour may still start as DontCare because the triangle overwrites
         // all of it, but depth has to be loaded or its earlier contents would be lost.
         CommandBufferEx::BlitFullscreenTriangle(c, src, dst, depth, *bloom, 0, false);
       }, {mainTex, "target 'Dst' DontCare/Store depth 'Depth' Load/Store",
           draw + "'PostProcess - Bloom' pass 0 block into 'Dst'"}},
      {"several colours", [&](CommandBuffer& c) {
         // The form for several colours loads its targets even when it clears them, unlike the
         // single-target forms. The draw line names only the first target.
         CommandBufferEx::BlitFullscreenTriangle(c, src, std::vector<RTI>{dst, Target("Second")}, depth, *bloom, 0, true);
       }, {mainTex, "target ['Dst', 'Second'] Load/Store depth 'Depth' Load/Store", "clear color (0, 0, 0, 0) depth 1",
           draw + "'PostProcess - Bloom' pass 0 block into 'Dst'"}},
      {"builtin", [&](CommandBuffer& c) { CommandBufferEx::BuiltinBlit(c, src, dst); },
       {"target 'Dst' DontCare/Store", "blit 'Src' -> 'Dst'"}},
      {"builtin, material", [&](CommandBuffer& c) { CommandBufferEx::BuiltinBlit(c, src, dst, plain, 3); },
       {"target 'Dst' DontCare/Store", "blit 'Src' -> 'Dst' with 'Plain' pass 3"}},
      {"target actions", [&](CommandBuffer& c) {
         // The two attachments get different actions, so swapping colour with depth, or load with
         // store, would change the line.
         CommandBufferEx::SetRenderTargetWithLoadStoreAction(c, dst, RenderBufferLoadAction::DontCare,
                                                             RenderBufferStoreAction::DontCare, depth,
                                                             RenderBufferLoadAction::Load, RenderBufferStoreAction::Store);
       }, {"target 'Dst' DontCare/DontCare depth 'Depth' Load/Store"}},
  };
  // Setting the passes after the table is built is early enough, since no closure has run yet.
  // Four are needed because the builtin material case draws pass 3.
  plain->shader()->set_passes({"a", "b", "c", "d"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    CommandBuffer cb("Blits");
    c.record(cb);
    EXPECT_EQ(Run(cb), c.lines);
  }
}

// Records the buffer once and executes it in 20 frames, so the replay must neither use up the
// commands nor leave temporaries held.
TEST_F(CommandBufferExTest, AChainReplayedFrameByFrameReusesItsTemporariesAndTheJournalRepeats) {
  PropertySheetFactory sheets;
  auto bloom = sheets.Get("Hidden/Qel/PostProcess/Bloom");
  const int down = Id("_BloomMipDown0"), up = Id("_BloomMipUp0");
  CommandBuffer cb("MainCameraCommand(AfterEverything)");
  cb.BeginSample("BloomPyramid");
  cb.GetTemporaryRT(down, 8, 8, 0, engine::FilterMode::Bilinear, engine::RenderTextureFormat::ARGBHalf);
  cb.GetTemporaryRT(up, 8, 8, 0, engine::FilterMode::Bilinear, engine::RenderTextureFormat::ARGBHalf);
  CommandBufferEx::BlitFullscreenTriangle(cb, src, RTI(down), *bloom, 0, true);
  CommandBufferEx::BlitFullscreenTriangle(cb, RTI(down), RTI(up), *bloom, 2, false);
  cb.SetGlobalTexture(Id("_BloomTex"), RTI(up));
  CommandBufferEx::BlitFullscreenTriangle(cb, src, dst, false);
  // The releases are part of the recorded buffer, after the last command that uses the textures,
  // so each replay returns what it took and the held count is 0 after every execution.
  cb.ReleaseTemporaryRT(down);
  cb.ReleaseTemporaryRT(up);
  cb.EndSample("BloomPyramid");
  std::vector<std::string> first;
  for (int frame = 0; frame < 20; ++frame) {
    // The loop never clears the journal itself, so comparing all lines with the first frame's
    // works only because the journal starts afresh with each frame.
    Frame();
    engine::Graphics::ExecuteCommandBuffer(cb);
    if (frame == 0) first = Lines();
    EXPECT_EQ(Lines(), first);
    EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
  }
  EXPECT_EQ(first.size(), 19u);
  EXPECT_EQ(first[3], "temporary _BloomMipUp0 8x8 ARGBHalf depth0 x1 Bilinear");
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  const auto stats = engine::RenderTexture::temporaryStats();
  EXPECT_EQ(stats.created, 2);  // taken 40 times, made twice
  EXPECT_EQ(stats.taken, 40);
  EXPECT_EQ(stats.released, 40);
  EXPECT_EQ(stats.pooled, 2);
}

TEST_F(CommandBufferExTest, CopyTextureDrawsWithTheCopyMaterialWhenTheDeviceCannotCopy) {
  CommandBuffer cb("Copy");
  CommandBufferEx::CopyTexture(cb, src, dst);
  EXPECT_EQ(Run(cb), (std::vector<std::string>{"copy 'Src' -> 'Dst'"}));
  engine::SystemInfo::SetCopyTextureSupport(engine::CopyTextureSupport::None);
  // Empties the buffer, or the copy recorded before support was switched off would be replayed
  // ahead of the draw.
  cb.Clear();
  CommandBufferEx::CopyTexture(cb, src, dst);
  EXPECT_EQ(Run(cb), (std::vector<std::string>{"global texture _MainTex = 'Src'", "target 'Dst' DontCare/Store",
                                               "draw 'Fullscreen Triangle' with 'Hidden/Qel/BlitCopy' pass 0 into 'Dst'"}));
}

TEST_F(CommandBufferExTest, WithoutTheCopyShaderCopyPassesAreSkippedAndLoggedOnce) {
  ShaderManager::Clear();
  // Only Bloom is registered again, so the copy shader is missing while the sheet factory further
  // down still finds its own.
  Register({"Hidden/Qel/PostProcess/Bloom"});
  engine::SystemInfo::SetCopyTextureSupport(engine::CopyTextureSupport::None);
  // Drains earlier logger lines, so that the count below covers this test alone.
  TakeLoggerLines();
  engine::Debug::Capture capture;
  CommandBuffer cb("NoCopy");
  EXPECT_FALSE(CommandBufferEx::copyMaterial());
  CommandBufferEx::BlitFullscreenTriangle(cb, src, dst, true);
  CommandBufferEx::CopyTexture(cb, src, dst);
  CommandBufferEx::BlitFullscreenTriangle(cb, src, dst, *CommandBufferEx::copySheet(), 0, false);
  // The skip happens while recording and is complete: not even the source texture or the target is
  // set. The copy sheet exists without a material, which is why it can be dereferenced above.
  EXPECT_EQ(cb.commandCount(), 0u);
  EXPECT_FALSE(CommandBufferEx::copySheet()->material);
  EXPECT_FALSE(capture.Contains("Can not find the shader"));  // the missing shader is not looked up per pass
  int skipped = 0;
  for (const auto& line : TakeLoggerLines())
    skipped += line.find("copy passes are skipped") != std::string::npos ? 1 : 0;
  EXPECT_EQ(skipped, 1);
  // A sheet released by its factory is skipped the same way.
  PropertySheetFactory sheets;
  auto bloom = sheets.Get("Hidden/Qel/PostProcess/Bloom");
  sheets.Release();
  CommandBufferEx::BlitFullscreenTriangle(cb, src, dst, *bloom, 0, false);
  EXPECT_EQ(cb.commandCount(), 0u);
}

TEST_F(CommandBufferExTest, TheFactoryKeepsOneSheetPerShaderUntilItIsReleased) {
  auto factory = std::make_unique<PropertySheetFactory>();
  auto bloomShader = ShaderManager::Get("Hidden/Qel/PostProcess/Bloom");
  auto a = factory->Get(bloomShader);
  ASSERT_TRUE(a);
  EXPECT_EQ(factory->Get("Hidden/Qel/PostProcess/Bloom"), a);
  // The name is a fixed prefix and the part of the shader's name after its last slash. A name
  // without a slash, such as "Flat", is used whole.
  EXPECT_EQ(a->material->name(), "PostProcess - Bloom");
  EXPECT_EQ(a->material->hideFlags(), engine::HideFlags::DontSave);
  EXPECT_TRUE(a->properties->isEmpty());
  auto noSlash = factory->Get(MakeShader("Flat"));
  EXPECT_EQ(noSlash->material->name(), "PostProcess - Flat");
  // A null shader and an unknown name both give an empty result, not a sheet without a material.
  EXPECT_FALSE(factory->Get(Ref<engine::Shader>()));
  {
    engine::Debug::Capture capture;
    EXPECT_FALSE(factory->Get("Hidden/Qel/Nothing"));
  }
  a->EnableKeyword("GO_BLOOM");
  a->EnableKeyword("LOW_BLOOM");
  a->DisableKeyword("LOW_BLOOM");
  EXPECT_EQ(a->material->shaderKeywords(), (std::vector<std::string>{"GO_BLOOM"}));
  a->ClearKeywords();
  EXPECT_TRUE(a->material->shaderKeywords().empty());

  // Keeps its own reference, because Release empties the sheet's field at once and the material's
  // destruction is checked separately after a frame.
  auto material = a->material;
  factory->Release();
  EXPECT_FALSE(a->material);
  Frame();
  EXPECT_FALSE(material);
  auto b = factory->Get(bloomShader);
  // The old sheet is still held here, so the new one cannot share its address and the comparison
  // is meaningful.
  EXPECT_NE(b, a);
  auto second = b->material;
  factory.reset();  // discarded: releases itself
  Frame();
  EXPECT_FALSE(second);
  // A sheet dropped without Release destroys its material too.
  auto lone = std::make_shared<PropertySheet>(ShaderManager::CreateMaterial("Hidden/Qel/BlitCopy"));
  auto loneMaterial = lone->material;
  lone.reset();
  Frame();
  EXPECT_FALSE(loneMaterial);
}

TEST_F(CommandBufferExTest, TheImmediateFormDrawsNowAndRestoresTheActiveTarget) {
  auto plain = engine::New<engine::Material>(MakeShader("Hidden/Test/Immediate", {"P0", "P1"}));
  plain->set_name("Immediate");
  auto previous = Target("Previous");
  engine::RenderTexture::set_active(previous);
  Rec().ClearJournal();
  CommandBufferEx::BlitFullscreenTriangle(src, dst, plain, 1);
  // The old colour is discarded before the target becomes active, as the triangle covers it all,
  // and the last line puts back the target that was active before the call.
  EXPECT_THAT(Lines(), ElementsAre("discard 'Dst' color", "active 'Dst'",
                                   "draw now 'Fullscreen Triangle' with 'Immediate' pass 1 into 'Dst'",
                                   "active 'Previous'"));
  // Here the source is set on the material itself, whereas the recorded forms set it as a global
  // texture.
  EXPECT_EQ(plain->GetTexture(ShaderIDs::Get().MainTex), Ref<engine::Texture>(src));
  EXPECT_EQ(engine::RenderTexture::active(), previous);
  Rec().ClearJournal();
  // With no destination there is no discard line, and the previous target is still restored.
  CommandBufferEx::BlitFullscreenTriangle(nullptr, nullptr, plain, 0);  // into the screen
  EXPECT_THAT(Lines(), ElementsAre("active screen", "draw now 'Fullscreen Triangle' with 'Immediate' pass 0 into screen",
                                   "active 'Previous'"));
  EXPECT_EQ(Rec().errorCount(), 0);
}

TEST_F(CommandBufferExTest, TheStoreActionCallsItsCallbackOrDiscardsItsTarget) {
  auto go = engine::GameObject::Create("Camera");
  auto action = CameraTargetStoreAction::GetOrCreate(go);
  EXPECT_EQ(CameraTargetStoreAction::GetOrCreate(go), action);
  EXPECT_FALSE(CameraTargetStoreAction::GetOrCreate(nullptr));
  Rec().ClearJournal();
  action->OnPostRender();  // neither target nor callback
  EXPECT_TRUE(Lines().empty());

  action->set_targetTexture(dst);
  action->discardDepth = true;
  action->OnPostRender();
  EXPECT_THAT(Lines(), ElementsAre("active 'Dst'", "discard 'Dst' depth", "active screen"));
  EXPECT_EQ(dst->depthContents(), engine::ContentState::Undefined);
  // Only discardDepth was set, so the colour survives.
  EXPECT_EQ(dst->colorContents(), engine::ContentState::Written);

  int called = 0;
  // The target and discardDepth stay set, which shows that a callback takes precedence over them.
  action->set_custom([&] { ++called; });
  Rec().ClearJournal();
  action->OnPostRender();
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(Lines().empty());  // the callback instead of the discard

  // A callback that replaces itself, then clears it, runs to its end on its own captures.
  std::vector<std::string> runs;
  const auto tag = std::make_shared<std::string>("first");
  // tag is captured by value, so it lives in the callback's own storage. Reading it after
  // set_custom has replaced that callback works only while the action keeps the running callback
  // alive until it returns.
  action->set_custom([&, tag] {
    action->set_custom([&] {
      runs.push_back("second");
      action->set_custom(nullptr);
      runs.push_back("second ended");
    });
    runs.push_back(*tag);
  });
  // The first call runs the outer callback, which only installs the inner one; the second call
  // runs the inner one, which removes itself. With the target cleared too, the third call adds
  // nothing to runs.
  action->OnPostRender();
  action->OnPostRender();
  EXPECT_FALSE(action->custom());
  action->set_targetTexture(nullptr);
  action->OnPostRender();
  EXPECT_THAT(runs, ElementsAre("first", "second", "second ended"));
}

}  // namespace
}  // namespace rendertest
