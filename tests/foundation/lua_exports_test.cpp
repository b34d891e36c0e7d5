// End-to-end checks of the foundation's Lua exports: scripts drive the framework through the
// registered classes, the engine exports and the hotfix slots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "foundation/Bezier.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/EditorEnvironment.h"
#include "foundation/FoundationExports.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

// Scripts hand their results to C++ through Lua globals, because a local ends with its chunk. That
// is why the chunks declare as local only what the checks do not read. The logger and console are
// reset along with the engine, since several tests read the queue or change the level.
class LuaExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    luabind::RegisterEngineExports(env_.registry());
    RegisterFoundationExports(env_.registry());
  }
  void TearDown() override {
    env_.SetIgnoreDelegateRef(true);
    // Disposing of the environment also empties the slots that scripts filled, so a patched method
    // does not carry over into the next test.
    env_.Dispose();
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    engine::Engine::ResetForTests();
  }

  // The chunk name shows up in the locations that the logger reports for script calls, and one
  // test searches for it.
  void Run(std::string_view chunk) { env_.DoString(chunk, "exports_test"); }
  // A global that was never assigned is nil and reads as false here.
  bool GlobalBool(const char* name) {
    lua_getglobal(env_.L(), name);
    const bool v = lua_toboolean(env_.L(), -1) != 0;
    lua_pop(env_.L(), 1);
    return v;
  }
  // Gives 0 when the global is missing or cannot be read as a number.
  double GlobalNumber(const char* name) {
    lua_getglobal(env_.L(), name);
    const double v = lua_tonumber(env_.L(), -1);
    lua_pop(env_.L(), 1);
    return v;
  }
  // Takes the length from Lua, so zero bytes inside the string survive. A nil global gives the
  // marker "<nil>", which keeps it distinct from an empty string. The text is copied before the
  // pop, as Lua guarantees the pointer only while the value is on the stack.
  std::string GlobalString(const char* name) {
    lua_getglobal(env_.L(), name);
    size_t n = 0;
    const char* p = lua_tolstring(env_.L(), -1, &n);
    std::string s = p ? std::string(p, n) : "<nil>";
    lua_pop(env_.L(), 1);
    return s;
  }

  luabind::Env env_;
};

TEST_F(LuaExportsTest, HotfixSlotFilledFromLuaReplacesExistsAndClearingRestoresIt) {
  const fs::path file = fs::temp_directory_path() / ("qel-lua-exists-" + std::to_string(::getpid()));
  std::ofstream(file) << "x";
  // The path is passed as a global instead of being pasted into the script, so it needs no
  // escaping.
  lua_pushstring(env_.L(), file.string().c_str());
  lua_setglobal(env_.L(), "path");

  Run(R"(
    asked = nil
    QelGame.XFile.__Hotfix0_Exists = function(p) asked = p; return false end
    fromLua = QelGame.XFile.Exists(path)
  )");
  // The file does exist, so false can come only from the Lua function.
  EXPECT_FALSE(GlobalBool("fromLua"));
  EXPECT_EQ(GlobalString("asked"), file.string());
  EXPECT_FALSE(XFile::Exists(file.string()));  // C++ callers go through the slot too
  EXPECT_TRUE(XFile::Hotfix0_Exists.filled());

  // Assigning nil empties the slot, and both Lua and C++ callers get the real method back.
  Run("QelGame.XFile.__Hotfix0_Exists = nil; restored = QelGame.XFile.Exists(path)");
  EXPECT_TRUE(GlobalBool("restored"));
  EXPECT_TRUE(XFile::Exists(file.string()));
  EXPECT_FALSE(XFile::Hotfix0_Exists.filled());
  fs::remove(file);
}

