// Values between C++ and Lua.
//
//   template<class T> struct Converter {
//     static constexpr bool kValue;                 // true: a value type (out parameters allowed)
//     static void Push(lua_State*, const T&);
//     static bool Get(lua_State*, int idx, T& out); // false: not convertible (the caller reports)
//   };
//
// Conversions (Get is strict so overloads can be told apart by type):
// - bool: boolean (nil reads false). Integers: Lua numbers with an integral value in the C++
//   type's range (anything else fails). float/double: numbers. Enums: integers.
// - std::string / std::string_view / const char*: Lua strings (bytes allowed; numbers are not
//   strings here). std::vector<uint8_t>: a Lua string of the bytes.
// - std::optional<T>: nil <-> nullopt. std::vector<T>: array tables 1..n.
//   std::map / std::unordered_map with text keys: tables.
// - Engine value types (Vector2/3/4, Quaternion, Color, Rect, Matrix4x4): userdata holding a
//   copy inside itself (no finalizer, no object cache), classes Engine.Vector3 etc. with fields (x, y, z, w / r, g, b, a / x, y, width,
//   height; Matrix4x4: Get(row, col), Set(row, col, v)) and arithmetic metamethods; created in
//   Lua as Engine.Vector3(x, y, z). Get also accepts plain tables {x=, y=, ...} or {1, 2, 3}.
//   Pushing always makes a new copy; mutating a field changes only that userdata.
// - Registered classes: userdata boxes. engine::Ref<T>: a destroyed object pushes nil; a held
//   userdata whose object died reads as an engine-null Ref (Ref parameters), is refused where a
//   live object is needed (T&, T*, self) and tests true in luabind.IsNull(v).
//   std::shared_ptr<T> / engine::ObjectPtr: owning boxes. T*: non-owning box unless the object
//   is an ObjectBase owned by a shared pointer (then owning). One object pushed twice gives the
//   same userdata while Lua holds it.
// - engine::Delegate<Sig> / std::function<Sig>: a Lua function becomes a bridge; delegates made
//   from the same Lua function compare equal (identity {env, lua_topointer(fn)}). nil -> empty.
//   A delegate made from a Lua function pushes that function; other callables push a Lua
//   function that calls them. A Lua error inside the bridged call raises LuaException in C++;
//   calling after the environment was disposed raises LuaException.
//   Callback types marked RefuseLuaFunctions<T> refuse Lua functions with a binding error.
//
// Pushes that walk: every Lua allocation is a collector step, and a step may run a script's
// finalizer, which may change or free anything Lua reaches. So a value whose push makes more
// than one allocation (a container, a struct pushed as a table) is never pushed from a reference
// into C++ storage: its converter sets `kWalks`, and the binding copies such a value reached by
// reference (a result returned by reference, a field, a reference parameter of a call into Lua)
// before it pushes it. Code that pushes one by hand uses PushCopy (or pushes a local copy);
// LuaArray::Fill takes its values by value for the same reason.
//
// Out parameters: a registered function's non-const lvalue reference to a value type
// (`float&`, `std::string&`, `Vector3&`, ...) is not read from Lua and comes back as an extra
// result after the return value, in parameter order. A parameter of type `InOut<T>&` (or one
// named in a RefArgs<I...> policy at registration) is read from Lua and also returned.
//
// Arrays filled in place: a `std::span<T>` or `std::span<T, N>` parameter (T not const) takes
// a script's table (nil and other values are refused); its elements 1..n (N, or the table's
// length) are read (nil ones as T's default), the function may change them, and they are
// written back into the same table after the call. A Lua function called with one gets a new
// table of the elements and may fill it; its non-nil elements are read back into the span.
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "luabind/Env.h"
#include "luabind/collections/Collections.h"
#include "luabind/detail/Core.h"

