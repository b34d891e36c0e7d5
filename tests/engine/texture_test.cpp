// Textures, sprites, render targets, shaders and materials of the headless engine.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/Debug.h"
#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

namespace enginetest {
namespace {

using engine::Color;
using engine::TextureFormat;
using engine::Texture2D;

class TextureTest : public EngineTest {};

// The comparison is inclusive, so a tolerance of 0 demands exact equality.
bool Near(Color a, Color b, float tol) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
         std::fabs(a.a - b.a) <= tol;
}

// A 3 x 2 image whose every pixel differs, so a flipped or shifted row shows.
engine::Ref<Texture2D> Pattern() {
  auto t = Texture2D::Create(3, 2, TextureFormat::RGBA32, false);
  // Red and alpha vary with x and green with y. Pixel (2, 1), for instance, is {1, 1, 0.2, 0.5},
  // the value the sampling test expects.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) t->SetPixel(x, y, {x / 2.0f, static_cast<float>(y), 0.2f, 1.0f - 0.25f * x});
  return t;
}

TEST_F(TextureTest, PngRoundTripKeepsEveryPixelWithTheOriginAtTheBottomLeft) {
  auto src = Pattern();
  const auto png = src->EncodeToPNG();
  ASSERT_FALSE(png.empty());
  auto back = engine::DecodeTexture("back", png, false);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->width(), 3);
  ASSERT_EQ(back->height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(Near(back->GetPixel(x, y), src->GetPixel(x, y), 1 / 255.0f)) << x << "," << y;

  // JPEG keeps the size and, roughly, the colours of a flat image.
  auto flat = Texture2D::Create(16, 8);
  // JPEG is lossy, so a single flat colour is used and the tolerance is 0.03, almost eight steps
  // of 1/255.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) flat->SetPixel(x, y, {0.8f, 0.4f, 0.1f, 1});
  auto jpg = engine::DecodeTexture("jpg", flat->EncodeToJPG(90), false);
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->width(), 16);
  EXPECT_TRUE(Near(jpg->GetPixel(5, 5), {0.8f, 0.4f, 0.1f, 1}, 0.03f));
}

TEST_F(TextureTest, UndecodableOrOversizedImagesLeaveTheTextureAsItWas) {
  // An 8-byte signature and an IHDR claiming 100000 x 100000 pixels, and no image data.
  std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0x01, 0x86, 0xA0, 0, 0x01, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  auto good = Pattern()->EncodeToPNG();
  // Half of a real PNG starts out valid, so the failure comes later than it does for the five
  // stray bytes.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  const std::vector<std::vector<std::uint8_t>> cases = {{}, {1, 2, 3, 4, 5}, huge, truncated};
  for (const auto& bytes : cases) {
    auto t = Texture2D::Create(2, 2);
    t->SetPixel(0, 0, Color::red());
    engine::Debug::Capture cap;
    EXPECT_FALSE(t->LoadImage(bytes));
    // Counted before DecodeTexture is called, so the single error belongs to LoadImage.
    EXPECT_EQ(cap.Count(engine::LogType::Error), 1u);
    EXPECT_EQ(t->width(), 2);
    EXPECT_EQ(t->GetPixel(0, 0), Color::red());
    EXPECT_FALSE(engine::DecodeTexture("x", bytes, false));
  }
}

TEST_F(TextureTest, NonReadableTexturesRefuseCpuAccessButStillSample) {
  auto t = engine::DecodeTexture("t", Pattern()->EncodeToPNG(), true);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->isReadable());
  {
    // The refused calls return a fallback (a clear colour or empty data) and log one error apiece,
    // hence three.
    engine::Debug::Capture cap;
    EXPECT_EQ(t->GetPixel(1, 1), Color::clear());
    EXPECT_TRUE(t->EncodeToPNG().empty());
    EXPECT_TRUE(t->GetRawTextureData().empty());
    EXPECT_EQ(cap.Count(engine::LogType::Error), 3u);
  }
  EXPECT_TRUE(Near(t->SampleTexel(2, 1), {1, 1, 0.2f, 0.5f}, 1 / 255.0f));

  auto u = Pattern();
  // The second argument gives up CPU access once the pixels have been applied.
  u->Apply(true, true);
  EXPECT_FALSE(u->isReadable());
  EXPECT_EQ(u->applyCount(), 1);
}

