// The loading screen and its alert on a package made by qelpack with the demo's loading assets:
// what it is built from, the numbered events, backgrounds and banner, font refresh, disposal and
// a new view after it, sub-views and the alert's one-shot callback, and the scripts misusing the
// exports.
#include <cmath>

#include "core/core_fixture.h"

#include "core/GavixUtil.h"
#include "engine/TaskScheduler.h"
#include "engine/Texture.h"
#include "luabind/Env.h"
#include "ui/GRoot.h"
#include "ui/GLoader.h"
#include "ui/UIPackage.h"
#include "ui/Vexa.h"

namespace coretest {
namespace {

class LoadingViewTest : public CoreTest {
 protected:
  // A package launched to Running; its scripts leave the loading screen up.
  void LaunchToRunning(const std::string& main = "mainRan = true") {
    MakePackage("agentRan = true", main);
    Launch();
    FramesUntil([] { return Running(); });
    ASSERT_TRUE(Running());
    view_ = LoadingView::instance();
    ASSERT_TRUE(view_);
    TakeLogLines();
  }
  static std::string LayerName(const std::shared_ptr<ui::GComponent>& layer) {
    auto go = layer && layer->displayObject() ? layer->displayObject()->gameObject() : nullptr;
    return go ? go->name() : "";
  }
  static void RunLua(const std::string& chunk) { PluxoHelper::instance()->LuaEnv()->DoString(chunk, "test"); }

  std::shared_ptr<LoadingView> view_;
};

TEST_F(LoadingViewTest, TheScreenIsBuiltFromTheBuiltinPackage) {
  LaunchToRunning();
  auto layer = view_->parent();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->parent(), ui::GRoot::inst());
  EXPECT_EQ(layer->sortingOrder(), 3901);
  EXPECT_EQ(LayerName(layer), "Preloading");
  auto root = view_->root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->parent(), layer);
  EXPECT_EQ(root->width(), layer->width());
  EXPECT_EQ(root->height(), layer->height());
  EXPECT_TRUE(view_->bg_color && view_->bgLoader && view_->banner && view_->versionLabel && view_->announceBtn &&
              view_->progressBar && view_->desLabel && view_->tipsLabel && view_->avatar && view_->showProgressCtrl &&
              view_->copyrightG && view_->jkzgLabel && view_->jkzgLabel2 && view_->testLabel && view_->showTestButton);
  EXPECT_EQ(view_->progressBar->max(), 1);
  EXPECT_FALSE(view_->testLabel->visible());
  EXPECT_EQ(view_->testLabel->text(), "");
  EXPECT_EQ(Desc(), "cn-100007");
  EXPECT_DOUBLE_EQ(Progress(), 1.0);  // the preload's last progress event
  EXPECT_EQ(view_->showProgressCtrl->selectedPage(), "yes");
  // No package picture and no "enableFullscreen": the built-in portrait picture, unloaded with
  // its wrapper.
  auto bg = view_->ownBackground();
  ASSERT_TRUE(bg && bg->nativeTexture());
  EXPECT_EQ(bg->nativeTexture()->name(), LoadingView::kBuiltinBg);
  EXPECT_EQ(bg->destroyMethod(), ui::DestroyMethod::Unload);
  EXPECT_EQ(view_->bgLoader->texture(), bg);
  EXPECT_EQ(view_->banner->url(), "");  // branch "Base": the banner as the package made it

  // The test button: the sixth click logs and starts counting again.
  for (int i = 0; i < 6; ++i) view_->showTestButton->FireClick();
  EXPECT_EQ(view_->testClickCount(), 0);
  EXPECT_TRUE(Has(TakeLogLines(), "TODO: 测试按钮的功能待实现。。。"));
}

