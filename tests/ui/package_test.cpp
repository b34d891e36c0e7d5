// Packages: registration, the resource callback, objects made from items, and the reader of
// descriptions against hostile bytes.
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GWidgets.h"
#include "ui/PackageDescription.h"
#include "ui/Vexa.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

using ui::UIPackage;

// Registers packages through a fake resource callback, builds objects from their items and feeds
// broken descriptions to the reader. The fake records each request and answers from a table keyed
// by name plus extension, so a test can check both what was asked for and how often. Resources are
// fetched when first needed, which lets a test add an atlas or sound answer after the package is
// registered. The reader tests need no fixture: they hand bytes straight to the parser and look at
// its result, its error text and its output.
class PackageTest : public UITest {};

TEST_F(PackageTest, RegisteredByIdNameAndAssetPathOnce) {
  FakeResources res;
  auto pkg = AddDemo(res);
  ASSERT_TRUE(pkg);
  // Asserted rather than expected, because the next lines index the first request.
  ASSERT_EQ(res.requests.size(), 1u);
  EXPECT_EQ(res.requests[0].name, "ui/Demo_gvx");
  EXPECT_EQ(res.requests[0].extension, ".bytes");
  EXPECT_EQ(res.requests[0].type, "Engine.TextAsset");
  EXPECT_EQ(UIPackage::GetById("demo0001"), pkg);
  // GetById answers to the asset path as well as to the package id, so both keys must lead to the
  // same package.
  EXPECT_EQ(UIPackage::GetById("ui/Demo"), pkg);
  EXPECT_EQ(UIPackage::GetByName("Demo"), pkg);
  EXPECT_EQ(pkg->assetPath(), "ui/Demo");
  EXPECT_EQ(UIPackage::GetPackages().size(), 1u);
  // A second add under the same path (or the id) returns the first without asking again.
  EXPECT_EQ(UIPackage::AddPackageEx("ui/Demo", res.Callback()), pkg);
  EXPECT_EQ(UIPackage::AddPackage("demo0001", res.Callback()), pkg);
  EXPECT_EQ(res.requests.size(), 1u);
  // Another path holding the same package id clashes.
  engine::Debug::Capture cap;
  // The same description under a second path passes parsing and fails only at registration, where
  // its id is already taken.
  res.answers["ui/Other_gvx.bytes"] = Bytes(kDemoPackage);
  EXPECT_EQ(UIPackage::AddPackageEx("ui/Other", res.Callback()), nullptr);
  EXPECT_TRUE(cap.Contains(engine::LogType::Error, "clashes"));
  // The refused package must leave no trace, and the first one stays registered.
  EXPECT_EQ(UIPackage::GetPackages().size(), 1u);
}

TEST_F(PackageTest, DescriptionsComeAsRawBytesOrTextAssets) {
  FakeResources res;
  // The description is wrapped in an engine text asset here, where other tests answer with raw
  // bytes. The test keeps its own pointer so that it can look at the asset after loading.
  auto text = std::make_shared<engine::TextAsset>("d", kDemoPackage);
  res.answers["ui/Demo_gvx.bytes"] = text;
  res.method = ui::DestroyMethod::Destroy;
  auto pkg = UIPackage::AddPackage("ui/Demo", res.Callback());
  ASSERT_TRUE(pkg);
  // Destroy method "destroy": the toolkit is done with the text asset.
  EXPECT_TRUE(text->IsDestroyed());
}

TEST_F(PackageTest, AMissingDescriptionFailsWhilePlayingAndWarnsElsewhere) {
  FakeResources res;
  // Two ways to have no description: a callback with no answer for this path, and no callback at
  // all. Both throw while the application is playing.
  EXPECT_THROW(UIPackage::AddPackageEx("ui/None", res.Callback()), std::runtime_error);
  EXPECT_THROW(UIPackage::AddPackage("ui/None", nullptr), std::runtime_error);
  engine::Application::SetIsPlaying(false);
  engine::Debug::Capture cap;
  EXPECT_EQ(UIPackage::AddPackageEx("ui/None", res.Callback()), nullptr);
  EXPECT_TRUE(cap.Contains(engine::LogType::Warning, "Gavix: Cannot load ui package in 'ui/None'"));
  // The flag belongs to the application and not to this test, so it goes back to playing before
  // the test ends.
  engine::Application::SetIsPlaying(true);
}

