// The recording render device and the engine's render context: typed command buffers run at once,
// the journal of a frame, the strict rules, the temporary pool's accounting, device capabilities.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "engine/CommandBuffer.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Graphics.h"
#include "engine/RecordingDevice.h"
#include "engine/Renderer.h"

namespace {

using engine::CommandBuffer;
using engine::Graphics;
using engine::Material;
using engine::Ref;
using engine::RenderBufferLoadAction;
using engine::RenderBufferStoreAction;
using engine::RenderTargetIdentifier;
using engine::RenderTexture;
using engine::Shader;
using testing::ElementsAre;
using testing::HasSubstr;

// Base for tests that run work on the recording device and compare its journal, the list of text
// lines it keeps. Object names appear in those lines, so the builders below name what they make.
class RenderDeviceTest : public enginetest::EngineTest {
 protected:
  static engine::RecordingDevice& Rec() { return *engine::RecordingDevice::Current(); }
  static std::vector<std::string> Lines() { return Rec().Lines(); }
  // The journal's lines that start with one of the prefixes.
  static std::vector<std::string> LinesOf(std::initializer_list<const char*> prefixes) {
    // rfind with position 0 can match at the start alone, which makes it a starts-with test. The
    // break keeps a line that matches two prefixes from being listed twice.
    std::vector<std::string> out;
    for (const auto& l : Rec().Lines())
      for (const char* p : prefixes)
        if (l.rfind(p, 0) == 0) {
          out.push_back(l);
          break;
        }
    return out;
  }
  // An empty pass list still leaves pass 0 usable: tests draw with it, while pass 3 of such a
  // shader is reported as lacking.
  static Ref<Shader> MakeShader(const std::string& name, std::vector<std::string> props = {"_MainTex"},
                                std::vector<std::string> passes = {}) {
    auto s = engine::New<Shader>(name, std::move(props));
    s->set_passes(std::move(passes));
    return s;
  }
  static Ref<Material> MakeMaterial(const std::string& name, const Ref<Shader>& s) {
    auto m = engine::New<Material>(s);
    m->set_name(name);
    return m;
  }
  static Ref<engine::Mesh> Triangle() {
    auto m = engine::New<engine::Mesh>();
    m->set_name("Tri");
    // One triangle that covers the whole square from -1 to 1: its long edge runs along x + y = 2
    // and so passes exactly through the corner (1, 1).
    m->set_vertices({{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}});
    EXPECT_TRUE(m->SetTriangles({0, 1, 2}, 0, false));
    return m;
  }
  // A new target starts with undefined contents. A test that reads it must first fill, clear or
  // draw into it, or the device reports an error.
  static Ref<RenderTexture> Target(const std::string& name, int w = 8, int h = 8, int depth = 0) {
    auto t = RenderTexture::Create(w, h, depth);
    t->set_name(name);
    return t;
  }
  static int Id(const char* n) { return Shader::PropertyToID(n); }
};

// Copies Src into a temporary and the temporary into Dst, switching the global _MainTex between
// the two draws. The material sets no texture of its own, so what a draw reads depends on the
// global in force at that point in the buffer.
TEST_F(RenderDeviceTest, ABufferRunsItsTypedCommandsInOrderAndTheJournalShowsThem) {
  auto shader = MakeShader("Hidden/Test/Copy");
  auto mat = MakeMaterial("Copy", shader);
  auto tri = Triangle();
  auto src = Target("Src");
  src->Fill(engine::Color::white());
  auto dst = Target("Dst", 8, 8, 24);

  CommandBuffer cb("Chain");
  cb.BeginSample("Pass");
  cb.GetTemporaryRT(Id("_Tmp"), 4, 2, 0, engine::FilterMode::Bilinear, engine::RenderTextureFormat::ARGBHalf);
  cb.SetGlobalTexture(Id("_MainTex"), RenderTargetIdentifier(src));
  cb.SetRenderTarget(RenderTargetIdentifier(Id("_Tmp")), RenderBufferLoadAction::DontCare, RenderBufferStoreAction::Store);
  // The load action DontCare leaves the temporary undefined; this clear and the draw after it give
  // it contents that the second draw may read.
  cb.ClearRenderTarget(true, true, engine::Color::clear());
  cb.DrawMesh(tri, engine::Matrix4x4::identity(), mat, 0, 0);
  cb.SetGlobalTexture(Id("_MainTex"), RenderTargetIdentifier(Id("_Tmp")));
  // Dst serves as colour and as depth target, with separate load and store actions for the two.
  // The differing store actions decide the two content states checked after the run.
  cb.SetRenderTarget(dst, RenderBufferLoadAction::DontCare, RenderBufferStoreAction::Store, dst,
                     RenderBufferLoadAction::Load, RenderBufferStoreAction::DontCare);
  cb.DrawMesh(tri, engine::Matrix4x4::identity(), mat, 0, 0);
  cb.SetGlobalFloat(Id("_Strength"), 0.5f);
  cb.SetGlobalVector(Id("_Params"), {1, 2, 3, 4});
  cb.ReleaseTemporaryRT(Id("_Tmp"));
  cb.EndSample("Pass");
  EXPECT_EQ(cb.commandCount(), 13u);

  // Drops whatever the set-up above left in the journal, so that the exact list below starts with
  // the execute line.
  Rec().ClearJournal();
  Graphics::ExecuteCommandBuffer(cb);
  EXPECT_THAT(Lines(), ElementsAre("execute 'Chain'", "begin sample 'Pass'",
                                   "temporary _Tmp 4x2 ARGBHalf depth0 x1 Bilinear", "global texture _MainTex = 'Src'",
                                   "target _Tmp DontCare/Store", "clear color (0, 0, 0, 0) depth 1",
                                   "draw 'Tri' with 'Copy' pass 0 into _Tmp", "global texture _MainTex = _Tmp",
                                   "target 'Dst' DontCare/Store depth 'Dst' Load/DontCare",
                                   "draw 'Tri' with 'Copy' pass 0 into 'Dst'", "global float _Strength = 0.5",
                                   "global vector _Params = (1, 2, 3, 4)", "release _Tmp", "end sample 'Pass'",
                                   "end 'Chain'"));
  EXPECT_EQ(Rec().errorCount(), 0);
  // Stored colour stays defined; the depth stored with "don't care" does not.
  EXPECT_EQ(dst->colorContents(), engine::ContentState::Written);
  EXPECT_EQ(dst->depthContents(), engine::ContentState::Undefined);
  EXPECT_EQ(Shader::GetGlobalFloat(Id("_Strength")), 0.5f);
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);