TEST_F(LoadingViewTest, EventsChangeTheScreen) {
  LaunchToRunning();
  auto bar = view_->progressBar;
  auto marker = view_->avatar;
  const float left = std::max(0.0f, bar->x() - 0.5f * bar->width());
  struct Case {
    double value;
    double slider;
    float markerX;
  };
  for (const Case& c : {Case{1.7, 1, std::min(ui::GRoot::inst()->width(), bar->x() + 0.5f * bar->width())},
                        Case{-0.2, 0, left}, Case{std::nan(""), 0, left}, Case{0.5, 0.5, bar->x()}}) {
    SCOPED_TRACE(c.value);
    LoadingView::OnEventD(LoadingConfig::Event_LOADING_PROGRESS_UPDATE, c.value);
    EXPECT_DOUBLE_EQ(bar->value(), c.slider);
    EXPECT_FLOAT_EQ(marker->x(), c.markerX);
  }
  // A hidden marker stays where it is; the slider moves.
  LoadingView::OnEventB(LoadingConfig::Event_LOADING_SHOW_ANIM, false);
  EXPECT_FALSE(marker->visible());
  LoadingView::OnEventD(LoadingConfig::Event_LOADING_PROGRESS_UPDATE, 1);
  EXPECT_DOUBLE_EQ(bar->value(), 1);
  EXPECT_FLOAT_EQ(marker->x(), bar->x());

  LoadingView::OnEventB(LoadingConfig::Event_LOADING_SHOW_PROGRESS, false);
  EXPECT_EQ(view_->showProgressCtrl->selectedPage(), "no");
  LoadingView::OnEventS(LoadingConfig::Event_LOADING_TIPS_MSG, "a tip");
  EXPECT_EQ(view_->tipsLabel->text(), "a tip");
  LoadingView::OnEventS(LoadingConfig::Event_LOADING_DESC_MSG, std::nullopt);
  EXPECT_EQ(Desc(), "");
  LoadingView::SetLabel("desLabel", "x");
  EXPECT_EQ(Desc(), "x");
  LoadingView::SetLabel("progressBar", "x");  // not a text field
  LoadingView::SetLabel("nothing", "x");
  TakeLogLines();

  LoadingView::OnEventB(7, true);
  LoadingView::OnEventS(99, "x");
  LoadingView::OnEventD(4, 1);
  auto lines = TakeLogLines();
  EXPECT_TRUE(Has(lines, "LoadingView 没处理的事件id：7"));
  EXPECT_TRUE(Has(lines, "LoadingView 没处理的事件id：99"));
  EXPECT_TRUE(Has(lines, "LoadingView 没处理的事件id：4"));
  LoadingView::OnEvent(2);
  LoadingView::OnEventL(2, 5);
  LoadingView::OnEventO(2, nullptr);
  EXPECT_TRUE(TakeLogLines().empty());
  EXPECT_EQ(view_->showProgressCtrl->selectedPage(), "no");
}