TEST_F(PackageTest, ABadDescriptionIsAnErrorAndNoPackage) {
  FakeResources res;
  // The closing brace is missing, so the bytes arrive but do not parse. Unlike a missing
  // description, this logs an error and returns null even while playing.
  res.answers["ui/Bad_gvx.bytes"] = Bytes("{\"format\": \"qel-uipackage\"");
  engine::Debug::Capture cap;
  EXPECT_EQ(UIPackage::AddPackageEx("ui/Bad", res.Callback()), nullptr);
  EXPECT_TRUE(cap.Contains(engine::LogType::Error, "does not read"));
  EXPECT_TRUE(UIPackage::GetPackages().empty());
}

TEST_F(PackageTest, ObjectsAreBuiltFromComponentItems) {
  FakeResources res;
  auto pkg = AddDemo(res);
  auto view = pkg->CreateObject("View");
  ASSERT_TRUE(view);
  auto com = view->asCom();
  ASSERT_TRUE(com);
  EXPECT_EQ(com->width(), 720);
  EXPECT_EQ(com->numChildren(), 13);
  // Each cast gives null when the child is of another kind, so these lines check the type built
  // for each entry as well as its presence.
  EXPECT_TRUE(com->GetChild("bg_color")->asGraph());
  EXPECT_TRUE(com->GetChild("bg")->asLoader());
  EXPECT_TRUE(com->GetChild("copyright")->asGroup());
  EXPECT_TRUE(com->GetChild("progressBar")->asSlider());
  EXPECT_TRUE(com->GetChild("bar")->asProgress());
  EXPECT_TRUE(com->GetChild("list")->asList());
  EXPECT_TRUE(com->GetChild("label")->asRichTextField());
  EXPECT_TRUE(com->GetChild("input")->asTextField());  // inputs are text fields
  EXPECT_EQ(com->GetChildren().back()->name(), "inner");  // sort order 3

  auto text = com->GetChild("desLabel")->asTextField();
  EXPECT_EQ(text->text(), "hello");
  EXPECT_EQ(text->textFormat().font, "Arial");
  EXPECT_EQ(text->align(), ui::AlignType::Center);
  EXPECT_EQ(text->x(), 10);

  auto btn = com->GetChild("okBtn")->asButton();
  ASSERT_TRUE(btn);
  EXPECT_EQ(btn->title(), "Go");
  // The title is stored on the button and also shown by its inner text field, and the two must
  // agree.
  EXPECT_EQ(btn->GetTextField()->text(), "Go");
  EXPECT_EQ(btn->width(), 100);
  EXPECT_EQ(btn->packageItem()->name, "Btn");
  // The URL is the scheme followed directly by the package id and the item id: "demo0001" and
  // "b1", with nothing between them.
  EXPECT_EQ(btn->resourceURL(), "ui://demo0001b1");

  auto ctrl = com->GetController("showProgress");
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(ctrl->selectedPage(), "no");
  EXPECT_EQ(ctrl->parent(), com);

  EXPECT_EQ(com->GetChild("progressBar")->asSlider()->max(), 1);
  EXPECT_EQ(com->GetChild("progressBar")->asSlider()->value(), 0.5);
  // An unknown name is an ordinary miss: null, with no exception, even while playing.
  EXPECT_EQ(pkg->CreateObject("nothing"), nullptr);
  EXPECT_EQ(pkg->CreateObject("click"), nullptr);  // a sound makes no object
}