TEST_F(LuaExportsTest, OriginInfoGetsReturnTheFoundFlagAndTheOutValue) {
  Run(R"(
    local go = Engine.GameObject("holder")
    local info = go:AddComponent(QelGame.OriginInfo)
    info:SetNumber("speed", 2.5)
    info:SetString("title", "hello")
    okNumber, number = info:GetNumber("speed")
    okVector, vector = info:GetVector("speed")
    okInt, int = info:GetInt("speed")
    okMissing, missing = info:GetString("nothing")
    okTitle, title = info:GetString("title")
    vx, vy = vector.x, vector.y
    sameByName = go:GetComponent("OriginInfo") == info
  )");
  EXPECT_TRUE(GlobalBool("okNumber"));
  EXPECT_DOUBLE_EQ(GlobalNumber("number"), 2.5);
  // The flag says that the key exists, not which kind of value was set. The number 2.5 comes back
  // as the x of the vector, with y at 0, and the int part is found but 0.
  EXPECT_TRUE(GlobalBool("okVector"));
  EXPECT_DOUBLE_EQ(GlobalNumber("vx"), 2.5);
  EXPECT_DOUBLE_EQ(GlobalNumber("vy"), 0.0);
  EXPECT_TRUE(GlobalBool("okInt"));
  EXPECT_DOUBLE_EQ(GlobalNumber("int"), 0.0);  // a Set replaces the whole entry
  EXPECT_FALSE(GlobalBool("okMissing"));
  // An unknown key gives false and an empty string. A nil would have read as "<nil>", so a real
  // string is returned.
  EXPECT_EQ(GlobalString("missing"), "");
  EXPECT_TRUE(GlobalBool("okTitle"));
  EXPECT_EQ(GlobalString("title"), "hello");
  // The lookup by plain class name, without the namespace, gives a value that Lua considers equal
  // to the one AddComponent returned.
  EXPECT_TRUE(GlobalBool("sameByName"));
}

TEST_F(LuaExportsTest, SplitFileNameReturnsThreeResults) {
  Run(R"(
    count = select('#', QelGame.XStringTools.SplitFileName("Res/UI/Main.Panel.PNG"))
    name, ext, trim = QelGame.XStringTools.SplitFileName("Res/UI/Main.Panel.PNG")
  )");
  // The count from select includes trailing nils, so it is the true number of results.
  EXPECT_EQ(GlobalNumber("count"), 3);
  // The folder is dropped and everything is lower-cased. Only the last dot separates the
  // extension, so Main.Panel.PNG splits into main.panel and png.
  EXPECT_EQ(GlobalString("name"), "main.panel.png");
  EXPECT_EQ(GlobalString("ext"), "png");
  EXPECT_EQ(GlobalString("trim"), "main.panel");
}

TEST_F(LuaExportsTest, LogErrorFormatFromLuaNamesTheScriptLineAndFunction) {
  Run("local function report(n)\n"
      "  QelGame.Logger.LogErrorFormat('lost {0} of {1}', n, 'bundles')\n"
      "end\n"
      "report(3)\n");
  std::deque<ConsoleLogQueue::LogData> lines;
  ConsoleWindow::logQueue().TakeAll(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, engine::LogType::Error);
  const std::string& text = lines[0].msg;
  // A match at position 0 means that the entry starts with the level tag and the formatted
  // message; the location follows it.
  EXPECT_EQ(text.rfind("[ERROR] lost 3 of bundles\n", 0), 0u) << text;
  EXPECT_NE(text.find("exports_test"), std::string::npos) << text;
  // The location must be the script's line and Lua function, not the C++ code that carries the
  // call.
  EXPECT_NE(text.find(":2【report】"), std::string::npos) << text;

  // The scripts' error calls honour the method's hotfix slot like C++ callers.
  Run("QelGame.Logger.__Hotfix0_LogError = function(msg) replaced = msg end\n"
      "QelGame.Logger.LogError('gone')");
  EXPECT_EQ(GlobalString("replaced"), "gone");
  // The earlier entry was already taken from the queue, so after clearing the local list anything
  // found must come from the patched call.
  lines.clear();
  ConsoleWindow::logQueue().TakeAll(lines);
  EXPECT_TRUE(lines.empty());  // the body did not run
}

TEST_F(LuaExportsTest, LogFormatTakesTheRestOfTheCallAsArguments) {
  // LogFormat logs below error level, so the level is lowered to let the entry through.
  Logger::set_logLevel(LogLevel::Info);
  Run("QelGame.Logger.LogFormat('{0}|{1}|{2}|{3}', 7, 1.5, true, nil)");
  std::deque<ConsoleLogQueue::LogData> lines;
  ConsoleWindow::logQueue().TakeAll(lines);
  ASSERT_EQ(lines.size(), 1u);
  // The integer 7 prints without a decimal part, true prints as True and nil as nothing. The
  // trailing nil still counts as an argument; otherwise {3} would be out of range.
  EXPECT_EQ(lines[0].msg, "7|1.5|True|");
  // Index 1 has no argument here. The format error surfaces from the script as a Lua exception.
  EXPECT_THROW(Run("QelGame.Logger.LogFormat('{1}', 'only one')"), luabind::LuaException);
}

