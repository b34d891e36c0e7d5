// PublicUtil's texture, sprite and UI-image members on the headless engine's CPU textures:
// pixels and coordinates against hand-computed values, the pool and the active target, the
// refusals (sizes, regions, unreadable sources, missing arguments), no intermediate left alive,
// and scripts using and misusing them (the `uv` table filled in place, also by a replacement).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Graphics.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "engine/Shader.h"
#include "foundation/FoundationExports.h"
#include "foundation/Hotfix.h"
#include "luabind/Env.h"
#include "resources_lua_fixture.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"
#include "resources/PublicUtil.h"
#include "resources/ResourceExports.h"
#include "ui/DisplayObject.h"
#include "ui/GObjects.h"
#include "ui/Vexa.h"

namespace restest {
namespace {

using namespace QelGame;
using engine::Color;
using engine::Rect;
using engine::RectInt;
using engine::Ref;
using engine::RenderTexture;
using engine::Texture2D;
using engine::TextureFormat;
using engine::Vector2;
using P = PublicUtil;

// A colour that names its pixel: r = x / 255, g = y / 255 (exact in 8-bit formats).
Color Tag(int x, int y) { return {static_cast<float>(x) / 255.0f, static_cast<float>(y) / 255.0f, 128.0f / 255.0f, 1.0f}; }

// Because each pixel's colour encodes its position, a copy that lands one pixel off shows up as a
// wrong colour. Coordinates must stay within 0..255 for Tag to remain in range. A format may drop
// part of the tag: R8 keeps red alone, so its pixels tell x but not y.
Ref<Texture2D> Tagged(int w, int h, TextureFormat format = TextureFormat::RGBA32) {
  auto t = Texture2D::Create(w, h, format, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->SetPixel(x, y, Tag(x, y));
  return t;
}

// Compares within a tolerance because UVs such as 1/3 have no exact float value.
void ExpectRect(Rect got, Rect want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.width, want.width, 1e-5f);
  EXPECT_NEAR(got.height, want.height, 1e-5f);
}
// The corners are compared by index, so their order matters too: bottom left, top left, top right,
// bottom right.
void ExpectUV(const std::array<Vector2, 4>& got, const std::array<Vector2, 4>& want) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5f);
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5f);
  }
}

// The Lua environment comes from the second base and is made on the first call that needs it, so
// tests without scripts never build one.
class PublicUtilTexturesTest : public ::testing::Test, public ResourcesLua {
 protected:
  using ResourcesLua::Run;  // not the test framework's own
  // Replacement slots are static and outlive a test, so they are emptied here as well as in
  // TearDown; one left set would silently reroute calls in the next test.
  void SetUp() override {
    engine::Engine::ResetForTests();
    HotfixSlotBase::ClearAll();
  }
  // The script environment goes first, then the replacements that scripts or lambdas installed.
  // Held temporaries are counted before the engine is reset, so a render texture a test failed to
  // release is still there to be seen.
  void TearDown() override {
    env.reset();
    HotfixSlotBase::ClearAll();
    EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);
    engine::Engine::ResetForTests();
  }


  // An image of the given size showing `tex`.
  static std::shared_ptr<ui::Image> ImageOf(std::shared_ptr<ui::Vexa> tex, float w, float h) {
    // A null `tex` is accepted and gives an image without a texture, which the refusal checks of
    // GetImageUVRect use.
    auto image = ui::DisplayObject::Make<ui::Image>();
    image->SetSize(w, h);
    image->set_texture(std::move(tex));
    return image;
  }

};