  // Replayed, the same commands again; the next frame's journal starts empty.
  Frame();
  EXPECT_TRUE(Lines().empty());
  Graphics::ExecuteCommandBuffer(cb);
  // 13 commands plus the execute line and the end line make 15. The buffer can be replayed because
  // it takes its temporary anew and releases it within the same run.
  EXPECT_EQ(Lines().size(), 15u);
  EXPECT_EQ(Rec().errorCount(), 0);
}

// A fault in what a draw reads is reported and the draw still runs (draws is 1); a fault in its
// material, pass or target is reported and the draw is skipped (draws is 0). The lambdas' local
// Refs go out of scope before the buffer runs, so the buffer has to keep alive what it refers to.
TEST_F(RenderDeviceTest, StrictRulesReportEachFaultAndSkipWhatCannotRun) {
  auto shader = MakeShader("Hidden/Test/Read", {"_MainTex", "_Mask"});
  auto tri = Triangle();
  auto out = Target("Out");
  struct Case {
    const char* name;
    std::function<void(CommandBuffer&)> record;
    const char* error;  // the first error
    int draws;          // draws that reach the device
    // Stays 1 unless a bad target makes the command after it fail too.
    std::size_t errors = 1;
  };
  const int tmp = Id("_Tmp");
  const std::vector<Case> cases = {
      {"a target never written", [&](CommandBuffer& cb) {
         auto fresh = Target("Fresh");
         cb.SetGlobalTexture(Id("_MainTex"), RenderTargetIdentifier(fresh));
         cb.SetRenderTarget(out);
         cb.DrawMesh(tri, {}, MakeMaterial("M", shader));
       }, "reads 'Fresh', whose contents are undefined", 1},
      {"a released temporary", [&](CommandBuffer& cb) {
         auto t = RenderTexture::GetTemporary(4, 4);
         t->Fill(engine::Color::red());
         RenderTexture::ReleaseTemporary(t);
         auto m = MakeMaterial("M", shader);
         // Goes through _Mask on the material, so the check covers textures held by a material and
         // not just the global _MainTex of the case above.
         m->SetTexture("_Mask", t);
         cb.SetRenderTarget(out);
         cb.DrawMesh(tri, {}, m);
       }, "reads the released temporary 'TempBuffer'", 1},
      {"a destroyed texture", [&](CommandBuffer& cb) {
         auto t = engine::Texture2D::Create(2, 2);
         t->set_name("Gone");
         auto m = MakeMaterial("M", shader);
         m->SetTexture("_MainTex", t);
         engine::DestroyImmediate(t);
         cb.SetRenderTarget(out);
         cb.DrawMesh(tri, {}, m);
       }, "reads the destroyed texture 'Gone'", 1},
      {"a missing material", [&](CommandBuffer& cb) {
         cb.SetRenderTarget(out);
         cb.DrawMesh(tri, {}, nullptr);
       }, "draws 'Tri' with no material", 0},
      {"a destroyed material", [&](CommandBuffer& cb) {
         auto m = MakeMaterial("M", shader);
         engine::DestroyImmediate(m);
         cb.SetRenderTarget(out);
         cb.DrawMesh(tri, {}, m);
       }, "draws 'Tri' with a destroyed material", 0},
      {"a pass the shader lacks", [&](CommandBuffer& cb) {
         cb.SetRenderTarget(out);
         cb.DrawMesh(tri, {}, MakeMaterial("M", shader), 0, 3);
       }, "material 'M' has no pass 3", 0},
      {"property id 0 as target", [&](CommandBuffer& cb) {
         cb.SetRenderTarget(RenderTargetIdentifier(0));
         cb.DrawMesh(tri, {}, MakeMaterial("M", shader));
       }, "the target is none (property id 0)", 0, 2},  // the draw into it too
      {"an id under which nothing is held", [&](CommandBuffer& cb) {
         // No GetTemporaryRT ran for this id. Setting the target fails, and then the clear fails
         // for want of a target, which makes two errors.
         cb.SetRenderTarget(RenderTargetIdentifier(tmp));
         cb.ClearRenderTarget(true, true, {});
       }, "no temporary is held under _Tmp", 0, 2},
      {"a temporary left held", [&](CommandBuffer& cb) { cb.GetTemporaryRT(tmp, 4, 4); },
       "the temporary _Tmp was not released", 0},
      {"a sample not ended", [&](CommandBuffer& cb) { cb.BeginSample("Open"); }, "ends with 1 sample(s) not ended", 0},
      {"a sample ended twice", [&](CommandBuffer& cb) {
         cb.BeginSample("A");
         cb.EndSample("A");
         cb.EndSample("A");
       }, "EndSample 'A' ends no sample", 0},
      {"a discarded target", [&](CommandBuffer& cb) {
         auto t = Target("Discarded");
         t->Fill(engine::Color::red());
         // The flags are colour and depth: this drops the colour just written and leaves depth
         // alone, so the blit reads undefined contents.
         t->DiscardContents(true, false);
         cb.Blit(RenderTargetIdentifier(t), RenderTargetIdentifier(out));
       }, "reads 'Discarded', whose contents are undefined", 0},
      {"a target stored with don't care", [&](CommandBuffer& cb) {
         auto t = Target("Dropped");
         cb.SetRenderTarget(t, RenderBufferLoadAction::DontCare, RenderBufferStoreAction::DontCare);
         // The clear does write the colour, but the store action DontCare throws it away once the
         // target is left, so the blit finds it undefined.
         cb.ClearRenderTarget(false, true, {});
         cb.Blit(RenderTargetIdentifier(t), RenderTargetIdentifier(out));
       }, "reads 'Dropped', whose contents are undefined", 0},
      {"a memoryless target", [&](CommandBuffer& cb) {
         engine::RenderTextureDescriptor d(4, 4);
         // A memoryless colour buffer has no contents to read once its pass is over, so the blit
         // gets an error of its own kind even though the clear wrote to the target.
         d.memoryless = engine::RenderTextureMemoryless::Color;
         auto t = RenderTexture::Create(d);
         t->set_name("OnChip");
         cb.SetRenderTarget(t);
         cb.ClearRenderTarget(false, true, {});
         cb.Blit(RenderTargetIdentifier(t), RenderTargetIdentifier(out));
       }, "reads the memoryless target 'OnChip'", 0},
      {"a texture 2D as target", [&](CommandBuffer& cb) {
         auto t = engine::Texture2D::Create(2, 2);
         t->set_name("Pic");
         cb.SetRenderTarget(RenderTargetIdentifier(t));
       }, "'Pic' is not a render texture", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out->Fill(engine::Color::black());
    Shader::ResetForTests();  // no global texture of an earlier case
    Rec().ClearErrors();
    Rec().ClearJournal();
    CommandBuffer cb("Case");
    c.record(cb);
    // Opened after recording, so it counts what execution logs. That count must match the device's
    // error list, since the device's errors are also logged.
    engine::Debug::Capture capture;
    Graphics::ExecuteCommandBuffer(cb);
    // A failed ASSERT returns here, which keeps errors()[0] on the next line from indexing an
    // empty list.
    ASSERT_EQ(Rec().errors().size(), c.errors) << testing::PrintToString(Rec().errors());
    EXPECT_THAT(Rec().errors()[0], HasSubstr(c.error));
    EXPECT_EQ(capture.Count(engine::LogType::Error), c.errors);
    int draws = 0;
    for (const auto& e : Rec().entries()) draws += std::holds_alternative<engine::journal::Draw>(e) ? 1 : 0;
    EXPECT_EQ(draws, c.draws);
    EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);  // a leftover temporary went back
  }
}