TEST_F(LuaExportsTest, TweenFromComponentRunsTheSetterAndTheCompletion) {
  Run(R"(
    local go = Engine.GameObject("tweened")
    values, done = {}, 0
    tweener = go.transform:ToDo(function(v) values[#values + 1] = v end, 0, 10, 0.2)
    tweener:OnComplete(function() done = done + 1 end)
  )");
  // Four frames of 0.1 make 0.4 seconds, twice the tween's 0.2. The spare frames show that a
  // finished tween does not report its completion again.
  engine::Engine::StepFrames(4, 0.1f);
  Run("last = values[#values]; n = #values");
  // The last value passed to the setter must be the exact end value, even though frames need not
  // land on the end time.
  EXPECT_DOUBLE_EQ(GlobalNumber("last"), 10.0);
  EXPECT_GE(GlobalNumber("n"), 2.0);
  EXPECT_EQ(GlobalNumber("done"), 1.0);
}

TEST_F(LuaExportsTest, DestroyedObjectsReadAsEngineNull) {
  // Both go and child are globals, because the next chunk asks about the same objects after the
  // frame has ended.
  Run(R"(
    go = Engine.GameObject("doomed")
    child = QelGame.BezierUtils.AddComp(go)
    Engine.Object.Destroy(go)
    aliveInFrame = not go:IsNull()
  )");
  EXPECT_TRUE(GlobalBool("aliveInFrame"));  // Destroy is deferred to the end of the frame
  engine::Engine::Step(0.1f);
  // The Lua variables still hold their values after the destruction, so they are not nil and have
  // to be asked through IsNull. The component dies with its game object, and Find no longer
  // returns it.
  Run(R"(
    goNull = go:IsNull()
    childNull = QelGame.ObjectExtensions.IsNull(child)
    bindingNull = luabind.IsNull(go)
    findsNothing = Engine.GameObject.Find("doomed") == nil
  )");
  EXPECT_TRUE(GlobalBool("goNull"));
  EXPECT_TRUE(GlobalBool("childNull"));
  EXPECT_TRUE(GlobalBool("bindingNull"));
  EXPECT_TRUE(GlobalBool("findsNothing"));
  EXPECT_THROW(Run("go:SetActive(false)"), luabind::LuaException);  // a live object is required
}

TEST_F(LuaExportsTest, LateUpdateFuncRunsEveryFrameUntilCleared) {
  Run(R"(
    calls = 0
    helper = Engine.GameObject("late"):AddComponent("QelGame.LateUpdateHelper")
    helper:SetLateUpdateFunc(function() calls = calls + 1 end)
  )");
  engine::Engine::StepFrames(3, 0.1f);
  // Passing nil removes the function without destroying the helper.
  Run("helper:SetLateUpdateFunc(nil)");
  engine::Engine::StepFrames(2, 0.1f);
  // Three frames ran with the function set. The two after clearing add nothing, so the count stays
  // 3 instead of 5.
  EXPECT_EQ(GlobalNumber("calls"), 3.0);
}

TEST_F(LuaExportsTest, HotfixSlotsReceiveTheInstanceAndTheArgumentsInLuaForm) {
  // The slot functions only store what they receive. The values are unpacked by a second chunk
  // after C++ has made the calls.
  Run(R"(
    seen = {}
    QelGame.Logger.__Hotfix0_DoLog = function(level, msg, args)
      seen.level, seen.msg, seen.args = level, msg, args
    end
    QelGame.BezierMove._c__Hotfix0_ctor = function(self) seen.ctorSpeed = self.speed end
  )");
  Logger::set_logLevel(LogLevel::Info);
  Logger::LogFormat("{0}-{1}", 4, "x");
  // Creating the component runs the constructor slot, which reads the speed of the object under
  // construction.
  auto move = BezierUtils::AddComp(engine::GameObject::Create("mover"));
  lua_pushboolean(env_.L(), move != nullptr);
  lua_setglobal(env_.L(), "added");
  // The arguments arrive as a Lua table counted from 1. The speed is compared with a tolerance,
  // since 0.1 held as a float is not exactly the Lua number 0.1. That it is already set shows that
  // the field has its start value before the slot runs.
  Run(R"(
    level, msg, a1, a2 = seen.level, seen.msg, seen.args[1], seen.args[2]
    ctorIsMove = math.abs(seen.ctorSpeed - 0.1) < 1e-6
  )");
  // The level reaches Lua as a plain number, and the message arrives unformatted with its
  // arguments beside it.
  EXPECT_EQ(GlobalNumber("level"), 1.0);
  EXPECT_EQ(GlobalString("msg"), "{0}-{1}");
  EXPECT_EQ(GlobalNumber("a1"), 4.0);
  EXPECT_EQ(GlobalString("a2"), "x");
  EXPECT_TRUE(GlobalBool("added"));
  EXPECT_TRUE(GlobalBool("ctorIsMove"));
}

TEST_F(LuaExportsTest, EngineScriptSurface) {
  Run(R"(
    local root = Engine.GameObject("root")
    local child = Engine.GameObject("child")
    child.transform:SetParent(root.transform, false)
    child.transform.localPosition = Engine.Vector3(1, 2, 3)
    root.transform.position = Engine.Vector3(10, 0, 0)
    childX = child.transform.position.x
    found = root.transform:Find("child") == child.transform
    byClass = child:GetComponent(Engine.Transform) == child.transform
    viaExtension = root:FindChildGameObject("child") == child
    path = QelGame.XGameObjectTools.GetPathByGameObject(child, root)
    child:SetLayerName("UI", false)
    layer = child.layer
    uiLayer = Engine.LayerMask.NameToLayer("UI")
    mask = Engine.LayerMask.GetMask("UI", "Default")
    Engine.Debug.LogWarning(42)
  )");
  // The child's local x of 1 is added to the root's 10, which was set after parenting, giving 11.
  EXPECT_DOUBLE_EQ(GlobalNumber("childX"), 11.0);
  EXPECT_TRUE(GlobalBool("found"));
  EXPECT_TRUE(GlobalBool("byClass"));
  EXPECT_TRUE(GlobalBool("viaExtension"));
  // The path is relative to the given root, whose own name is left out.
  EXPECT_EQ(GlobalString("path"), "child");
  EXPECT_EQ(GlobalNumber("layer"), GlobalNumber("uiLayer"));
  // Each layer contributes the bit at its index, and Default is layer 0, so it adds 1. If UI were
  // layer 5, the mask would be 32 | 1 = 33.
  EXPECT_EQ(GlobalNumber("mask"), static_cast<double>((1 << static_cast<int>(GlobalNumber("uiLayer"))) | 1));
}

TEST_F(LuaExportsTest, ZipExtractionReportsToLuaCallbacks) {
  const fs::path dir = fs::temp_directory_path() / ("qel-lua-zip-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // script zips the file.
  std::ofstream(dir / "a.txt") << "payload";
  lua_pushstring(env_.L(), dir.string().c_str());
  lua_setglobal(env_.L(), "dir");
  // The results are read right after this chunk with no frame stepped in between, so the callbacks
  // must have run by then. The last line sends a string with a leading zero byte through
  // compression, which works only if lengths are passed along instead of stopping at the zero.
  Run(R"(
    local Zip = QelGame.ZipUtil
    zipped = Zip.ZipFile(dir .. "/a.txt", dir .. "/a.zip", 6)
    updates, result, resultCalls = 0, "unset", 0
    extracted = Zip.UnZipInThread(dir .. "/a.zip", dir .. "/out",
      function(progress, total) updates = updates + 1 end,
      function(message) result, resultCalls = message, resultCalls + 1 end)
    text = QelGame.XFileTools.ReadAllText(dir .. "/out/a.txt")
    map = {}
    ok = Zip.UnZipDataToDict(QelGame.XFile.ReadAllBytes(dir .. "/a.zip"), map)
    entry = map["a.txt"]
    roundTrip = Zip.Decompress_GZip(Zip.Compress_GZip("\0bytes\255")) == "\0bytes\255"
  )");
  EXPECT_TRUE(GlobalBool("zipped"));
  EXPECT_TRUE(GlobalBool("extracted"));
  EXPECT_GE(GlobalNumber("updates"), 2.0);  // after the entry and once at the end
  // The variable started as "unset", so nil here means that the result callback ran and had no
  // error message to give.
  EXPECT_EQ(GlobalString("result"), "<nil>");
  EXPECT_EQ(GlobalNumber("resultCalls"), 1.0);
  EXPECT_EQ(GlobalString("text"), "payload");
  EXPECT_TRUE(GlobalBool("ok"));
  EXPECT_EQ(GlobalString("entry"), "payload");
  EXPECT_TRUE(GlobalBool("roundTrip"));
  fs::remove_all(dir);
}

// The table given is the one filled; keys it holds already keep their values.
TEST_F(LuaExportsTest, UnZipDataToDictFillsTheGivenTable) {
  const fs::path dir = fs::temp_directory_path() / ("qel-lua-dict-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The subfolder shows how nested entries are keyed: by their path below the zipped folder, with
  // a forward slash.
  fs::create_directories(dir / "in/sub");
  std::ofstream(dir / "in/a.txt") << "new a";
  std::ofstream(dir / "in/sub/b.txt") << "bee";
  lua_pushstring(env_.L(), dir.string().c_str());
  lua_setglobal(env_.L(), "dir");
  // The table starts with one key that the archive also holds and one integer key that it does
  // not. The two pcall lines turn the expected argument errors into false, so the chunk can run to
  // its end.
  Run(R"(
    local Zip = QelGame.ZipUtil
    assert(Zip.ZipFolder(dir .. "/in", dir .. "/d.zip", 6))
    local data = QelGame.XFile.ReadAllBytes(dir .. "/d.zip")
    map = {["a.txt"] = "old a", [1] = "array part"}
    local results = table.pack(Zip.UnZipDataToDict(data, map))
    count, ok = results.n, results[1]
    kept, bee, arrayPart = map["a.txt"], map["sub/b.txt"], map[1]
    local before = 0
    for _ in pairs(map) do before = before + 1 end
    size = before
    noData = Zip.UnZipDataToDict(nil, map)
    badArgument = pcall(Zip.UnZipDataToDict, data, "not a table")
    noTable = pcall(Zip.UnZipDataToDict, data)
  )");
  // Only the flag is returned; the table is not handed back as a second result.
  EXPECT_EQ(GlobalNumber("count"), 1.0);
  EXPECT_TRUE(GlobalBool("ok"));
  EXPECT_EQ(GlobalString("kept"), "old a");
  EXPECT_EQ(GlobalString("bee"), "bee");
  EXPECT_EQ(GlobalString("arrayPart"), "array part");
  // The three keys are a.txt, sub/b.txt and the integer 1. The folder sub gets no entry of its
  // own.
  EXPECT_EQ(GlobalNumber("size"), 3.0);
  // Missing data is an ordinary failure that raises no error, whereas a wrong or absent table
  // raises one.
  EXPECT_FALSE(GlobalBool("noData"));
  EXPECT_FALSE(GlobalBool("badArgument"));
  EXPECT_FALSE(GlobalBool("noTable"));
  fs::remove_all(dir);
}

TEST_F(LuaExportsTest, EditorFlagsAreReadOnlyAndSetThroughTheirOperations) {
  Run(R"(
    local E = QelGame.EditorEnvironment
    E.SetIsGame()
    E.SetIsArtEditorP2()
    game, art, p2 = E.isGame, E.isArtEditor, E.isArtEditorP2
  )");
  // Switching to the second art editor mode also turns the game flag off and the general art
  // editor flag on.
  EXPECT_FALSE(GlobalBool("game"));
  EXPECT_TRUE(GlobalBool("art"));
  EXPECT_TRUE(GlobalBool("p2"));
  // Lua can read the flags but not assign them, so the Set operations are its way to change them.
  EXPECT_THROW(Run("QelGame.EditorEnvironment.isGame = true"), luabind::LuaException);
  // The flags are static and SetUp and TearDown do not name them, so the test puts them back
  // itself.
  EditorEnvironment::Zero();
}

}  // namespace