namespace luabind {

// Marks a callback type whose conversion from a Lua function must fail. Specialise for the
// exact C++ type (a distinct Delegate/std::function signature), in the owning subsystem.
template <class T>
struct RefuseLuaFunctions : std::false_type {};

// A by-reference parameter that is read from Lua and returned as an extra result.
template <class T>
struct InOut {
  T value{};
  operator T&() { return value; }
};

template <class T, class Enable = void>
struct Converter;

// True when pushing a T walks it across several Lua allocations (see the header comment).
template <class T>
constexpr bool kPushWalks = [] {
  if constexpr (requires { Converter<T>::kWalks; })
    return Converter<T>::kWalks;
  else
    return false;
}();

// Pushes v from a copy when its push walks, so no finalizer can change it under the walk.
template <class T>
void PushCopy(lua_State* L, const T& v) {
  if constexpr (kPushWalks<T>) {
    const T copy(v);
    Converter<T>::Push(L, copy);
  } else {
    Converter<T>::Push(L, v);
  }
}

namespace detail {
template <class T>
struct IsCallbackType : std::false_type {};
template <class Sig>
struct IsCallbackType<engine::Delegate<Sig>> : std::true_type {};
template <class Sig>
struct IsCallbackType<std::function<Sig>> : std::true_type {};

inline bool IsNil(lua_State* L, int idx) { return lua_type(L, idx) <= LUA_TNIL; }  // nil or none

// Pushes t[k] without metamethods (a converter reading a script's table must never run its
// __index: an error there would jump over C++ frames); returns the value's type.
inline int RawGetField(lua_State* L, int idx, const char* k) {
  idx = lua_absindex(L, idx);
  lua_pushstring(L, k);
  return lua_rawget(L, idx);
}

// Pushes a C++ callable as a Lua function (defined in detail/Invoke.h).
template <class Sig>
void PushCallable(lua_State* L, std::function<Sig> fn, std::shared_ptr<const engine::DelegateImplBase> erased);
template <class Sig>
std::shared_ptr<const engine::DelegateImplBase> CallableDelegate(lua_State* L, int idx);
template <class Sig>
std::function<Sig> MakeBridge(const std::shared_ptr<HeldRef>& fn);

[[noreturn]] void ThrowRefused(const char* cxxType);
// A lent object was handed where C++ keeps a reference.
[[noreturn]] void ThrowLent(const Box* box);
}  // namespace detail

// ---- registered classes (the primary template): boxes

template <class T, class Enable>
struct Converter {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static constexpr bool kValue = false;
  static void Push(lua_State* L, const T& v) {
    if constexpr (detail::kIsObjectBase<T>) {
      if (auto sp = const_cast<T&>(v).weak_from_this().lock()) {
        detail::PushObject(L, sp.get(), sp, detail::ClassFor<T>(L));
        return;
      }
    }
    if constexpr (std::is_copy_constructible_v<T> && !std::is_abstract_v<T>) {
      auto copy = std::make_shared<T>(v);
      detail::PushInstance(L, detail::ClassFor<T>(L), copy.get(), copy);
    } else {
      detail::PushInstance(L, detail::ClassFor<T>(L), const_cast<T*>(&v), nullptr);
    }
  }
  static bool Get(lua_State* L, int idx, T& out) {
    if constexpr (std::is_copy_assignable_v<T>) {
      detail::Box* b = detail::ToBox(L, idx);
      if (!b) return false;
      detail::RequireAlive(L, b);
      T* p = detail::CastBox<T>(L, b);
      if (!p) return false;
      out = *p;
      return true;
    } else {
      return false;
    }
  }
};

template <class T>
struct Converter<T*, std::enable_if_t<std::is_class_v<T>>> {
  static constexpr bool kValue = false;
  static void Push(lua_State* L, T* p) {
    using U = std::remove_cv_t<T>;
    if (!p) {
      lua_pushnil(L);
      return;
    }
    if constexpr (detail::kIsObjectBase<U>) {
      if (auto sp = const_cast<U*>(p)->weak_from_this().lock()) {
        detail::PushObject(L, sp.get(), sp, detail::ClassFor<U>(L));
        return;
      }
      detail::PushObject(L, const_cast<U*>(p), nullptr, detail::ClassFor<U>(L));
    } else {
      detail::PushInstance(L, detail::ClassFor<U>(L), const_cast<U*>(p), nullptr);
    }
  }
  static bool Get(lua_State* L, int idx, T*& out) {
    if (detail::IsNil(L, idx)) {
      out = nullptr;
      return true;
    }
    detail::Box* b = detail::ToBox(L, idx);
    if (!b) return false;
    detail::RequireAlive(L, b);
    out = detail::CastBox<T>(L, b);
    return out != nullptr;
  }
};

template <class T>
struct Converter<std::shared_ptr<T>> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const std::shared_ptr<T>& p) {
    using U = std::remove_cv_t<T>;
    if (!p) {
      lua_pushnil(L);
    } else if constexpr (detail::kIsObjectBase<U>) {
      detail::PushObject(L, const_cast<U*>(p.get()), std::const_pointer_cast<U>(p), detail::ClassFor<U>(L));
    } else {
      detail::PushInstance(L, detail::ClassFor<U>(L), const_cast<U*>(p.get()), std::const_pointer_cast<U>(p));
    }
  }
  static bool Get(lua_State* L, int idx, std::shared_ptr<T>& out) {
    if (detail::IsNil(L, idx)) {
      out = nullptr;
      return true;
    }
    detail::Box* b = detail::ToBox(L, idx);
    if (!b) return false;
    T* p = detail::CastBox<T>(L, b);
    if (!p) return false;
    if (b->owner) {
      out = std::shared_ptr<T>(b->owner, p);
      return true;
    }
    if constexpr (detail::kInlineValue<std::remove_cv_t<T>>) {
      out = std::make_shared<std::remove_cv_t<T>>(*p);  // a value's box holds its own copy
      return true;
    }
    // A lent box (an object under construction, or one C++ owns plainly) never becomes an owner
    // that owns nothing: an object owned by a shared pointer gives that owner, others are refused.
    if constexpr (detail::kIsObjectBase<std::remove_cv_t<T>>) {
      if (auto sp = const_cast<std::remove_cv_t<T>*>(p)->weak_from_this().lock()) {
        out = std::shared_ptr<T>(sp, p);
        return true;
      }
    }
    detail::ThrowLent(b);
  }
};