TEST_F(RenderDeviceTest, ThePoolTakesDescriptorsAndAccountsEveryTakeAndGiveBack) {
  engine::SystemInfo::SetRenderTextureSampleCounts({2, 4});
  engine::RenderTextureDescriptor d(64, 32, engine::RenderTextureFormat::ARGBHalf, 24);
  d.msaaSamples = 8;  // above the device's best: made with 4
  d.bindMS = true;
  auto a = RenderTexture::GetTemporary(d);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->antiAliasing(), 4);
  EXPECT_EQ(a->name(), "TempBuffer");
  a->set_name("Mine");
  a->set_filterMode(engine::FilterMode::Point);
  auto b = RenderTexture::GetTemporary(64, 32, 24, engine::RenderTextureFormat::ARGBHalf, 4);  // not bindMS: another
  EXPECT_NE(a.get(), b.get());
  EXPECT_THAT(RenderTexture::HeldTemporaryReport(),
              ElementsAre("Mine 64x32 ARGBHalf depth24 x4", "TempBuffer 64x32 ARGBHalf depth24 x4"));
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(b);
  {
    engine::Debug::Capture capture;
    RenderTexture::ReleaseTemporary(a);  // twice: refused
    RenderTexture::ReleaseTemporary(Target("NotPooled"));
    // Counted before the zero-width request below, so the 2 are the refused releases: one texture
    // given back twice and one not from the pool.
    EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);
    EXPECT_FALSE(RenderTexture::GetTemporary(0, 4));
  }
  // Both a and b wait in the pool with the same size, format, depth and 4 samples. The request for
  // 8 samples with bindMS still finds a, so the match respects bindMS and the reduced sample
  // count.
  auto again = RenderTexture::GetTemporary(d);  // the same texture, name and filter reset
  EXPECT_EQ(again.get(), a.get());
  EXPECT_EQ(again->name(), "TempBuffer");
  EXPECT_EQ(again->filterMode(), engine::FilterMode::Bilinear);
  EXPECT_EQ(again->colorContents(), engine::ContentState::Undefined);
  RenderTexture::ReleaseTemporary(again);
  // Taken is 3 for a, b and again. The refused releases and the failed zero-width request are not
  // counted, and reuse leaves created at 2.
  auto s = RenderTexture::temporaryStats();
  EXPECT_EQ(s.held, 0);
  EXPECT_EQ(s.pooled, 2);
  EXPECT_EQ(s.taken, 3);
  EXPECT_EQ(s.released, 3);
  EXPECT_EQ(s.created, 2);

  // Idle ones go after kPoolIdleFrames frames; one taken meanwhile stays.
  Frames(RenderTexture::kPoolIdleFrames - 1);
  // One frame short of the limit, taking and releasing this texture restarts its idle time. Two
  // frames later b has been idle for kPoolIdleFrames + 1 frames and is destroyed, while this one
  // has waited for 2.
  auto kept = RenderTexture::GetTemporary(d);
  RenderTexture::ReleaseTemporary(kept);
  Frames(2);
  s = RenderTexture::temporaryStats();
  EXPECT_EQ(s.pooled, 1);
  EXPECT_EQ(s.destroyed, 1);
  EXPECT_FALSE(b);  // the idle one is destroyed
  EXPECT_TRUE(kept);
  // A temporary dropped without a give-back stays held (a leak the report shows).
  RenderTexture::GetTemporary(16, 16)->set_name("Leaked");
  // The handle is gone, yet the pool keeps counting the texture as held, since dropping a Ref is
  // no release.
  EXPECT_THAT(RenderTexture::HeldTemporaryReport(), ElementsAre("Leaked 16x16 ARGB32 depth0 x1"));
}

