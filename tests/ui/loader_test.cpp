// The image loader: package and external content, the order of clearing and freeing, URL
// rewrites from inside LoadExternal, the error sign, the load fields and the pool's resets.
#include <gtest/gtest.h>

#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/UIConfig.h"
#include "ui/UIObjectFactory.h"
#include "ui/Vexa.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// An external loader that answers from a table, inside LoadExternal or later by hand, and
// rewrites "abs://x" to "ext/x" by setting its own URL.
class TableLoader : public ui::GLoader {
 public:
  QEL_TYPE(TableLoader, "Test.TableLoader", ui::GLoader)
  std::map<std::string, std::shared_ptr<ui::Vexa>>* table = nullptr;
  bool answerAtOnce = true;
  std::vector<std::string> log;  // "load <url>", "free <url>"

  using ui::GLoader::OnExternalLoadFailed;
  using ui::GLoader::OnExternalLoadSuccess;

 protected:
  void LoadExternal() override {
    log.push_back("load " + url());
    if (url().rfind("abs://", 0) == 0) {
      set_url("ext/" + url().substr(6));
      return;
    }
    if (!answerAtOnce || !table) return;
    auto it = table->find(url());
    if (it == table->end())
      OnExternalLoadFailed();
    else
      OnExternalLoadSuccess(it->second);
  }
  void FreeExternal(const std::shared_ptr<ui::Vexa>&) override { log.push_back("free " + url()); }
};

// A wrapper over a new texture of w x h that it destroys with itself.
std::shared_ptr<ui::Vexa> Wrap(int w, int h) {
  return std::make_shared<ui::Vexa>(engine::Texture2D::Create(w, h));
}

class LoaderTest : public UITest {
 protected:
  std::map<std::string, std::shared_ptr<ui::Vexa>> table{
      {"ext/a", Wrap(10, 20)}, {"ext/b", Wrap(30, 40)}};
  std::shared_ptr<TableLoader> Make() {
    auto l = ui::GObject::Make<TableLoader>();
    l->table = &table;
    return l;
  }
};

TEST_F(LoaderTest, ANewURLFreesOnlyAShownExternalPictureUnderItsOwnURL) {
  auto l = Make();
  l->set_url("ext/a");
  EXPECT_EQ(l->texture(), table["ext/a"]);
  EXPECT_TRUE(l->showingExternal());
  l->answerAtOnce = false;
  l->set_url("ext/b");  // not answered yet
  l->set_url("ext/a");  // b never showed: no free for it
  l->set_url("");
  EXPECT_EQ(l->log, (std::vector<std::string>{"load ext/a", "free ext/a", "load ext/b", "load ext/a"}));
  EXPECT_EQ(l->texture(), nullptr);
  l->set_url("");
  EXPECT_EQ(l->log.size(), 4u);
}

TEST_F(LoaderTest, ARewriteFromInsideLoadExternalLoadsTheNewURL) {
  auto l = Make();
  l->set_url("abs://a");
  EXPECT_EQ(l->url(), "ext/a");
  EXPECT_EQ(l->texture(), table["ext/a"]);
  EXPECT_EQ(l->log, (std::vector<std::string>{"load abs://a", "load ext/a"}));
  l->Dispose();  // pooled? no: a test kind is not poolable, so it is destroyed and frees
  EXPECT_TRUE(l->isDisposed());
  EXPECT_EQ(l->log.back(), "free ext/a");
}

TEST_F(LoaderTest, FailuresShowTheErrorSignUntilTheNextURL) {
  FakeResources res;
  AddDemo(res);
  auto l = Make();
  l->SetSize(50, 60);
  l->set_url("ext/missing");
  EXPECT_EQ(l->errorSign(), nullptr);  // no sign configured
  ui::UIConfig::loaderErrorSign = "ui://Demo/bg";
  l->set_url("ext/missing2");
  ASSERT_TRUE(l->errorSign());
  EXPECT_EQ(l->errorSign()->width(), 50);
  l->set_url("ext/a");
  EXPECT_EQ(l->errorSign(), nullptr);
  l->set_showErrorSign(false);
  l->set_url("ext/missing");
  EXPECT_EQ(l->errorSign(), nullptr);
}

TEST_F(LoaderTest, AnErrorSignWhoseOwnLoaderFailsShowsNoSign) {
  FakeResources res;
  res.answers["ui/Sign_gvx.bytes"] = Bytes(R"({"format":"qel-uipackage","version":1,"id":"sg","name":"Sign",
    "items":[{"type":"component","id":"s","name":"S","children":[{"type":"loader","name":"l","url":"x://y"}]}]})");
  ASSERT_TRUE(ui::UIPackage::AddPackageEx("ui/Sign", res.Callback()));
  ui::UIConfig::loaderErrorSign = "ui://Sign/S";
  auto l = Make();
  l->set_url("ext/missing");
  ASSERT_TRUE(l->errorSign());
  auto inner = l->errorSign()->asCom()->GetChild("l")->asLoader();
  EXPECT_EQ(inner->errorSign(), nullptr);
}