// Channels that a format lacks read back as a default: 0 for a missing colour, 1 for a missing
// alpha. Alpha8 differs in that its colours read as 1. The tolerance is one step of the format's
// coarsest channel, such as 1/31 for the five-bit channels of RGB565. It is 0 for the half and
// float formats, because 0.25, 0.5 and 0.75 are exact in binary.
TEST_F(TextureTest, EveryCpuFormatStoresWhatItCanHold) {
  const Color c{0.25f, 0.5f, 0.75f, 0.5f};
  struct Case {
    TextureFormat format;
    int bytes;
    Color expected;
    float tol;
  };
  const Case cases[] = {
      {TextureFormat::Alpha8, 1, {1, 1, 1, 0.5f}, 1 / 255.0f},
      {TextureFormat::R8, 1, {0.25f, 0, 0, 1}, 1 / 255.0f},
      {TextureFormat::ARGB4444, 2, c, 1 / 15.0f},
      {TextureFormat::RGB565, 2, {0.25f, 0.5f, 0.75f, 1}, 1 / 31.0f},
      {TextureFormat::R16, 2, {0.25f, 0, 0, 1}, 1e-4f},
      {TextureFormat::RG16, 2, {0.25f, 0.5f, 0, 1}, 1 / 255.0f},
      {TextureFormat::RHalf, 2, {0.25f, 0, 0, 1}, 0},
      {TextureFormat::RGB24, 3, {0.25f, 0.5f, 0.75f, 1}, 1 / 255.0f},
      {TextureFormat::RGBA32, 4, c, 1 / 255.0f},
      {TextureFormat::ARGB32, 4, c, 1 / 255.0f},
      {TextureFormat::BGRA32, 4, c, 1 / 255.0f},
      {TextureFormat::RGHalf, 4, {0.25f, 0.5f, 0, 1}, 0},
      {TextureFormat::RFloat, 4, {0.25f, 0, 0, 1}, 0},
      {TextureFormat::RGBAHalf, 8, c, 0},
      {TextureFormat::RGFloat, 8, {0.25f, 0.5f, 0, 1}, 0},
      {TextureFormat::RGBAFloat, 16, c, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(engine::ToString(k.format)));
    auto t = Texture2D::Create(4, 4, k.format, false);
    ASSERT_TRUE(t);
    // A 4 x 4 image has 16 pixels, so RGB565 at 2 bytes each takes 32 bytes. No mip levels are
    // included.
    EXPECT_EQ(t->GetRawTextureData().size(), static_cast<std::size_t>(16 * k.bytes));
    t->SetPixel(3, 2, c);
    EXPECT_TRUE(Near(t->GetPixel(3, 2), k.expected, k.tol));
    // (2, 3) is the written position with its coordinates swapped, so mixing up x and y would show
    // here.
    EXPECT_EQ(t->GetPixel(2, 3), t->GetPixel(0, 0));  // other pixels untouched
  }
  // Byte order of the 32-bit layouts, and writes through the raw view.
  auto argb = Texture2D::Create(1, 1, TextureFormat::ARGB32, false);
  argb->SetPixel(0, 0, {1, 0, 0, 0.5f});
  // Alpha comes first in memory: 0.5 * 255 = 127.5, stored as 128. Red follows at index 1 and blue
  // is last at index 3.
  EXPECT_EQ(argb->GetRawTextureData()[0], 128);
  EXPECT_EQ(argb->GetRawTextureData()[1], 255);
  // The returned view refers to the texture's own bytes, so this write changes the pixel without a
  // further call.
  argb->GetRawTextureData()[3] = 255;
  EXPECT_TRUE(Near(argb->GetPixel(0, 0), {1, 0, 1, 128 / 255.0f}, 1e-6f));
}