TEST_F(RenderDeviceTest, ImmediateWorkGoesToTheActiveTargetWithTheCurrentPass) {
  auto shader = MakeShader("Hidden/Test/Two", {"_MainTex"}, {"First", "Second"});
  auto mat = MakeMaterial("Two", shader);
  auto tri = Triangle();
  auto src = Target("Src");
  src->Fill(engine::Color::red());
  auto dst = Target("Dst");
  Rec().ClearJournal();
  {
    // Both calls below fail: no SetPass has succeeded yet, and this shader's passes are 0 and 1,
    // so 2 is out of range.
    engine::Debug::Capture capture;
    Graphics::DrawMeshNow(tri, engine::Matrix4x4::identity());  // no pass yet
    EXPECT_FALSE(mat->SetPass(2));
    EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);
  }
  EXPECT_EQ(mat->passCount(), 2);
  EXPECT_EQ(mat->FindPass("Second"), 1);
  ASSERT_TRUE(mat->SetPass(1));
  mat->SetTexture("_MainTex", src);
  dst->DiscardContents(true, false);
  RenderTexture::set_active(dst);
  Graphics::DrawMeshNow(tri, engine::Matrix4x4::identity());
  RenderTexture::set_active(nullptr);
  // The blit names pass 0 itself and does not use the current pass 1. It also makes Dst active,
  // which is why a second active line precedes it in the journal.
  Graphics::Blit(src, dst, mat, 0);
  // Errors are journaled too, in order with the commands, so the two failed calls open the list.
  EXPECT_THAT(Lines(), ElementsAre(HasSubstr("error: DrawMeshNow without a current pass"),
                                   HasSubstr("error: SetPass: material 'Two' has no pass 2"),
                                   "discard 'Dst' color", "active 'Dst'", "draw now 'Tri' with 'Two' pass 1 into 'Dst'",
                                   "active screen", "active 'Dst'", "blit 'Src' -> 'Dst' with 'Two' pass 0"));
  EXPECT_EQ(RenderTexture::active(), dst);  // a blit leaves its destination active
  EXPECT_EQ(dst->colorContents(), engine::ContentState::Written);
}