TEST_F(LoadingViewTest, BackgroundsAndBanner) {
  struct Case {
    const char* name;
    bool packagePicture;
    const char* fullscreen;  // null: no value
    const char* branch;
    const char* expectedBg;  // null: the package picture
    bool banner;
  };
  const Case cases[] = {
      {"package picture", true, "2", "Base", nullptr, false},
      {"landscape", false, "2", "kqAsia", LoadingView::kBuiltinBgLand, true},
      {"fullscreen 1", false, "1", "Base", LoadingView::kBuiltinBgLand, false},
      {"portrait", false, "0", "Base", LoadingView::kBuiltinBg, false},
      {"no value", false, nullptr, "akq", LoadingView::kBuiltinBg, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    host::AndroidHost::UpdateConfig([&](host::HostConfig& config) {
      if (c.fullscreen) config.configValues["enableFullscreen"] = c.fullscreen;
      config.configValues["QEL_BRANCH"] = c.branch;
    });
    MakePackage();
    if (c.packagePicture) {
      auto tex = engine::Texture2D::Create(8, 4);
      const auto jpg = tex->EncodeToJPG();
      engine::DestroyImmediate(tex);
      WriteText(package_->assets() / LoadingView::kPackageBg, std::string(jpg.begin(), jpg.end()));
    }
    Launch();
    FramesUntil([] { return Running(); });
    auto view = LoadingView::instance();
    ASSERT_TRUE(view);
    auto bg = view->ownBackground();
    ASSERT_TRUE(bg && bg->nativeTexture());
    if (c.expectedBg) {
      EXPECT_EQ(bg->nativeTexture()->name(), c.expectedBg);
      EXPECT_EQ(bg->destroyMethod(), ui::DestroyMethod::Unload);
    } else {
      EXPECT_EQ(bg->width(), 8);
      EXPECT_EQ(bg->destroyMethod(), ui::DestroyMethod::Destroy);
    }
    EXPECT_EQ(view->banner->url(), c.banner ? "ui://Loading/l_wenzi_tsdlqsbg_kq" : "");
    if (c.banner) {
      EXPECT_EQ(view->banner->taskPriority(), 1);
    }
  }

  // The scripts' backgrounds: an address goes to the loader and releases the picture the view
  // made; "" brings the default back; a missing package file changes nothing.
  auto view = LoadingView::instance();
  auto first = view->ownBackground();
  auto firstTexture = first->nativeTexture();
  LoadingView::SetBgRes("ui://Loading/white", false, nullptr);
  EXPECT_TRUE(first->disposed());
  EXPECT_FALSE(firstTexture);  // a built-in picture is unloaded with its wrapper
  EXPECT_EQ(view->bgLoader->url(), "ui://Loading/white");
  EXPECT_FALSE(view->bgLoader->isAsyncLoading());
  LoadingView::SetBgRes("", true, nullptr);
  auto second = view->ownBackground();
  ASSERT_TRUE(second && second->nativeTexture());
  LoadingView::SetLocalBgRes("agent/none.jpg");
  EXPECT_EQ(view->ownBackground(), second);
  LoadingView::SetLocalBgRes(std::nullopt);
  EXPECT_TRUE(second->disposed());
  EXPECT_NE(view->ownBackground(), second);
}

TEST_F(LoadingViewTest, DisposalReleasesEverythingAndANewViewIsBuiltAfresh) {
  LaunchToRunning();
  auto alert = LoadingView::GetAlertView();
  ASSERT_TRUE(alert);
  auto layer = view_->parent();
  auto alertLayer = alert->parent();
  auto desc = view_->descTxt;
  auto atlas = view_->atlasTex;
  auto bgTexture = view_->ownBackground()->nativeTexture();
  ASSERT_TRUE(desc && atlas && bgTexture);
  ASSERT_TRUE(ui::UIPackage::GetByName("Loading"));

  LoadingView::Dispose();
  EXPECT_FALSE(LoadingView::instance());
  EXPECT_FALSE(view_->root());
  EXPECT_FALSE(view_->parent());
  EXPECT_FALSE(layer->parent());
  EXPECT_FALSE(alertLayer->parent());
  EXPECT_FALSE(alert->root());
  EXPECT_FALSE(desc);
  EXPECT_FALSE(atlas);
  EXPECT_FALSE(bgTexture);
  EXPECT_FALSE(ui::UIPackage::GetByName("Loading"));
  LoadingView::Dispose();  // nothing left: nothing happens

  // Without a view: every entry but the four logs, and nothing else happens.
  TakeLogLines();
  LoadingView::OnEventS(4, "x");
  std::shared_ptr<void> table = std::make_shared<int>(1);
  LoadingView::OnEventT(1, table);
  EXPECT_FALSE(table);
  EXPECT_FALSE(LoadingView::GetSubView("AlertFrame", 5));
  LoadingView::ShowConfirmAlertView("t", "d", std::nullopt, [](const std::string&) { FAIL(); });
  LoadingView::Show();
  LoadingView::Hide();
  auto lines = TakeLogLines();
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("instance没有初始化！") != std::string::npos; }),
            4);

  // A new view (a script's Create after its Dispose) is built from the assets again.
  engine::TaskScheduler::Start(LoadingView::Create());
  Frames(2);
  auto again = LoadingView::instance();
  ASSERT_TRUE(again && again->root());
  EXPECT_NE(again, view_);
  EXPECT_TRUE(again->atlasTex);
  LoadingView::OnEventS(4, "fresh");
  EXPECT_EQ(Desc(), "fresh");
  // Create while a view exists keeps it and what it shows.
  engine::TaskScheduler::Start(LoadingView::Create());
  Frames(2);
  EXPECT_EQ(LoadingView::instance(), again);
  EXPECT_EQ(Desc(), "fresh");
}

