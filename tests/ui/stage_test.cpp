// The UI root's content scale, the stage reset that keeps the root, and UI sounds.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Debug.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"
#include "ui/UIState.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

using ui::GRoot;
using ui::Stage;

// Drives the stage and the UI root together and checks the state they share: screen size, content
// scale, children, focus, listeners and the list of played sounds. A screen size goes in through
// the stage, the root turns it into a scale and a logical size, and the tests read both back. The
// root is created by the first call that asks for it, so a test that needs a stage without one
// must not call GRoot::inst().
class StageTest : public UITest {};

// The scale is the smaller of screen width over design width and screen height over design height.
// With orientation ignored, 2400x1080 against 720x1280 gives min(3.33, 0.84375) = 0.84375.
// Otherwise the design turns to 1280x720 and gives min(1.875, 1.5) = 1.5.
TEST_F(StageTest, ContentScaleMatchesWidthOrHeightAndMayIgnoreOrientation) {
  struct Case {
    float w, h;
    int dx, dy;
    bool ignore;
    float scale, rootW, rootH;
  };
  const Case cases[] = {
      {2400, 1080, 720, 1280, true, 0.84375f, 2845, 1280},
      {2400, 1080, 720, 1280, false, 1.5f, 1600, 720},
      {1080, 2400, 720, 1280, false, 1.5f, 720, 1600},
      {1080, 2400, 720, 1280, true, 1.5f, 720, 1600},
      {72000, 128000, 720, 1280, true, 10, 7200, 12800},  // at most 10
  };
  for (const Case& c : cases) {
    Stage::inst()->SetSize(c.w, c.h);
    auto root = GRoot::inst();
    // The flag has to be set before the design size, because only setting the design size makes it
    // count.
    root->SetContentScaleIgnoreOrientation(c.ignore);
    root->SetContentScaleFactor(c.dx, c.dy);
    EXPECT_FLOAT_EQ(GRoot::contentScaleFactor(), c.scale) << c.w << "x" << c.h << " " << c.ignore;
    // The logical size is the screen divided by the scale, rounded up to whole units: 2400 /
    // 0.84375 = 2844.4 becomes 2845.
    EXPECT_EQ(root->width(), c.rootW) << c.w << "x" << c.h << " " << c.ignore;
    EXPECT_EQ(root->height(), c.rootH) << c.w << "x" << c.h << " " << c.ignore;
    EXPECT_FLOAT_EQ(root->displayObject()->cachedTransform()->lossyScale().x, c.scale);
  }
}

// Unusable sizes leave the last good result standing, here scale 1.5 and a root of 720x1280, so
// that no division by zero reaches the layout.
TEST_F(StageTest, NoScaleForAZeroDesignSideOrAZeroScreen) {
  auto root = GRoot::inst();
  Stage::inst()->SetSize(1080, 1920);
  root->SetContentScaleFactor(720, 1280);
  const float w = root->width(), h = root->height(), f = GRoot::contentScaleFactor();
  root->SetContentScaleFactor(0, 1280);
  EXPECT_EQ(root->width(), w);
  // A valid design size is restored first, so the next check depends on the zero screen alone.
  root->SetContentScaleFactor(720, 1280);
  Stage::inst()->SetSize(0, 0);  // a minimised window: nothing to match
  EXPECT_EQ(root->width(), w);
  EXPECT_EQ(root->height(), h);
  EXPECT_FLOAT_EQ(GRoot::contentScaleFactor(), f);
  EXPECT_TRUE(std::isfinite(root->width()));
}

TEST_F(StageTest, TheRootFollowsTheScreenAndTheFlagTakesEffectAtTheNextSetting) {
  auto root = GRoot::inst();
  Stage::inst()->SetSize(1080, 2400);
  root->SetContentScaleFactor(720, 1280);
  Stage::inst()->SetSize(2400, 1080);  // turned: the design size turns too
  // Without the turned design size this would be 0.84375; with it, both orientations give 1.5.
  EXPECT_FLOAT_EQ(GRoot::contentScaleFactor(), 1.5f);
  root->SetContentScaleIgnoreOrientation(true);
  EXPECT_FLOAT_EQ(GRoot::contentScaleFactor(), 1.5f);
  root->SetContentScaleFactor(720, 1280);
  EXPECT_FLOAT_EQ(GRoot::contentScaleFactor(), 0.84375f);
}