template <class T>
struct Converter<engine::Ref<T>> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const engine::Ref<T>& r) {
    if (!r)
      lua_pushnil(L);  // null and destroyed objects read as nil in Lua
    else
      Converter<std::shared_ptr<T>>::Push(L, r.shared());
  }
  // A destroyed object gives a Ref that tests false (engine-null), not a failure.
  static bool Get(lua_State* L, int idx, engine::Ref<T>& out) {
    std::shared_ptr<T> sp;
    if (!Converter<std::shared_ptr<T>>::Get(L, idx, sp)) return false;
    out = engine::Ref<T>(std::move(sp));
    return true;
  }
};

// ---- scalars

template <>
struct Converter<bool> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Get(lua_State* L, int idx, bool& out) {
    const int t = lua_type(L, idx);
    if (t != LUA_TBOOLEAN && t > LUA_TNIL) return false;
    out = lua_toboolean(L, idx) != 0;
    return true;
  }
};

template <class T>
struct Converter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
      if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
      }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
  static bool Get(lua_State* L, int idx, T& out) {
    if (lua_type(L, idx) != LUA_TNUMBER) return false;
    int isInt = 0;
    const lua_Integer v = lua_tointegerx(L, idx, &isInt);
    if (!isInt) return false;  // a fraction, or beyond the integer range
    if constexpr (std::is_signed_v<T>) {
      if (v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
          v > static_cast<lua_Integer>(std::numeric_limits<T>::max()))
        return false;
    } else {
      if (v < 0) return false;
      if constexpr (sizeof(T) < sizeof(lua_Integer))
        if (v > static_cast<lua_Integer>(std::numeric_limits<T>::max())) return false;
    }
    out = static_cast<T>(v);
    return true;
  }
};

template <class T>
struct Converter<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Get(lua_State* L, int idx, T& out) {
    if (lua_type(L, idx) != LUA_TNUMBER) return false;
    const lua_Number v = lua_tonumberx(L, idx, nullptr);
    if constexpr (sizeof(T) < sizeof(lua_Number)) {
      // Out-of-range narrowing is undefined; saturate to infinity as IEEE rounding would.
      if (std::isfinite(v) && std::fabs(v) > static_cast<lua_Number>(std::numeric_limits<T>::max())) {
        out = v > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
        return true;
      }
    }
    out = static_cast<T>(v);
    return true;
  }
};

template <class T>
struct Converter<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr bool kValue = true;
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { Converter<U>::Push(L, static_cast<U>(v)); }
  static bool Get(lua_State* L, int idx, T& out) {
    U u{};
    if (!Converter<U>::Get(L, idx, u)) return false;
    out = static_cast<T>(u);
    return true;
  }
};

// ---- texts and bytes

template <>
struct Converter<std::string> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
  static bool Get(lua_State* L, int idx, std::string& out) {
    if (lua_type(L, idx) != LUA_TSTRING) return false;
    size_t n = 0;
    const char* p = lua_tolstring(L, idx, &n);
    out.assign(p, n);
    return true;
  }
};

// Views point into the Lua string: valid while the value stays on the stack (the call).
template <>
struct Converter<std::string_view> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }
  static bool Get(lua_State* L, int idx, std::string_view& out) {
    if (lua_type(L, idx) != LUA_TSTRING) return false;
    size_t n = 0;
    const char* p = lua_tolstring(L, idx, &n);
    out = std::string_view(p, n);
    return true;
  }
};

