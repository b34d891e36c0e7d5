// Value conversions between C++ and Lua.
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "core_fixture.h"
#include "engine/Math.h"
#include "luabind/detail/Internal.h"

namespace lbcore {
namespace {

using luabind::Converter;

// Checks how values cross between C++ and Lua, by two routes. Echo registers a function that takes
// and returns one type, so a script's value passes through argument and result conversion
// together; Converts and the box helper call Converter directly on the Lua stack and must leave it
// balanced. Value types are expected to be copied into their own userdata, whereas engine objects
// share one cached userdata that reads as null once the object is destroyed.
class ConvertTest : public LuaTest {
 protected:
  // Registers Test.Echo_<name>(v) returning v through the C++ type T.
  template <class T>
  void Echo(const std::string& name) {
    reg().Function("Test", "Echo_" + name, [](T v) { return v; });
  }
  // Whether Lua value `lua` converts to T.
  template <class T>
  bool Converts(const std::string& lua) {
    // The value goes through a global because the chunk and the conversion are separate steps;
    // lua_getglobal then puts it on top of the stack for Get.
    Run("__probe = " + lua);
    lua_State* L = env->L();
    lua_getglobal(L, "__probe");
    T out{};
    // Get reads the value in place and does not remove it, hence the pop that follows.
    const bool ok = Converter<T>::Get(L, -1, out);
    lua_pop(L, 1);
    return ok;
  }
};

TEST_F(ConvertTest, ScalarsAcceptOnlyTheirLuaTypeAndRange) {
  struct Case {
    const char* lua;
    bool asInt8, asUInt16, asInt32, asInt64, asDouble, asBool, asString;
  };
  // A number converts to an integer type when it has an exact integer value within range: 3.0 and
  // 2^40 pass as floats, 3.5 does not, 200 is above the int8 limit of 127 and 70000 above the
  // uint16 limit of 65535. Strings and numbers are not converted into each other. For bool nil
  // counts as a value, although other non-boolean values are refused.
  const Case cases[] = {
      {"1", true, true, true, true, true, false, false},
      {"-1", true, false, true, true, true, false, false},
      {"3.0", true, true, true, true, true, false, false},
      {"3.5", false, false, false, false, true, false, false},
      {"200", false, true, true, true, true, false, false},
      {"70000", false, false, true, true, true, false, false},
      {"2^40", false, false, false, true, true, false, false},
      {"1e300", false, false, false, false, true, false, false},
      {"'12'", false, false, false, false, false, false, true},
      {"true", false, false, false, false, false, true, false},
      {"nil", false, false, false, false, false, true, false},
      {"{}", false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lua);
    EXPECT_EQ(Converts<std::int8_t>(c.lua), c.asInt8);
    EXPECT_EQ(Converts<std::uint16_t>(c.lua), c.asUInt16);
    EXPECT_EQ(Converts<std::int32_t>(c.lua), c.asInt32);
    EXPECT_EQ(Converts<std::int64_t>(c.lua), c.asInt64);
    EXPECT_EQ(Converts<double>(c.lua), c.asDouble);
    EXPECT_EQ(Converts<bool>(c.lua), c.asBool);
    EXPECT_EQ(Converts<std::string>(c.lua), c.asString);
  }
}

TEST_F(ConvertTest, RoundTripsThroughRegisteredFunctions) {
  Echo<int>("int");
  Echo<float>("float");
  Echo<std::string>("str");
  // A byte vector travels as a Lua string, not as a table of numbers like the int vector next to
  // it.
  Echo<std::vector<std::uint8_t>>("bytes");
  Echo<std::vector<int>>("ints");
  Echo<std::map<std::string, double>>("map");
  Echo<std::optional<std::string>>("opt");
  Echo<engine::Vector3>("v3");
  Echo<engine::Color>("color");
  Echo<engine::Rect>("rect");

  EXPECT_EQ(Eval<int>("Test.Echo_int(-42)"), -42);
  EXPECT_FLOAT_EQ(Eval<float>("Test.Echo_float(0.25)"), 0.25f);
  // The explicit length keeps the embedded zero; built from the literal alone, the expected string
  // would stop after a.
  EXPECT_EQ(Eval<std::string>("Test.Echo_str('a\\0b')"), std::string("a\0b", 3));
  EXPECT_EQ(Eval<std::string>("Test.Echo_bytes('\\1\\255')"), std::string("\x01\xff", 2));
  EXPECT_EQ(Eval<std::vector<int>>("Test.Echo_ints({3, 2, 1})"), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ((Eval<std::map<std::string, double>>("Test.Echo_map({a = 1, b = 2.5})")),
            (std::map<std::string, double>{{"a", 1}, {"b", 2.5}}));
  EXPECT_TRUE(Eval<bool>("Test.Echo_opt(nil) == nil"));
  EXPECT_EQ(Eval<std::string>("Test.Echo_opt('x')"), "x");
  // Value types: userdata with fields, from constructors or plain tables.
  EXPECT_EQ(Eval<engine::Vector3>("Test.Echo_v3(Engine.Vector3(1, 2, 3))"), (engine::Vector3{1, 2, 3}));
  // A table may name the fields or give them by position; both forms must fill the same vector.
  EXPECT_EQ(Eval<engine::Vector3>("Test.Echo_v3({x = 4, y = 5, z = 6})"), (engine::Vector3{4, 5, 6}));
  EXPECT_EQ(Eval<engine::Vector3>("Test.Echo_v3({7, 8, 9})"), (engine::Vector3{7, 8, 9}));
  EXPECT_EQ(Eval<engine::Color>("Test.Echo_color(Engine.Color(1, 0, 0))"), engine::Color::red());
  EXPECT_FLOAT_EQ(Eval<float>("Test.Echo_rect(Engine.Rect(1, 2, 3, 4)).width"), 3.0f);

  EXPECT_NE(ErrorOf("Test.Echo_int(2^40)").find("bad argument #1 to 'Test.Echo_int'"), std::string::npos);
  // An array names what its elements must be.
  EXPECT_NE(ErrorOf("Test.Echo_ints({1, 'x'})").find("bad argument #1 to 'Test.Echo_ints' (table of integer expected, got table)"),
            std::string::npos)
      << ErrorOf("Test.Echo_ints({1, 'x'})");
}

TEST_F(ConvertTest, ValueTypesAreCopiesWithArithmetic) {
  // Assigning a to b copies only the reference, so setting b.x changes a as well, and the sum
  // starts from 10: (10 + 1, 2 + 1, 3 + 1). Arithmetic makes a new value.
  Run("a = Engine.Vector3(1, 2, 3); b = a; b.x = 10; c = a + Engine.Vector3(1, 1, 1)");
  EXPECT_FLOAT_EQ(Eval<float>("a.x"), 10.0f);  // same userdata
  EXPECT_EQ(Eval<engine::Vector3>("c"), (engine::Vector3{11, 3, 4}));
  // The number is on the left, so the multiplication has to be handled by the vector on the right.
  EXPECT_EQ(Eval<engine::Vector3>("2 * Engine.Vector3(1, 2, 3)"), (engine::Vector3{2, 4, 6}));
  EXPECT_EQ(Eval<engine::Vector3>("-Engine.Vector3(1, 2, 3)"), (engine::Vector3{-1, -2, -3}));
  // These are two separate userdata, so equality must compare the contents.
  EXPECT_TRUE(Eval<bool>("Engine.Vector3(1, 2, 3) == Engine.Vector3(1, 2, 3)"));
  EXPECT_EQ(Eval<engine::Vector3>("Engine.Quaternion() * Engine.Vector3(1, 2, 3)"), (engine::Vector3{1, 2, 3}));
  Run("m = Engine.Matrix4x4(); m:Set(0, 3, 5)");
  EXPECT_FLOAT_EQ(Eval<float>("m:Get(0, 3)"), 5.0f);
  EXPECT_NE(ErrorOf("m:Get(4, 0)").find("out of range"), std::string::npos);

  // A pushed value is a fresh copy: Lua's change does not reach C++.
  engine::Vector3 v{1, 1, 1};
  reg().Function("Test", "Get", [&v]() { return v; });
  Run("local p = Test.Get(); p.x = 99");
  EXPECT_FLOAT_EQ(v.x, 1.0f);
}

// Entries of the binding's object cache.
int CachedObjects(lua_State* L) {
  // Fetches the cache table from the registry by the address of its key. In the walk, lua_next
  // needs the previous key on top, so the loop pops only the value; the last pop removes the table
  // and leaves the stack as it was.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &luabind::detail::kObjectCacheKey);
  int n = 0;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    ++n;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return n;
}

// A value type's box holds the value itself: exactly the box and the value, no finalizer, no
// entry in the object cache, a new userdata per push, and the value back unchanged.
template <class T>
void ExpectValueInItsBox(lua_State* L, const T& v, const char* what) {
  SCOPED_TRACE(what);
  const int top = lua_gettop(L);
  // Counted before the pushes, so an entry made by either of them would show.
  const int cached = CachedObjects(L);
  Converter<T>::Push(L, v);
  Converter<T>::Push(L, v);
  // For a userdata lua_rawlen gives the block size, so extra storage or a pointer in place of the
  // value would change it.
  EXPECT_EQ(lua_rawlen(L, -1), sizeof(luabind::detail::Box) + sizeof(T));
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(CachedObjects(L), cached);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  EXPECT_EQ(lua_getfield(L, -1, "__gc"), LUA_TNIL);
  // Removes the nil field and the metatable, which brings the second copy back to the top for the
  // reads below.
  lua_pop(L, 2);
  T back{};
  ASSERT_TRUE(Converter<T>::Get(L, -1, back));
  // Compares bytes, so even a tiny change in a component fails.
  EXPECT_EQ(std::memcmp(&back, &v, sizeof(T)), 0);
  std::shared_ptr<T> shared;  // C++ asking to share a value gets its own copy
  ASSERT_TRUE(Converter<std::shared_ptr<T>>::Get(L, -1, shared));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(std::memcmp(shared.get(), &v, sizeof(T)), 0);
  lua_settop(L, top);
}

TEST_F(ConvertTest, ValueTypesLiveInsideTheirUserdata) {
  lua_State* L = env->L();
  ExpectValueInItsBox(L, engine::Vector2{1, 2}, "Vector2");
  ExpectValueInItsBox(L, engine::Vector3{1, 2, 3}, "Vector3");
  ExpectValueInItsBox(L, engine::Vector4{1, 2, 3, 4}, "Vector4");
  ExpectValueInItsBox(L, engine::Quaternion{0, 0, 0, 1}, "Quaternion");
  ExpectValueInItsBox(L, engine::Color{0.5f, 0.25f, 1, 1}, "Color");
  ExpectValueInItsBox(L, engine::Rect{1, 2, 30, 40}, "Rect");
  engine::Matrix4x4 m = engine::Matrix4x4::identity();
  // A single element off the diagonal makes a transposed or half-copied matrix visible.
  m(1, 3) = 7;
  ExpectValueInItsBox(L, m, "Matrix4x4");

  // Values made by the constructors are the same kind of box, and outlive collections.
  const int cached = CachedObjects(L);
  // Full collections run while the table still holds the values, so a box whose contents depended
  // on something collectable would lose them. The constructors must not add cache entries either.
  Run("kept = {} for i = 1, 100 do kept[i] = Engine.Vector3(i, 0, 0) end collectgarbage() collectgarbage()");
  EXPECT_EQ(CachedObjects(L), cached);
  EXPECT_FLOAT_EQ(Eval<float>("kept[100].x + kept[1].x"), 101.0f);
  Run("local c = Engine.Color(1, 0, 0) local d = c d.g = 0.5 kept.c = c");
  EXPECT_FLOAT_EQ(Eval<float>("kept.c.g"), 0.5f);
}

TEST_F(ConvertTest, EngineObjectsReadAsNullOnceDestroyed) {
  // The size field is registered only on BigThing. A handle typed as Thing can therefore read it
  // from a script only if the push looks up the object's real class.
  reg().Class<Thing>("Test.Thing").Base<engine::Object>().Method("Hit", &Thing::Hit);
  reg().Class<BigThing>("Test.BigThing").Base<Thing>().Field("size", &BigThing::size);
  engine::Ref<Thing> thing = engine::New<BigThing>("big");
  engine::Ref<Thing> seen;
  reg().Function("Test", "Get", [&thing]() { return thing; });
  reg().Function("Test", "Keep", [&seen](engine::Ref<Thing> t) { seen = t; });

  Run("t = Test.Get(); t:Hit(); size = t.size; same = rawequal(t, Test.Get())");
  EXPECT_EQ(thing->hits, 1);
  EXPECT_EQ(Eval<int>("size"), 7);  // pushed as its most derived registered class
  EXPECT_TRUE(Eval<bool>("same"));  // one userdata per object
  EXPECT_FALSE(Eval<bool>("luabind.IsNull(t)"));

  engine::DestroyImmediate(thing);
  EXPECT_TRUE(Eval<bool>("Test.Get() == nil"));  // a destroyed object pushes nil
  EXPECT_TRUE(Eval<bool>("luabind.IsNull(t)"));  // the held userdata tests null
  // Self is checked more strictly than an ordinary argument: calling a method on the destroyed
  // object is an error, while passing it to Keep is allowed.
  EXPECT_NE(ErrorOf("t:Hit()").find("destroyed"), std::string::npos);
  Run("Test.Keep(t)");  // Ref parameters take it as engine-null
  // The handle compares equal to null because the object was destroyed, yet it still holds the
  // original pointer, so get() must match the one in thing.
  EXPECT_TRUE(seen == nullptr);
  EXPECT_EQ(seen.get(), thing.get());
}

}  // namespace
}  // namespace lbcore
