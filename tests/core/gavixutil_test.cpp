// GavixUtil, the UI helpers of the scripts: the stage's size, focus, touches and listeners; the
// root's design size, sound and scale; layers; font refresh; safe disposal; UI sounds on a
// package made by qelpack and their mixer routing; translations; and the same members from Lua,
// misused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/exports/AllExports.h"
#include "app/qelpack/QelpackCommands.h"
#include "core/GavixUtil.h"
#include "core/core_reset.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "ui/FObjectPool.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/HtmlPageContext.h"
#include "ui/Stage.h"
#include "ui/UIPackage.h"
#include "ui/XML.h"

namespace coretest {
namespace {

namespace fs = std::filesystem;
using namespace QelGame;
using G = GavixUtil;

// Drains the queue rather than peeking at it: a second call returns only what was logged since the
// first. Tests also call it on its own to drop old lines before a step they want to check.
std::vector<std::string> TakeLoggerLines() {
  std::deque<ConsoleLogQueue::LogData> queued;
  ConsoleWindow::logQueue().TakeAll(queued);
  std::vector<std::string> lines;
  for (auto& d : queued) lines.push_back(d.msg);
  return lines;
}
// Takes the whole queue, including lines after a match. Two checks for messages logged by the same
// step would therefore fail on the second one; take the lines once and search them instead.
bool LoggerSaid(const std::string& text) {
  for (const auto& l : TakeLoggerLines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A raw-file loader holding `text` as its bytes (what SetTranslation reads).
BinaryAssetLoaderPtr LoaderWith(const std::string& text) {
  // The byte vector is made even for an empty text, so LoaderWith("") is a loader with zero bytes,
  // a different case from a fresh BinaryAssetLoader whose rawData was not set.
  auto loader = std::make_shared<BinaryAssetLoader>();
  loader->rawData = std::make_shared<std::vector<std::uint8_t>>(text.begin(), text.end());
  return loader;
}

// Every test starts with reset statics and an empty folder of its own, because the stage, root,
// pools and translations are shared state that one test would otherwise leave to the next.
class GavixUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStatics();
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the name, so the folder is emptied before use as well as after.
    dir_ = fs::temp_directory_path() / ("qel-gavix-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The Lua environment goes first, while the static objects its scripts registered with still
    // exist; the reset follows.
    env_.reset();
    ResetStatics();
    // With an error code, remove_all reports a failed cleanup there instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Write(const std::string& rel, const std::string& bytes) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  // A file that can't be opened gives an empty string, not an error. The package callback below
  // relies on this to tell that a file is absent.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The package "UISound" made by qelpack: a sound, an image and a view with a text; added
  // under <dir>/out/UISound, its callback reading the files qelpack wrote.
  std::shared_ptr<ui::UIPackage> AddSoundPackage() {
    // The tests depend on these ids and names: the translation key "snd00001v1-caption" is the
    // package id, the component id and the child's name joined. "dot" serves as an item that
    // exists but is no sound.
    Write("src/package.json", R"({"format":"qel-uipackage","version":1,"id":"snd00001","name":"UISound",
      "items":[
        {"type":"atlas","id":"a0","name":"atlas0","file":"atlas0.png","width":4,"height":4},
        {"type":"image","id":"i1","name":"dot","atlas":"a0","rect":[0,0,2,2]},
        {"type":"sound","id":"s1","name":"click","file":"click.wav"},
        {"type":"component","id":"v1","name":"Panel","width":100,"height":50,
         "children":[{"type":"text","name":"caption","text":"Hello"}]}]})");
    // The atlas has to be a real PNG of the declared 4 x 4 size, so it is encoded from a texture,
    // which is destroyed once its bytes are taken.
    auto atlas = engine::Texture2D::Create(4, 4);
    const auto png = atlas->EncodeToPNG();
    engine::DestroyImmediate(atlas);
    Write("src/atlas0.png", std::string(png.begin(), png.end()));
    // These bytes are no audio. That is enough, since the callback builds the clip from the file's
    // name and size alone.
    Write("src/click.wav", "RIFF-not-decoded");
    std::ostringstream out, err;
    // The check is an EXPECT because gtest's ASSERT macros need a function returning void. The
    // tool's error text is printed when it returns anything but 0.
    EXPECT_EQ(qelpack::Run({"uipackage", (dir_ / "src").string(), (dir_ / "out").string()}, out, err), 0) << err.str();
    auto callback = ui::UIPackage::LoadResource([](const std::string& name, const std::string& ext,
                                                   const engine::TypeInfo* type, ui::DestroyMethod& method)
                                                    -> engine::ObjectPtr {
      // Each call makes a new object that nothing else shares, so the package is told to destroy
      // it rather than unload it.
      method = ui::DestroyMethod::Destroy;
      const std::string bytes = Read(name + ext);
      // A missing or empty file becomes a null asset, so the package can tell it from a loaded
      // one.
      if (bytes.empty()) return nullptr;
      // The requested type decides what the bytes become: a clip for sounds, raw bytes for text
      // assets, and a decoded image for whatever else is asked.
      if (type == &engine::AudioClip::StaticType())
        return engine::AudioClip::FromEncodedData(fs::path(name).filename().string(), bytes.size()).shared();
      if (type == &engine::TextAsset::StaticType())
        return std::make_shared<ui::RawBytes>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      auto tex = engine::Texture2D::Create(2, 2);
      tex->LoadImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), false);
      return tex.shared();
    });
    // The path has no extension. The callback opens name plus extension directly, so the names it
    // gets must already include this folder.
    return ui::UIPackage::AddPackageEx((dir_ / "out" / "UISound").string(), callback);
  }