TEST_F(PackageTest, ItemURLsByNameAndById) {
  FakeResources res;
  auto pkg = AddDemo(res);
  // A URL has two forms. With a slash it holds package name and item name, and without one it
  // holds the two ids run together.
  EXPECT_EQ(UIPackage::GetItemByURL("ui://Demo/Btn"), pkg->GetItem("b1"));
  EXPECT_EQ(UIPackage::GetItemByURL("ui://demo0001b1"), pkg->GetItem("b1"));
  EXPECT_EQ(UIPackage::GetItemURL("Demo", "Btn"), "ui://demo0001b1");
  // Covers an empty URL, a missing item in both forms, an unknown package, a wrong scheme and no
  // scheme. Each is a plain miss and returns null.
  for (const char* bad : {"", "ui://", "ui://Demo/", "ui://Nope/Btn", "ui://demo0001", "x://Demo/Btn", "Demo/Btn"})
    EXPECT_EQ(UIPackage::GetItemByURL(bad), nullptr) << bad;
  auto obj = UIPackage::CreateObjectFromURL("ui://Demo/Btn");
  EXPECT_TRUE(obj && obj->asButton());
}

TEST_F(PackageTest, AtlasesAreAskedForOnceAndReleasedByTheirDestroyMethod) {
  FakeResources res;
  auto pkg = AddDemo(res);
  auto atlas = engine::Texture2D::Create(64, 32);
  // The answer can be added after the package because the atlas is requested only when the first
  // image is built.
  res.answers["ui/Demo_atlas0.png"] = atlas.shared();
  res.method = ui::DestroyMethod::Unload;
  auto img = pkg->CreateObject("bg")->asImage();
  ASSERT_TRUE(img);
  auto icon = UIPackage::CreateObjectFromURL("ui://Demo/icon")->asImage();
  EXPECT_EQ(img->texture()->nativeTexture(), atlas);
  // Image regions in the atlas's texture coordinates (y up): "bg" is the left half.
  EXPECT_EQ(img->texture()->uvRect().x, 0);
  // The region covers 32 of the atlas's 64 pixels across, which is 0.5 in texture coordinates.
  EXPECT_EQ(img->texture()->uvRect().width, 0.5f);
  EXPECT_EQ(img->texture()->uvRect().height, 1);
  // Both images are cut from one root texture, which is why a single request serves them.
  EXPECT_EQ(icon->texture()->root(), img->texture()->root());
  EXPECT_EQ(icon->width(), 32);  // rotated: the region's height
  EXPECT_EQ(icon->height(), 16);
  EXPECT_TRUE(icon->image()->scale9Grid().has_value());
  // Counts by name, since the log also holds the request for the description.
  int asked = 0;
  for (auto& r : res.requests)
    if (r.name == "ui/Demo_atlas0") ++asked;
  EXPECT_EQ(asked, 1);

  // Unloading gives up the assets but not the registration. The images made above still exist at
  // this point, and the atlas goes all the same.
  pkg->UnloadAssets();
  EXPECT_FALSE(atlas);  // "unload" of a built-in resource destroys it here
  EXPECT_EQ(UIPackage::GetById("ui/Demo"), pkg);  // still registered
}

TEST_F(PackageTest, AMissingAtlasGivesTheEmptyWrapperWithOneWarning) {
  FakeResources res;
  auto pkg = AddDemo(res);
  engine::Debug::Capture cap;
  auto a = pkg->CreateObject("bg")->asImage();
  // The second image needs the same missing atlas. The failure is remembered, so no further
  // warning appears.
  auto b = pkg->CreateObject("bg")->asImage();
  EXPECT_EQ(a->texture(), ui::Vexa::Empty());
  EXPECT_EQ(cap.Count(engine::LogType::Warning), 1u);
}

