// Texture wrappers over engine textures and sprites, and fonts by name.
#include <gtest/gtest.h>

#include "engine/Font.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "ui/Fonts.h"
#include "ui/GObjects.h"
#include "ui/UIConfig.h"
#include "ui/Vexa.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

using ui::Vexa;

class TextureFontTest : public UITest {};

TEST_F(TextureFontTest, DisposeReleasesTheTextureAsTheDestroyMethodSays) {
  struct Case {
    ui::DestroyMethod method;
    bool textureGone;
  };
  for (const Case c : {Case{ui::DestroyMethod::Destroy, true}, Case{ui::DestroyMethod::Unload, true},
                       Case{ui::DestroyMethod::None, false}}) {
    auto tex = engine::Texture2D::Create(8, 4);
    auto root = std::make_shared<Vexa>(engine::Ref<engine::Texture>(tex));
    root->set_destroyMethod(c.method);
    auto sub = std::make_shared<Vexa>(root, engine::Rect{0, 0, 4, 4}, false);
    EXPECT_EQ(sub->nativeTexture(), tex);
    sub->Dispose();  // a sub-texture never owns the texture
    EXPECT_TRUE(tex);
    root->refCount = 5;
    root->Dispose();
    EXPECT_EQ(!tex, c.textureGone) << static_cast<int>(c.method);
    EXPECT_EQ(root->refCount, 5);  // the count is its holders', not the wrapper's
    root->Dispose();               // again: nothing
  }
}

TEST_F(TextureFontTest, TheEmptyWrapperIsSharedAndSurvivesDispose) {
  auto empty = Vexa::Empty();
  EXPECT_EQ(empty, Vexa::Empty());
  empty->Dispose();
  EXPECT_FALSE(empty->disposed());
  EXPECT_FALSE(empty->nativeTexture());
  Vexa overNothing;
  overNothing.Dispose();
  EXPECT_EQ(overNothing.width(), 0);
}

TEST_F(TextureFontTest, SubTexturesMapRegionsAndSpritesToTextureCoordinates) {
  auto tex = engine::Texture2D::Create(100, 50);
  auto root = std::make_shared<Vexa>(engine::Ref<engine::Texture>(tex));
  EXPECT_EQ(root->width(), 100);
  // A region 30 wide and 50 high stored turned: the wrapper is 50 x 30.
  Vexa turned(root, {10, 0, 30, 50}, true);
  EXPECT_EQ(turned.width(), 50);
  EXPECT_EQ(turned.height(), 30);
  EXPECT_TRUE(turned.rotated());
  EXPECT_FLOAT_EQ(turned.uvRect().x, 0.1f);
  EXPECT_FLOAT_EQ(turned.uvRect().width, 0.3f);
  // A sprite at the bottom-left 20 x 10 pixels is the region (0, 40) from the top.
  auto sprite = engine::Sprite::Create(tex, {0, 0, 20, 10});
  Vexa fromSprite(root, sprite);
  EXPECT_EQ(fromSprite.region().y, 40);
  EXPECT_FLOAT_EQ(fromSprite.uvRect().y, 0);
  EXPECT_FLOAT_EQ(fromSprite.uvRect().height, 0.2f);
  EXPECT_EQ(fromSprite.root(), root);
  // A sub-texture of a sub-texture stands on the same root.
  Vexa nested(std::make_shared<Vexa>(root, engine::Rect{0, 0, 10, 10}, false), engine::Rect{1, 1, 2, 2}, false);
  EXPECT_EQ(nested.root(), root);
}

TEST_F(TextureFontTest, TextsResolveTheirFontByNameOrTheDefaultFont) {
  auto arial = std::make_shared<ui::DynamicFont>("Arial", engine::New<engine::Font>("arial"));
  auto engineFont = engine::New<engine::Font>("main");
  auto main = std::make_shared<ui::DynamicFont>("Main", engineFont, ui::DestroyMethod::Destroy);
  ui::FontManager::RegisterFont(arial);
  ui::FontManager::RegisterFont(main, "Main");
  ui::UIConfig::defaultFont = "Main";
  auto named = ui::GObject::Make<ui::GTextField>();
  ui::TextFormat f;
  f.font = "Arial";
  named->set_textFormat(f);
  auto plain = ui::GObject::Make<ui::GTextField>();
  EXPECT_EQ(named->font(), arial);
  EXPECT_EQ(plain->font(), main);
  // A new default font is taken when the format is assigned again.
  auto other = std::make_shared<ui::DynamicFont>("Other", nullptr);
  ui::FontManager::RegisterFont(other);
  ui::UIConfig::defaultFont = "Other";
  EXPECT_EQ(plain->font(), main);
  plain->set_textFormat(plain->textFormat());
  EXPECT_EQ(plain->font(), other);
  // An unknown name gives one placeholder of that name.
  EXPECT_EQ(ui::FontManager::GetFont("Nope"), ui::FontManager::GetFont("Nope"));
  EXPECT_EQ(ui::FontManager::GetFont("Nope")->name(), "Nope");
  // Unregistering disposes, releasing the engine font as its mode says.
  ui::FontManager::UnregisterFont(main);
  EXPECT_TRUE(main->disposed());
  EXPECT_FALSE(engineFont);
  EXPECT_EQ(ui::FontManager::FindFont("Main"), nullptr);
}

}  // namespace
}  // namespace uitest