TEST_F(TextureTest, HalfFloatsRoundTripTheirSpecialValues) {
  auto t = Texture2D::Create(1, 1, TextureFormat::RHalf, false);
  // These include the largest finite half (65504), the smallest normal one and the smallest
  // subnormal one. Each is exactly representable, so equality is required.
  const float values[] = {1.0f, -2.5f, 65504.0f, 6.1035156e-05f, 5.9604645e-08f, 0.0f};
  for (float v : values) {
    t->SetPixel(0, 0, {v, 0, 0, 1});
    EXPECT_EQ(t->GetPixel(0, 0).r, v);
  }
  // Values beyond 65504 do not fit a half and become infinity; they are not clamped.
  t->SetPixel(0, 0, {1e6f, 0, 0, 1});
  EXPECT_TRUE(std::isinf(t->GetPixel(0, 0).r));
  // Halves just above 1 lie 1/1024 apart, so 1/4096 is a quarter of a step and the nearest half is
  // 1.
  t->SetPixel(0, 0, {1.0f + 1.0f / 4096, 0, 0, 1});  // halfway below the next half: rounds to even
  EXPECT_EQ(t->GetPixel(0, 0).r, 1.0f);
}

TEST_F(TextureTest, CreationRefusesWhatHasNoStore) {
  engine::Debug::Capture cap;
  EXPECT_FALSE(Texture2D::Create(0, 4));
  EXPECT_FALSE(Texture2D::Create(4, engine::Texture::kMaxSize + 1));
  // 16384 * 16384 pixels at 16 bytes each would take 4 GiB.
  EXPECT_FALSE(Texture2D::Create(16384, 16384, TextureFormat::RGBAFloat));
  EXPECT_FALSE(Texture2D::Create(4, 4, TextureFormat::ASTC_4x4));
  EXPECT_EQ(cap.Count(engine::LogType::Error), 4u);
  auto t = Texture2D::Create(4, 4);
  // Sixteen pixels of four bytes need 64 bytes, so 63 is one too few and the load is refused.
  EXPECT_FALSE(t->LoadRawTextureData(std::vector<std::uint8_t>(63)));
  // The default creation includes a mip chain: 4 x 4, 2 x 2 and 1 x 1.
  EXPECT_EQ(t->mipmapCount(), 3);
}

TEST_F(TextureTest, BlitScalesIntoATargetAndReadPixelsCopiesItBack) {
  auto src = Texture2D::Create(2, 2, TextureFormat::RGBA32, false);
  // Pixels are given row by row from the bottom: red and green below, blue and white above.
  src->SetPixels(std::vector<Color>{Color::red(), Color::green(), Color::blue(), Color::white()});
  // Point filtering keeps the four colours unmixed, so each source pixel becomes an exact 2 x 2
  // block. Target (2, 1) comes from source (1, 0), which is green.
  src->set_filterMode(engine::FilterMode::Point);
  auto rt = engine::RenderTexture::GetTemporary(4, 4);
  ASSERT_TRUE(rt);
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  engine::Graphics::Blit(src, rt);
  // Blit leaves its target active, and ReadPixels below depends on that because it is given no
  // source.
  EXPECT_EQ(engine::RenderTexture::active(), rt);

  auto dst = Texture2D::Create(4, 4, TextureFormat::RGBA32, false);
  // The fractional size must not make the copy reach beyond the 4 x 4 target.
  dst->ReadPixels({0, 0, 4.9f, 4.9f}, 0, 0);
  EXPECT_EQ(dst->GetPixel(1, 1), Color::red());
  EXPECT_EQ(dst->GetPixel(2, 1), Color::green());
  EXPECT_EQ(dst->GetPixel(0, 3), Color::blue());
  EXPECT_EQ(dst->GetPixel(3, 2), Color::white());

  engine::RenderTexture::ReleaseTemporary(rt);
  // Releasing the active target also clears the active slot, so later reads cannot hit a pooled
  // texture.
  EXPECT_FALSE(engine::RenderTexture::active());
  EXPECT_EQ(engine::RenderTexture::GetTemporary(4, 4), rt);   // reused
  EXPECT_NE(engine::RenderTexture::GetTemporary(4, 4), rt);   // in use: a new one
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 2);
}