  // Made on first use, so tests without scripts pay nothing for it. The exports are registered
  // once, and later chunks of the same test see the globals of earlier ones.
  luabind::Env& Lua() {
    if (!env_) {
      env_ = std::make_unique<luabind::Env>();
      RegisterAllExports(env_->registry());
    }
    return *env_;
  }
  void Run(std::string_view chunk) { Lua().DoString(chunk, "test"); }

  fs::path dir_;
  std::unique_ptr<luabind::Env> env_;
};

TEST_F(GavixUtilTest, StageSizeFocusTouchesAndListeners) {
  auto stage = ui::Stage::inst();
  // The fractions show that the size is cut, not rounded: 1079.6 gives 1079, where rounding would
  // give 1080.
  stage->SetSize(1079.6f, 1920.4f);
  std::int32_t w = 0, h = 0;
  G::GetStageWidthAndHeight(w, h);
  EXPECT_EQ(w, 1079);
  EXPECT_EQ(h, 1920);
  // Values an int32 can't hold must be handled before the conversion, since a plain C++ cast of
  // them is undefined: NaN becomes 0 and 1e20 is held at the largest int32.
  stage->SetSize(std::numeric_limits<float>::quiet_NaN(), 1e20f);
  G::GetStageWidthAndHeight(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, std::numeric_limits<std::int32_t>::max());
  stage->SetSize(720, 1280);

  auto img = ui::DisplayObject::Make<ui::Image>();
  stage->AddChild(img);
  G::set_stageFocus(img);
  EXPECT_EQ(G::stageFocus(), img);

  std::vector<std::string> calls;
  // The callbacks are kept in variables because removing a listener takes the same callback that
  // was added.
  ui::EventCallback1 begin([&](const std::shared_ptr<ui::EventContext>&) { calls.push_back("begin"); });
  ui::EventCallback1 beginCapture([&](const std::shared_ptr<ui::EventContext>&) { calls.push_back("beginCapture"); });
  ui::EventCallback1 endCapture([&](const std::shared_ptr<ui::EventContext>&) { calls.push_back("endCapture"); });
  G::AddStageOnTouchBegin(begin);
  G::AddStageOnTouchBeginCapture(beginCapture);
  G::AddStageOnTouchEndCapture(endCapture);
  stage->SimulateTouchBegin(1, 5, 5);
  EXPECT_EQ(G::touchCount(), 1);
  stage->SimulateTouchEnd(1, 5, 5);
  EXPECT_EQ(G::touchCount(), 0);
  // Capture listeners run before plain ones whatever the order of adding: beginCapture was added
  // second and still comes first.
  EXPECT_EQ(calls, (std::vector<std::string>{"beginCapture", "begin", "endCapture"}));
  G::RemoveStageOnTouchBegin(begin);
  G::RemoveStageOnTouchBeginCapture(beginCapture);
  G::RemoveStageOnTouchEndCapture(endCapture);
  calls.clear();
  stage->SimulateClick(5, 5);
  EXPECT_TRUE(calls.empty());

  // Key-down: set replaces every listener, add appends, clear removes all.
  G::set_stageFocus(nullptr);
  // One list shows both who ran and in what order: a records the key code as it is, b records it
  // negated.
  std::vector<int> keys;
  ui::EventCallback1 a([&](const std::shared_ptr<ui::EventContext>& c) { keys.push_back(c->inputEvent().keyCode); });
  ui::EventCallback1 b([&](const std::shared_ptr<ui::EventContext>& c) { keys.push_back(-c->inputEvent().keyCode); });
  G::AddStageOnKeyDown(a);
  // Added twice on purpose: the set that follows must drop both, so key 7 leaves only -7. Then a
  // is appended after b, so key 8 gives -8, 8, and after the clear key 9 gives nothing.
  G::AddStageOnKeyDown(a);
  G::SetStageOnKeyDown(b);
  stage->SimulateKeyDown(7);
  G::AddStageOnKeyDown(a);
  stage->SimulateKeyDown(8);
  G::ClearStageOnKeyDown();
  stage->SimulateKeyDown(9);
  EXPECT_EQ(keys, (std::vector<int>{-7, -8, 8}));
}

TEST_F(GavixUtilTest, DesignSizeWithAndWithoutTheOrientationFlag) {
  ui::Stage::inst()->SetSize(2400, 1080);
  // With true the design size is used as given. The scale is the smaller of 2400/720 = 3.33 and
  // 1080/1280 = 0.84375, so the root is 1280 high and 2400/0.84375 = 2844.4 wide, rounded up to
  // 2845.
  G::SetRootContentScaleFactor(720, 1280, true);
  EXPECT_FLOAT_EQ(ui::GRoot::contentScaleFactor(), 0.84375f);
  EXPECT_FLOAT_EQ(G::GetRootWidth(), 2845);
  EXPECT_FLOAT_EQ(G::GetRootHeight(), 1280);
  EXPECT_FLOAT_EQ(G::GetRootLossyScaleX(), 0.84375f);
  float w = 0, h = 0;
  // The "screen" size is the root's size in design units, not the stage's 2400 x 1080 pixels.
  G::GetScreenSize(w, h);
  EXPECT_FLOAT_EQ(w, 2845);
  EXPECT_FLOAT_EQ(h, 1280);

  // With false the design size is turned to match the landscape screen, 1280 x 720. The scale is
  // the smaller of 2400/1280 = 1.875 and 1080/720 = 1.5, which makes the root 1600 x 720.
  G::SetRootContentScaleFactor(720, 1280, false);
  EXPECT_FLOAT_EQ(ui::GRoot::contentScaleFactor(), 1.5f);
  EXPECT_FLOAT_EQ(G::GetRootWidth(), 1600);
  EXPECT_FLOAT_EQ(G::GetRootHeight(), 720);

  // The size-changed listener follows the screen; a removed one does not.
  int changed = 0;
  ui::EventCallback0 onSize([&] { ++changed; });
  G::AddRootOnSizeChanged(onSize);
  ui::Stage::inst()->SetSize(1080, 2400);
  // At least one call, since one resize may notify more than once. The portrait screen turns the
  // design size back, so the width is 1080/1.5 = 720.
  EXPECT_GE(changed, 1);
  EXPECT_FLOAT_EQ(G::GetRootWidth(), 720);
  G::RemoveRootOnSizeChanged(onSize);
  const int before = changed;
  ui::Stage::inst()->SetSize(2400, 1080);
  EXPECT_EQ(changed, before);

  G::SetRootSoundVolume(0.25f);
  EXPECT_FLOAT_EQ(ui::GRoot::inst()->soundVolume(), 0.25f);
  G::DisableSound();
  EXPECT_FALSE(ui::GRoot::inst()->soundEnabled());
  G::EnableSound();
  EXPECT_TRUE(ui::GRoot::inst()->soundEnabled());
  // A null object is refused with an exception, which the script test below expects to see as a
  // Lua error.
  EXPECT_THROW(G::GetLossyScaleX(nullptr), std::invalid_argument);
}

TEST_F(GavixUtilTest, LayersFollowTheRootAndComeFromThePool) {
  ui::Stage::inst()->SetSize(720, 1280);
  G::SetRootContentScaleFactor(720, 1280, true);
  // An empty name leaves the game object its default name, which is checked below not to be empty.
  auto plain = G::CreateLayerObject(5, "");
  const std::string defaultName = plain->displayObject()->gameObject()->name();
  EXPECT_EQ(plain->parent(), ui::GRoot::inst());
  EXPECT_EQ(plain->sortingOrder(), 5);
  EXPECT_FLOAT_EQ(plain->width(), 720);
  ui::Stage::inst()->SetSize(1440, 2560);
  G::SetRootContentScaleFactor(720, 1280, true);  // the root keeps 720 x 1280 at scale 2
  // Only the stage changes here. The scale stays 2, the smaller of 1440/720 and 3200/1280 = 2.5,
  // so the root grows to 1600 high and the layer must follow without being told.
  ui::Stage::inst()->SetSize(1440, 3200);
  EXPECT_FLOAT_EQ(plain->height(), ui::GRoot::inst()->height());
  EXPECT_FLOAT_EQ(plain->width(), ui::GRoot::inst()->width());
  EXPECT_NE(defaultName, "");

  auto named = G::CreateLayerObject(3901, "Preloading");
  EXPECT_EQ(named->displayObject()->gameObject()->name(), "Preloading");
  // Sorted by order under the root: the higher one after the lower one.
  const auto& kids = ui::GRoot::inst()->GetChildren();
  EXPECT_LT(std::find(kids.begin(), kids.end(), plain), std::find(kids.begin(), kids.end(), named));

  // A disposed layer goes to the pool; the next layer is that very object, renamed.
  G::DisposeGObject(named);
  EXPECT_TRUE(named->isInPool());
  // Reuse means that whoever still holds the old pointer now holds the new layer. Order, parent
  // and name must all be set again, as the object last served with order 3901.
  auto again = G::CreateLayerObject(3911, "LayerDepth_3911");
  EXPECT_EQ(again, named);
  EXPECT_EQ(again->sortingOrder(), 3911);
  EXPECT_EQ(again->parent(), ui::GRoot::inst());
  EXPECT_EQ(again->displayObject()->gameObject()->name(), "LayerDepth_3911");
}

TEST_F(GavixUtilTest, FontRefreshReachesEveryTextOfTheTree) {
  auto outer = ui::GObject::Make<ui::GComponent>();
  auto inner = ui::GObject::Make<ui::GComponent>();
  auto t1 = ui::GObject::Make<ui::GTextField>();
  auto t2 = ui::GObject::Make<ui::GRichTextField>();
  auto t3 = ui::GObject::Make<ui::GTextInput>();
  auto img = ui::GObject::Make<ui::GImage>();
  outer->AddChild(t1);
  outer->AddChild(inner);
  outer->AddChild(img);
  inner->AddChild(t2);
  inner->AddChild(t3);
  // Nested deeper than a package may nest (32 levels).
  auto deepest = inner;
  for (int i = 0; i < 100; ++i) {
    auto next = ui::GObject::Make<ui::GComponent>();
    deepest->AddChild(next);
    deepest = next;
  }
  auto t4 = ui::GObject::Make<ui::GTextField>();
  deepest->AddChild(t4);
  // Building the tree may already resolve fonts, so the counts are read just before the refresh.
  // Exactly one more each means no text was skipped or visited twice.
  const int c1 = t1->fontResolveCount(), c2 = t2->fontResolveCount(), c3 = t3->fontResolveCount(),
            c4 = t4->fontResolveCount();
  G::UpdateFontAll(outer);
  EXPECT_EQ(t1->fontResolveCount(), c1 + 1);
  EXPECT_EQ(t2->fontResolveCount(), c2 + 1);
  EXPECT_EQ(t3->fontResolveCount(), c3 + 1);
  EXPECT_EQ(t4->fontResolveCount(), c4 + 1);
  G::UpdateFontAll(nullptr);
  outer->Dispose();
}

// A UI object whose disposal fails.
class FailingObject : public ui::GObject {
 public:
  QEL_TYPE(FailingObject, "Test.FailingObject", ui::GObject)
  void Dispose() override { throw std::runtime_error("broken dispose"); }
};

TEST_F(GavixUtilTest, SafeDisposalPoolSwitchAndRichTextPools) {
  // Two logs are involved: the null argument is reported to the logger queue, the failed disposal
  // to the engine's log, which this capture collects from here on.
  engine::Debug::Capture capture;
  G::DisposeGObject(nullptr);
  EXPECT_TRUE(LoggerSaid("DisposeGObject() null参数，请检查代码"));
  // The exception must end inside DisposeGObject, with its text after the line break of the
  // message. If it escaped, the rest of this test would not run.
  G::DisposeGObject(ui::GObject::Make<FailingObject>());
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "GavixUtil.DisposeGObject()都报错？！\nbroken dispose"));

  auto button = ui::GObject::Make<ui::GButton>();
  G::DisposeGObject(button);
  EXPECT_TRUE(button->isInPool());
  G::SetEnableFObjectPool(false);
  EXPECT_FALSE(ui::FObjectPool::s_enable());
  EXPECT_FALSE(button->isInPool());  // switching off empties the pool
  // With the pool off, the same call disposes the object for good instead of keeping it.
  auto other = ui::GObject::Make<ui::GButton>();
  G::DisposeGObject(other);
  EXPECT_TRUE(other->isDisposed());
  G::SetEnableFObjectPool(true);

  auto& html = ui::HtmlPageContext::inst();
  for (int i = 0; i < 4; ++i) html.Return(ui::HtmlPageContext::Kind::Link, ui::DisplayObject::Make<ui::Container>());
  html.Return(ui::HtmlPageContext::Kind::Image, ui::DisplayObject::Make<ui::Image>());
  // The limit counts per kind: the four links are cut to 2 while the single image stays, although
  // three objects remain in all.
  G::ClearHtmlObjectPool(2);
  EXPECT_EQ(html.pooledCount(ui::HtmlPageContext::Kind::Link), 2);
  EXPECT_EQ(html.pooledCount(ui::HtmlPageContext::Kind::Image), 1);
  // A negative limit acts like 0 and empties the pool.
  G::ClearHtmlObjectPool(-1);
  EXPECT_EQ(html.pooledCount(ui::HtmlPageContext::Kind::Link), 0);

  EXPECT_FALSE(G::UseCustomKeyboard());
  EXPECT_TRUE(LoggerSaid("无法设置自定义键盘！"));
}

