// Registrations made once per process and shared by every environment: each environment still
// has its own Lua tables, functions, hotfix fills and extensions.
#include "core_fixture.h"
#include "foundation/Hotfix.h"

namespace lbcore {
namespace {

// Registers one set of classes through RegisterShared in several environments and checks what they
// share and what stays their own. The counter in RegisterShapes shows whether the registration ran
// or was reused, while Surface runs one script per environment to compare what Lua sees. Later
// tests extend or patch through one environment and look for side effects in another. Hotfix slots
// are the exception to watch: they are static C++ objects common to the process, although each
// environment keeps its own Lua value for them.
struct Shape {
  static inline QelGame::HotfixSlot<int(Shape*, int)> Hotfix0_Grow;
  int size = 2;
  int Grow(int by) {
    QEL_HOTFIX(Hotfix0_Grow, this, by);
    return size += by;
  }
  int Area() const { return size * size; }
  static int Twice(int v) { return v * 2; }
};

struct Square : Shape {
  int Corners() const { return 4; }
};

// Lives as long as the process and is not reset between tests, so tests compare it with a value
// saved earlier.
int g_shapeRuns = 0;

void RegisterShapes(luabind::Registry& r) {
  ++g_shapeRuns;
  r.Class<Shape>("Shared.Shape")
      .Ctor<>()
      .Method("Grow", &Shape::Grow)
      .Method("Area", &Shape::Area)
      .StaticMethod("Twice", &Shape::Twice)
      .Field("size", &Shape::size)
      .MetaMethod("__len", [](const Shape& s) { return s.size; })
      .Constant("kind", std::string("shape"))
      .Hotfix("__Hotfix0_Grow", &Shape::Hotfix0_Grow)
      .BaseCall("Grow", [](Shape& s, int by) { return s.Shape::Grow(by); });
  r.Class<Square>("Shared.Square").Base<Shape>().Ctor<>().Method("Corners", &Square::Corners);
  r.Enum("Shared.Sides", {{"Square", 4}, {"Triangle", 3}});
  r.Function("Shared.util", "Add", [](int a, int b) { return a + b; });
  // Globals belong to a single Lua state, so this step has to run for every environment, even when
  // the rest of the registration is reused.
  r.PerState([](lua_State* L) {
    lua_pushinteger(L, 7);
    lua_setglobal(L, "sharedPerState");
  });
}

// What a script of an environment sees of the shared registration, as one line.
const char kSurface[] = R"(
  local s, q = Shared.Shape(), Shared.Square()
  s:Grow(3)
  return table.concat({s.size, s:Area(), #s, Shared.Shape.Twice(4), Shared.Shape.kind, q:Corners(), q:Area(),
                       Shared.Sides.Triangle, Shared.util.Add(2, 3), sharedPerState, Shared.Shape.__Base_Grow(s, 1)}, ' ')
)";

// The text of what the chunk returns, or of the error it raises.
std::string RunIn(luabind::Env& env, const std::string& chunk) {
  lua_State* L = env.L();
  EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), LUA_OK);
  // Success and failure both leave exactly one value on the stack, either the result or the error,
  // so the code below treats them alike.
  lua_pcall(L, 0, 1, 0);
  std::string out = luaL_tolstring(L, -1, nullptr);
  // luaL_tolstring pushes its string on top of the original value, which makes two slots to pop.
  // The text is copied into out before that, since Lua may free its string once it is popped.
  lua_pop(L, 2);
  return out;
}
std::string Surface(luabind::Env& env) { return RunIn(env, kSurface); }

// Flattens names, types, bases, members and overload parameters of all classes into one string, so
// a single comparison covers them and a mismatch shows up as readable text.
std::string ManifestText(const luabind::Registry& r) {
  std::string out;
  for (const auto& c : r.Manifest().classes) {
    out += c.name + " " + c.cxxType + " [";
    for (const auto& b : c.bases) out += b + " ";
    out += "]";
    for (const auto& m : c.members) {
      out += " " + m.name + "/" + m.kind + (m.writable ? "/w" : "");
      for (const auto& o : m.overloads)
        for (const auto& t : o) out += ":" + t;
    }
    out += "\n";
  }
  return out;
}

class SharedRegistrationTest : public LuaTest {};

TEST_F(SharedRegistrationTest, RunsOnceAndEveryEnvironmentSeesTheSameSurface) {
  const int before = g_shapeRuns;
  reg().RegisterShared(&RegisterShapes);
  luabind::Env second, third;
  second.registry().RegisterShared(&RegisterShapes);
  third.registry().RegisterShared(&RegisterShapes);
  // Another test may already have triggered the shared run in this process. The count therefore
  // rises by one if this test is the first and stays the same otherwise, however many environments
  // register.
  EXPECT_EQ(g_shapeRuns, before + (before == 0 ? 1 : 0));

  // Size 2 grows by 3 to 5, so the area is 25 and the length 5; Twice(4) is 8. The untouched
  // Square has 4 corners and an area of 2 * 2 = 4, Add(2, 3) gives 5, and the closing __Base_Grow
  // takes the size from 5 to 6.
  const std::string expected = "5 25 5 8 shape 4 4 3 5 7 6";
  EXPECT_EQ(Surface(*env), expected);
  EXPECT_EQ(Surface(second), expected);
  EXPECT_EQ(Surface(third), expected);
  EXPECT_EQ(ManifestText(second.registry()), ManifestText(reg()));
  EXPECT_EQ(ManifestText(third.registry()), ManifestText(reg()));
}

