// Eraser on CPU textures: the working copy SetTarget takes and its warnings, strokes in texture
// pixels with their anchor and step, the discs a dab clears (edges included), the erased fraction
// against a hand count, softening in place and in order, and what releasing leaves.
#include <cmath>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Renderer.h"
#include "render/Eraser.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Color;
using engine::GameObject;
using engine::LogType;
using engine::Texture2D;

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};

class EraserTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Eraser::s_BLUR_RANGE = 0;
    eraser = GameObject::Create("Eraser")->AddComponent<Eraser>();
  }
  void TearDown() override {
    Eraser::Hotfix0_Erase.Clear();
    Eraser::s_BLUR_RANGE = 0;
    EXPECT_EQ(TakeLoggerLines(), std::vector<std::string>{});  // the eraser writes the engine log only
    RenderTest::TearDown();
  }

  // A readable opaque white texture.
  static Ref<Texture2D> Opaque(int w, int h) {
    auto t = Texture2D::Create(w, h);
    t->SetPixels(std::vector<Color>(static_cast<std::size_t>(w) * h, Color{1, 1, 1, 1}));
    t->Apply();
    t->set_name("Card");
    return t;
  }
  // An object whose child renders `texture` through a shared material.
  Ref<GameObject> Card(const std::string& name, Ref<engine::Texture> texture) {
    auto go = GameObject::Create(name);
    auto child = GameObject::Create("Face");
    child->transform()->SetParent(go->transform());
    auto material = engine::New<engine::Material>(MakeShader("Card"));
    material->set_mainTexture(std::move(texture));
    child->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
    return go;
  }
  // A card of w x h opaque pixels as the target, the input space the texture's own.
  Ref<GameObject> TargetCard(int w, int h) {
    auto go = Card("Card", Opaque(w, h));
    eraser->SetTargetGO(go);
    eraser->SetPaintSize(w, h);
    return go;
  }
  Ref<Texture2D> Working(const Ref<GameObject>& card) {
    auto renderer = card->GetComponentInChildren<engine::Renderer>();
    return engine::RefCast<Texture2D>(renderer->sharedMaterial()->mainTexture());
  }
  // The pixels of the working texture whose alpha is 0, row by row from the bottom.
  static std::vector<Point> Cleared(const Ref<Texture2D>& t) {
    std::vector<Point> out;
    for (int y = 0; y < t->height(); ++y)
      for (int x = 0; x < t->width(); ++x)
        if (t->GetPixel(x, y).a == 0) out.push_back({x, y});
    return out;
  }
  // Records the dabs' centres instead of erasing.
  std::vector<engine::Vector2>& WatchDabs() {
    Eraser::Hotfix0_Erase.Set([this](Eraser*, float x, float y, bool) { dabs.push_back({x, y}); });
    return dabs;
  }

  Ref<Eraser> eraser;
  std::vector<engine::Vector2> dabs;
};

MATCHER_P2(At, x, y, "") { return std::fabs(arg.x - x) < 1e-4f && std::fabs(arg.y - y) < 1e-4f; }