// The stage reset pools every layer: the screen goes first, so the layer the scripts get next
// from the pool stays theirs.
TEST_F(LoadingViewTest, ClearingTheStageDisposesTheScreenBeforeItsLayerIsPooled) {
  LaunchToRunning();
  GavixUtil::ClearStage();
  EXPECT_FALSE(LoadingView::instance());
  auto mine = GavixUtil::CreateLayerObject(3901, "Mine");
  ASSERT_TRUE(mine);
  LoadingView::Dispose();
  view_->DoDispose();
  EXPECT_EQ(mine->parent(), ui::GRoot::inst());
  EXPECT_FALSE(mine->isInPool());
  EXPECT_EQ(LayerName(mine), "Mine");
}

// What the framework returns as a routine is started from Lua on a behaviour, once.
TEST_F(LoadingViewTest, ScriptsBringTheScreenBackByStartingTheRoutineItsCreateReturns) {
  LaunchToRunning();
  RunLua(R"(
    local V, gm = QelGame.LoadingView, QelGame.GameManager.instance
    V.Dispose()
    assert(V.instance == nil)
    local routine = V.Create()
    handle = gm:StartCoroutine(routine)
    assert(handle ~= nil)
    assert(not pcall(gm.StartCoroutine, gm, routine))
    assert(not pcall(gm.StartCoroutine, gm, nil))
    assert(not pcall(gm.StartCoroutine, gm, 42))
    -- A Lua enumerator runs as a routine too, and stops when asked.
    steps = 0
    endless = gm:StartCoroutine({MoveNext = function() steps = steps + 1 return true end})
  )");
  Frames(3);
  auto again = LoadingView::instance();
  ASSERT_TRUE(again && again->root());
  EXPECT_NE(again, view_);
  RunLua(R"(
    assert(not handle.isRunning and endless.isRunning)
    QelGame.GameManager.instance:StopCoroutine(endless)
    stopped = steps
  )");
  Frames(2);
  EXPECT_EQ(Global("steps"), Global("stopped"));
  RunLua("handle = nil; endless = nil");
}

TEST_F(LoadingViewTest, FontChangeRefreshesTheViewAndEverySubView) {
  LaunchToRunning();
  auto alert = LoadingView::GetAlertView();
  auto other = LoadingView::GetSubView("AlertFrame", 100);
  ASSERT_TRUE(alert && other && other->root());
  const int viewBefore = view_->desLabel->fontResolveCount();
  const int alertBefore = alert->label()->fontResolveCount();
  auto otherTitle = std::dynamic_pointer_cast<ui::GTextField>(other->root()->GetChild("title"));
  ASSERT_TRUE(otherTitle);
  const int otherBefore = otherTitle->fontResolveCount();
  TakeLogLines();
  LoadingView::OnEventS(LoadingConfig::Event_ON_FONT_CHANGED, "AnyName");
  EXPECT_EQ(view_->desLabel->fontResolveCount(), viewBefore + 1);
  EXPECT_EQ(alert->label()->fontResolveCount(), alertBefore + 1);
  EXPECT_EQ(otherTitle->fontResolveCount(), otherBefore + 1);
  auto lines = TakeLogLines();
  EXPECT_TRUE(Has(lines, "字体变了，刷新LoadingView"));
  EXPECT_TRUE(Has(lines, "字体变了，刷新LoadingAlertView"));
  EXPECT_TRUE(Has(lines, "字体变了，刷新AlertFrame"));
}