TEST_F(RenderDeviceTest, CopyTextureNeedsDeviceSupportAndEqualFormatsAndSizes) {
  auto a = Target("A", 8, 8);
  a->Fill(engine::Color::red());
  auto b = Target("B", 8, 8);
  auto small = Target("Small", 4, 4);
  auto half = RenderTexture::Create(8, 8, 0, engine::RenderTextureFormat::ARGBHalf);
  Rec().ClearJournal();
  Graphics::CopyTexture(a, b);
  // The region is x 2, y 2, 4 wide and 4 high: it ends at 6, inside A's 8, and fills the 4x4
  // target exactly.
  Graphics::CopyTexture(a, 0, 0, 2, 2, 4, 4, small, 0, 0, 0, 0);
  EXPECT_EQ(Rec().errorCount(), 0);
  EXPECT_THAT(Lines(), ElementsAre("copy 'A' -> 'B'", "copy 'A' -> 'Small' (2, 2, 4, 4) at (0, 0)"));
  EXPECT_EQ(b->colorContents(), engine::ContentState::Written);

  engine::Debug::Capture capture;
  Graphics::CopyTexture(a, small);                                 // sizes
  Graphics::CopyTexture(a, half);                                  // formats
  // Starting at 6 with a size of 4, the region ends at 10, beyond A's 8.
  Graphics::CopyTexture(a, 0, 0, 6, 6, 4, 4, small, 0, 0, 0, 0);   // outside
  // Comes last, since it stays in force for the copies after it. The same copy from A to B
  // succeeded above, so the missing support is what stops it.
  engine::SystemInfo::SetCopyTextureSupport(engine::CopyTextureSupport::None);
  Graphics::CopyTexture(a, b);
  EXPECT_THAT(Rec().errors(), ElementsAre(HasSubstr("the sizes differ"), HasSubstr("the formats differ"),
                                          HasSubstr("the region is not inside"),
                                          HasSubstr("the device cannot copy textures")));
}