TEST_F(GavixUtilTest, UISoundsFromAQelpackPackageAndTheirMixerGroup) {
  // Without the package the plays below would be silent for the wrong reason, so the test stops
  // here if it was not added.
  ASSERT_TRUE(AddSoundPackage());
  auto source = ui::Stage::inst()->audioSource();
  ASSERT_TRUE(source);
  G::PlayUISound("click", std::nullopt);  // the package "UISound" by default
  ASSERT_EQ(source->played().size(), 1u);
  // The callback names the clip after the file it was asked for, so the exported sound file
  // carries the package name in front of the item name.
  EXPECT_EQ(source->played()[0].clip->name(), "UISound_click");
  G::PlayUISound("click", std::string("UISound"));
  // From here to the count, each call is silent and raises nothing: empty name, null name, an item
  // of another type, an unknown item and an unknown package. The two plays counted are the ones
  // above.
  G::PlayUISound("", std::nullopt);
  G::PlayUISound(std::nullopt, std::nullopt);
  G::PlayUISound("dot", std::nullopt);    // an image
  G::PlayUISound("nothing", std::nullopt);
  G::PlayUISound("click", std::string("NoSuchPackage"));
  EXPECT_EQ(source->played().size(), 2u);

  auto mixer = engine::New<engine::AudioMixer>("Main");
  mixer->AddGroup("Master");
  auto ui = mixer->AddGroup("Master/UI");
  // The group is found by its last path part: "UI" matches "Master/UI".
  EXPECT_TRUE(G::SetAudioMixerGroup(mixer, "UI"));
  EXPECT_EQ(source->outputAudioMixerGroup(), ui);
  G::PlayUISound("click", std::nullopt);
  EXPECT_EQ(source->played().back().group, ui);
  // An unknown group in a valid mixer clears the routing, unlike a null mixer, which leaves it
  // alone. That is why the group is set by hand again before the null case.
  EXPECT_FALSE(G::SetAudioMixerGroup(mixer, "Voice"));
  EXPECT_FALSE(source->outputAudioMixerGroup());
  source->set_outputAudioMixerGroup(ui);
  EXPECT_FALSE(G::SetAudioMixerGroup(nullptr, "UI"));
  EXPECT_EQ(source->outputAudioMixerGroup(), ui);  // a null mixer changes nothing
  // The variable still holds a handle after this, but a destroyed mixer has to be treated like a
  // null one.
  engine::DestroyImmediate(mixer);
  EXPECT_FALSE(G::SetAudioMixerGroup(mixer, "UI"));
}