TEST_F(PackageTest, SoundsAndRemoval) {
  FakeResources res;
  auto pkg = AddDemo(res);
  auto clip = engine::AudioClip::Create("click", 10, 1, 1000, false);
  // The clip is answered with the Destroy method, so removing the package below must destroy it.
  res.answers["ui/Demo_click.wav"] = clip.shared();
  res.method = ui::DestroyMethod::Destroy;
  auto item = pkg->GetItemByName("click");
  ASSERT_EQ(item->type, ui::PackageItemType::Sound);
  auto sound = pkg->GetItemAudioClip(item);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->nativeClip(), clip);
  // An item that is not a sound has no clip to give, so the result is null.
  EXPECT_EQ(pkg->GetItemAudioClip(pkg->GetItemByName("bg")), nullptr);
  UIPackage::RemovePackage("Demo");
  EXPECT_FALSE(clip);
  // Removal by name must also clear the entries for the path and the id, or later lookups would
  // find a dead package.
  EXPECT_EQ(UIPackage::GetById("ui/Demo"), nullptr);
  EXPECT_EQ(UIPackage::GetById("demo0001"), nullptr);
  EXPECT_TRUE(UIPackage::GetPackages().empty());
  UIPackage::RemovePackage("Demo");  // again: nothing
}

TEST_F(PackageTest, RemoveAllPackages) {
  FakeResources res;
  AddDemo(res);
  // The smallest description the reader accepts: format, version, id and name, with no items at
  // all.
  res.answers["ui/Two_gvx.bytes"] = Bytes(R"({"format":"qel-uipackage","version":1,"id":"two","name":"Two"})");
  ASSERT_TRUE(UIPackage::AddPackageEx("ui/Two", res.Callback()));
  UIPackage::RemoveAllPackages();
  EXPECT_TRUE(UIPackage::GetPackages().empty());
  EXPECT_EQ(UIPackage::GetByName("Two"), nullptr);
}

// ---- the reader

std::string WithItems(const std::string& items) {
  // Puts the items into an otherwise valid description, so that a refusal comes from the items and
  // not from the header.
  return R"({"format":"qel-uipackage","version":1,"id":"p","name":"P","items":[)" + items + "]}";
}

TEST(PackageDescriptionTest, RefusesWhatIsNotAValidDescription) {
  // A valid 10 by 10 atlas, used as the sound part of cases whose fault lies in a later item.
  const std::string atlas = R"({"type":"atlas","id":"a","file":"a.png","width":10,"height":10})";
  // Several cases sit just past a limit. The image rectangle starts at 5 and is 6 wide, reaching
  // 11 in an atlas of 10; 1e999 does not fit in a double; and page index 1 is selected where index
  // 0 is the only page. Others point at a missing item, an item of the wrong kind, or back at
  // themselves.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not json", "not json"},
      {"array", "[]"},
      {"wrong format", R"({"format":"x","version":1,"id":"p","name":"P"})"},
      {"wrong version", R"({"format":"qel-uipackage","version":2,"id":"p","name":"P"})"},
      {"no id", R"({"format":"qel-uipackage","version":1,"name":"P"})"},
      {"slash in name", R"({"format":"qel-uipackage","version":1,"id":"p","name":"a/b"})"},
      {"unknown item", WithItems(R"({"type":"spine","id":"x"})")},
      {"duplicate id", WithItems(atlas + "," + atlas)},
      {"path in file", WithItems(R"({"type":"atlas","id":"a","file":"../a.png","width":1,"height":1})")},
      {"backslash file", WithItems(R"({"type":"sound","id":"s","file":"a\\b.wav"})")},
      {"huge atlas", WithItems(R"({"type":"atlas","id":"a","file":"a.png","width":99999,"height":1})")},
      {"image outside", WithItems(atlas + R"(,{"type":"image","id":"i","atlas":"a","rect":[5,5,6,1]})")},
      {"image no atlas", WithItems(R"({"type":"image","id":"i","atlas":"zz","rect":[0,0,1,1]})")},
      {"nan", WithItems(R"({"type":"component","id":"c","children":[{"type":"text","x":1e999}]})")},
      {"bad colour", WithItems(R"({"type":"component","id":"c","children":[{"type":"text","color":"#12"}]})")},
      {"bad kind", WithItems(R"({"type":"component","id":"c","children":[{"type":"window"}]})")},
      {"src of other kind", WithItems(atlas + R"(,{"type":"component","id":"c","children":[{"type":"button","src":"a"}]})")},
      {"self nesting", WithItems(R"({"type":"component","id":"c","children":[{"type":"component","src":"c"}]})")},
      {"nesting cycle",
       WithItems(R"({"type":"component","id":"c","children":[{"type":"component","src":"d"}]},)"
                 R"({"type":"component","id":"d","children":[{"type":"component","src":"c"}]})")},
      {"selected page", WithItems(R"({"type":"component","id":"c","controllers":[{"name":"k","pages":["a"],"selected":1}]})")},
      {"deep json", std::string(5000, '[') + std::string(5000, ']')},
      {"text type", WithItems(R"({"type":"component","id":"c","children":[{"type":"text","text":5}]})")},
      {"bad utf8", WithItems("{\"type\":\"sound\",\"id\":\"s\",\"file\":\"\xff.wav\"}")},
  };
  for (const auto& [what, text] : cases) {
    ui::PackageDesc d;
    // A marker value: on failure the reader must leave the caller's description as it was, not
    // half filled.
    d.id = "untouched";
    std::string error;
    EXPECT_FALSE(ui::ParsePackageDescription(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), d, error))
        << what;
    // A refusal must come with a reason, since callers have only this text to report.
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_EQ(d.id, "untouched") << what;
  }
}