TEST_F(LoadingViewTest, SubViewsLiveOnTheirOwnLayers) {
  LaunchToRunning();
  auto sub = LoadingView::GetSubView("AlertFrame", 100);
  ASSERT_TRUE(sub);
  EXPECT_EQ(LoadingView::GetSubView("AlertFrame", 7), sub);  // the second depth is ignored
  EXPECT_EQ(sub->parent()->sortingOrder(), 101);
  EXPECT_EQ(LayerName(sub->parent()), "LayerDepth_101");
  EXPECT_EQ(sub->root()->parent(), sub->parent());
  EXPECT_FLOAT_EQ(sub->root()->x(), (sub->parent()->width() - sub->root()->width()) / 2);  // centred
  EXPECT_THROW(sub->DoCreate(), std::logic_error);

  auto alert = LoadingView::GetAlertView();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->parent()->sortingOrder(), 3911);
  EXPECT_EQ(LayerName(alert->parent()), "LayerDepth_3911");
  EXPECT_TRUE(alert->frame() && alert->titleLabel() && alert->closeBtn() && alert->whiteBg() && alert->noBtn() &&
              alert->yesBtn() && alert->okBtn() && alert->label());

  // A name the package has no component for: an empty sub-view, disposed with a warning.
  auto empty = LoadingView::GetSubView("Nothing", 5);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->root());
  TakeLogLines();
  LoadingView::ReleaseSubView(empty);
  EXPECT_TRUE(Has(TakeLogLines(), "LoadingAlertView._rootGO为空，但是Dispose()"));
  LoadingView::ReleaseSubView(nullptr);

  LoadingView::ReleaseSubView(alert);
  EXPECT_FALSE(alert->root());
  auto next = LoadingView::GetAlertView();
  EXPECT_NE(next, alert);
  EXPECT_TRUE(next->root());
}

TEST_F(LoadingViewTest, TheAlertReportsItsButtonOnce) {
  LaunchToRunning();
  std::vector<std::string> closes;
  auto record = [&closes](const char* tag) {
    return [&closes, tag](const std::string& detail) { closes.push_back(std::string(tag) + ":" + detail); };
  };
  LoadingView::ShowConfirmAlertView("Title", "Text", std::nullopt, record("a"));
  auto alert = ShownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->titleLabel()->text(), "Title");
  EXPECT_EQ(alert->label()->text(), "Text");
  EXPECT_EQ(alert->okBtn()->title(), "cn-100018");
  EXPECT_FALSE(alert->closeBtn()->visible());
  EXPECT_TRUE(alert->okBtn()->visible());
  EXPECT_FALSE(alert->yesBtn()->visible());
  EXPECT_EQ(alert->frame()->height(), 480);
  EXPECT_EQ(alert->whiteBg()->height(), 360);
  EXPECT_TRUE(Answer("ok"));
  EXPECT_FALSE(ShownAlert());
  alert->Hide();  // no callback pending: nothing
  EXPECT_EQ(closes, (std::vector<std::string>{"a:ok"}));

  // A second alert over the first replaces texts and callback; only the second runs.
  closes.clear();
  LoadingView::ShowConfirmAlertView("One", "1", "OK1", record("one"));
  LoadingView::ShowConfirmAlertView("Two", "2", "OK2", record("two"));
  EXPECT_EQ(alert->okBtn()->title(), "OK2");
  EXPECT_TRUE(Answer("ok"));
  EXPECT_EQ(closes, (std::vector<std::string>{"two:ok"}));

  // Two buttons: "yes" and "no"; "" is an empty title, null the string table's text.
  closes.clear();
  LoadingView::ShowCommonAlertView("Q", "?", std::nullopt, "", record("b"));
  EXPECT_FALSE(alert->okBtn()->visible());
  EXPECT_FALSE(alert->closeBtn()->visible());
  EXPECT_EQ(alert->type(), "yes_no");
  EXPECT_EQ(alert->yesBtn()->title(), "cn-100018");
  EXPECT_EQ(alert->noBtn()->title(), "");
  EXPECT_FALSE(Answer("ok"));
  EXPECT_TRUE(Answer("no"));
  LoadingView::ShowCommonAlertView("Q", "?", "Y", std::nullopt, record("c"));
  EXPECT_EQ(alert->noBtn()->title(), "cn-100019");
  EXPECT_TRUE(Answer("yes"));
  // Closed by code, and by the close button when a script shows it.
  LoadingView::ShowConfirmAlertView("T", "D", "O", record("d"));
  alert->Hide();
  LoadingView::ShowConfirmAlertView("T", "D", "O", record("e"));
  alert->SetCloseBtnVisible(true);
  EXPECT_TRUE(Answer("close"));
  EXPECT_EQ(closes, (std::vector<std::string>{"b:no", "c:yes", "d:close", "e:close"}));

  // Disposing a shown alert drops its callback without calling it.
  LoadingView::ShowConfirmAlertView("T", "D", "O", record("f"));
  LoadingView::ReleaseSubView(alert);
  EXPECT_EQ(closes.size(), 4u);

  // Links: the handler is replaced by a later one and dropped when the alert closes.
  auto linked = LoadingView::GetAlertView();
  int firstLinks = 0, secondLinks = 0;
  LoadingView::ShowConfirmAlertView("T", "<a href='x'>x</a>", "O", nullptr);
  linked->SetClickLinkCallback([&firstLinks](const std::shared_ptr<ui::EventContext>&) { ++firstLinks; });
  linked->SetClickLinkCallback([&secondLinks](const std::shared_ptr<ui::EventContext>&) { ++secondLinks; });
  linked->label()->SimulateClickLink("x");
  EXPECT_EQ(firstLinks, 0);
  EXPECT_EQ(secondLinks, 1);
  linked->Hide();
  linked->label()->SimulateClickLink("x");
  EXPECT_EQ(secondLinks, 1);
}