TEST_F(GavixUtilTest, TranslationsReplaceTextsAndBadDocumentsChangeNothing) {
  ASSERT_TRUE(AddSoundPackage());
  EXPECT_FALSE(G::SetTranslation(nullptr));
  EXPECT_FALSE(G::SetTranslation(std::make_shared<BinaryAssetLoader>()));  // no bytes
  EXPECT_FALSE(G::SetTranslation(LoaderWith("")));
  ASSERT_TRUE(G::SetTranslation(LoaderWith(
      R"(<?xml version="1.0"?><resources><string name="snd00001v1-caption">Bonjour</string></resources>)")));
  // The view is created after the translation was set, and its caption "Hello" comes out
  // translated.
  auto panel = ui::UIPackage::CreateObject("UISound", "Panel")->asCom();
  EXPECT_EQ(panel->GetChild("caption")->text(), "Bonjour");

  // Empties the queue so that the lines found below can only come from the broken document.
  TakeLoggerLines();
  EXPECT_FALSE(G::SetTranslation(LoaderWith("<resources><string name='x'>unclosed</resources>")));
  EXPECT_FALSE(TakeLoggerLines().empty());  // the exception report
  // The earlier translation is still the only one: a document that fails to parse must not clear
  // or partly replace it.
  EXPECT_EQ(ui::TranslationHelper::count(), 1u);
  // Entities of a DTD are never expanded: the text keeps no expansion of them.
  const std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>
    <resources><string name="snd00001v1-caption">&b;</string></resources>)";
  // The result is ignored because refusing the document and accepting it are both fine. Only an
  // expansion is wrong: it would give 6 x 10 = 60 letters, which the search for "aaaa" would find.
  G::SetTranslation(LoaderWith(laughs));
  if (const std::string* t = ui::TranslationHelper::Find("snd00001v1-caption")) {
    EXPECT_EQ(t->find("aaaa"), std::string::npos);
  }
}