TEST(PackageDescriptionTest, ADeepChainOfComponentsIsRefusedWithoutRecursion) {
  std::string items;
  // Component c0 holds c1, c1 holds c2 and so on up to c39, which is empty. There is no cycle, so
  // depth is the only ground for refusal.
  const int n = 40;
  for (int i = 0; i < n; ++i) {
    if (i) items += ",";
    items += R"({"type":"component","id":"c)" + std::to_string(i) + R"(","children":[)";
    if (i + 1 < n) items += R"({"type":"component","src":"c)" + std::to_string(i + 1) + R"("})";
    items += "]}";
  }
  const std::string text = WithItems(items);
  ui::PackageDesc d;
  std::string error;
  EXPECT_FALSE(ui::ParsePackageDescription(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), d, error));
  // Checks the reason too, because the test would otherwise pass on any parse error in the
  // generated text.
  EXPECT_NE(error.find("too deep"), std::string::npos) << error;
}

TEST(PackageDescriptionTest, WritingThenReadingGivesTheSameDescription) {
  ui::PackageDesc d;
  std::string error;
  const std::string text = kDemoPackage;
  ASSERT_TRUE(ui::ParsePackageDescription(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), d, error))
      << error;
  const std::string written = ui::WritePackageDescription(d);
  ui::PackageDesc again;
  ASSERT_TRUE(ui::ParsePackageDescription(
      std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()), again, error))
      << error;
  // Compares the written texts, which covers the whole description without a field by field
  // comparison.
  EXPECT_EQ(ui::WritePackageDescription(again), written);
  ASSERT_EQ(again.items.size(), d.items.size());
  // A field that the writer drops would be missing from both texts and go unnoticed above. These
  // values are therefore checked against the demo package itself.
  const auto& view = again.items[5].component;
  EXPECT_EQ(view.children.size(), 13u);
  // The blue byte 0x30 is 48, stored as 48 / 255, and has to come back as exactly the same float.
  EXPECT_EQ(view.children[0].fillColor.b, 0x30 / 255.0f);
  EXPECT_EQ(view.children[3].align, ui::AlignType::Center);
  EXPECT_EQ(view.controllers[0].selected, 1);
  EXPECT_TRUE(again.items[2].rotated);
}

}  // namespace
}  // namespace uitest
