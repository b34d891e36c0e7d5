// Registration and calls: overloads, out parameters, members, events, bases, errors both ways.
#include <stdexcept>

#include "core_fixture.h"

namespace lbcore {
namespace {

// Exercises registration and calls with small C++ types whose results reveal which function ran
// and on which object. The fixture registers Counter with nearly every kind of member for each
// test, while the Animal and Left/Right types are registered inside the tests that need them.
// Calls go from a Lua chunk through the binding to C++, and come back as results, extra out values
// or errors that the tests match by text. Objects kept in Lua globals carry their state from one
// expectation to the next, so the order of checks within a test matters.
struct Counter {
  int value = 0;
  std::string label;
  engine::Event<int> changed;
  engine::Delegate<int(int)> transform;
  // Static state outlives a test's Lua environment. The statics test expects one increment to take
  // this from 3 to 4, so another test that writes it first would break that check.
  static inline int s_count = 3;
  static inline std::atomic<int> s_ticks{0};
  // Being const is what makes StaticField register it as read-only; the manifest must then report
  // it as not writable.
  static inline const int kLimit = 9;

  Counter() = default;
  explicit Counter(int v) : value(v) {}
  // Each overload prefixes its result with its own tag, so a test sees which one was chosen. The
  // integer forms also change value, which makes successive calls on one object build on each
  // other.
  std::string Add(int a) { return "int:" + std::to_string(value += a); }
  std::string Add(double a) { return "double:" + std::to_string(a); }
  std::string Add(const std::string& s) { return "text:" + (label += s); }
  std::string Add(int a, int b) { return "two:" + std::to_string(value += a + b); }
  // The two non-const references reach Lua as extra results after the bool, in parameter order. A
  // zero divisor sets only why and leaves quotient untouched; a successful division does the
  // reverse.
  bool TryDivide(int a, int b, int& quotient, std::string& why) const {
    if (b == 0) {
      why = "zero";
      return false;
    }
    quotient = a / b;
    return true;
  }
  void Scale(float& v) const { v *= 2; }
  int get_value() const { return value; }
  void set_value(int v) {
    // The value is stored before the event fires, so a handler that reads the property sees the
    // new number.
    value = v;
    changed.Invoke(v);
  }
  // An empty delegate is tested first and the argument passes through unchanged, so Apply works
  // before a script assigns transform.
  int Apply(int x) const { return transform ? transform(x) : x; }
  static int Twice(int x) { return 2 * x; }
  static int count() { return s_count; }
  static void set_count(int v) { s_count = v; }
};

int CounterDoubled(const Counter& c) { return c.value * 2; }  // an extension method

// Speak is virtual and Kind is not, which lets the tests tell virtual dispatch apart from plain
// inheritance of a member.
struct Animal {
  virtual ~Animal() = default;
  virtual std::string Speak() const { return "..."; }
  std::string Kind() const { return "animal"; }
};
struct Dog : Animal {
  std::string Speak() const override { return "woof"; }
};

// Two classes whose members share signatures, registered through every kind of callable.
struct Left {
  // Left starts at 1 and Right at 2, so a call that reaches the wrong instance gives a wrong
  // number.
  int n = 1;
  int Get() const { return n; }
  // Since C++17 noexcept is part of the function type, so this and Tens check that registration
  // accepts those pointer types as well.
  int Bump() noexcept { return ++n; }
  int Tens() const noexcept { return n * 10; }
};
struct Right {
  int n = 2;
  int Get() const { return n; }
};
int LeftPlus(const Left& l, int x) { return l.n + x; }
int FreeTwice(int x) { return 2 * x; }
int FreeThrice(int x) noexcept { return 3 * x; }

class CallTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The casts are needed because &Counter::Add names four functions. Registering one name again
    // adds an overload rather than replacing the last. An unmarked non-const reference, as in
    // TryDivide, is an output the script does not pass; RefArgs<0> and InOut make the script
    // supply the value and get the changed one back.
    reg().Class<Counter>("QelGame.Counter")
        .Ctor<>()
        .Ctor<int>()
        .Method("Add", static_cast<std::string (Counter::*)(int)>(&Counter::Add))
        .Method("Add", static_cast<std::string (Counter::*)(double)>(&Counter::Add))
        .Method("Add", static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Add))
        .Method("Add", static_cast<std::string (Counter::*)(int, int)>(&Counter::Add))
        .Method("TryDivide", &Counter::TryDivide)
        .Method("Scale", &Counter::Scale, luabind::RefArgs<0>{})
        .Method("Bump", [](Counter& c, luabind::InOut<int>& by) { c.value += by.value++; })
        .Method("Apply", &Counter::Apply)
        .ExtensionMethod("Doubled", &CounterDoubled)
        .Property("value", &Counter::get_value, &Counter::set_value)
        .Field("label", &Counter::label)
        .Event("changed", &Counter::changed)
        .Event("transform", &Counter::transform)
        .StaticMethod("Twice", &Counter::Twice)
        .StaticProperty("count", &Counter::count, &Counter::set_count)
        .StaticField("s_ticks", &Counter::s_ticks)
        .StaticField("kLimit", &Counter::kLimit)
        .Constant("MAX", 100);
    reg().Enum("QelGame.Mode", {{"Off", 0}, {"On", 1}});
  }
};

