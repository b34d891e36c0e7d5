// Types every environment has: the engine value types, the routine waits and luabind.IsNull.
#include "engine/Routine.h"
#include "luabind/detail/Internal.h"

namespace luabind::detail {

namespace {

using namespace engine;

// luabind.IsNull(v): nil, or an object whose engine object was destroyed.
int IsNullFn(lua_State* L) {
  // lua_type gives LUA_TNONE (-1) for a missing argument and LUA_TNIL (0) for nil, so <= catches
  // both and IsNull() with no argument yields true.
  bool null = lua_type(L, 1) <= LUA_TNIL;
  // When ToBox gives no box, null stays false; only a box is asked whether its object is dead.
  if (!null)
    if (Box* b = ToBox(L, 1)) null = IsDead(b);
  lua_pushboolean(L, null);
  return 1;
}

// V needs +, -, unary -, ==, / by a float and * with the float on either side. Lua calls __mul
// with the operands in source order, so v * 2 and 2 * v need separate overloads.
template <class V>
void VectorOps(ClassBuilder<V>& c) {
  c.MetaMethod("__add", [](const V& a, const V& b) { return a + b; })
      .MetaMethod("__sub", [](const V& a, const V& b) { return a - b; })
      .MetaMethod("__mul", [](const V& a, float s) { return a * s; })
      .MetaMethod("__mul", [](float s, const V& a) { return a * s; })
      .MetaMethod("__div", [](const V& a, float s) { return a / s; })
      .MetaMethod("__unm", [](const V& a) { return -a; })
      .MetaMethod("__eq", [](const V& a, const V& b) { return a == b; });
}

}  // namespace

void RegisterCoreTypes(Registry& r) {
  auto v2 = r.Class<Vector2>("Engine.Vector2");
  v2.Ctor<>().Ctor<float, float>().Field("x", &Vector2::x).Field("y", &Vector2::y)
      .MetaMethod("__tostring", [](const Vector2& v) { return v.ToString(); });
  VectorOps(v2);

  auto v3 = r.Class<Vector3>("Engine.Vector3");
  v3.Ctor<>().Ctor<float, float>().Ctor<float, float, float>()
      .Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z)
      .MetaMethod("__tostring", [](const Vector3& v) { return v.ToString(); });
  VectorOps(v3);

  auto v4 = r.Class<Vector4>("Engine.Vector4");
  v4.Ctor<>().Ctor<float, float, float, float>()
      .Field("x", &Vector4::x).Field("y", &Vector4::y).Field("z", &Vector4::z).Field("w", &Vector4::w);
  VectorOps(v4);

  // __mul is chosen by the second operand: q * q composes through one overload and q * v goes to
  // the other. The reverse, v * q, is not registered here.
  r.Class<Quaternion>("Engine.Quaternion")
      .Ctor<>().Ctor<float, float, float, float>()
      .Field("x", &Quaternion::x).Field("y", &Quaternion::y).Field("z", &Quaternion::z).Field("w", &Quaternion::w)
      .MetaMethod("__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; })
      .MetaMethod("__mul", [](const Quaternion& q, const Vector3& v) { return q * v; })
      .MetaMethod("__eq", [](const Quaternion& a, const Quaternion& b) { return a == b; })
      .MetaMethod("__tostring", [](const Quaternion& q) { return q.ToString(); });

  // The three-number form sets a to 1, so (0.5, 0, 0) becomes {0.5, 0, 0, 1}.
  r.Class<Color>("Engine.Color")
      .Ctor<>()
      .CtorWith([](float r_, float g, float b) { return std::make_shared<Color>(Color{r_, g, b, 1}); })
      .CtorWith([](float r_, float g, float b, float a) { return std::make_shared<Color>(Color{r_, g, b, a}); })
      .Field("r", &Color::r).Field("g", &Color::g).Field("b", &Color::b).Field("a", &Color::a)
      .MetaMethod("__add", [](const Color& a, const Color& b) { return a + b; })
      .MetaMethod("__sub", [](const Color& a, const Color& b) { return a - b; })
      .MetaMethod("__mul", [](const Color& a, const Color& b) { return a * b; })
      .MetaMethod("__mul", [](const Color& a, float s) { return a * s; })
      .MetaMethod("__mul", [](float s, const Color& a) { return a * s; })
      .MetaMethod("__div", [](const Color& a, float s) { return a / s; })
      .MetaMethod("__eq", [](const Color& a, const Color& b) { return a == b; })
      .MetaMethod("__tostring", [](const Color& c) { return c.ToString(); });

  r.Class<Rect>("Engine.Rect")
      .Ctor<>().Ctor<float, float, float, float>()
      .Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height)
      .MetaMethod("__eq", [](const Rect& a, const Rect& b) { return a == b; })
      .MetaMethod("__tostring", [](const Rect& x) { return x.ToString(); });