// A source pixel (i, j) of a texture w wide must land at (j, w - 1 - i). With w = 4, the
// bottom-left pixel (0, 0) goes to the top-left (0, 3), and the top-right (3, 1) goes to the
// bottom-right (1, 0).
TEST_F(PublicUtilTexturesTest, RotateTurnsClockwiseInTheSourceFormat) {
  for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::R8, TextureFormat::RGBAFloat}) {
    SCOPED_TRACE(static_cast<int>(format));
    auto ori = Tagged(4, 2, format);
    auto turned = P::Texture2DRotate(ori);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 2);
    EXPECT_EQ(turned->height(), 4);
    EXPECT_EQ(turned->format(), format);
    EXPECT_EQ(turned->mipmapCount(), 1);
    EXPECT_EQ(turned->GetPixel(0, 3), ori->GetPixel(0, 0));
    EXPECT_EQ(turned->GetPixel(1, 0), ori->GetPixel(3, 1));
    // The expected value is read from the source texture, not from Tag, because R8 has already
    // lost the green and blue parts there.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_EQ(turned->GetPixel(j, 3 - i), ori->GetPixel(i, j)) << i << "," << j;
  }
  auto locked = Tagged(2, 2);
  // The second argument gives up the CPU copy of the pixels, so the texture can no longer be read.
  locked->Apply(false, true);
  EXPECT_THROW(P::Texture2DRotate(locked), std::invalid_argument);
  EXPECT_THROW(P::Texture2DRotate(nullptr), std::invalid_argument);
}

TEST_F(PublicUtilTexturesTest, ReadBacksTruncateTheRectangleAndRestoreTheActiveTarget) {
  auto source = Tagged(40, 8);
  auto mine = RenderTexture::Create(4, 4);
  // A target other than null is made active first, so that restoring it can be told apart from
  // merely clearing it.
  RenderTexture::set_active(mine);
  // The fractions are cut off, not rounded: x 10.7 becomes 10, width 20.9 becomes 20 and height
  // 5.2 becomes 5. The last pixel read is therefore (10 + 19, 4) = (29, 4); rounding would have
  // started at 11 and read 21 columns.
  auto read = P::Texture2Texture2d(source, Rect{10.7f, 0, 20.9f, 5.2f});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width(), 20);
  EXPECT_EQ(read->height(), 5);
  EXPECT_EQ(read->format(), TextureFormat::RGBA32);
  EXPECT_EQ(read->mipmapCount(), 1);
  EXPECT_EQ(read->GetPixel(0, 0), Tag(10, 0));
  EXPECT_EQ(read->GetPixel(19, 4), Tag(29, 4));
  EXPECT_EQ(RenderTexture::active(), mine);
  // One temporary was taken and none is still held, so the read-back returned what it borrowed.
  // The same count is checked again after the refusals to show that they borrowed nothing.
  EXPECT_EQ(RenderTexture::temporaryStats().taken, 1);
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);

  // Sizes under one pixel, past the limits or not numbers give null; nothing is taken or read.
  const Rect refused[] = {{0, 0, 0.9f, 5}, {0, 0, -3, 5}, {0, 0, 5, 0}, {0, 0, NAN, 5}, {0, 0, 5, INFINITY},
                          {0, 0, 1e9f, 5}, {0, 0, 16384, 16384}};
  // 0.9 truncates to a width of 0. NaN and infinity have to be caught while still floats, since
  // converting them to an integer is undefined in C++.
  for (const Rect& r : refused) EXPECT_FALSE(P::Texture2Texture2d(source, r)) << r.ToString();
  // The reference still points at an object after DestroyImmediate, so this differs from passing
  // nullptr, yet both must give null.
  auto gone = Tagged(2, 2);
  engine::DestroyImmediate(gone);
  EXPECT_FALSE(P::Texture2Texture2d(gone, Rect{0, 0, 1, 1}));
  EXPECT_FALSE(P::Texture2Texture2d(nullptr, Rect{0, 0, 1, 1}));
  EXPECT_EQ(RenderTexture::temporaryStats().taken, 1);

  // A render texture reads back as ARGB32 and stays the active target.
  auto rt = RenderTexture::Create(3, 2);
  rt->Fill(Color{0, 0, 1, 1});
  // One odd pixel in the top-right corner exposes a flipped or mirrored read-back, which the
  // uniform fill would hide.
  rt->SetTexel(2, 1, Tag(7, 9));
  // Makes the other target active again, so that finding `rt` active afterwards proves the call
  // itself switched it, unlike Texture2Texture2d, which restores the previous one.
  RenderTexture::set_active(mine);
  auto back = P::RenderTexture2Texture2d(rt);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format(), TextureFormat::ARGB32);
  EXPECT_EQ(back->width(), 3);
  EXPECT_EQ(back->height(), 2);
  EXPECT_EQ(back->GetPixel(0, 0), (Color{0, 0, 1, 1}));
  EXPECT_EQ(back->GetPixel(2, 1), Tag(7, 9));
  EXPECT_EQ(RenderTexture::active(), rt);
  EXPECT_FALSE(P::RenderTexture2Texture2d(nullptr));
}