TEST_F(EraserTest, SetTargetTakesAWorkingCopyOfTheRenderersOwnMaterialOrWarns) {
  engine::Debug::Capture log;
  auto source = Opaque(8, 4);
  const Color odd{51 / 255.0f, 102 / 255.0f, 1, 204 / 255.0f};  // exact in 8 bits
  source->SetPixel(3, 1, odd);
  auto card = Card("Card", source);
  auto renderer = card->GetComponentInChildren<engine::Renderer>();
  auto shared = renderer->sharedMaterial();
  eraser->SetTargetGO(card);
  auto working = Working(card);
  ASSERT_TRUE(working);
  EXPECT_NE(working, source);
  EXPECT_NE(renderer->sharedMaterial(), shared);  // the renderer's own instance took the copy
  EXPECT_EQ(shared->mainTexture(), source);
  EXPECT_EQ(working->GetPixel(3, 1), odd);
  EXPECT_EQ(working->applyCount(), 1);
  EXPECT_TRUE(log.Contains(LogType::Log, "贴图：name=, width=8, heigth=4, colors=32"));

  // The same target again changes nothing, erased pixels included.
  eraser->SetPaintSize(8, 4);
  eraser->SetBrushSize(0.5f, 1);
  eraser->SmothErase(5, 2);
  eraser->SmothErase(5, 2);
  ASSERT_EQ(Cleared(working), (std::vector<Point>{{5, 2}}));
  log.Clear();
  eraser->SetTarget(card->transform());
  EXPECT_TRUE(log.Contains(LogType::Warning, "[Eraser] 相同的target，跳过"));
  EXPECT_EQ(Working(card), working);
  EXPECT_EQ(eraser->GetProgress(), 1.0f / 32);

  // Targets it refuses: each warning, and whether the current target stays.
  auto unreadable = Opaque(4, 4);
  unreadable->Apply(false, true);
  auto noMaterial = GameObject::Create("Bare");
  noMaterial->AddComponent<engine::MeshRenderer>();
  struct Case {
    Ref<GameObject> target;
    const char* warning;
    bool keeps;
  } cases[] = {
      {GameObject::Create("Empty"), "[Eraser] Empty没有Renderer，跳过，保持原样", true},
      {noMaterial, "[Eraser] Bare没有材质，跳过", false},
      {Card("Locked", unreadable), "[Eraser] Locked的主贴图不可读，跳过", false},
      {Card("Blank", nullptr), "[Eraser] Blank的主贴图不可读，跳过", false},
      {Card("Target", RenderTest::Target("RT")), "[Eraser] Target的主贴图不可读，跳过", false},
      {nullptr, "[Eraser] target为空，跳过", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    eraser->SetTarget(card->transform());  // back to the card (same target or taken again)
    log.Clear();
    eraser->SetTargetGO(c.target);
    ASSERT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains(LogType::Warning, c.warning));
    EXPECT_EQ(eraser->GetProgress() > 0, c.keeps);
    log.Clear();
    eraser->SetTargetGO(card);
    EXPECT_EQ(log.Count(LogType::Warning), c.keeps ? 1u : 0u);  // kept: the same target
  }
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(EraserTest, AStrokeAnchorsOnItsFirstTouchThenDabsOneStepApartInTexturePixels) {
  engine::Debug::Capture log;
  auto card = Card("Card", Opaque(256, 256));
  eraser->SetTargetGO(card);
  eraser->SmothErase(100, 100);  // no input space yet: nothing, not even the anchor
  eraser->SetPaintSize(512, 512);
  eraser->SetBrushSize(10, 5);
  EXPECT_TRUE(log.Contains(LogType::Log, "[Eraser] 初始化大小：width=512, heigth=512"));
  EXPECT_TRUE(log.Contains(LogType::Log, "[Eraser] 初始化笔刷大小：10"));
  auto& seen = WatchDabs();
  auto working = Working(card);

  eraser->SmothErase(100, 100);  // texture pixel (50, 50): the anchor
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(working->applyCount(), 1);
  eraser->SmothErase(120, 100);  // (60, 50): a gap of 10, step 2, one upload
  EXPECT_THAT(seen, ElementsAre(At(52, 50), At(54, 50), At(56, 50), At(58, 50), At(60, 50)));
  EXPECT_EQ(working->applyCount(), 2);
  seen.clear();
  eraser->SmothErase(123, 101);  // (61.5, 50.5): within a step, one dab at the point
  EXPECT_THAT(seen, ElementsAre(At(61.5f, 50.5f)));
  seen.clear();
  eraser->SmothErase(123 + 6, 101 + 8);  // a gap of 5 along (0.6, 0.8), rounded up to 3 steps
  EXPECT_THAT(seen, ElementsAre(At(62.7f, 52.1f), At(63.9f, 53.7f), At(65.1f, 55.3f)));

  // The step for each (size, divide), and sizes refused with a warning (the step stays).
  struct Case {
    float size;
    int divide;
    float step;
    bool refused;
  } cases[] = {{10, 5, 2, false}, {10, 1, 10, false}, {10, 0, 10, false}, {9, 2, 4.5f, false},
               {0, 5, 4.5f, true}, {-3, 5, 4.5f, true}, {std::numeric_limits<float>::quiet_NaN(), 5, 4.5f, true},
               {std::numeric_limits<float>::infinity(), 5, 4.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    log.Clear();
    eraser->SetBrushSize(c.size, c.divide);
    EXPECT_EQ(log.Count(LogType::Warning), c.refused ? 1u : 0u);
    eraser->ReleaseTouch();
    seen.clear();
    eraser->SmothErase(200, 200);  // (100, 100)
    eraser->SmothErase(200 + 2 * 3 * c.step, 200);  // three steps along x
    EXPECT_THAT(seen, ElementsAre(At(100 + c.step, 100), At(100 + 2 * c.step, 100), At(100 + 3 * c.step, 100)));
  }

  // An anchor exactly at (0, 0) counts as none: the next touch anchors again.
  eraser->ReleaseTouch();
  seen.clear();
  eraser->SmothErase(0, 0);
  eraser->SmothErase(10, 10);
  EXPECT_TRUE(seen.empty());
  eraser->SmothErase(10, 10);
  EXPECT_EQ(seen.size(), 1u);
  // Hostile points: infinite gaps stop at the cap; NaN points erase nothing; nothing crashes.
  Eraser::Hotfix0_Erase.Clear();
  eraser->SetBrushSize(1e-3f, 2);
  for (float far : {std::numeric_limits<float>::infinity(), -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    eraser->ReleaseTouch();
    eraser->SmothErase(300, 300);
    eraser->SmothErase(far, 300);
  }
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(EraserTest, ADabClearsTheDiscOfItsTruncatedRadiusAndStopsAtTheTexturesEdges) {
  // Erases one dab at (x, y) with radius r on a fresh 12 x 10 card.
  auto dab = [&](float x, float y, float r) {
    eraser->ReleaseTarget();
    eraser->ReleaseTouch();
    auto card = TargetCard(12, 10);
    eraser->SetBrushSize(r, 1);
    eraser->SmothErase(x, y);
    eraser->SmothErase(x, y);
    return Cleared(Working(card));
  };
  const std::vector<Point> disc2 = {{5, 2}, {4, 3}, {5, 3}, {6, 3}, {3, 4}, {4, 4}, {5, 4},
                                    {6, 4}, {7, 4}, {4, 5}, {5, 5}, {6, 5}, {5, 6}};
  EXPECT_EQ(dab(5.9f, 4.2f, 2.7f), disc2);  // centre and radius truncated: 13 pixels
  EXPECT_EQ(dab(0.5f, 0.5f, 2), (std::vector<Point>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}));
  EXPECT_EQ(dab(11.9f, 9.9f, 2), (std::vector<Point>{{11, 7}, {10, 8}, {11, 8}, {9, 9}, {10, 9}, {11, 9}}));
  EXPECT_EQ(dab(-0.5f, 3, 0.5f), (std::vector<Point>{{0, 3}}));  // -0.5 truncates to 0
  EXPECT_EQ(dab(-1.5f, 3, 0.5f), std::vector<Point>{});
  EXPECT_EQ(dab(13, 3, 1), std::vector<Point>{});
  EXPECT_EQ(dab(12.5f, 3, 1), (std::vector<Point>{{11, 3}}));
  EXPECT_EQ(dab(6, 5, 1e30f).size(), 120u);  // a radius beyond every edge clears all
  EXPECT_EQ(eraser->GetProgress(), 1);
}

TEST_F(EraserTest, TheErasedFractionAfterAStrokeIsTheHandCountedUnionOfItsDiscs) {
  EXPECT_EQ(eraser->GetProgress(), 0);  // no target
  auto card = TargetCard(64, 64);
  EXPECT_EQ(eraser->GetProgress(), 0);
  eraser->SetBrushSize(3, 3);  // radius 3, step 1
  eraser->SmothErase(10, 20);
  eraser->SmothErase(20, 20);  // dabs at x = 11..20
  // Rows 20 ± dy span x = 11 - w .. 20 + w with w = 3, 2, 2, 0 for dy = 0..3:
  // 16 + 2 x 14 + 2 x 14 + 2 x 10 = 92 pixels.
  EXPECT_EQ(Cleared(Working(card)).size(), 92u);
  EXPECT_EQ(eraser->GetProgress(), 92.0f / 4096);
  eraser->ReleaseTouch();
  eraser->SmothErase(30, 40);
  eraser->SmothErase(30, 40);  // one disc of 29 pixels
  EXPECT_EQ(eraser->GetProgress(), (92.0f + 29) / 4096);
}

TEST_F(EraserTest, SofteningAveragesTheNeighboursOfEachClearedPixelInPlaceInTheOrderCleared) {
  Eraser::s_BLUR_RANGE = 1;
  auto card = TargetCard(5, 5);
  eraser->SetBrushSize(0.5f, 1);  // radius 0: one pixel a dab, step 0.5
  eraser->SmothErase(1, 2);
  eraser->SmothErase(2, 2);  // dabs at x = 1.5 and 2: pixels (1, 2) then (2, 2)
  auto working = Working(card);
  // The upload holds 8 bits of alpha.
  auto alpha = [&](int x, int y) { return working->GetPixel(x, y).a; };
  constexpr float kBit = 0.6f / 255;
  // (1, 2): 7 of its 8 neighbours opaque; then (2, 2) sees the softened (1, 2), not 0.
  EXPECT_NEAR(alpha(1, 2), 0.875f, kBit);
  EXPECT_NEAR(alpha(2, 2), (7 + 0.875f) / 8, kBit);
  EXPECT_EQ(eraser->GetProgress(), 0);  // nothing left at 0
  // The next call softens only what it cleared; a corner pixel has three neighbours.
  eraser->ReleaseTouch();
  eraser->SmothErase(0.25f, 0.25f);
  eraser->SmothErase(0.1f, 0);
  EXPECT_EQ(alpha(0, 0), 1);
  EXPECT_NEAR(alpha(1, 2), 0.875f, kBit);
  // Without softening a cross of 5 pixels stays cleared; a radius past every edge then averages
  // the other 24 pixels, 4 of them cleared.
  Eraser::s_BLUR_RANGE = 0;
  eraser->SetBrushSize(1, 1);
  eraser->ReleaseTouch();
  eraser->SmothErase(2, 2);
  eraser->SmothErase(2, 2);
  EXPECT_EQ(eraser->GetProgress(), 5.0f / 25);
  Eraser::s_BLUR_RANGE = 1 << 30;
  eraser->SetBrushSize(0.5f, 1);
  eraser->SmothErase(2, 2);
  EXPECT_NEAR(alpha(2, 2), 20.0f / 24, kBit);
  EXPECT_EQ(eraser->GetProgress(), 4.0f / 25);
}

TEST_F(EraserTest, ReleasingDestroysTheWorkingTextureAndLeavesItOnTheMaterial) {
  auto card = TargetCard(4, 4);
  auto working = Working(card);
  eraser->ReleaseTarget();
  Frame();
  EXPECT_FALSE(working);
  // The material keeps the destroyed texture: it reads as none, and the source is not put back.
  EXPECT_FALSE(card->GetComponentInChildren<engine::Renderer>()->sharedMaterial()->mainTexture());
  EXPECT_EQ(eraser->GetProgress(), 0);
  eraser->SmothErase(1, 1);
  eraser->SmothErase(2, 2);
  eraser->ReleaseTarget();  // twice: nothing more

  // Destroying the eraser releases its target, also when it never woke; a copy starts without.
  auto second = TargetCard(4, 4);
  auto copy = engine::Instantiate(eraser->gameObject())->GetComponent<Eraser>();
  EXPECT_EQ(copy->GetProgress(), 0);
  engine::Destroy(eraser->gameObject());
  Frame();
  EXPECT_FALSE(Working(second));
  auto hidden = GameObject::Create("Hidden");
  hidden->SetActive(false);
  auto sleeper = hidden->AddComponent<Eraser>();
  auto third = Card("Third", Opaque(2, 2));
  sleeper->SetTargetGO(third);
  auto thirdWorking = Working(third);
  engine::DestroyImmediate(hidden);
  Frame();
  EXPECT_FALSE(thirdWorking);
}

}  // namespace
}  // namespace rendertest
