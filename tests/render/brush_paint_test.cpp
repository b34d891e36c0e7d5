// BrushPaint on a device that records every dab: the canvas and its pool accounting, the dab
// order of strokes, the edge rule, ClearTexture's replacing dab and what it restores.
#include <cmath>
#include <limits>

#include "engine/GameObject.h"
#include "render/BrushPaint.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Vector2;

// One blit as the device saw it, with the brush material's values at that moment.
struct Dab {
  const engine::Texture* source;
  const engine::Texture* dest;
  bool toScreen;
  Vector2 uv;
  float size;
  engine::Color color;
  int srcBlend, dstBlend;
};

// Keeps the blits and errors; everything else is dropped.
class DabDevice final : public engine::RenderDevice {
 public:
  std::string_view name() const override { return "dabs"; }
  void BeginFrame(std::int32_t) override {}
  void EndFrame() override {}
  void BeginExecute(const engine::ExecutionScope&) override {}
  void EndExecute(const engine::ExecutionScope&) override {}
  void SetRenderTarget(const engine::TargetBinding&) override {}
  void Clear(const engine::ClearOp&) override {}
  void Draw(const engine::DrawOp&) override {}
  void Blit(const engine::BlitOp& op) override {
    Dab d{op.source, op.dest.texture.get(), op.dest.isScreen(), {}, 0, {}, -1, -1};
    if (op.material) {
      const engine::Vector4 uv = op.material->GetVector("_UV");
      d.uv = {uv.x, uv.y};
      d.size = op.material->GetFloat("_Size");
      d.color = op.material->GetColor("_Color");
      d.srcBlend = op.material->GetInt("_SrcBlend");
      d.dstBlend = op.material->GetInt("_DstBlend");
    }
    dabs.push_back(d);
  }
  void CopyTexture(const engine::CopyOp&) override {}
  void Discard(const engine::RenderTexture&, bool, bool) override {}
  void Sample(int, bool) override {}
  void Temporary(const engine::TemporaryOp&) override {}
  void GlobalChanged(const engine::GlobalWrite&) override {}
  void Error(const engine::RenderError& e) override { errors.push_back(e.message); }

  std::vector<Dab> dabs;
  std::vector<std::string> errors;
};

class BrushPaintTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    shader = Register({BrushPaint::kShaderName})[0];
    auto d = std::make_unique<DabDevice>();
    device = d.get();
    engine::SetRenderDevice(std::move(d));
    go = engine::GameObject::Create("Brush");
    brush = go->AddComponent<BrushPaint>();
  }
  void TearDown() override {
    EXPECT_EQ(device->errors, std::vector<std::string>{});
    engine::SetRenderDevice(nullptr);
    RenderTest::TearDown();
  }
  // The dabs' points in canvas pixels, and forgets them.
  std::vector<Vector2> TakePoints() {
    std::vector<Vector2> points;
    for (const Dab& d : device->dabs) {
      EXPECT_EQ(d.source, nullptr);
      EXPECT_EQ(d.dest, brush->renderTex.get());
      points.push_back({d.uv.x * static_cast<float>(brush->renderTex->width()),
                        d.uv.y * static_cast<float>(brush->renderTex->height())});
    }
    device->dabs.clear();
    return points;
  }

  Ref<engine::Shader> shader;
  DabDevice* device = nullptr;
  Ref<engine::GameObject> go;
  Ref<BrushPaint> brush;
};

MATCHER_P2(At, x, y, "") { return std::fabs(arg.x - x) < 1e-3f && std::fabs(arg.y - y) < 1e-3f; }