TEST_F(PublicUtilTexturesTest, CopyOrCutPlacesTheRegionAndRefusesRegionsOutsideEitherTexture) {
  auto source = Tagged(8, 8);
  // The first rectangle is the source region. In the second, x and y are where the region lands
  // and width and height are the size of the new texture, here 6 x 4 with the region at (1, 1).
  auto cut = P::CopyOrCutTexture2d(source, RectInt{2, 3, 3, 2}, RectInt{1, 1, 6, 4});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width(), 6);
  EXPECT_EQ(cut->height(), 4);
  EXPECT_EQ(cut->format(), TextureFormat::RGBA32);
  EXPECT_EQ(cut->applyCount(), 0);  // copied on the device, never uploaded from the CPU
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // The 3 x 2 region covers x 1..3 and y 1..2 of the result. Its pixel (1, 1) comes from
      // source (2, 3), hence the shift by (1, 2); pixels around it must hold the default colour.
      const bool inRegion = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(cut->GetPixel(x, y), inRegion ? Tag(x + 1, y + 2) : Color{}) << x << "," << y;
    }
  auto whole = P::CaptureTexture2d(Tagged(3, 5, TextureFormat::RGB565));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->format(), TextureFormat::RGB565);
  // RGB565 rounds the channels, so the expected pixel comes from a second texture made the same
  // way and not from Tag.
  EXPECT_EQ(whole->GetPixel(2, 4), Tagged(3, 5, TextureFormat::RGB565)->GetPixel(2, 4));
  EXPECT_FALSE(P::CaptureTexture2d(nullptr));

  // Refusals are expected to be silent: a null result is the sole signal, and the capture must
  // stay empty to the end.
  engine::Debug::Capture capture;
  struct Refused {
    const char* name;
    RectInt cut, target;
  };
  // Each row breaks one bound, for example 6 + 3 = 9 is past the source width of 8, and 4 + 3 = 7
  // is past the target width of 6. In the INT_MAX position rows, adding the width in plain int
  // would overflow, so the bounds test must not depend on that sum.
  const Refused refused[] = {
      {"past the source's right edge", {6, 0, 3, 2}, {0, 0, 8, 8}},
      {"below the source", {0, -1, 2, 2}, {0, 0, 8, 8}},
      {"an empty region", {0, 0, 0, 2}, {0, 0, 8, 8}},
      {"larger than the target", {0, 0, 3, 3}, {0, 0, 2, 2}},
      {"pushed out of the target", {0, 0, 3, 2}, {4, 0, 6, 6}},
      {"a negative target position", {0, 0, 2, 2}, {-1, 0, 6, 6}},
      {"an empty target", {0, 0, 1, 1}, {0, 0, 0, 6}},
      {"a target past the limits", {0, 0, 1, 1}, {0, 0, INT_MAX, 1}},
      {"a region at the integer limit", {INT_MAX, 0, 1, 1}, {0, 0, 8, 8}},
      {"a target position at the integer limit", {0, 0, 2, 2}, {INT_MAX, 0, 8, 8}},
  };
  for (const Refused& r : refused) EXPECT_FALSE(P::CopyOrCutTexture2d(source, r.cut, r.target)) << r.name;
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PublicUtilTexturesTest, CaptureRenderTextureLeavesNoIntermediateAlive) {
  auto rt = RenderTexture::Create(2, 2);
  rt->Fill(Tag(3, 4));
  // The replacement of the read-back hands out the intermediate it makes, so it can be watched.
  Ref<Texture2D> intermediate;
  // The slot is cleared before the inner call; otherwise that call would enter this replacement
  // again instead of the real read-back.
  P::Hotfix0_RenderTexture2Texture2d.Set([&](const Ref<RenderTexture>& r) {
    P::Hotfix0_RenderTexture2Texture2d.Clear();
    intermediate = P::RenderTexture2Texture2d(r);
    return intermediate;
  });
  auto captured = P::CaptureRenderTexture(rt);
  ASSERT_TRUE(captured);
  // Asks whether the replacement ran and stored a pointer. It uses get() because the object behind
  // it is expected to be destroyed by now.
  ASSERT_TRUE(intermediate.get());
  EXPECT_TRUE(intermediate->IsDestroyed());
  EXPECT_EQ(captured->format(), TextureFormat::ARGB32);
  EXPECT_EQ(captured->GetPixel(1, 1), Tag(3, 4));
  EXPECT_FALSE(P::CaptureRenderTexture(nullptr));
}