template <>
struct Converter<const char*> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const char* s) {
    if (s)
      lua_pushstring(L, s);
    else
      lua_pushnil(L);
  }
  static bool Get(lua_State* L, int idx, const char*& out) {
    if (detail::IsNil(L, idx)) {
      out = nullptr;
      return true;
    }
    if (lua_type(L, idx) != LUA_TSTRING) return false;
    out = lua_tostring(L, idx);
    return true;
  }
};

template <>
struct Converter<std::vector<std::uint8_t>> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const std::vector<std::uint8_t>& b) {
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
  }
  static bool Get(lua_State* L, int idx, std::vector<std::uint8_t>& out) {
    if (lua_type(L, idx) != LUA_TSTRING) return false;
    size_t n = 0;
    const char* p = lua_tolstring(L, idx, &n);
    out.assign(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + n);
    return true;
  }
};

// ---- containers

template <class T>
struct Converter<std::optional<T>> {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = kPushWalks<T>;
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Converter<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
  static bool Get(lua_State* L, int idx, std::optional<T>& out) {
    if (detail::IsNil(L, idx)) {
      out.reset();
      return true;
    }
    T v{};
    if (!Converter<T>::Get(L, idx, v)) return false;
    out = std::move(v);
    return true;
  }
};

template <class T, class A>
struct Converter<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = true;
  static void Push(lua_State* L, const std::vector<T, A>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 1;
    for (const auto& e : v) {
      if constexpr (std::is_same_v<T, bool>)
        Converter<bool>::Push(L, static_cast<bool>(e));
      else
        Converter<T>::Push(L, e);
      lua_rawseti(L, -2, i++);
    }
  }
  static bool Get(lua_State* L, int idx, std::vector<T, A>& out) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::int32_t>) {
      // A list object of the same element kind gives a copy of its elements.
      if (detail::Box* b = detail::ToBox(L, idx)) {
        if (auto* list = detail::CastBox<Collections::ValueList<T>>(L, b)) {
          out.assign(list->items().begin(), list->items().end());
          return true;
        }
        return false;
      }
    }
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    idx = lua_absindex(L, idx);
    const lua_Unsigned n = lua_rawlen(L, idx);
    std::vector<T, A> v;
    v.reserve(n);
    for (lua_Unsigned i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
      T e{};
      const bool ok = Converter<T>::Get(L, -1, e);
      lua_pop(L, 1);
      if (!ok) return false;
      v.push_back(std::move(e));
    }
    out = std::move(v);
    return true;
  }
};

namespace detail {
template <class M>
struct TextMapConverter {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = true;
  using V = typename M::mapped_type;
  static void Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      lua_pushlstring(L, k.data(), k.size());
      Converter<V>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
  static bool Get(lua_State* L, int idx, M& out) {
    if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::int32_t> || std::is_same_v<V, bool>) {
      // A map object of the same value kind gives a copy of its entries.
      if (detail::Box* b = detail::ToBox(L, idx)) {
        auto* map = detail::CastBox<Collections::TextMap<V>>(L, b);
        if (!map) return false;
        M m;
        for (std::size_t i = 0; i < map->slotCount(); ++i)
          if (map->slot(i).live) m.insert_or_assign(map->slot(i).key, map->slot(i).value);
        out = std::move(m);
        return true;
      }
    }
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    idx = lua_absindex(L, idx);
    M m;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      V v{};
      if (lua_type(L, -2) != LUA_TSTRING || !Converter<V>::Get(L, -1, v)) {
        lua_pop(L, 2);
        return false;
      }
      size_t n = 0;
      const char* k = lua_tolstring(L, -2, &n);
      m.insert_or_assign(std::string(k, n), std::move(v));
      lua_pop(L, 1);
    }
    out = std::move(m);
    return true;
  }
};
}  // namespace detail

template <class V, class C, class A>
struct Converter<std::map<std::string, V, C, A>> : detail::TextMapConverter<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Converter<std::unordered_map<std::string, V, H, E, A>>
    : detail::TextMapConverter<std::unordered_map<std::string, V, H, E, A>> {};

// ---- type objects