TEST_F(BrushPaintTest, TheCanvasComesFromThePoolAndGoesBackOnceWhateverHappens) {
  brush->SetPaintSize(64, 32);
  auto first = brush->renderTex;
  ASSERT_TRUE(first);
  const auto& desc = first->descriptor();
  EXPECT_EQ(first->name(), "BrushPainter");
  EXPECT_EQ(desc.width, 64);
  EXPECT_EQ(desc.height, 32);
  EXPECT_EQ(desc.colorFormat, engine::RenderTextureFormat::ARGB32);
  EXPECT_EQ(desc.depthBufferBits, 0);
  EXPECT_FALSE(desc.useMipMap);
  EXPECT_FALSE(desc.autoGenerateMips);
  EXPECT_EQ(static_cast<int>(desc.memoryless), 2 | 4);  // depth and multisample data
  EXPECT_EQ(first->colorContents(), engine::ContentState::Undefined);
  EXPECT_TRUE(first->isHeldTemporary());

  // A second canvas replaces the first, which goes back; refused sizes keep the canvas.
  brush->SetPaintSize(16, 16);
  EXPECT_FALSE(first->isHeldTemporary());
  auto second = brush->renderTex;
  engine::Debug::Capture log;
  for (auto [w, h] : {std::pair{0, 16}, {16, 0}, {-3, -3}, {engine::Texture::kMaxSize + 1, 4}}) brush->SetPaintSize(w, h);
  EXPECT_EQ(brush->renderTex, second);
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);  // the pool's refusal of the oversized one
  EXPECT_THAT(TakeLoggerLines(), testing::Contains(HasSubstr("a canvas of 0 x 16 pixels is refused")));

  // Destroyed: the canvas goes back and the material is destroyed at the end of the frame.
  brush->Paint({1, 1});
  ASSERT_EQ(device->dabs.size(), 1u);
  engine::Destroy(brush);
  Frame();
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
  auto stats = engine::RenderTexture::temporaryStats();
  EXPECT_EQ(stats.taken, 2);
  EXPECT_EQ(stats.released, 2);

  // A brush on an object that never became active never wakes, and still gives its canvas back.
  auto hidden = engine::GameObject::Create("Hidden");
  hidden->SetActive(false);
  auto sleeper = hidden->AddComponent<BrushPaint>();
  sleeper->SetPaintSize(8, 8);
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  sleeper->Paint({1, 1});  // no material before it wakes: nothing drawn
  EXPECT_EQ(device->dabs.size(), 1u);
  engine::DestroyImmediate(hidden);
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
}

TEST_F(BrushPaintTest, TheBrushMaterialIsMadeWhenTheBrushWakesAndDestroyedWithIt) {
  brush->SetPaintSize(10, 10);
  brush->Paint({5, 5});
  ASSERT_EQ(device->dabs.size(), 1u);
  const Dab& d = device->dabs[0];
  EXPECT_EQ(d.srcBlend, 5);
  EXPECT_EQ(d.dstBlend, 10);
  EXPECT_EQ(d.size, 0);
  EXPECT_EQ(d.color, (engine::Color{0, 0, 0, 0}));
  EXPECT_THAT(d.uv, At(0.5f, 0.5f));
}