  r.Class<RectInt>("Engine.RectInt")
      .Ctor<>()
      .CtorWith([](int x, int y, int w, int h) { return std::make_shared<RectInt>(RectInt{x, y, w, h}); })
      .Field("x", &RectInt::x).Field("y", &RectInt::y).Field("width", &RectInt::width).Field("height", &RectInt::height)
      .MetaMethod("__eq", [](const RectInt& a, const RectInt& b) { return a == b; })
      .MetaMethod("__tostring", [](const RectInt& x) { return x.ToString(); });

  r.Class<Matrix4x4>("Engine.Matrix4x4")
      .Ctor<>()
      .Method("Get", [](const Matrix4x4& m, int row, int col) {
        // Indices count from 0, unlike Lua's own sequences: 0 to 3 pass, -1 and 4 throw before the
        // matrix is indexed.
        if (row < 0 || row > 3 || col < 0 || col > 3) throw LuaException("Matrix4x4 index out of range");
        return m(row, col);
      })
      .Method("Set", [](Matrix4x4& m, int row, int col, float v) {
        // Checked before the write, so a bad index leaves the matrix as it was.
        if (row < 0 || row > 3 || col < 0 || col > 3) throw LuaException("Matrix4x4 index out of range");
        m(row, col) = v;
      })
      .MetaMethod("__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; })
      .MetaMethod("__mul", [](const Matrix4x4& a, const Vector4& v) { return a * v; })
      .MetaMethod("__eq", [](const Matrix4x4& a, const Matrix4x4& b) { return a == b; })
      .MetaMethod("__tostring", [](const Matrix4x4& m) { return m.ToString(); });

  r.Class<WaitForSeconds>("Engine.WaitForSeconds")
      .CtorWith([](float s) { return std::make_shared<WaitForSeconds>(s); })
      .Property("seconds", &WaitForSeconds::seconds);
  r.Class<WaitForEndOfFrame>("Engine.WaitForEndOfFrame").Ctor<>();
  // A routine the framework returns, to be started once (Engine.MonoBehaviour.StartCoroutine);
  // the handle of a started one.
  r.Class<Routine>("Engine.Routine");
  // Neither Routine nor RoutineHandle gets a constructor here, unlike the two waits above.
  r.Class<RoutineHandle>("Engine.Coroutine").Property("isRunning", &RoutineHandle::IsRunning);

  lua_State* L = r.L();
  // Stack from here: globals, then the new table, then the function. Each lua_setfield pops its
  // value, which is why the target sits at -2 both times.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &IsNullFn);
  lua_setfield(L, -2, "IsNull");
  // Assigns a new table to the global luabind, so fields must be added to that name after this
  // call, not before.
  lua_setfield(L, -2, "luabind");
  // Drops the globals table, leaving the stack at the height it had on entry.
  lua_pop(L, 1);
}

}  // namespace luabind::detail

namespace luabind::detail {

// A plain table {x = 1, y = 2} or {1, 2}; every field must be a number.
bool ReadFloatFields(lua_State* L, int idx, const char* const* names, int n, float* out) {
  // Reads exactly n numbers into out, which must have room for them. Surplus entries are ignored:
  // {1, 2, 3} with n = 2 succeeds.
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  // A relative index such as -1 would refer to the pushed values once the reads below begin, so it
  // is made absolute first.
  idx = lua_absindex(L, idx);
  // A non-nil element 1 selects the positional form for all fields. A mixed {1, y = 2} therefore
  // fails with n = 2: element 2 is nil and y is never looked up.
  const bool positional = lua_rawgeti(L, idx, 1) != LUA_TNIL;
  lua_pop(L, 1);
  for (int i = 0; i < n; ++i) {
    if (positional)
      lua_rawgeti(L, idx, i + 1);
    else
    {
      lua_pushstring(L, names[i]);
      lua_rawget(L, idx);  // raw: no metamethod may raise here
    }
    // Tests the actual type, because lua_tonumber would also convert a string such as "2".
    const bool ok = lua_type(L, -1) == LUA_TNUMBER;
    // out is written even on failure: {x = 1} read for x and y leaves 1 and 0 there and returns
    // false, so use out only after true.
    out[i] = ok ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
    // Popped before the early return, so both exits keep the stack balanced.
    lua_pop(L, 1);
    if (!ok) return false;
  }
  return true;
}

}  // namespace luabind::detail