// A type as scripts pass it (an Engine.Type, the class table of an exported class, or a type
// name) and receive it (an Engine.Type), null for none. Declared here, where every file that
// passes a type sees it; defined with the engine exports (luabind/engine/EngineExports.cpp).
template <>
struct Converter<const engine::TypeInfo*> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "type or nil";
  static void Push(lua_State* L, const engine::TypeInfo* t);
  static bool Get(lua_State* L, int idx, const engine::TypeInfo*& out);
};

// ---- a script's table given to be filled in place (CopyTo of the collections)

struct LuaArray {
  lua_State* L = nullptr;
  int index = 0;  // absolute stack index of the table, valid during the call
  template <class T>
  void Set(lua_Integer i, const T& value) const {
    PushCopy(L, value);
    lua_rawseti(L, index, i);
  }
  // table[first], table[first + 1], ... = values. By value: the caller hands a copy, never the
  // container it holds (a finaliser run by a push may change that one).
  template <class T>
  void Fill(lua_Integer first, std::vector<T> values) const {
    for (std::size_t i = 0; i < values.size(); ++i) Set(first + static_cast<lua_Integer>(i), values[i]);
  }
};

template <>
struct Converter<LuaArray> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "table";
  static bool Get(lua_State* L, int idx, LuaArray& out) {
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    out = LuaArray{L, lua_absindex(L, idx)};
    return true;
  }
};

// ---- the value of a map to any value: nil, a boolean, a number, a text or an object

template <>
struct Converter<Collections::AnyValue> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "nil, boolean, number, string or object";
  static void Push(lua_State* L, const Collections::AnyValue& v) {
    std::visit(
        [L](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, std::monostate>)
            lua_pushnil(L);
          else
            Converter<X>::Push(L, x);
        },
        v.value());
  }
  static bool Get(lua_State* L, int idx, Collections::AnyValue& out) {
    using V = Collections::AnyValue::Value;
    switch (lua_type(L, idx)) {
      case LUA_TNONE:
      case LUA_TNIL: out = Collections::AnyValue(); return true;
      case LUA_TBOOLEAN: out = Collections::AnyValue(V(lua_toboolean(L, idx) != 0)); return true;
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx))
          out = Collections::AnyValue(V(static_cast<std::int64_t>(lua_tointeger(L, idx))));
        else
          out = Collections::AnyValue(V(static_cast<double>(lua_tonumber(L, idx))));
        return true;
      case LUA_TSTRING: {
        size_t n = 0;
        const char* p = lua_tolstring(L, idx, &n);
        out = Collections::AnyValue(V(std::string(p, n)));
        return true;
      }
      default: break;
    }
    std::shared_ptr<engine::ObjectBase> obj;
    if (detail::ToBox(L, idx) && Converter<std::shared_ptr<engine::ObjectBase>>::Get(L, idx, obj)) {
      out = Collections::AnyValue(V(std::move(obj)));
      return true;
    }
    return false;
  }
};

// ---- engine value types: boxes holding a copy (see the header comment)

namespace detail {
// Reads named (or positional) number fields of a plain table into `out` (n floats).
bool ReadFloatFields(lua_State* L, int idx, const char* const* names, int n, float* out);

template <class T, int N>
struct MathConverter {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const T& v) {
    PushInstance(L, ClassFor<T>(L), const_cast<T*>(&v), nullptr);  // copied into the userdata
  }
  static bool Get(lua_State* L, int idx, T& out, const char* const* names) {
    if (Box* b = ToBox(L, idx)) {
      T* p = static_cast<T*>(CastTo(b, ClassFor<T>(L)));
      if (!p) return false;
      out = *p;
      return true;
    }
    if constexpr (N > 0) {
      float f[N];
      if (!ReadFloatFields(L, idx, names, N, f)) return false;
      static_assert(sizeof(T) == sizeof(f));
      std::memcpy(static_cast<void*>(&out), f, sizeof(f));
      return true;
    }
    return false;
  }
};
inline constexpr const char* kXYZW[] = {"x", "y", "z", "w"};
inline constexpr const char* kRGBA[] = {"r", "g", "b", "a"};
inline constexpr const char* kRect[] = {"x", "y", "width", "height"};
}  // namespace detail

#define QEL_LUABIND_MATH(Type, N, Names)                                                        \
  template <>                                                                                  \
  struct Converter<Type> : detail::MathConverter<Type, N> {                                    \
    static bool Get(lua_State* L, int idx, Type& out) {                                        \
      return detail::MathConverter<Type, N>::Get(L, idx, out, Names);                          \
    }                                                                                          \
  };