TEST_F(RenderDeviceTest, GlobalStateIsReadableBackAndEveryWriteIsJournaled) {
  Rec().ClearJournal();
  Shader::SetGlobalInt(Id("_AlphaToMask"), 3);
  EXPECT_EQ(Shader::GetGlobalFloat(Id("_AlphaToMask")), 3.0f);  // ints are floats
  Shader::SetGlobalColor(Id("_SceneColor"), {0.5f, 0.25f, 1, 1});
  // A colour reads back as a vector with the same four numbers, so no colour-space conversion
  // takes place on the way in or out.
  EXPECT_EQ(Shader::GetGlobalVector(Id("_SceneColor")), (engine::Vector4{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(Shader::GetGlobalColor(Id("_SceneColor")), (engine::Color{0.5f, 0.25f, 1, 1}));
  const auto m = engine::Matrix4x4::Translate({1, 2, 3});
  Shader::SetGlobalMatrix(Id("_View"), m);
  EXPECT_EQ(Shader::GetGlobalMatrix(Id("_View")), m);
  EXPECT_EQ(Shader::GetGlobalMatrix(Id("_Unset")), engine::Matrix4x4::identity());
  Shader::EnableKeyword("_FOG");
  Shader::DisableKeyword("_FOG");
  Shader::SetGlobalFloat(0, 1);  // id 0: ignored
  EXPECT_FALSE(Shader::IsKeywordEnabled("_FOG"));
  // Five lines for five writes: reads add nothing, and neither does the write to id 0.
  EXPECT_THAT(Lines(), ElementsAre("global int _AlphaToMask = 3", "global color _SceneColor = (0.5, 0.25, 1, 1)",
                                   "global matrix _View", "keyword on _FOG", "keyword off _FOG"));
}

TEST_F(RenderDeviceTest, MaterialsKeepArraysMatricesPassesAndKeywords) {
  auto shader = MakeShader("Test/Lit", {"_Mode", "_MainTex"}, {"Base", "Shadow"});
  auto m = MakeMaterial("Lit", shader);
  const int colors = Id("_Colors");
  m->SetColorArray(colors, std::vector<engine::Color>{engine::Color::red(), engine::Color::green()});
  // The first length stays: longer arrays are cut, shorter ones overwrite the start.
  m->SetColorArray(colors, std::vector<engine::Color>{engine::Color::blue(), engine::Color::blue(), engine::Color::blue()});
  m->SetColorArray(colors, std::vector<engine::Color>{engine::Color::white()});
  // Step by step: red, green fixes the length at 2; three blues are cut to blue, blue; one white
  // replaces the first, which gives white, blue.
  EXPECT_EQ(m->GetColorArray(colors), (std::vector<engine::Color>{engine::Color::white(), engine::Color::blue()}));
  EXPECT_EQ(m->GetVectorArray(colors).size(), 2u);  // colours are vectors
  m->SetMatrix("_M", engine::Matrix4x4::Scale({2, 2, 2}));
  EXPECT_EQ(m->GetMatrix("_M"), engine::Matrix4x4::Scale({2, 2, 2}));
  m->SetInt("_Mode", 2);
  EXPECT_EQ(m->GetInt("_Mode"), 2);
  EXPECT_TRUE(m->HasProperty("_MainTex"));  // declared
  EXPECT_TRUE(m->HasProperty(colors));      // set
  EXPECT_FALSE(m->HasProperty("_Other"));
  m->EnableKeyword("B");
  m->EnableKeyword("A");
  m->EnableKeyword("B");
  // Enabling B, A, B comes back as A, B: the list is sorted and free of repeats, so the order of
  // the calls does not show.
  EXPECT_EQ(m->shaderKeywords(), (std::vector<std::string>{"A", "B"}));
  auto copy = engine::New<Material>(*m);
  m->ClearKeywords();
  EXPECT_TRUE(m->shaderKeywords().empty());
  EXPECT_TRUE(copy->IsKeywordEnabled("A"));
  EXPECT_EQ(copy->GetColorArray(colors).size(), 2u);
  EXPECT_EQ(copy->GetPassName(1), "Shadow");
  EXPECT_EQ(engine::New<Material>(nullptr)->passCount(), 1);
}

TEST_F(RenderDeviceTest, PropertyBlocksAreReplacedOnReadCopiedOnWriteAndCopiedWhenRecorded) {
  auto go = engine::GameObject::Create("R");
  auto r = go->AddComponent<engine::MeshRenderer>();
  engine::MaterialPropertyBlock block;
  block.SetFloat(Id("_Stale"), 9);
  r->GetPropertyBlock(block);  // the renderer has none: the block ends empty
  EXPECT_TRUE(block.isEmpty());
  block.SetColor(Id("_GAVIXColor"), {1, 1, 1, 0.5f});
  r->SetPropertyBlock(&block);
  // The block goes to alpha 1 while the renderer still returns 0.5 below. This later value is the
  // one the draw further down records.
  block.SetColor(Id("_GAVIXColor"), {1, 1, 1, 1});  // the renderer kept a copy
  engine::MaterialPropertyBlock read;
  read.SetFloat(Id("_Other"), 1);
  r->GetPropertyBlock(read);
  EXPECT_EQ(read.GetColor(Id("_GAVIXColor")).a, 0.5f);
  EXPECT_FALSE(read.HasProperty(Id("_Other")));
  r->SetPropertyBlock(nullptr);
  EXPECT_FALSE(r->HasPropertyBlock());

  auto shader = MakeShader("Test/Block", {});
  auto out = Target("Out");
  CommandBuffer cb("Blocks");
  cb.SetRenderTarget(out);
  cb.DrawMesh(Triangle(), {}, MakeMaterial("B", shader), 0, 0, &block);
  block.Clear();  // recorded with a copy
  // Index 1 is the draw, as index 0 holds the SetRenderTarget. std::get throws if the command
  // there is of another type.
  const auto& draw = std::get<engine::cmd::DrawMesh>(cb.commands()[1]);
  ASSERT_TRUE(draw.block);
  // The colour is kept as a vector, so w is the alpha: 1 from the time of recording, although the
  // block has been cleared since.
  EXPECT_EQ(draw.block->FindVector(Id("_GAVIXColor"))->w, 1.0f);
  Rec().ClearJournal();
  Graphics::ExecuteCommandBuffer(cb);
  EXPECT_THAT(LinesOf({"draw"}), ElementsAre("draw 'Tri' with 'B' pass 0 block into 'Out'"));
}

TEST_F(RenderDeviceTest, MeshesCheckTheirIndicesAndKeepBoundsWhenAsked) {
  auto m = engine::New<engine::Mesh>();
  m->set_vertices({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}});
  engine::Debug::Capture capture;
  // Vertices 0 to 2 exist and sub-mesh 0 is the one there is, so the three calls break one rule
  // apiece and log one error apiece.
  EXPECT_FALSE(m->SetTriangles({0, 1}, 0));     // not whole triangles
  EXPECT_FALSE(m->SetTriangles({0, 1, 3}, 0));  // beyond the vertices
  EXPECT_FALSE(m->SetTriangles({0, 1, 2}, 1));  // no such sub-mesh
  EXPECT_EQ(capture.Count(engine::LogType::Error), 3u);
  EXPECT_TRUE(m->SetTriangles({0, 1, 2}, 0, false));
  EXPECT_EQ(m->bounds(), engine::Bounds{});  // not recomputed
  m->RecalculateBounds();
  EXPECT_EQ(m->bounds(), engine::Bounds::FromMinMax({0, 0, 0}, {2, 4, 0}));
  m->UploadMeshData(false);
  EXPECT_EQ(m->GetIndices(0), (std::vector<int>{0, 1, 2}));
  // True gives up the readable copy: the vertices are gone and isReadable turns false, but the
  // vertex count of 3 is kept. The upload with false above left the indices readable.
  m->UploadMeshData(true);
  EXPECT_FALSE(m->isReadable());
  EXPECT_TRUE(m->vertices().empty());
  EXPECT_EQ(m->vertexCount(), 3);
  EXPECT_EQ(m->uploadCount(), 2);
}

TEST_F(RenderDeviceTest, DeviceCapabilitiesAreSettable) {
  using engine::SystemInfo;
  EXPECT_EQ(SystemInfo::graphicsDeviceType(), engine::GraphicsDeviceType::OpenGLES3);
  EXPECT_EQ(SystemInfo::maxRenderTextureSamples(), 8);
  SystemInfo::SetRenderTextureSampleCounts({4, 3});  // 3 is no count
  EXPECT_EQ(SystemInfo::maxRenderTextureSamples(), 4);
  EXPECT_FALSE(SystemInfo::SupportsRenderTextureSamples(2));
  // The answer is the largest supported count not above the request, with 1 as the fallback: with
  // 4 supported, 2 gives 1 and 16 gives 4.
  EXPECT_EQ(SystemInfo::GetRenderTextureSupportedMSAASampleCount(2), 1);
  EXPECT_EQ(SystemInfo::GetRenderTextureSupportedMSAASampleCount(16), 4);
  SystemInfo::SetGraphicsDeviceType(engine::GraphicsDeviceType::Vulkan);
  EXPECT_EQ(engine::ToString(SystemInfo::graphicsDeviceType()), "Vulkan");
}

TEST_F(RenderDeviceTest, AReleasedBufferRecordsAndRunsNothing) {
  auto cb = std::make_shared<CommandBuffer>("Gone");
  cb->ClearRenderTarget(true, true, {});
  cb->Release();
  engine::Debug::Capture capture;
  cb->ClearRenderTarget(true, true, {});
  EXPECT_EQ(cb->commandCount(), 0u);
  Graphics::ExecuteCommandBuffer(*cb);
  // The device lists just the failed run, while the capture holds 2 errors: the clear refused
  // after Release and the refused run.
  EXPECT_THAT(Rec().errors(), ElementsAre(HasSubstr("the released command buffer 'Gone' cannot run")));
  EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);
}

}  // namespace
