/*
 * Covers small platform pieces that share one fixture: display lookup in the window state manager,
 * two keyboard classes with the same state machine, the web stubs, the cloud record and the build
 * constants. The fixture resets the window state manager after each test. Hotfix slots are static
 * and outside that reset, so a test that fills one clears it itself.
 */
#include "engine/GameObject.h"
#include "misc_fixture.h"
#include "platform/BuildConstants.h"
#include "platform/Keyboards.h"
#include "platform/WebStubs.h"
#include "platform/WindowStateManager.h"

using namespace QelGame;

namespace {

class WindowStateTest : public platformtest::MiscTest {
 protected:
  void TearDown() override {
    WindowStateManager::ResetForTests();
    MiscTest::TearDown();
  }
  // Only the handle and the name vary between displays made here, which lets a test change a
  // single field. The refresh rate is a fraction: 60000/1001 is about 59.94 Hz.
  static engine::DisplayInfo Display(std::uint64_t handle, std::string name) {
    return engine::DisplayInfo{handle, 1280, 720, {60000, 1001}, {0, 0, 1280, 680}, std::move(name)};
  }
};

TEST_F(WindowStateTest, DisplayLookupByIndex) {
  auto wsm = WindowStateManager::instance();
  EXPECT_EQ(wsm, WindowStateManager::instance());
  engine::DisplayLayout::SetDisplayLayout({Display(10, "main")});
  // An index outside the list falls back to the first display instead of failing. With an empty
  // list, below, the result is a default DisplayInfo.
  for (int index : {0, 5, -1}) EXPECT_EQ(wsm->GetDisplayInfoByIndex(index).handle, 10u) << index;
  engine::DisplayLayout::SetDisplayLayout({Display(10, "main"), Display(11, "side")});
  EXPECT_EQ(wsm->GetDisplayInfoByIndex(1).name, "side");
  engine::DisplayLayout::SetDisplayLayout({});
  EXPECT_EQ(wsm->GetDisplayInfoByIndex(0), engine::DisplayInfo{});
}

TEST_F(WindowStateTest, DisplayLookupByDescription) {
  auto wsm = WindowStateManager::instance();
  engine::DisplayLayout::SetDisplayLayout({Display(10, "main"), Display(11, "side"), Display(11, "side")});
  // Of two equal entries the first one wins, so the answer is 1 and not 2.
  EXPECT_EQ(wsm->GetIndexByDisplayInfo(Display(11, "side")), 1);
  // No match also gives 0, so a caller cannot tell it from a match on the first display.
  EXPECT_EQ(wsm->GetIndexByDisplayInfo(Display(11, "other")), 0);  // differs only in its name
  auto refresh = Display(11, "side");
  refresh.refreshRate.denominator = 1;
  EXPECT_EQ(wsm->GetIndexByDisplayInfo(refresh), 0);
}

TEST_F(WindowStateTest, LifeCycleDoesNothingUnlessPatched) {
  auto wsm = WindowStateManager::instance();
  int ticks = 0;
  WindowStateManager::Hotfix0_Tick.Set([&](WindowStateManager* self) {
    EXPECT_EQ(self, wsm.get());
    ++ticks;
  });
  wsm->Initialize();
  wsm->Tick();
  wsm->Destroy();
  WindowStateManager::Hotfix0_Tick.Clear();
  // With the slot cleared this tick is not counted, which leaves ticks at 1.
  wsm->Tick();
  EXPECT_EQ(ticks, 1);
}

// ---- keyboards

template <class K>
void RunKeyboardSequence() {
  // keyboardState is 0 before the first Open, 1 while shown and 2 once done. Open also leads from
  // done back to shown.
  K kb;
  EXPECT_EQ(kb.keyboardState, 0);
  EXPECT_FALSE(kb.done());
  EXPECT_FALSE(kb.supportsCaret());
  kb.Open("", false, false, false, false, "", 0, false);
  EXPECT_EQ(kb.keyboardState, 1);
  kb.Close();
  EXPECT_TRUE(kb.done());
  EXPECT_EQ(kb.GetInput(), std::nullopt);  // nothing typed
  kb.Open("abc", false, false, false, false, "", 0, false);
  EXPECT_EQ(kb.keyboardState, 1);
  EXPECT_EQ(kb.GetInput(), "abc");  // not done: the text as it stands, kept
  kb.Close();
  // Once the keyboard is done the text is handed out a single time, so the next call gives
  // nullopt.
  EXPECT_EQ(kb.GetInput(), "abc");
  EXPECT_EQ(kb.GetInput(), std::nullopt);
}

TEST_F(WindowStateTest, KeyboardStateMachine) {
  RunKeyboardSequence<XKeyboard>();
  RunKeyboardSequence<WebGLKeyboard>();
}

// Calls made in the wrong state leave the object as it was: Close at 0 stays 0, a second
// ShowKeyboard stays 1, and one after HideKeyboard stays 2.
TEST_F(WindowStateTest, KeyboardTransitionsOnlyFromTheirStates) {
  XKeyboard kb;
  kb.Close();  // idle: stays idle
  EXPECT_EQ(kb.keyboardState, 0);
  kb.ShowKeyboard("x", false);
  kb.ShowKeyboard("y", false);  // shown: stays shown
  EXPECT_EQ(kb.keyboardState, 1);
  kb.HideKeyboard();
  kb.ShowKeyboard("z", false);  // done: only Open starts over
  EXPECT_EQ(kb.keyboardState, 2);
}

TEST_F(WindowStateTest, WebGLKeyboardCloseForgetsTheCurrentKeyboard) {
  WebGLKeyboard kb;
  kb.id = 4;
  // current is a raw pointer to a local here. The second Close has to clear it, or it would dangle
  // once kb goes out of scope.
  WebGLKeyboard::current = &kb;
  kb.Close();  // not shown: nothing changes
  EXPECT_EQ(WebGLKeyboard::current, &kb);
  kb.ShowKeyboard("", false);
  kb.Close();
  EXPECT_EQ(WebGLKeyboard::current, nullptr);
  EXPECT_EQ(kb.id, -1);
}

// ---- web stubs, cloud record, build constants

TEST_F(WindowStateTest, WebStubsAnswerEmpty) {
  EXPECT_EQ(WebGLPlugins::GetLaunchInfoConfig("k"), "");
  EXPECT_EQ(WebGLPlugins::GetRealPlatform(), "");
  EXPECT_FALSE(WebGLPlugins::isMobile());
  auto go = engine::GameObject::Create("browser");
  auto browser = go->AddComponent<QelBrowser>();
  browser->SetUrl("https://example.org/");
  browser->RegisterFunction("f", [](const std::string&) { FAIL() << "no page calls back"; });
  EXPECT_EQ(browser->GoBack(), 0);
}

TEST_F(WindowStateTest, QelBrowserCreationHookIsPatchable) {
  int awakes = 0;
  QelBrowser::Hotfix0_Awake.Set([&](QelBrowser*) { ++awakes; });
  auto go = engine::GameObject::Create("browser");
  auto browser = go->AddComponent<QelBrowser>();
  // AddComponent has already run Awake once, so this explicit call is the second.
  browser->Awake();
  QelBrowser::Hotfix0_Awake.Clear();
  EXPECT_EQ(awakes, 2);
}

TEST_F(WindowStateTest, CloudParamsConstruction) {
  CloudParams p("k", "/f", "m", EState::Varifying);
  EXPECT_EQ(p.key, "k");
  EXPECT_EQ(p.filePath, "/f");
  EXPECT_EQ(p.msg, "m");
  EXPECT_EQ(p.state, EState::Varifying);
  EXPECT_EQ(p.reason, 0);
  EXPECT_FALSE(p.isUsing);
  p.reason = 5;
  p.Set("k2", "/g", "n", EState::Uploading);
  // Set also puts reason back to 0, so an old result does not stay with the new file.
  EXPECT_EQ(p.reason, 0);
  EXPECT_EQ(p.key, "k2");
  CloudParams empty;
  EXPECT_FALSE(empty.isUsing);
  EXPECT_EQ(empty.state, EState::None);
}

// A filled constructor slot gets the instance and every argument, and the body does not run.
TEST_F(WindowStateTest, CloudParamsConstructorSlotTakesEveryArgumentInsteadOfTheBody) {
  std::string seen;
  CloudParams::c_Hotfix0_ctor.Set([&](CloudParams* self, const std::string& key, const std::string& file,
                                      const std::string& msg, EState state) {
    // The state is appended as its number, 1 for Uploading. The members already hold their
    // defaults when the slot runs, so reading self->key is valid and finds it empty.
    seen = key + file + msg + std::to_string(static_cast<int>(state)) + (self->key.empty() ? " unset" : " set");
  });
  CloudParams p("k", "/f", "m", EState::Uploading);
  CloudParams::c_Hotfix0_ctor.Clear();
  EXPECT_EQ(seen, "k/fm1 unset");
  EXPECT_EQ(p.key, "");
  EXPECT_EQ(p.state, EState::None);
}

// These are compared as plain numbers, so reordering or inserting enumerators shows up here.
TEST_F(WindowStateTest, BuildConstants) {
  EXPECT_EQ(EMinigameType::current(), 0);
  EXPECT_EQ(ESdkType::current(), 4);
  EXPECT_EQ(EMinigameType::Taobao, 12);
  EXPECT_EQ(static_cast<int>(EState::Varifying), 3);
}

}  // namespace