TEST_F(PublicUtilTexturesTest, WrapperRegionsBecomeUprightTexturesAndSprites) {
  // Wrapper regions count from the atlas's top-left corner: (4, 10, 30, 50) is the pixels
  // x 4..33, y 4..53 from the bottom of a 64 x 64 atlas.
  auto atlas = Tagged(64, 64);
  auto root = std::make_shared<ui::Vexa>(atlas);
  // The flip to bottom-up rows is 64 - 10 - 50 = 4, so the region's lowest row is atlas row 4.
  auto plain = std::make_shared<ui::Vexa>(root, Rect{4, 10, 30, 50}, false);
  auto upright = P::Vexa2Texture2d(plain);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->width(), 30);
  EXPECT_EQ(upright->height(), 50);
  EXPECT_EQ(upright->GetPixel(0, 0), Tag(4, 4));
  EXPECT_EQ(upright->GetPixel(29, 49), Tag(33, 53));

  // Stored turned: 30 wide and 50 high as shown, a 50 x 30 region (x 4..53, y 24..53) in the
  // atlas, read and turned back to 30 x 50; the region read is destroyed.
  auto turned = std::make_shared<ui::Vexa>(root, Rect{4, 10, 50, 30}, true);
  // For a turned wrapper the shown width is the stored region's height, so 50 x 30 in the atlas
  // reports 30 wide. The region's lowest row is 64 - 10 - 30 = 24.
  ASSERT_EQ(turned->width(), 30);
  Ref<Texture2D> region;
  // Same device as for the render texture: the replacement removes itself, runs the real read and
  // keeps the region so its destruction can be checked.
  P::Hotfix0_Texture2Texture2d.Set([&](const Ref<engine::Texture>& t, Rect r) {
    P::Hotfix0_Texture2Texture2d.Clear();
    region = P::Texture2Texture2d(t, r);
    return region;
  });
  auto back = P::Vexa2Texture2d(turned);
  ASSERT_TRUE(back);
  ASSERT_TRUE(region.get());
  EXPECT_TRUE(region->IsDestroyed());
  EXPECT_EQ(back->width(), 30);
  EXPECT_EQ(back->height(), 50);
  // i runs along the atlas x axis and j along y. Region pixel (0, 0), at atlas (4, 24), ends at
  // (0, 49), the top left of the upright texture. The samples take both ends of each axis and one
  // column between.
  for (int i : {0, 17, 49})
    for (int j : {0, 29}) EXPECT_EQ(back->GetPixel(j, 49 - i), Tag(4 + i, 24 + j)) << i << "," << j;

  // This sprite sits on a freshly made 30 x 50 texture, so its rectangle starts at 0. The version
  // without rotation below shares the atlas and carries the region's place in it instead, already
  // converted to bottom-up rows.
  auto sprite = P::Vexa2Sprite(plain);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->rect(), (Rect{0, 0, 30, 50}));
  EXPECT_EQ(sprite->pivot(), (Vector2{0, 0}));
  EXPECT_EQ(sprite->texture()->GetPixel(0, 0), Tag(4, 4));
  auto direct = P::Vexa2SpriteWithoutRotation(plain);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->texture(), atlas);
  EXPECT_EQ(direct->rect(), (Rect{4, 4, 30, 50}));
  EXPECT_EQ(direct->pivot(), (Vector2{0, 0}));
  EXPECT_EQ(P::Texture2Sprite(atlas)->rect(), (Rect{0, 0, 64, 64}));

  EXPECT_FALSE(P::Vexa2Texture2d(nullptr));
  EXPECT_FALSE(P::Vexa2Sprite(nullptr));
  EXPECT_FALSE(P::Vexa2SpriteWithoutRotation(nullptr));
  EXPECT_FALSE(P::Texture2Sprite(nullptr));
  // A missing wrapper gives null, but a wrapper that exists without a texture is an error and
  // throws.
  auto overNothing = std::make_shared<ui::Vexa>();
  EXPECT_THROW(P::Vexa2Texture2d(overNothing), std::invalid_argument);
  EXPECT_THROW(P::Vexa2SpriteWithoutRotation(overNothing), std::invalid_argument);
  // A render texture is still a texture for a wrapper, but a sprite needs a Texture2D, so the
  // direct sprite is refused.
  auto overTarget = std::make_shared<ui::Vexa>(RenderTexture::Create(8, 8));
  EXPECT_THROW(P::Vexa2SpriteWithoutRotation(overTarget), std::invalid_argument);
}