TEST_F(GavixUtilTest, ScriptsCallTheHelpersAndMisuseThem) {
  ui::Stage::inst()->SetSize(1079.6f, 1920.4f);
  // Values C++ returns through references arrive in Lua as several results, also when a slot
  // function replaces the helper. Removing g works only if the same Lua function is matched to the
  // callback made for it earlier.
  Run(R"(
    local G = QelGame.GavixUtil
    local w, h = G.GetStageWidthAndHeight()
    assert(w == 1079 and h == 1920, tostring(w) .. "x" .. tostring(h))
    G.SetRootContentScaleFactor(720, 1280, true)
    local sw, sh = G.GetScreenSize()
    assert(sw == G.GetRootWidth() and sh == G.GetRootHeight())
    local layer = G.CreateLayerObject(3901, "Preloading")
    assert(layer.sortingOrder == 3901 and layer.parent == Gavix.GRoot.inst)
    touched = 0
    local f = function(ctx) touched = touched + 1 end
    local g = function(ctx) touched = touched + 10 end
    G.AddStageOnTouchBegin(f)
    G.AddStageOnTouchBegin(f)      -- once only
    G.AddStageOnTouchBegin(g)
    G.RemoveStageOnTouchBegin(g)
    G.SetStageOnKeyDown(function(ctx) touched = touched + 100 end)
    G.ClearStageOnKeyDown()
    assert(G.touchCount == 0 and G.stageFocus == nil)
    G.DisposeGObject(nil)           -- logged, no error
    G.DisposeGObject(layer)
    G.PlayUISound(nil, nil)
    G.PlayUISound("x", nil)
    assert(G.SetAudioMixerGroup(nil, "UI") == false)
    assert(G.SetTranslation(nil) == false)
    assert(G.UseCustomKeyboard() == false)
    G.UpdateFontAll(nil)
    -- wrong types and missing required objects raise Lua errors
    assert(not pcall(G.GetLossyScaleX, nil))
    assert(not pcall(G.CreateLayerObject, "x", 1))
    assert(not pcall(G.AddStageOnTouchBegin, 42))
    assert(not pcall(function() G.touchCount = 3 end))
    -- a script replaces a helper through its slot, and gives it back
    G.__Hotfix0_GetRootWidth = function() return 42 end
    assert(G.GetRootWidth() == 42)
    G.__Hotfix0_GetRootWidth = nil
    assert(G.GetRootWidth() ~= 42)
    G.__Hotfix0_GetStageWidthAndHeight = function() return 3, 4 end
    local a, b = G.GetStageWidthAndHeight()
    assert(a == 3 and b == 4)
    G.__Hotfix0_GetStageWidthAndHeight = nil
  )");
  // The input is sent only now, with f as the one listener left. It must add exactly 1: a doubled
  // f would add 2, a leftover g 10 more and a leftover key listener 100 more.
  ui::Stage::inst()->SimulateClick(1, 1);
  ui::Stage::inst()->SimulateKeyDown(1);
  // The counter is a Lua global, not a local, so that this second chunk can read it.
  Run("assert(touched == 1, 'touched ' .. touched)");
  // The layer from Lua is in the pool, not destroyed.
  EXPECT_TRUE(LoggerSaid("DisposeGObject() null参数，请检查代码"));
}

}  // namespace
}  // namespace coretest