TEST_F(CallTest, OverloadsResolveByCountThenType) {
  // The calls share one object: 5 + 1 gives 6, the double and text forms leave value alone, and
  // the two-argument form then gives 6 + 1 + 2 = 9. 1.5 skips the int overload because it has no
  // integer value.
  Run("c = QelGame.Counter(5)");
  EXPECT_EQ(Eval<std::string>("c:Add(1)"), "int:6");
  EXPECT_EQ(Eval<std::string>("c:Add(1.5)"), "double:1.500000");
  EXPECT_EQ(Eval<std::string>("c:Add('x')"), "text:x");
  EXPECT_EQ(Eval<std::string>("c:Add(1, 2)"), "two:9");
  EXPECT_NE(ErrorOf("c:Add({})").find("no overload of 'QelGame.Counter:Add'"), std::string::npos);
  EXPECT_NE(ErrorOf("c.Add(1)").find("QelGame.Counter:Add"), std::string::npos);  // '.' instead of ':'
  EXPECT_EQ(Eval<int>("QelGame.Counter.New().value"), 0);
}

TEST_F(CallTest, OutParametersComeBackAsExtraResults) {
  Run("c = QelGame.Counter()");
  Run("ok, q, why = c:TryDivide(7, 2)");
  EXPECT_TRUE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<int>("q"), 3);
  // Even on failure quotient keeps its place among the results, so why is still the third.
  Run("ok, q, why = c:TryDivide(7, 0)");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<std::string>("why"), "zero");
  // Scale returns void, so the doubled reference is the first result.
  EXPECT_FLOAT_EQ(Eval<float>("c:Scale(1.25)"), 2.5f);  // a ref parameter: read and returned
  // The lambda adds the old number and then increments its own copy: the object goes from 0 to 4
  // while the script gets 5.
  EXPECT_EQ(Eval<int>("c:Bump(4)"), 5);
  EXPECT_EQ(Eval<int>("c.value"), 4);
}

TEST_F(CallTest, MembersStaticsEnumsAndExtensions) {
  Run("c = QelGame.Counter(2); c.label = 'L'; c.value = 8");
  EXPECT_EQ(Eval<std::string>("c.label"), "L");
  EXPECT_EQ(Eval<int>("c:Doubled()"), 16);
  EXPECT_EQ(Eval<int>("QelGame.Counter.Twice(21)"), 42);
  Run("QelGame.Counter.count = QelGame.Counter.count + 1; QelGame.Counter.s_ticks = 5");
  EXPECT_EQ(Counter::s_count, 4);
  EXPECT_EQ(Counter::s_ticks.load(), 5);
  // The sum is 9 + 100 + 1, so a static field, a constant and an enum value are all read in one
  // expression.
  EXPECT_EQ(Eval<int>("QelGame.Counter.kLimit + QelGame.Counter.MAX + QelGame.Mode.On"), 110);
  EXPECT_NE(ErrorOf("QelGame.Counter.kLimit = 1").find("read-only"), std::string::npos);
  EXPECT_NE(ErrorOf("c.nothing = 1").find("cannot set 'nothing'"), std::string::npos);

  // The manifest is checked against the same registration that the scripts just used: four Add
  // overloads under one name, and no entry for a name that was not registered.
  const luabind::Manifest m = reg().Manifest();
  const auto* cls = m.FindClass("QelGame.Counter");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->Find("Add")->overloads.size(), 4u);
  EXPECT_EQ(cls->Find("count")->kind, "staticProperty");
  EXPECT_FALSE(cls->Find("kLimit")->writable);
  EXPECT_FALSE(cls->Has("Initialize"));
}