TEST_F(LoadingViewTest, AnAlertDisposedInsideItsOwnCloseCallbackIsSafe) {
  LaunchToRunning();
  int calls = 0;
  LoadingView::ShowConfirmAlertView("T", "D", "O", [&calls](const std::string& detail) {
    ++calls;
    EXPECT_EQ(detail, "ok");
    LoadingView::Dispose();  // the alert, its button and its layer go while the click runs
  });
  auto alert = ShownAlert();
  ASSERT_TRUE(alert);
  auto button = alert->okBtn();
  button->FireClick();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(LoadingView::instance());
  EXPECT_FALSE(alert->root());
  button->FireClick();  // a stray click on the disposed button
  EXPECT_EQ(calls, 1);
}

TEST_F(LoadingViewTest, ScriptsUseAndMisuseTheExports) {
  LaunchToRunning();
  RunLua(R"(
    local V, C = QelGame.LoadingView, QelGame.LoadingConfig
    assert(C.Event_LOADING_DESC_MSG == 4 and C.Event_ON_FONT_CHANGED == 10000 and C.s_webSystemFontName == "WXFont")
    V.OnEventS(C.Event_LOADING_DESC_MSG, "from lua")
    V.OnEventS(C.Event_LOADING_TIPS_MSG, nil)
    V.OnEventT(1, {a = 1})
    V.OnEventB(2, nil)
    assert(not pcall(V.OnEventD, "three", 1))
    assert(not pcall(V.OnEventS))
    kept = V.GetSubView("AlertFrame", 20)
    assert(kept.parent ~= nil and kept.root ~= nil)
    assert(V.instance.root ~= nil)
    V.ReleaseSubView(nil)
    assert(not pcall(kept.DoCreate, kept))
    local U = QelGame.LoadingUtil
    local desc = U.LoadTextAsset("ui/gavix/Loading_gvx")
    assert(desc ~= nil and U.LoadTexture("ui/gavix/Loading_atlas0") ~= nil and U.LoadTexture("none") == nil)
    U.UnloadResource(desc)
    U.UnloadResource(nil)
  )");
  EXPECT_EQ(Desc(), "from lua");
  EXPECT_EQ(view_->showProgressCtrl->selectedPage(), "no");
  // A sub-view kept by the script after the view is gone does nothing.
  RunLua(R"(
    QelGame.LoadingView.Dispose()
    assert(QelGame.LoadingView.instance == nil)
    kept:SetVisible(true)
    kept:DoDispose()
    QelGame.LoadingView.ReleaseSubView(kept)
    QelGame.LoadingView.Dispose()
  )");
  // A script's replacement of a step, with the base call of an override.
  RunLua(R"(
    QelGame.LoadingView.__Hotfix0_SetDescMsg = function(self, text) self:__Base_SetVisible(true); seen = text end
  )");
  engine::TaskScheduler::Start(LoadingView::Create());
  Frames(2);
  LoadingView::OnEventS(4, "hooked");
  EXPECT_EQ(Global("seen"), "hooked");
  EXPECT_EQ(Desc(), "");
  RunLua("QelGame.LoadingView.__Hotfix0_SetDescMsg = nil");
}

}  // namespace
}  // namespace coretest