TEST_F(BrushPaintTest, StrokesPaintTheTouchedPointThenFillTheGapFromTheLastPoint) {
  brush->SetPaintSize(100, 50);
  brush->SetBrushSize(10, true);
  brush->LerpPaint(5, 5);
  brush->LerpPaint(40, 5);
  EXPECT_THAT(TakePoints(), ElementsAre(At(5, 5), At(40, 5), At(15, 5), At(25, 5), At(35, 5)));
  // A gap of one brush size or less is not filled; a diagonal one is, along the line.
  brush->LerpPaint(45, 5);
  brush->LerpPaint(45 + 18, 5 + 24);
  EXPECT_THAT(TakePoints(), ElementsAre(At(45, 5), At(63, 29), At(51, 13), At(57, 21), At(63, 29)));
  // After ReleaseTouch the next point is painted alone.
  brush->ReleaseTouch();
  brush->LerpPaint(90, 40);
  EXPECT_THAT(TakePoints(), ElementsAre(At(90, 40)));
  // A stroke whose last point is (0, 0) counts as none.
  brush->ReleaseTouch();
  brush->LerpPaint(0, 0);
  brush->LerpPaint(30, 0);
  EXPECT_THAT(TakePoints(), ElementsAre(At(0, 0), At(30, 0)));
  // With a brush size of 0 (or less) only the touched points are painted.
  for (float size : {0.0f, -4.0f, std::numeric_limits<float>::quiet_NaN()}) {
    brush->SetBrushSize(size, true);
    brush->ReleaseTouch();
    brush->LerpPaint(10, 10);
    brush->LerpPaint(60, 40);
    EXPECT_THAT(TakePoints(), ElementsAre(At(10, 10), At(60, 40))) << size;
  }
  // Dabs outside the canvas are dropped, and a brush far below a pixel fills a gap with at most
  // kMaxDabsPerGap dabs.
  brush->SetBrushSize(10, true);
  brush->ReleaseTouch();
  brush->LerpPaint(90, 20);
  brush->LerpPaint(130, 20);
  EXPECT_THAT(TakePoints(), ElementsAre(At(90, 20), At(100, 20)));
  brush->SetBrushSize(1e-30f, true);
  brush->LerpPaint(-1e30f, 20);
  EXPECT_EQ(TakePoints().size(), 0u);
  brush->ReleaseTouch();
  brush->LerpPaint(1, 1);
  brush->LerpPaint(2, 1);
  EXPECT_EQ(TakePoints().size(), 1u + 1u + BrushPaint::kMaxDabsPerGap);
}

TEST_F(BrushPaintTest, PaintDrawsOnTheCanvasEdgesAndNothingOutsideOrWithoutACanvas) {
  brush->Paint({5, 5});  // no canvas yet: not the screen, nothing
  EXPECT_TRUE(device->dabs.empty());
  EXPECT_FALSE(engine::RenderTexture::active());
  brush->SetPaintSize(40, 20);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vector2 p;
    bool drawn;
  } cases[] = {{{40, 20}, true},  {{0, 0}, true},       {{40.5f, 0}, false}, {{0, 20.01f}, false},
               {{-0.1f, 3}, false}, {{3, -0.1f}, false}, {{nan, 3}, false},   {{3, nan}, false}};
  for (const Case& c : cases) {
    brush->Paint(c.p);
    EXPECT_EQ(device->dabs.size(), c.drawn ? 1u : 0u) << c.p.x << ", " << c.p.y;
    if (c.drawn) {
      EXPECT_THAT(TakePoints(), ElementsAre(At(c.p.x, c.p.y)));
    }
    device->dabs.clear();
  }
  // A canvas a script gave back to the pool is no longer painted.
  engine::RenderTexture::ReleaseTemporary(brush->renderTex);
  brush->Paint({1, 1});
  EXPECT_TRUE(device->dabs.empty());
}

TEST_F(BrushPaintTest, ClearTextureReplacesTheCanvasAndRestoresTheBrush) {
  brush->SetPaintSize(33, 17);
  brush->SetBrushSize(6, true);
  brush->SetColor(0.1f, 0.2f, 0.3f, 0.4f, true);
  brush->SetBrushBound(50, true);
  // Writing without storing: the stored values go to the material.
  brush->SetBrushSize(99, false);
  brush->SetColor(1, 1, 1, 1, false);
  brush->ClearTexture(1, 0, 0, 0.5f);
  brush->Paint({3, 3});
  ASSERT_EQ(device->dabs.size(), 2u);
  const Dab& clear = device->dabs[0];
  EXPECT_THAT(clear.uv, At(16.0f / 33, 8.0f / 17));  // integer halves
  EXPECT_FLOAT_EQ(clear.size, 0.1f);
  EXPECT_EQ(clear.color, (engine::Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(clear.srcBlend, 1);
  EXPECT_EQ(clear.dstBlend, 0);
  const Dab& after = device->dabs[1];
  EXPECT_EQ(after.size, 6);
  EXPECT_EQ(after.color, (engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(after.srcBlend, 5);
  EXPECT_EQ(after.dstBlend, 10);
}

}  // namespace
}  // namespace rendertest