// Fills each place a reset has to clear: root children, a window, a popup, an object placed
// directly on the stage, the focus, and listeners on both stage and root.
TEST_F(StageTest, ResetKeepsTheRootAndDropsEverythingElse) {
  auto stage = Stage::inst();
  auto root = GRoot::inst();
  root->SetContentScaleFactor(720, 1280);
  auto layer = root->AddChild(ui::GObject::Make<ui::GComponent>());
  auto win = ui::GObject::Make<ui::Window>();
  win->Show();
  auto popup = ui::GObject::Make<ui::GComponent>();
  root->ShowPopup(popup);
  auto stray = ui::DisplayObject::Make<ui::Container>();
  stage->AddChild(stray);
  int stageTouches = 0, rootSizes = 0;
  stage->onTouchBegin()->Add(ui::EventCallback0([&] { ++stageTouches; }));
  root->onSizeChanged()->Add(ui::EventCallback0([&] { ++rootSizes; }));
  stage->set_focus(layer->displayObject());

  stage->Reset();

  EXPECT_EQ(root->numChildren(), 0);
  EXPECT_TRUE(layer->isInPool());
  EXPECT_FALSE(win->isShowing());  // closed, not disposed
  EXPECT_FALSE(root->hasAnyPopup());
  EXPECT_TRUE(stray->isInPool());
  EXPECT_EQ(stage->numChildren(), 1);
  EXPECT_EQ(stage->GetChildAt(0), root->displayObject());
  EXPECT_EQ(stage->focus(), nullptr);
  stage->SimulateTouchBegin(0, 1, 1);
  EXPECT_EQ(stageTouches, 0);
  // The root's own stage listeners are back: it still follows the screen.
  stage->SetSize(2400, 1080);
  EXPECT_FLOAT_EQ(GRoot::contentScaleFactor(), 1.5f);
  // The test's own size listener counts neither the reset nor the resize, although the root's link
  // to the stage was renewed.
  EXPECT_EQ(rootSizes, 0);
  EXPECT_TRUE(root->onStage());
}

// No root exists here, as the fixture resets the toolkit before each test. The reset must log an
// error, still empty the stage, and not create a root on the way; instIfCreated() checks that
// without creating one itself.
TEST_F(StageTest, ResetWithoutARootLogsAndEmptiesTheStage) {
  auto stage = Stage::inst();
  stage->AddChild(ui::DisplayObject::Make<ui::Shape>());
  engine::Debug::Capture cap;
  stage->Reset();
  EXPECT_TRUE(cap.Contains(engine::LogType::Error, "groot怎么空了？"));
  EXPECT_EQ(stage->numChildren(), 0);
  EXPECT_EQ(GRoot::instIfCreated(), nullptr);
}

TEST_F(StageTest, UISoundsPlayThroughTheStageUnlessSwitchedOff) {
  auto root = GRoot::inst();
  auto clip = engine::AudioClip::Create("c", 1, 1, 1000, false);
  root->set_soundVolume(0.5f);
  root->PlayOneShotSound(clip, 0.8f);
  root->DisableSound();
  root->PlayOneShotSound(clip);
  root->EnableSound();
  root->set_soundVolume(0);
  root->PlayOneShotSound(clip);
  root->PlayOneShotSound(nullptr);
  // Only the first call counts: the others ran with sound disabled, with volume 0 or with no clip.
  // Its volume is the root's times the call's, 0.5 * 0.8 = 0.4.
  ASSERT_EQ(Stage::inst()->playedSounds().size(), 1u);
  EXPECT_FLOAT_EQ(Stage::inst()->playedSounds()[0].volumeScale, 0.4f);

  // A button plays the configured click sound before its listeners run.
  FakeResources res;
  AddDemo(res);
  // The fake looks answers up at request time by name plus extension, so adding the clip after the
  // package works as long as it precedes the first request for the sound.
  res.answers["ui/Demo_click.wav"] = clip.shared();
  ui::UIConfig::buttonSound = "ui://Demo/click";
  // The volume was left at 0 above, which would silence the click sound too.
  root->set_soundVolume(1);
  auto btn = ui::UIPackage::CreateObjectFromURL("ui://Demo/Btn")->asButton();
  size_t playedAtClick = 0;
  btn->onClick()->Add(ui::EventCallback0([&] { playedAtClick = Stage::inst()->playedSounds().size(); }));
  btn->FireClick();
  // One sound from the first half plus the click. The count is taken inside the listener because a
  // count after FireClick() would not show which came first.
  EXPECT_EQ(playedAtClick, 2u);
}

}  // namespace
}  // namespace uitest