QEL_LUABIND_MATH(engine::Vector2, 2, detail::kXYZW)
QEL_LUABIND_MATH(engine::Vector3, 3, detail::kXYZW)
QEL_LUABIND_MATH(engine::Vector4, 4, detail::kXYZW)
QEL_LUABIND_MATH(engine::Quaternion, 4, detail::kXYZW)
QEL_LUABIND_MATH(engine::Color, 4, detail::kRGBA)
QEL_LUABIND_MATH(engine::Rect, 4, detail::kRect)
QEL_LUABIND_MATH(engine::Matrix4x4, 0, nullptr)
#undef QEL_LUABIND_MATH

// Integer rectangles (Engine.RectInt): a box holding a copy, or a plain table {x=, y=, width=,
// height=} or {x, y, width, height} whose fields are integers.
template <>
struct Converter<engine::RectInt> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const engine::RectInt& v) {
    auto copy = std::make_shared<engine::RectInt>(v);
    detail::PushInstance(L, detail::ClassFor<engine::RectInt>(L), copy.get(), copy);
  }
  static bool Get(lua_State* L, int idx, engine::RectInt& out) {
    if (detail::Box* b = detail::ToBox(L, idx)) {
      auto* p = static_cast<engine::RectInt*>(detail::CastTo(b, detail::ClassFor<engine::RectInt>(L)));
      if (!p) return false;
      out = *p;
      return true;
    }
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    idx = lua_absindex(L, idx);
    lua_rawgeti(L, idx, 1);
    const bool positional = !detail::IsNil(L, -1);
    lua_pop(L, 1);
    engine::RectInt r;
    int* into[] = {&r.x, &r.y, &r.width, &r.height};
    for (int i = 0; i < 4; ++i) {
      if (positional)
        lua_rawgeti(L, idx, i + 1);
      else
        detail::RawGetField(L, idx, detail::kRect[i]);
      const bool ok = Converter<int>::Get(L, -1, *into[i]);
      lua_pop(L, 1);
      if (!ok) return false;
    }
    out = r;
    return true;
  }
};

// ---- callbacks

template <class R, class... A>
struct Converter<engine::Delegate<R(A...)>> {
  using D = engine::Delegate<R(A...)>;
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const D& d) {
    if (!d) {
      lua_pushnil(L);
    } else if (!detail::PushLuaDelegate(L, d.identity())) {
      detail::PushCallable<R(A...)>(L, [d](A... a) -> R { return d(std::forward<A>(a)...); }, d.erased());
    }
  }
  static bool Get(lua_State* L, int idx, D& out) {
    if (detail::IsNil(L, idx)) {
      out = nullptr;
      return true;
    }
    if (lua_type(L, idx) != LUA_TFUNCTION) return false;
    if (auto erased = detail::CallableDelegate<R(A...)>(L, idx)) {
      out = D::FromErased(erased);
      if (out) return true;
    }
    if constexpr (RefuseLuaFunctions<D>::value) detail::ThrowRefused(typeid(D).name());
    auto held = detail::HoldFunction(L, idx, detail::HoldKind::Delegate, typeid(D).name());
    out = D(detail::MakeBridge<R(A...)>(held), detail::IdentityOf(*held));
    return true;
  }
};

template <class R, class... A>
struct Converter<std::function<R(A...)>> {
  using F = std::function<R(A...)>;
  static constexpr bool kValue = true;
  static void Push(lua_State* L, const F& f) {
    if (!f)
      lua_pushnil(L);
    else
      detail::PushCallable<R(A...)>(L, f, nullptr);
  }
  static bool Get(lua_State* L, int idx, F& out) {
    if (detail::IsNil(L, idx)) {
      out = nullptr;
      return true;
    }
    if (lua_type(L, idx) != LUA_TFUNCTION) return false;
    if constexpr (RefuseLuaFunctions<F>::value) detail::ThrowRefused(typeid(F).name());
    out = detail::MakeBridge<R(A...)>(detail::HoldFunction(L, idx, detail::HoldKind::Delegate, typeid(F).name()));
    return true;
  }
};

// Engine routines (Enumerator.cpp): a routine a C++ entry returns becomes an Engine.Routine box
// that owns it; Get takes a routine out of such a box (once: the box is then spent) or makes one
// from a Lua enumerator table. Declared here so that every entry sees the one conversion.
template <>
struct Converter<engine::Routine> {
  static constexpr bool kValue = true;
  static void Push(lua_State* L, engine::Routine& routine);
  static bool Get(lua_State* L, int idx, engine::Routine& out);
};

}  // namespace luabind

#include "luabind/detail/Invoke.h"