TEST_F(LoaderTest, PackageURLsNeverReachLoadExternal) {
  FakeResources res;
  auto pkg = AddDemo(res);
  auto l = Make();
  l->set_url("ui://Demo/bg");
  EXPECT_TRUE(l->texture());
  EXPECT_FALSE(l->showingExternal());
  l->set_url("ui://Demo/Btn");  // a component
  ASSERT_TRUE(l->component());
  EXPECT_TRUE(l->component()->asButton());
  l->set_url("ui://Demo/nothing");
  EXPECT_EQ(l->component(), nullptr);
  l->set_url("");
  EXPECT_TRUE(l->log.empty());
}

TEST_F(LoaderTest, FillAndAlignPlaceTheContent) {
  auto l = Make();
  l->SetSize(100, 100);
  l->set_fill(ui::FillType::Scale);
  l->set_align(ui::AlignType::Center);
  l->set_verticalAlign(ui::VertAlignType::Bottom);
  l->set_url("ext/a");  // 10 x 20 -> 50 x 100
  EXPECT_FLOAT_EQ(l->content()->width(), 50);
  EXPECT_FLOAT_EQ(l->content()->height(), 100);
  EXPECT_FLOAT_EQ(l->content()->x(), 25);
  EXPECT_FLOAT_EQ(l->content()->y(), 0);
  l->set_autoSize(true);
  EXPECT_EQ(l->width(), 10);
}

TEST_F(LoaderTest, LoadFieldsDefaultsAndThePoolsResets) {
  auto fresh = ui::GObject::Make<ui::GLoader>();
  EXPECT_TRUE(fresh->isAsyncLoading());
  EXPECT_EQ(fresh->assetType(), nullptr);
  EXPECT_EQ(fresh->taskPriority(), 3);
  fresh->set_isAsyncLoading(false);
  fresh->set_assetType(&engine::TextAsset::StaticType());
  fresh->set_taskPriority(1);
  fresh->set_align(ui::AlignType::Right);
  fresh->set_showErrorSign(false);
  fresh->Dispose();
  ASSERT_TRUE(fresh->isInPool());
  EXPECT_EQ(fresh->assetType(), nullptr);  // cleared on entering
  auto again = ui::UIObjectFactory::EnsureGObject<ui::GLoader>();
  ASSERT_EQ(again, fresh);
  EXPECT_EQ(again->url(), "");
  EXPECT_TRUE(again->isAsyncLoading());
  EXPECT_EQ(again->taskPriority(), 0);
  EXPECT_EQ(again->align(), ui::AlignType::Left);
  EXPECT_TRUE(again->showErrorSign());
}

// A poolable external loader, to see the pool free its picture on the way in.
class PooledTableLoader : public ui::GLoader {
 public:
  QEL_TYPE(PooledTableLoader, "Gavix.GLoader", ui::GLoader)  // the pool sees an image loader
  int frees = 0;
  std::string freedUrl;

 protected:
  void LoadExternal() override { OnExternalLoadSuccess(Wrap(4, 4)); }
  void FreeExternal(const std::shared_ptr<ui::Vexa>&) override {
    ++frees;
    freedUrl = url();
  }
};

TEST_F(LoaderTest, EnteringThePoolFreesTheExternalPictureAndTheInnerComponent) {
  FakeResources res;
  AddDemo(res);
  auto l = ui::GObject::Make<PooledTableLoader>();
  l->set_url("http://x/y.png");
  l->Dispose();
  ASSERT_TRUE(l->isInPool());
  EXPECT_EQ(l->frees, 1);
  EXPECT_EQ(l->freedUrl, "http://x/y.png");

  auto c = ui::GObject::Make<ui::GLoader>();
  c->set_url("ui://Demo/Btn");
  auto inner = c->component();
  ASSERT_TRUE(inner);
  c->Dispose();
  EXPECT_TRUE(inner->isInPool());
  EXPECT_EQ(c->component(), nullptr);
}

TEST_F(LoaderTest, TheFactoryMakesLoadersThroughItsCreator) {
  FakeResources res;
  auto pkg = AddDemo(res);
  int made = 0;
  ui::UIObjectFactory::SetLoaderExtension(ui::UIObjectFactory::GLoaderCreator([&]() -> std::shared_ptr<ui::GLoader> {
    ++made;
    return ui::GObject::Make<TableLoader>();
  }));
  auto view = pkg->CreateObject("View")->asCom();
  EXPECT_EQ(made, 2);  // "bg" and the button's "icon"
  EXPECT_TRUE(std::dynamic_pointer_cast<TableLoader>(view->GetChild("bg")));
  ui::UIObjectFactory::SetLoaderExtension(nullptr);
  EXPECT_FALSE(std::dynamic_pointer_cast<TableLoader>(ui::UIObjectFactory::NewObject(ui::ObjectType::Loader)));
}

}  // namespace
}  // namespace uitest