TEST_F(CallTest, EventsAssignCombineAndRemove) {
  // Plain assignment replaces the handlers, + appends and - removes. Setting value fires the
  // event: 1 reaches f and then g, 2 reaches only g, and 3 reaches nobody after the nil. Removal
  // depends on the same Lua function being recognised again, which is why f is kept in a variable.
  Run(R"(
    c = QelGame.Counter(); log = {}
    f = function(v) log[#log + 1] = 'f' .. v end
    g = function(v) log[#log + 1] = 'g' .. v end
    c.changed = f
    c.changed = c.changed + g
    c.value = 1
    c.changed = c.changed - f
    c.value = 2
    c.changed = nil
    c.value = 3
    c.transform = function(x) return x * 10 end
  )");
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "f1,g1,g2");
  // A delegate with a result hands the Lua function's return value back to C++, here 4 * 10.
  EXPECT_EQ(Eval<int>("c:Apply(4)"), 40);
  EXPECT_TRUE(Eval<bool>("c.transform ~= nil"));
}

TEST_F(CallTest, DerivedObjectsReachBaseMembersAndBaseCalls) {
  reg().Class<Animal>("QelGame.Animal").Method("Speak", &Animal::Speak).Method("Kind", &Animal::Kind);
  // Dog registers neither Speak nor Kind, so both must be found through Base. The qualified call
  // in the lambda skips virtual dispatch; a plain d.Speak() there would answer "woof" and the
  // __Base_ checks would fail.
  reg().Class<Dog>("QelGame.Dog")
      .Base<Animal>()
      .Ctor<>()
      .BaseCall("Speak", [](const Dog& d) { return d.Animal::Speak(); });
  std::string seen;
  reg().Function("Test", "Hear", [&seen](const Animal& a) { seen = a.Speak(); });
  Run("d = QelGame.Dog(); Test.Hear(d)");
  // The reference passed to C++ is the real Dog object, so the virtual call still picks the
  // override.
  EXPECT_EQ(seen, "woof");
  EXPECT_EQ(Eval<std::string>("d:Speak() .. d:Kind()"), "woofanimal");
  EXPECT_EQ(Eval<std::string>("QelGame.Dog.__Base_Speak(d)"), "...");
  EXPECT_EQ(Eval<std::string>("d:__Base_Speak()"), "...");
  EXPECT_NE(ErrorOf("Test.Hear(QelGame.Counter())").find("bad argument #1 to 'Test.Hear'"), std::string::npos);
  // A reference parameter has no null form, so nil is refused before the function is entered.
  EXPECT_NE(ErrorOf("Test.Hear(nil)").find("bad argument #1"), std::string::npos);
}

// Members of one signature share one call path: each must still call its own callable, with its
// own instance, and a callable the registry keeps a copy of lives exactly as long as the registry.
TEST_F(CallTest, MembersOfOneSignatureCallEachTheirOwnCallable) {
  // Counted before kept exists. The local dies with the block, so one more than this afterwards is
  // the copy held inside the registered lambda.
  const int before = Tracker::alive;
  {
    const Tracker kept;
    const std::string tag(40, 'x');  // with `kept`, too big a capture to keep in place
    reg().Class<Left>("QelGame.Left")
        .Ctor<>()
        .Method("Get", &Left::Get)
        .Method("Bump", &Left::Bump)
        .Method("Tens", &Left::Tens)
        .Method("Plus", &LeftPlus)
        .Method("Minus", [](const Left& l, int x) { return l.n - x; })
        .Method("Tagged", [kept, tag](const Left& l, int x) { return static_cast<int>(tag.size()) + l.n + x; })
        .Method("Count", [calls = 0](Left&) mutable { return ++calls; })
        .StaticMethod("Twice", &FreeTwice)
        .StaticMethod("Thrice", &FreeThrice)
        .StaticMethod("Plain", [](int x) { return x + 100; });
    // Get, Plus and Twice repeat names and signatures used by Left but compute something else, so
    // a mixed-up call path shows up as a wrong value.
    reg().Class<Right>("QelGame.Right")
        .Ctor<>()
        .Method("Get", &Right::Get)
        .Method("Plus", [](const Right& r, int x) { return r.n * 100 + x; })
        .StaticMethod("Twice", [](int x) { return -x; });
  }
  Run("l, r = QelGame.Left(), QelGame.Right()");
  struct Case {
    const char* expr;
    int value;
  };
  // The order matters. Bump raises l.n from 1 to 2, and the later rows count on it: Plus(5) is 7,
  // Minus(1) is 1 and Tagged(1) is 40 + 2 + 1 = 43. The two Count rows show that the mutable
  // lambda keeps its own state between calls.
  const Case cases[] = {
      {"l:Get()", 1},      {"r:Get()", 2},     {"l:Bump()", 2},       {"l:Tens()", 20},
      {"l:Plus(5)", 7},    {"r:Plus(5)", 205}, {"l:Minus(1)", 1},     {"l:Tagged(1)", 43},
      {"l:Count()", 1},    {"l:Count()", 2},   {"QelGame.Left.Twice(4)", 8},
      {"QelGame.Left.Thrice(4)", 12},          {"QelGame.Left.Plain(4)", 104},
      {"QelGame.Right.Twice(4)", -4},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval<int>(c.expr), c.value) << c.expr;
  EXPECT_NE(ErrorOf("r.Get(l)").find("calling 'QelGame.Right:Get' on bad self (QelGame.Right expected, got "
                                     "QelGame.Left); call a method with ':'"),
            std::string::npos);
  EXPECT_NE(ErrorOf("l:Plus('a')").find("bad argument #1 to 'QelGame.Left:Plus' (integer expected, got string)"),
            std::string::npos);
  const luabind::Manifest m = reg().Manifest();
  // An overload lists the result type first, then self, then the arguments, with const and
  // reference dropped from the self type.
  const std::vector<std::vector<std::string>> plus{{"int", "lbcore::(anonymous namespace)::Left", "int"}};
  EXPECT_EQ(m.FindClass("QelGame.Left")->Find("Plus")->overloads, plus);
  EXPECT_EQ(Tracker::alive, before + 1);  // the registry's copy of `kept`
  // Destroying the environment must also destroy the stored callables, so the tracker count falls
  // back to where it started.
  env.reset();
  EXPECT_EQ(Tracker::alive, before);
}

// A class with methods only looks them up without the C++ accessor path; what a script sees must
// not change, also once a base registered earlier or later gains a property or a field.
TEST_F(CallTest, MethodOnlyClassesKeepTheirLookupsAsBasesGrow) {
  // Dog names its base before Animal is registered, so the link has to work in either order.
  reg().Class<Dog>("QelGame.Dog").Base<Animal>().Ctor<>();
  reg().Class<Animal>("QelGame.Animal").Method("Speak", &Animal::Speak);
  // The Dog lives only for the duration of the call. Lua may use it inside the callback, but the
  // reference it saves must expire when this function returns.
  reg().Function("Test", "LendDog", [](std::function<void(Dog&)> f) {
    Dog local;
    f(local);
  });
  Run("d = QelGame.Dog(); Test.LendDog(function(x) lentSpeak = x:Speak(); saved = x end)");
  EXPECT_EQ(Eval<std::string>("d:Speak() .. lentSpeak"), "woofwoof");
  // Kind is nil here because it is registered further down, and a number key must miss quietly
  // like an unknown name.
  EXPECT_TRUE(Eval<bool>("d.Nope == nil and d[1] == nil and d.Kind == nil"));
  EXPECT_EQ(Eval<std::string>("getmetatable(d)"), "protected");
  EXPECT_NE(ErrorOf("return d.Speak()").find("call a method with ':'"), std::string::npos);
  EXPECT_NE(ErrorOf("return saved:Speak()").find("expired QelGame.Dog"), std::string::npos);
  EXPECT_NE(ErrorOf("d.Nope = 1").find("cannot set 'Nope' on QelGame.Dog"), std::string::npos);

  // Members added to the base later reach existing instances of the derived class.
  reg().Class<Animal>("QelGame.Animal").Method("Kind", &Animal::Kind);
  EXPECT_EQ(Eval<std::string>("d:Kind()"), "animal");
  // This gives a class that had only methods its first property. With no setter it is read-only,
  // and existing Dog objects must find it while methods, missing names and expired references
  // behave as before.
  reg().Class<Animal>("QelGame.Animal").Property("sound", [](const Animal& a) { return a.Speak(); });
  EXPECT_EQ(Eval<std::string>("d.sound .. d:Speak()"), "woofwoof");
  EXPECT_TRUE(Eval<bool>("d.Nope == nil"));
  EXPECT_NE(ErrorOf("return saved.sound").find("expired QelGame.Dog"), std::string::npos);
  EXPECT_NE(ErrorOf("return saved:Speak()").find("expired QelGame.Dog"), std::string::npos);
  EXPECT_NE(ErrorOf("d.sound = 'x'").find("'sound' of QelGame.Dog is read-only"), std::string::npos);
  Run("saved = nil");
}

TEST_F(CallTest, ErrorsCrossBothWaysWithoutLeaking) {
  // The tracker and the string live in a C++ frame that the Lua error has to cross. If the error
  // skipped that frame without unwinding it, their destructors would not run and the alive count
  // would stay raised.
  reg().Function("Test", "Outer", [](std::function<void()> f) {
    Tracker t;
    std::string big(4096, 'x');
    f();
  });
  reg().Function("Test", "Inner", [] {
    Tracker t;
    throw std::runtime_error("inner boom");
  });
  const int before = Tracker::alive;
  // C++ -> Lua -> C++ (Outer) -> Lua -> C++ (Inner) throws.
  const std::string msg = ErrorOf("Test.Outer(function() Test.Outer(function() Test.Inner() end) end)");
  EXPECT_NE(msg.find("inner boom"), std::string::npos);
  EXPECT_NE(msg.find("stack traceback"), std::string::npos);
  // Two Outer frames and one Inner frame each held a tracker, and all three must be gone.
  EXPECT_EQ(Tracker::alive, before);

  EXPECT_NE(ErrorOf("Test.Outer(function() error('lua boom') end)").find("lua boom"), std::string::npos);
  EXPECT_EQ(Tracker::alive, before);
  // Caught inside Lua, the state stays usable.
  EXPECT_FALSE(Eval<bool>("pcall(Test.Inner)"));
  EXPECT_EQ(Eval<int>("1 + 1"), 2);
  // A value left on the stack by a failed call would show here.
  EXPECT_EQ(lua_gettop(env->L()), 0);
}

}  // namespace
}  // namespace lbcore

namespace lbcore {
namespace {

TEST_F(CallTest, ExtensionMethodsTakeHandlesAsSelf) {
  // Self arrives as an engine handle in one method and as a shared pointer in the other, instead
  // of the usual reference. The handle can be null, so Named tests it before use.
  reg().Class<Thing>("Test.Thing")
      .ExtensionMethod("Named", [](const engine::Ref<Thing>& t) { return t ? t->name() : std::string("null"); })
      .ExtensionMethod("Hits", [](std::shared_ptr<Thing> t) { return t->hits; });
  engine::Ref<Thing> t = engine::New<Thing>("n1");
  reg().Function("Test", "Get", [&t] { return t; });
  EXPECT_EQ(Eval<std::string>("Test.Get():Named()"), "n1");
  EXPECT_EQ(Eval<int>("Test.Get():Hits()"), 0);
}

}  // namespace
}  // namespace lbcore