TEST_F(PublicUtilTexturesTest, ImageRectanglesMapToTheUVsTheyShow) {
  auto whole100x50 = std::make_shared<ui::Vexa>(Texture2D::Create(100, 50));
  auto grid30 = std::make_shared<ui::Vexa>(Texture2D::Create(30, 30));
  // Stored turned in a 64 x 64 atlas: UV rectangle (0, 0.75, 0.5, 0.25), shown 16 x 32.
  auto turned = std::make_shared<ui::Vexa>(std::make_shared<ui::Vexa>(Texture2D::Create(64, 64)),
                                           Rect{0, 0, 32, 16}, true);
  // The region touches the top of the atlas, so V starts at (64 - 16) / 64 = 0.75, with extents 32
  // / 64 = 0.5 and 16 / 64 = 0.25.
  ASSERT_EQ(turned->uvRect(), (Rect{0, 0.75f, 0.5f, 0.25f}));
  // `local` counts down from the image's top left, while `result` and `uv` count up from the
  // bottom. For "partly outside", {50, -10, 100, 20} is clipped to x 50..100 and y 0..10 of a 100
  // x 50 image, giving U 0.5..1 and V 1 - 10 / 50 = 0.8 up to 1.
  struct Case {
    const char* name;
    std::shared_ptr<ui::Vexa> tex;
    Vector2 size;
    std::optional<Rect> grid;
    Rect local;
    Rect result;
    std::array<Vector2, 4> uv;
  };
  // The grid's centre cell starts 10 pixels into a 30-pixel texture and is 10 wide, so both its
  // offset and its size are one third.
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {"left half", whole100x50, {100, 50}, {}, {0, 0, 50, 50}, {0, 0, 0.5f, 1}, {{{0, 0}, {0, 1}, {0.5f, 1}, {0.5f, 0}}}},
      {"lower half on screen", whole100x50, {100, 50}, {}, {0, 25, 100, 25}, {0, 0, 1, 0.5f},
       {{{0, 0}, {0, 0.5f}, {1, 0.5f}, {1, 0}}}},
      {"partly outside", whole100x50, {100, 50}, {}, {50, -10, 100, 20}, {0.5f, 0.8f, 0.5f, 0.2f},
       {{{0.5f, 0.8f}, {0.5f, 1}, {1, 1}, {1, 0.8f}}}},
      {"entirely outside", whole100x50, {100, 50}, {}, {200, 0, 10, 10}, {0, 1, 0, 0}, {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}}},
      {"empty rectangle", whole100x50, {100, 50}, {}, {10, 10, 0, 5}, {0, 1, 0, 0}, {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}}},
      {"nine-slice centre cell", grid30, {90, 30}, Rect{10, 10, 10, 10}, {10, 10, 70, 10}, {third, third, third, third},
       {{{third, third}, {third, 2 * third}, {2 * third, 2 * third}, {2 * third, third}}}},
      {"nine-slice whole image", grid30, {90, 30}, Rect{10, 10, 10, 10}, {0, 0, 90, 30}, {third, third, third, third},
       {{{third, third}, {third, 2 * third}, {2 * third, 2 * third}, {2 * third, third}}}},
      {"image smaller than its borders", grid30, {10, 10}, Rect{10, 10, 10, 10}, {0, 0, 10, 10},
       {third, third, 0, 0}, {{{third, third}, {third, third}, {third, third}, {third, third}}}},
      {"zero-size image", whole100x50, {0, 0}, {}, {0, 0, 10, 10}, {0, 0, 0, 0}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
      // Turned inside U: (x, y) becomes (x0 + y1 - y, y0 + x - x0) with x0 0, y0 0.75, y1 1.
      {"rotated wrapper", turned, {16, 32}, {}, {0, 0, 16, 32}, {0, 0.75f, 0.5f, 0.25f},
       {{{0.25f, 0.75f}, {0, 0.75f}, {0, 1.25f}, {0.25f, 1.25f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = ImageOf(c.tex, c.size.x, c.size.y);
    image->set_scale9Grid(c.grid);
    // A fresh array per case, so that corners left unwritten cannot pass on values from the case
    // before.
    std::array<Vector2, 4> uv{};
    const Rect r = P::GetImageUVRect(image, c.local, uv);
    ExpectRect(r, c.result);
    ExpectUV(uv, c.uv);
    // The zero-size image is the reason for this check: dividing its zero extents by each other
    // would yield NaN.
    for (const Vector2& p : uv) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
  }
  std::array<Vector2, 4> uv{};
  EXPECT_THROW(P::GetImageUVRect(nullptr, Rect{}, uv), std::invalid_argument);
  EXPECT_THROW(P::GetImageUVRect(ImageOf(nullptr, 10, 10), Rect{}, uv), std::invalid_argument);
}

// Sets up a camera, a background object and two pictures for SetRendererTextureBackground. The
// image begins at x 25 and the tests pass its size, 50 x 50, so over a 100-wide picture it should
// show U 0.25..0.75.
class BackgroundTest : public PublicUtilTexturesTest {
 protected:
  void SetUp() override {
    PublicUtilTexturesTest::SetUp();
    // The tests never pass this shader to the call, yet the material made there must use it, so it
    // has to exist beforehand.
    shader = engine::New<engine::Shader>("Game/FullScreen");
    auto camGo = engine::GameObject::Create("Camera");
    camera = camGo->AddComponent<engine::Camera>();
    camera->set_farClipPlane(500);
    background = engine::GameObject::Create("Background")->transform();
    // The depth 9 differs from the far plane's 500, so the move is visible, while x and y must
    // come through unchanged.
    background->set_position({3, 4, 9});
    // image1 shows a 100 x 50 picture; the image stands over its middle 50 x 50.
    picture1 = Texture2D::Create(100, 50);
    picture2 = Texture2D::Create(100, 50);
    image1 = ui::GObject::Make<ui::GImage>();
    image1->set_texture(std::make_shared<ui::Vexa>(picture1));
    image1->displayObject()->SetSize(100, 50);
    image2 = ui::GObject::Make<ui::GImage>();
    image2->set_texture(std::make_shared<ui::Vexa>(picture2));
    image2->displayObject()->SetSize(100, 50);
    image = ui::DisplayObject::Make<ui::Image>();
    image->SetXY(25, 0);
  }
  // Usable once the background has a MeshFilter, which the first SetRendererTextureBackground call
  // adds; before that there is no component to ask. MaterialOf has the same condition.
  Ref<engine::Mesh> MeshOf() const { return background->gameObject()->GetComponent<engine::MeshFilter>()->sharedMesh(); }
  Ref<engine::Material> MaterialOf() const {
    return background->gameObject()->GetComponent<engine::MeshRenderer>()->sharedMaterial();
  }

  Ref<engine::Shader> shader;
  Ref<engine::Camera> camera;
  Ref<engine::Transform> background;
  Ref<Texture2D> picture1, picture2;
  std::shared_ptr<ui::GImage> image1, image2;
  std::shared_ptr<ui::Image> image;
};

TEST_F(BackgroundTest, TheQuadCoversTheViewWithTheUVsOfThePicturesUnderTheImage) {
  P::SetRendererTextureBackground(camera, background, image, 50, 50, image1, nullptr);
  EXPECT_EQ(background->position(), (engine::Vector3{3, 4, 500}));
  auto mesh = MeshOf();
  ASSERT_TRUE(mesh);
  // The corners run bottom left, top left, top right, bottom right, matching the UV order, so
  // vertex and UV pair up by index.
  EXPECT_EQ(mesh->vertices(), (std::vector<engine::Vector3>{{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}));
  EXPECT_EQ(mesh->uv(), (std::vector<Vector2>{{0.25f, 0}, {0.25f, 1}, {0.75f, 1}, {0.75f, 0}}));
  EXPECT_TRUE(mesh->uv2().empty());
  EXPECT_EQ(mesh->colors32(), std::vector<engine::Color32>(4, engine::Color32{255, 255, 255, 255}));
  // Two triangles share the diagonal from corner 0 to corner 2 and are wound the same way.
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  auto renderer = background->gameObject()->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(renderer->shadowCastingMode(), engine::ShadowCastingMode::Off);
  EXPECT_FALSE(renderer->receiveShadows());
  auto material = MaterialOf();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->shader(), shader);
  EXPECT_EQ(material->mainTexture(), Ref<engine::Texture>(picture1));
  EXPECT_FALSE(material->GetTexture("_Tex2"));

  // Again with image2: the object keeps one filter and renderer; the first mesh and material go
  // at the end of the frame.
  P::SetRendererTextureBackground(camera, background, image, 50, 50, image1, image2);
  // Three components are the transform, the mesh filter and the renderer; a second call that added
  // its own would raise the count.
  EXPECT_EQ(background->gameObject()->componentCount(), 3);
  EXPECT_EQ(MeshOf()->uv2(), (std::vector<Vector2>{{0.25f, 0}, {0.25f, 1}, {0.75f, 1}, {0.75f, 0}}));
  EXPECT_EQ(MaterialOf()->GetTexture("_Tex2"), Ref<engine::Texture>(picture2));
  // Destruction is deferred, so a frame must pass before the old mesh and material report it.
  engine::Engine::Step(0.02f);
  EXPECT_TRUE(mesh->IsDestroyed());
  EXPECT_TRUE(material->IsDestroyed());
  EXPECT_FALSE(MeshOf()->IsDestroyed());

  // A mesh and material of the script's own are replaced, never destroyed.
  auto own = engine::New<engine::Mesh>();
  auto ownMaterial = engine::New<engine::Material>(shader);
  background->gameObject()->GetComponent<engine::MeshFilter>()->set_sharedMesh(own);
  background->gameObject()->GetComponent<engine::MeshRenderer>()->set_sharedMaterial(ownMaterial);
  P::SetRendererTextureBackground(camera, background, image, 50, 50, image1, nullptr);
  engine::Engine::Step(0.02f);
  EXPECT_FALSE(own->IsDestroyed());
  EXPECT_FALSE(ownMaterial->IsDestroyed());
}

TEST_F(BackgroundTest, ARotatedPictureTurnsOnlyTheUVsAndMissingArgumentsFail) {
  auto atlas = std::make_shared<ui::Vexa>(Texture2D::Create(64, 64));
  image1->set_texture(std::make_shared<ui::Vexa>(atlas, Rect{0, 0, 32, 16}, true));
  image1->displayObject()->SetSize(16, 32);
  // Moved to the origin and sized 16 x 32, the image covers the whole turned picture, so the UVs
  // equal those of the "rotated wrapper" case. The vertices must stay as they were.
  image->SetXY(0, 0);
  P::SetRendererTextureBackground(camera, background, image, 16, 32, image1, nullptr);
  EXPECT_EQ(MeshOf()->vertices(), (std::vector<engine::Vector3>{{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}));
  EXPECT_EQ(MeshOf()->uv(), (std::vector<Vector2>{{0.25f, 0.75f}, {0, 0.75f}, {0, 1.25f}, {0.25f, 1.25f}}));

  // A GObject that is not a GImage, used to show that a wrong type fails like a missing argument.
  // For image2 null is fine, but a wrong type is not.
  auto graph = ui::GObject::Make<ui::GGraph>();
  struct Failure {
    const char* name;
    std::function<void()> call;
  };
  // The calls are wrapped in lambdas so that each one runs inside EXPECT_THROW and not while the
  // table is built.
  const Failure failures[] = {
      {"no camera", [&] { P::SetRendererTextureBackground(nullptr, background, image, 1, 1, image1, nullptr); }},
      {"no background", [&] { P::SetRendererTextureBackground(camera, nullptr, image, 1, 1, image1, nullptr); }},
      {"no image", [&] { P::SetRendererTextureBackground(camera, background, nullptr, 1, 1, image1, nullptr); }},
      {"no image1", [&] { P::SetRendererTextureBackground(camera, background, image, 1, 1, nullptr, nullptr); }},
      {"image1 not an image", [&] { P::SetRendererTextureBackground(camera, background, image, 1, 1, graph, nullptr); }},
      {"image2 not an image", [&] { P::SetRendererTextureBackground(camera, background, image, 1, 1, image1, graph); }},
  };
  for (const Failure& f : failures) EXPECT_THROW(f.call(), std::invalid_argument) << f.name;
}

TEST_F(BackgroundTest, ScriptsFillUVTablesInPlaceAndAReplacementFillsTheCallersArray) {
  SetGlobal("image", image);
  SetGlobal("image1", image1);
  SetGlobal("camera", camera);
  SetGlobal("background", background);
  // Lua counts from 1, so uv[3] is the top-right corner, (0.5, 1) for the left half of the
  // picture. The error checks look for the method or argument name in the message. The replacement
  // is installed last because later calls to GetImageUVRect go to it.
  Run(R"(
    local P = QelGame.PublicUtil
    local uv = {}
    local r = P.GetImageUVRect(image1.displayObject, Engine.Rect(0, 0, 50, 50), uv)
    assert(#uv == 4 and r.width == 0.5 and r.height == 1, #uv)
    assert(uv[3].x == 0.5 and uv[3].y == 1 and uv[4].y == 0)
    -- tables stand for integer rectangles, and only integers do
    local t = P.CopyOrCutTexture2d(image1.texture.nativeTexture, {x = 0, y = 0, width = 2, height = 2}, Engine.RectInt(0, 0, 4, 4))
    assert(t.width == 4 and t.height == 4)
    local ok, err = pcall(P.CopyOrCutTexture2d, t, {0, 0, 1.5, 2}, {0, 0, 4, 4})
    assert(not ok and err:find("CopyOrCutTexture2d"), err)
    ok, err = pcall(P.GetImageUVRect, image1.displayObject, Engine.Rect(0, 0, 1, 1), nil)
    assert(not ok and err:find("GetImageUVRect"), err)
    ok, err = pcall(P.GetImageUVRect, image1.displayObject, Engine.Rect(0, 0, 1, 1), {1, 2, 3})
    assert(not ok, "an array of numbers is not one of 2D vectors")
    ok, err = pcall(P.SetRendererTextureBackground, camera, background, image, 50, 50, nil, nil)
    assert(not ok and err:find("image1"), err)
    ok, err = pcall(P.Texture2DRotate, nil)
    assert(not ok and err:find("ori"), err)
    -- a replacement fills the array of a C++ caller
    P.__Hotfix0_GetImageUVRect = function(img, rect, arr)
      for i = 1, 4 do arr[i] = Engine.Vector2(i, -i) end
      return Engine.Rect(0, 0, 1, 1)
    end
    P.SetRendererTextureBackground(camera, background, image, 50, 50, image1, nil)
  )");
  // The mesh carries the values the script wrote, (1, -1) to (4, -4), so the Lua table was copied
  // back into the array of the C++ caller.
  EXPECT_EQ(MeshOf()->uv(), (std::vector<Vector2>{{1, -1}, {2, -2}, {3, -3}, {4, -4}}));
}

}  // namespace
}  // namespace restest