TEST_F(TextureTest, SpritesCoverARegionInsideTheirTexture) {
  auto tex = Texture2D::Create(64, 32);
  tex->set_name("atlas");
  auto s = engine::Sprite::Create(tex, {16, 0, 16, 32}, {0.5f, 0});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->texture(), tex);
  EXPECT_EQ(s->rect(), (engine::Rect{16, 0, 16, 32}));
  {
    engine::Debug::Capture cap;
    // 60 + 8 = 68 runs past the texture's width of 64. The next two cases have no width and no
    // texture.
    EXPECT_FALSE(engine::Sprite::Create(tex, {60, 0, 8, 8}));
    EXPECT_FALSE(engine::Sprite::Create(tex, {0, 0, 0, 8}));
    EXPECT_FALSE(engine::Sprite::Create(nullptr, {0, 0, 1, 1}));
    EXPECT_EQ(cap.Count(engine::LogType::Error), 3u);
  }
  engine::DestroyImmediate(tex);
  // The sprite does not keep its texture alive; after the destruction its reference reads as
  // empty.
  EXPECT_FALSE(s->texture());
}

TEST_F(TextureTest, ShadersAreFoundByNameAndMaterialsKeepTheirValues) {
  auto shader = engine::New<engine::Shader>("Qel/Lit", std::vector<std::string>{"_MainTex", "_Color"}, 2450);
  shader->SetTag("RenderType", "Opaque");
  EXPECT_EQ(engine::Shader::Find("Qel/Lit"), shader);
  EXPECT_FALSE(engine::Shader::Find("Qel/None"));
  EXPECT_EQ(engine::Shader::PropertyToID("_Color"), engine::Shader::PropertyToID("_Color"));
  EXPECT_EQ(engine::Shader::PropertyToID(""), 0);

  auto tex = Texture2D::Create(2, 2);
  engine::Material m(shader);
  m.SetColor("_Color", Color::red());
  m.set_mainTexture(tex);
  m.EnableKeyword("FOG");
  // The material has set no queue of its own and reports the one its shader was created with.
  EXPECT_EQ(m.renderQueue(), 2450);
  EXPECT_EQ(m.GetTag("RenderType"), "Opaque");
  EXPECT_TRUE(m.HasProperty("_MainTex"));
  EXPECT_FALSE(m.HasProperty("_Other"));
  // The copy takes over values, texture and keywords but gets its own instance ID.
  engine::Material copy(m);
  EXPECT_EQ(copy.color(), Color::red());
  EXPECT_EQ(copy.mainTexture(), tex);
  EXPECT_TRUE(copy.IsKeywordEnabled("FOG"));
  EXPECT_NE(copy.GetInstanceID(), m.GetInstanceID());

  engine::DestroyImmediate(shader);
  EXPECT_FALSE(engine::Shader::Find("Qel/Lit"));
  // The material outlives its shader and sees an empty reference, and the name can no longer be
  // found.
  EXPECT_FALSE(m.shader());

  // Global keywords and textures are set on Shader itself and need no material. The texture is
  // stored by name and read back through the name's ID.
  engine::Shader::EnableKeyword("____QEL_SHADOW_OFF");
  engine::Shader::SetGlobalTexture("_CarPaint", tex);
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled("____QEL_SHADOW_OFF"));
  EXPECT_EQ(engine::Shader::GetGlobalTexture(engine::Shader::PropertyToID("_CarPaint")), tex);
}

}  // namespace
}  // namespace enginetest