TEST_F(SharedRegistrationTest, ARegistryWithItsOwnRegistrationsRunsItPlainly) {
  luabind::Env first;
  first.registry().RegisterShared(&RegisterShapes);  // made (or taken) once
  // Taken after first has registered, so a shared run made on its behalf is not counted below.
  const int before = g_shapeRuns;
  // This registration of its own makes the registry differ from the shared one, so RegisterShared
  // runs the function again for it and the counter rises by one.
  reg().Class<Tracker>("Own.Tracker").Ctor<>();
  reg().RegisterShared(&RegisterShapes);
  EXPECT_EQ(g_shapeRuns, before + 1);
  EXPECT_EQ(Surface(*env), "5 25 5 8 shape 4 4 3 5 7 6");
  EXPECT_EQ(Eval<bool>("Own.Tracker() ~= nil"), true);
}

TEST_F(SharedRegistrationTest, ExtendingASharedClassChangesOnlyThatEnvironment) {
  luabind::Env other;
  other.registry().RegisterShared(&RegisterShapes);
  reg().RegisterShared(&RegisterShapes);
  // A new overload of a shared method, a new method, a new static overload, a new metamethod
  // overload, and a new member on the base seen through the derived class.
  reg().Class<Shape>("Shared.Shape")
      .Method("Grow", [](Shape& s, int a, int b) { return s.size += a * b; })
      .Method("Half", [](const Shape& s) { return s.size / 2; })
      .StaticMethod("Twice", [](const std::string& t) { return t + t; })
      .MetaMethod("__len", [](const Shape&, const Shape&) { return -1; });
  reg().Class<Square>("Shared.Square").Method("Edges", [](const Square&) { return 4; });
  // The added overload multiplies: 2 + 2 * 5 = 12. The next line uses the shared one-argument Grow
  // to reach 3, and integer division makes Half return 1.
  EXPECT_EQ(Eval<int>("(function() local s = Shared.Shape() s:Grow(2, 5) return s.size end)()"), 12);
  EXPECT_EQ(Eval<int>("(function() local s = Shared.Shape() s:Grow(1) return s:Half() end)()"), 1);
  EXPECT_EQ(Eval<int>("Shared.Square():Half()"), 1);
  EXPECT_EQ(Eval<int>("Shared.Square():Edges()"), 4);
  EXPECT_EQ(Eval<std::string>("Shared.Shape.Twice('ab')"), "abab");
  EXPECT_EQ(Eval<int>("Shared.Shape.Twice(3)"), 6);
  // __Base_Grow still calls the C++ method directly, 2 + 1 = 3, whatever overloads Grow has
  // gained.
  EXPECT_EQ(Eval<int>("Shared.Shape.__Base_Grow(Shared.Shape(), 1)"), 3);
  EXPECT_EQ(Surface(other), "5 25 5 8 shape 4 4 3 5 7 6");
  // Lua passes the operand of # twice to __len, so the two-argument overload added above answers
  // with -1. The other environment has only the one-argument version and returns the size, 2.
  EXPECT_EQ(Eval<int>("#Shared.Shape()"), -1);
  EXPECT_EQ(RunIn(other, "return #Shared.Shape()"), "2");
  EXPECT_EQ(RunIn(other, "return Shared.Shape().Half == nil and Shared.Square().Edges == nil"), "true");
  EXPECT_NE(RunIn(other, "return select(2, pcall(Shared.Shape.Twice, 'ab'))").find("bad argument #1"), std::string::npos);
  const luabind::Manifest mine = reg().Manifest(), theirs = other.registry().Manifest();
  // Manifests follow the same split: the new Grow overload is listed for the extending registry
  // only.
  EXPECT_EQ(mine.FindClass("Shared.Shape")->Find("Grow")->overloads.size(), 2u);
  EXPECT_EQ(theirs.FindClass("Shared.Shape")->Find("Grow")->overloads.size(), 1u);
  EXPECT_TRUE(mine.FindClass("Shared.Square")->Has("Edges"));
  EXPECT_FALSE(theirs.FindClass("Shared.Square")->Has("Edges"));
}

TEST_F(SharedRegistrationTest, HotfixSlotsAreFilledAndClearedByEachEnvironment) {
  reg().RegisterShared(&RegisterShapes);
  {
    luabind::Env other;
    other.registry().RegisterShared(&RegisterShapes);
    Run("Shared.Shape.__Hotfix0_Grow = function(self, by) return -by end");
    EXPECT_TRUE(Shape::Hotfix0_Grow.filled());
    EXPECT_EQ(RunIn(other, "return Shared.Shape.__Hotfix0_Grow == nil"), "true");  // its own values
    // An environment clears just the slots it filled itself; otherwise closing one would silently
    // remove another's patch.
    other.Dispose();  // it filled nothing: the slot stays
    EXPECT_TRUE(Shape::Hotfix0_Grow.filled());
  }
  Shape s;
  // The patch returns -3 without running the body, so size is still 2 and the unpatched call after
  // disposal gives 2 + 3 = 5.
  EXPECT_EQ(s.Grow(3), -3);
  env->Dispose();
  EXPECT_FALSE(Shape::Hotfix0_Grow.filled());
  EXPECT_EQ(s.Grow(3), 5);
}

}  // namespace
}  // namespace lbcore
