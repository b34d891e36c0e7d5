// Calls between Lua and C++ functions: argument kinds, overloads, bridges. Included by Convert.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace luabind {

// Registration policy: parameters (0-based, self not counted) that are read from Lua although
// they are non-const references, and returned as extra results like out parameters.
template <int... I>
struct RefArgs {
  static constexpr bool Has(int i) { return ((i == I) || ... || false); }
  static constexpr bool IsSelf(int) { return false; }
  static constexpr bool IsFileName(int) { return false; }
};
using NoPolicy = RefArgs<>;

// Registration policy: text parameters (0-based, self not counted) that name files. A text
// holding a NUL byte is refused there with an argument error: the file system would read only
// the part before it ("a.txt\0.png" would name "a.txt").
template <int... I>
struct FileNames {
  static constexpr bool Has(int) { return false; }
  static constexpr bool IsSelf(int) { return false; }
  static constexpr bool IsFileName(int i) { return ((i == I) || ... || false); }
};

namespace detail {
// Instance members: parameter 0 is the object itself (never an out parameter, even for value
// types such as Vector3); the user's RefArgs indices do not count it.
template <class P>
struct SelfPolicy {
  static constexpr bool Has(int i) { return i > 0 && P::Has(i - 1); }
  static constexpr bool IsSelf(int i) { return i == 0; }
  static constexpr bool IsFileName(int i) { return i > 0 && P::IsFileName(i - 1); }
};

// An argument refused for a reason of its own (not its type); MethodGroup::Call names the
// function and the argument.
struct ArgError : LuaException {
  ArgError(int luaArg, const std::string& why) : LuaException(why), arg(luaArg) {}
  int arg;  // 1-based, self included
};

template <class S>
bool HoldsNul(const S& text) {
  if constexpr (requires { std::string_view(text); }) return std::string_view(text).find('\0') != std::string_view::npos;
  else if constexpr (requires { text.has_value(); }) return text.has_value() && HoldsNul(*text);
  else return false;
}
}  // namespace detail

namespace detail {

template <class T>
struct IsInOut : std::false_type {};
template <class T>
struct IsInOut<InOut<T>> : std::true_type {};
template <class T>
struct IsSpan : std::false_type {};
// Spans of const elements are not filled: they convert as their own converters say (bytes).
template <class T, std::size_t E>
struct IsSpan<std::span<T, E>> : std::bool_constant<!std::is_const_v<T>> {};

enum class ArgKind { Value, Object, Out, Ref, InOutBox, InPlace };

// An array filled in place (a std::span parameter) as a registered function holds it: the
// elements read from the script's table, and the table to write them back into.
template <class S>
struct InPlaceStorage {
  std::vector<std::remove_cv_t<typename S::element_type>> items;
  int table = 0;
};

// Types that refer to an object rather than being one: converted as values even for self.
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsHandle<engine::Ref<T>> : std::true_type {};

template <class P, bool PolicyRef, bool IsSelf = false>
constexpr ArgKind KindOf() {
  using D = std::remove_cvref_t<P>;
  if constexpr (IsSelf && !std::is_pointer_v<D> && std::is_reference_v<P> && !IsHandle<D>::value) {
    return ArgKind::Object;
  } else if constexpr (IsInOut<D>::value) {
    return ArgKind::InOutBox;
  } else if constexpr (IsSpan<D>::value) {
    return ArgKind::InPlace;
  } else if constexpr (std::is_pointer_v<D>) {
    return ArgKind::Value;
  } else if constexpr (!Converter<D>::kValue) {
    return ArgKind::Object;
  } else if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
    return PolicyRef ? ArgKind::Ref : ArgKind::Out;
  } else {
    return ArgKind::Value;
  }
}

template <class P, ArgKind K>
struct Arg {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kReads = K != ArgKind::Out;
  static constexpr bool kWritesBack = K == ArgKind::Out || K == ArgKind::Ref || K == ArgKind::InOutBox;
  static constexpr bool kObject = K == ArgKind::Object;
  using Storage = std::conditional_t<K == ArgKind::Object, std::remove_reference_t<P>*,
                                     std::conditional_t<K == ArgKind::InPlace, InPlaceStorage<D>, D>>;

  static bool Get(lua_State* L, int idx, Storage& s) {
    if constexpr (K == ArgKind::InPlace) {
      // A table: elements 1..n (n the span's fixed size, else the table's length); nil elements
      // read as the element type's default.
      using E = typename decltype(s.items)::value_type;
      if (lua_type(L, idx) != LUA_TTABLE) return false;
      s.table = lua_absindex(L, idx);
      const std::size_t n = D::extent != std::dynamic_extent ? D::extent : lua_rawlen(L, s.table);
      s.items.assign(n, E{});
      for (std::size_t i = 0; i < n; ++i) {
        const bool nil = lua_rawgeti(L, s.table, static_cast<lua_Integer>(i + 1)) == LUA_TNIL;
        const bool ok = nil || Converter<E>::Get(L, -1, s.items[i]);
        lua_pop(L, 1);
        if (!ok) return false;
      }
      return true;
    } else if constexpr (K == ArgKind::Object) {
      using T = std::remove_reference_t<P>;
      if (!Converter<T*>::Get(L, idx, s)) return false;
      return s != nullptr;  // a required object
    } else if constexpr (K == ArgKind::InOutBox) {
      return Converter<decltype(s.value)>::Get(L, idx, s.value);
    } else if constexpr (K == ArgKind::Out) {
      return true;
    } else {
      return Converter<D>::Get(L, idx, s);
    }
  }
  static decltype(auto) Pass(Storage& s) {
    if constexpr (K == ArgKind::InPlace) {
      return D(s.items.data(), s.items.size());
    } else if constexpr (K == ArgKind::Object) {
      return static_cast<std::remove_reference_t<P>&>(*s);
    } else if constexpr (K == ArgKind::Value && !std::is_lvalue_reference_v<P>) {
      return std::move(s);
    } else {
      return static_cast<Storage&>(s);
    }
  }
  // The elements of an array filled in place, back into the script's table.
  static void WriteInPlace([[maybe_unused]] lua_State* L, [[maybe_unused]] Storage& s) {
    if constexpr (K == ArgKind::InPlace) {
      for (std::size_t i = 0; i < s.items.size(); ++i) {
        Converter<typename decltype(s.items)::value_type>::Push(L, s.items[i]);
        lua_rawseti(L, s.table, static_cast<lua_Integer>(i + 1));
      }
    }
  }
  static void PushBack(lua_State* L, Storage& s) {
    if constexpr (K == ArgKind::InOutBox)
      Converter<decltype(s.value)>::Push(L, s.value);
    else if constexpr (kWritesBack)
      Converter<D>::Push(L, s);
  }
};

// A class returned by reference is pushed as the object itself, by value as a copy. The object
// of a reference into an owned instance (`selfOwner`) keeps that instance alive; without an
// owner the box is lent and expires with the running entry.
template <class R>
void PushResult(lua_State* L, R&& r, const std::shared_ptr<void>* selfOwner = nullptr) {
  using D = std::remove_cvref_t<R>;
  if constexpr (!std::is_pointer_v<D> && !Converter<D>::kValue && std::is_lvalue_reference_v<R>) {
    D* p = const_cast<D*>(&r);
    if constexpr (kIsObjectBase<D>) {
      if (auto sp = p->weak_from_this().lock()) {
        PushObject(L, sp.get(), sp, ClassFor<D>(L));
        return;
      }
    }
    if (selfOwner && *selfOwner) {
      PushInstance(L, ClassFor<D>(L), p, std::shared_ptr<void>(*selfOwner, p));
      return;
    }
    Converter<D*>::Push(L, p);
  } else if constexpr (std::is_lvalue_reference_v<R>) {
    PushCopy<D>(L, r);  // a reference into C++ storage: walked from a copy
  } else {
    Converter<D>::Push(L, r);
  }
}

// ---- names of parameter types as a script author reads them

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class C>
concept HasLuaName = requires { C::kLuaName; };

template <class T>
std::string LuaNameOf(lua_State* L) {
  using D = std::remove_cvref_t<T>;
  if constexpr (IsSpan<D>::value) {
    return "table of " + LuaNameOf<typename D::element_type>(L);
  } else if constexpr (HasLuaName<Converter<D>>) {
    return Converter<D>::kLuaName;
  } else if constexpr (IsInOut<D>::value) {
    return LuaNameOf<decltype(std::declval<D&>().value)>(L);
  } else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>) {
    return ClassName(ClassFor<std::remove_cv_t<std::remove_pointer_t<D>>>(L));
  } else if constexpr (std::is_same_v<D, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<D>) {
    return "number";
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                       std::is_same_v<D, const char*> || std::is_same_v<D, std::vector<std::uint8_t>>) {
    return "string";
  } else if constexpr (IsOptional<D>::value) {
    return LuaNameOf<typename D::value_type>(L) + " or nil";
  } else if constexpr (IsCallbackType<D>::value) {
    return "function";
  } else if constexpr (IsVector<D>::value) {
    return "table of " + LuaNameOf<typename D::value_type>(L);
  } else if constexpr (IsHandle<D>::value) {
    return ClassName(ClassFor<std::remove_cv_t<typename D::element_type>>(L));
  } else if constexpr (std::is_class_v<D> && !Converter<D>::kValue) {
    return ClassName(ClassFor<D>(L));
  } else if constexpr (requires { typename D::mapped_type; }) {
    return "table";
  } else if constexpr (std::is_class_v<D>) {
    return ClassName(ClassFor<D>(L));
  } else {
    return "value";
  }
}

// One C++ function as Lua sees it. Dispatch calls `entry`: a generated overload's is the one
// function of its signature shape (BoundOverload); an overload written by hand overrides
// TryCall (and may override the names) and is entered through its virtual functions.
struct Overload {
  using Entry = int (*)(Overload& o, lua_State* L, int base, Box* self, int& failedArg);
  virtual ~Overload() = default;
  Entry entry = &EnterVirtual;
  int reads = 0;  // Lua arguments consumed, self included
  bool variadic = false;  // takes `reads` or more arguments
  // Converts the arguments at base..; on success calls and pushes the results (returns their
  // count); on a conversion failure returns -1 and sets failedArg (1-based).
  virtual int TryCall(lua_State* L, int base, int& failedArg) = 0;
  // The same, where `self` is the live box at `base` when the caller has already checked it (an
  // instance accessor), so it is not checked again; null: as TryCall.
  virtual int TryCallSelf(lua_State* L, int base, Box* self, int& failedArg) { return TryCall(L, base, failedArg); }
  // Lua names of the arguments it reads, self included (for error messages).
  virtual std::vector<std::string> LuaParams(lua_State* L) const { return std::vector<std::string>(reads, "value"); }
  // Lua names of what it returns: the result, then the out parameters it hands back.
  virtual std::vector<std::string> LuaResults(lua_State* L) const { return {}; }
  // Result and parameter types, for the manifest (named when the manifest is read).
  virtual std::vector<std::string> Types() const { return types; }
  std::vector<std::string> types;

 private:
  static int EnterVirtual(Overload& o, lua_State* L, int base, Box* self, int& failedArg) {
    return o.TryCallSelf(L, base, self, failedArg);
  }
};

// Overloads under one name. A call takes the overloads whose argument count matches, the first
// whose arguments all convert; when they all fail it raises an error naming the expected and
// the given types. Only when no overload takes that many arguments do overloads taking more
// (the missing ones read as nil) or fewer (when the extra ones are nil) get their turn.
struct MethodGroup {
  std::string name;     // "QelGame.Cls:Method" or "QelGame.Cls.Function", for messages
  bool method = false;  // the first argument is the instance (numbered "self" in messages)
  bool extraArgsIgnored = false;  // metamethods: Lua passes unary ones their operand twice
  std::vector<Overload*> overloads;  // owned by the registry (or the callable) that made them
  int closure = LUA_NOREF;  // the Lua function of the group (PushGroupClosure)
  int handle = LUA_NOREF;   // its handle in lookup tables (PushGroupHandle)
  // Index among the groups of a registration shared by every environment (Registry::
  // RegisterShared), whose references are each environment's own; -1 for a group of one
  // environment, which keeps them in `closure` and `handle`.
  int shared = -1;
  // `self`: the live box at `base` when the caller checked it (instance accessors), else null.
  int Call(lua_State* L, int base, int nargs, Box* self = nullptr);

 private:
  int Dispatch(lua_State* L, int base, int nargs, Box* self);
  [[noreturn]] void ThrowNoMatch(lua_State* L, int base, int nargs, const std::vector<Overload*>& tried,
                                 const std::vector<int>& failedArgs);
};

template <class T>
std::string TypeName() {
  return Demangle(typeid(T).name());
}

// Callback types seen in registered signatures (manifest): noted through this hook.
// `mangled` is the type's typeid name, named when the manifest is read.
void NoteCallbackType(lua_State* L, const char* mangled, bool acceptsLua);
template <class T>
void NoteType(lua_State* L) {
  using D = std::remove_cvref_t<T>;
  if constexpr (IsCallbackType<D>::value) NoteCallbackType(L, typeid(D).name(), !RefuseLuaFunctions<D>::value);
}

// ---- generated overloads: one entry per signature shape
//
// A shape is the result, the parameters and the policy of a callable, with the instance of a
// member erased to `SelfObj` (its class is the overload's `selfOps`): every member of every
// class with the same shape shares one entry, which converts the arguments and calls the
// callable's thunk. A thunk is the small typed call of one kind of callable (a member pointer
// type, a function pointer type, a functor) on the bytes the overload keeps of it.

// The erased instance parameter of a shape: the object as its class's C++ type, untyped.
struct SelfObj {};

template <ArgKind K>
struct Arg<SelfObj, K> {
  static constexpr bool kReads = true;
  static constexpr bool kWritesBack = false;
  static constexpr bool kObject = true;
  using Storage = void*;
  static void* Pass(void* s) { return s; }
  static void WriteInPlace(lua_State*, Storage&) {}
  static void PushBack(lua_State*, Storage&) {}
};

// The instance of an erased self at idx (or `checked`, the caller's live box): the object as
// `ops`'s type; null when it is not a live object of that class. A destroyed engine object
// throws (RequireAlive).
void* SelfOf(lua_State* L, int idx, Box* checked, const TypeOps* ops);

// What the names of a shape's parameter come from; null functions for the erased self, named
// from the overload's class.
struct ParamInfo {
  std::string (*luaName)(lua_State*);
  std::string (*typeName)();
  bool reads;
  bool writesBack;
};
struct ShapeInfo {
  Overload::Entry entry;
  int reads;
  std::string (*resultLuaName)(lua_State*);  // null for void
  std::string (*resultTypeName)();
  const ParamInfo* params;
  std::size_t count;
  void (*note)(lua_State*);  // notes the callback types of the signature (manifest)
};

// A generated overload: its shape, the thunk of its callable (cast back to its type by the
// shape's entry), the class of its erased self, and the callable's bytes.
struct BoundOverload final : Overload {
  BoundOverload(const ShapeInfo& s, void (*thunk)(), const TypeOps* self);
  ~BoundOverload() override;
  BoundOverload(const BoundOverload&) = delete;
  BoundOverload& operator=(const BoundOverload&) = delete;
  int TryCall(lua_State* L, int base, int& failedArg) override { return entry(*this, L, base, nullptr, failedArg); }
  int TryCallSelf(lua_State* L, int base, Box* self, int& failedArg) override {
    return entry(*this, L, base, self, failedArg);
  }
  std::vector<std::string> LuaParams(lua_State* L) const override;
  std::vector<std::string> LuaResults(lua_State* L) const override;
  std::vector<std::string> Types() const override;

  const ShapeInfo* shape;
  void (*thunk)();  // null: `data` holds a plain function of the shape's own type
  const TypeOps* selfOps;
  void* data;                         // the callable: `local`, or a copy on the heap
  void (*destroy)(void*) = nullptr;   // for the copy on the heap
  alignas(std::max_align_t) unsigned char local[16];
};

template <class P>
using ThunkParam = std::conditional_t<std::is_same_v<P, SelfObj>, void*, P>;

template <class Policy, class R, class... P>
struct Shape {
  static constexpr std::size_t N = sizeof...(P);
  template <std::size_t I>
  using PI = std::tuple_element_t<I, std::tuple<P...>>;
  template <std::size_t I>
  using ArgI = Arg<PI<I>, KindOf<PI<I>, Policy::Has(static_cast<int>(I)), Policy::IsSelf(static_cast<int>(I))>()>;
  using Thunk = R (*)(void*, ThunkParam<P>...);
  // A plain function of exactly this shape is called without a thunk (BoundOverload::thunk null).
  using Plain = R (*)(P...);
  static constexpr bool kErasedSelf = (std::is_same_v<P, SelfObj> || ...);

  template <std::size_t... I>
  static constexpr int CountReads(std::index_sequence<I...>) {
    return (0 + ... + (ArgI<I>::kReads ? 1 : 0));
  }
  template <std::size_t... I>
  static constexpr std::array<int, N + 1> ReadIndexes(std::index_sequence<I...>) {
    std::array<int, N + 1> a{};
    int k = 0;
    ((a[I] = k, k += ArgI<I>::kReads ? 1 : 0), ...);
    a[N] = k;
    return a;
  }
  [[gnu::noinline]] static int Enter(Overload& o, lua_State* L, int base, Box* self, int& failedArg) {
    return Run(static_cast<BoundOverload&>(o), L, base, self, failedArg, std::make_index_sequence<N>{});
  }
  static void Note([[maybe_unused]] lua_State* L) {
    NoteType<R>(L);
    (NoteType<P>(L), ...);
  }
  template <std::size_t I>
  static constexpr ParamInfo Param() {
    if constexpr (std::is_same_v<PI<I>, SelfObj>)
      return {nullptr, nullptr, true, false};
    else
      return {&LuaNameOf<PI<I>>, &TypeName<PI<I>>, ArgI<I>::kReads, ArgI<I>::kWritesBack};
  }
  template <std::size_t... I>
  static constexpr std::array<ParamInfo, N> Params(std::index_sequence<I...>) {
    return {Param<I>()...};
  }
  static constexpr auto ResultLuaName() {
    if constexpr (std::is_void_v<R>)
      return static_cast<std::string (*)(lua_State*)>(nullptr);
    else
      return &LuaNameOf<R>;
  }

  template <std::size_t... I>
  static int Run(BoundOverload& o, lua_State* L, int base, [[maybe_unused]] Box* self, int& failedArg,
                 std::index_sequence<I...>) {
    constexpr auto idx = ReadIndexes(std::index_sequence<I...>{});
    std::tuple<typename ArgI<I>::Storage...> st{};
    auto get = [&](auto ic) -> bool {
      constexpr std::size_t K = decltype(ic)::value;
      if constexpr (std::is_same_v<PI<K>, SelfObj>) {
        // The caller's live box, when it checked one: only the type is left to check.
        if ((std::get<K>(st) = SelfOf(L, base + idx[K], self, o.selfOps))) return true;
        failedArg = idx[K] + 1;
        return false;
      } else if constexpr (!ArgI<K>::kReads) {
        return true;
      } else {
        if (ArgI<K>::Get(L, base + idx[K], std::get<K>(st))) {
          if constexpr (Policy::IsFileName(static_cast<int>(K)))
            if (HoldsNul(std::get<K>(st))) throw ArgError(idx[K] + 1, "a file name cannot hold a NUL byte");
          return true;
        }
        failedArg = idx[K] + 1;
        return false;
      }
    };
    (void)get;
    if (!(true && ... && get(std::integral_constant<std::size_t, I>{}))) return -1;
    auto call = [&]() -> R {
      if constexpr (!kErasedSelf) {
        if (!o.thunk) return (*static_cast<Plain*>(o.data))(ArgI<I>::Pass(std::get<I>(st))...);
      }
      return reinterpret_cast<Thunk>(o.thunk)(o.data, ArgI<I>::Pass(std::get<I>(st))...);
    };
    int n = 0;
    if constexpr (std::is_void_v<R>) {
      call();
    } else if constexpr (N > 0 && Policy::IsSelf(0) && std::is_lvalue_reference_v<R>) {
      // A reference into the instance keeps the instance alive.
      const Box* box = self ? self : ToBox(L, base);
      PushResult<R>(L, call(), box ? &box->owner : nullptr);
      n = 1;
    } else {
      PushResult<R>(L, call());
      n = 1;
    }
    (ArgI<I>::WriteInPlace(L, std::get<I>(st)), ...);
    ((ArgI<I>::kWritesBack ? (ArgI<I>::PushBack(L, std::get<I>(st)), ++n) : 0), ...);
    return n;
  }

 public:
  static constexpr std::array<ParamInfo, N> kParams = Params(std::make_index_sequence<N>{});
  static constexpr ShapeInfo kInfo{&Enter, CountReads(std::make_index_sequence<N>{}), ResultLuaName(), &TypeName<R>,
                                   kParams.data(), N, &Note};
};

// ---- signatures of callables

// Member pointers get `self` as first parameter; functors (lambdas) keep their own signature.
template <class F>
struct FnTraits;
template <class R, class... P>
struct FnTraits<R (*)(P...)> {
  using Sig = R(P...);
};
template <class R, class... P>
struct FnTraits<R (*)(P...) noexcept> : FnTraits<R (*)(P...)> {};

#define QEL_LUABIND_MEMBER_TRAITS(CV, SELF)  \
  template <class R, class C, class... P>   \
  struct FnTraits<R (C::*)(P...) CV> {      \
    using Sig = R(SELF, P...);              \
    using FunctorSig = R(P...);             \
  };
QEL_LUABIND_MEMBER_TRAITS(, C&)
QEL_LUABIND_MEMBER_TRAITS(const, const C&)
QEL_LUABIND_MEMBER_TRAITS(noexcept, C&)
QEL_LUABIND_MEMBER_TRAITS(const noexcept, const C&)
#undef QEL_LUABIND_MEMBER_TRAITS

template <class F>
struct SigOf {
  using type = typename FnTraits<decltype(&F::operator())>::FunctorSig;
};
template <class F>
  requires std::is_member_function_pointer_v<F> || std::is_pointer_v<F>
struct SigOf<F> {
  using type = typename FnTraits<F>::Sig;
};

template <class Sig>
struct SigTypes;
template <class R, class... P>
struct SigTypes<R(P...)> {
  static std::vector<std::string> Names() { return {TypeName<R>(), TypeName<P>()...}; }
};

// The thunks: a member pointer called on the instance, a function pointer or functor called
// with the instance or with the arguments as they are.
template <class M, class C, class R, class... A>
R CallMember(void* d, void* self, A... a) {
  return (static_cast<C*>(self)->*(*static_cast<M*>(d)))(std::forward<A>(a)...);
}
template <class F, class S, class R, class... A>
R CallWithSelf(void* d, void* self, A... a) {
  return (*static_cast<F*>(d))(*static_cast<std::remove_reference_t<S>*>(self), std::forward<A>(a)...);
}
template <class F, class R, class... A>
R CallPlain(void* d, A... a) {
  return (*static_cast<F*>(d))(std::forward<A>(a)...);
}

template <class Policy, class F, class Sig>
struct Binder;
template <class Policy, class F, class R, class S, class... A>
  requires(Policy::IsSelf(0) && KindOf<S, Policy::Has(0), true>() == ArgKind::Object)
struct Binder<Policy, F, R(S, A...)> {  // an instance member: its self erased
  using Shape = detail::Shape<Policy, R, SelfObj, A...>;
  static const TypeOps* Self() { return &OpsOf<std::remove_cvref_t<S>>(); }
  static auto Thunk() {
    if constexpr (std::is_member_function_pointer_v<F>)
      return &CallMember<F, std::remove_reference_t<S>, R, A...>;
    else
      return &CallWithSelf<F, S, R, A...>;
  }
};
template <class Policy, class F, class R, class... P>
struct Binder<Policy, F, R(P...)> {
  using Shape = detail::Shape<Policy, R, P...>;
  static const TypeOps* Self() { return nullptr; }
  static auto Thunk() { return &CallPlain<F, R, P...>; }
};

template <class F>
void DeleteCallable(void* p) {
  delete static_cast<F*>(p);
}

// The overload of a callable (member or function pointer, functor, std::function).
template <class Policy = NoPolicy, class F>
std::unique_ptr<Overload> MakeBound(F f) {
  using B = Binder<Policy, F, typename SigOf<F>::type>;
  auto o = std::make_unique<BoundOverload>(B::Shape::kInfo, reinterpret_cast<void (*)()>(B::Thunk()), B::Self());
  if constexpr (std::is_pointer_v<F> && std::is_convertible_v<F, typename B::Shape::Plain> && !B::Shape::kErasedSelf) {
    const typename B::Shape::Plain plain = f;
    std::memcpy(o->local, static_cast<const void*>(&plain), sizeof plain);
    o->thunk = nullptr;
  } else if constexpr (sizeof(F) <= sizeof(o->local) && alignof(F) <= alignof(std::max_align_t) &&
                std::is_trivially_copyable_v<F>) {
    std::memcpy(o->local, static_cast<const void*>(&f), sizeof(F));
  } else {
    o->data = new F(std::move(f));
    o->destroy = &DeleteCallable<F>;
  }
  return o;
}
// The same at registration: the signature's callback types are noted for the manifest.
template <class Policy = NoPolicy, class F>
std::unique_ptr<Overload> MakeOverloadOf(lua_State* L, F f) {
  auto o = MakeBound<Policy>(std::move(f));
  static_cast<BoundOverload&>(*o).shape->note(L);
  return o;
}

// ---- C++ callables pushed into Lua

void PushCallableOverload(lua_State* L, std::unique_ptr<Overload> o, std::shared_ptr<const engine::DelegateImplBase> erased);
std::shared_ptr<const engine::DelegateImplBase> CallableErased(lua_State* L, int idx);

template <class Sig>
void PushCallable(lua_State* L, std::function<Sig> fn, std::shared_ptr<const engine::DelegateImplBase> erased) {
  PushCallableOverload(L, MakeBound(std::move(fn)), std::move(erased));
}
template <class Sig>
std::shared_ptr<const engine::DelegateImplBase> CallableDelegate(lua_State* L, int idx) {
  return CallableErased(L, idx);
}

// ---- Lua functions called from C++

// The tables handed to a Lua function for its arrays filled in place, kept by registry
// reference until their elements are read back after the call.
struct InPlaceTables {
  explicit InPlaceTables(lua_State* l) : L(l) {}
  ~InPlaceTables() {
    for (int i = 0; i < count; ++i) luaL_unref(L, LUA_REGISTRYINDEX, refs[i]);
  }
  InPlaceTables(const InPlaceTables&) = delete;
  InPlaceTables& operator=(const InPlaceTables&) = delete;
  lua_State* L;
  std::array<int, 8> refs{};
  int count = 0;
  int next = 0;  // the next one to read back
};

// Out parameters (non-const lvalue refs to value types) are not passed; Lua returns them after
// the result. InOut<T>& is passed and returned. An array filled in place (std::span) is passed
// as a new table of its elements, read back into it after the call.
template <class A>
void PushCallArg(lua_State* L, A& a, InPlaceTables& tables) {
  using D = std::remove_cvref_t<A>;
  constexpr ArgKind k = KindOf<A, false>();
  if constexpr (k == ArgKind::InPlace) {
    lua_createtable(L, static_cast<int>(a.size()), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
      PushCopy(L, a[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_pushvalue(L, -1);
    tables.refs[tables.count++] = luaL_ref(L, LUA_REGISTRYINDEX);
  } else if constexpr (k == ArgKind::Out) {
  } else if constexpr (k == ArgKind::InOutBox) {
    Converter<decltype(a.value)>::Push(L, a.value);
  } else if constexpr (k == ArgKind::Object) {
    Converter<D*>::Push(L, const_cast<D*>(&a));
  } else if constexpr (std::is_reference_v<A>) {
    PushCopy<D>(L, a);  // the caller's object: walked from a copy
  } else {
    Converter<D>::Push(L, a);
  }
}
template <class A>
constexpr bool kReturnsArg = KindOf<A, false>() == ArgKind::Out || KindOf<A, false>() == ArgKind::InOutBox;

// A result of a Lua function called from C++ that does not convert: names the value given and
// the type expected, as a script author reads them.
[[noreturn]] void ThrowBadResult(lua_State* L, int idx, const std::string& expected);

// Reads an array filled in place back from the table the Lua function was given; nil elements
// leave theirs unchanged.
template <class A>
void ReadInPlaceArg(lua_State* L, A& a, InPlaceTables& tables) {
  if constexpr (KindOf<A, false>() == ArgKind::InPlace) {
    using E = std::remove_cv_t<typename std::remove_cvref_t<A>::element_type>;
    lua_rawgeti(L, LUA_REGISTRYINDEX, tables.refs[tables.next++]);
    const int t = lua_absindex(L, -1);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (lua_rawgeti(L, t, static_cast<lua_Integer>(i + 1)) != LUA_TNIL) {
        E e{};
        if (!Converter<E>::Get(L, -1, e)) ThrowBadResult(L, lua_gettop(L), LuaNameOf<E>(L));
        a[i] = std::move(e);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

template <class A>
void ReadCallArg(lua_State* L, int idx, A& a) {
  if constexpr (kReturnsArg<A>) {
    using D = std::remove_cvref_t<A>;
    bool ok;
    if constexpr (IsInOut<D>::value)
      ok = Converter<decltype(a.value)>::Get(L, idx, a.value);
    else
      ok = Converter<D>::Get(L, idx, a);
    if (!ok) ThrowBadResult(L, idx, LuaNameOf<D>(L));
  }
}

template <class R, class... A>
R CallLua(const HeldRef& fn, std::add_lvalue_reference_t<A>... a) {
  CallFrame frame(fn);
  lua_State* L = frame.L();
  lua_checkstack(L, static_cast<int>(sizeof...(A)) + 6);
  constexpr int ntables = (0 + ... + (KindOf<A, false>() == ArgKind::InPlace ? 1 : 0));
  static_assert(ntables <= 8, "at most 8 arrays filled in place");
  InPlaceTables tables(L);
  int nargs = 0;
  ((PushCallArg<A>(L, a, tables), nargs += KindOf<A, false>() == ArgKind::Out ? 0 : 1), ...);
  constexpr int nouts = (0 + ... + (kReturnsArg<A> ? 1 : 0));
  constexpr int nres = (std::is_void_v<R> ? 0 : 1) + nouts;
  int idx = frame.Call(nargs, nres);
  if constexpr (ntables > 0) (ReadInPlaceArg<A>(L, a, tables), ...);
  if constexpr (std::is_void_v<R>) {
    ((ReadCallArg<A>(L, kReturnsArg<A> ? idx++ : idx, a)), ...);
  } else {
    using D = std::remove_cvref_t<R>;
    static_assert(!std::is_reference_v<R>, "a Lua function cannot return a C++ reference");
    static_assert(!std::is_same_v<D, std::string_view> && !std::is_same_v<D, const char*>,
                  "a Lua function's text result would dangle once its stack frame is gone");
    D r{};
    if (!Converter<D>::Get(L, idx, r)) ThrowBadResult(L, idx, LuaNameOf<D>(L));
    ++idx;
    ((ReadCallArg<A>(L, kReturnsArg<A> ? idx++ : idx, a)), ...);
    return r;
  }
}

template <class F>
struct FunctionSig;
template <class Sig>
struct FunctionSig<std::function<Sig>> {
  using type = Sig;
};

template <class Sig>
struct BridgeMaker;
template <class R, class... A>
struct BridgeMaker<R(A...)> {
  static std::function<R(A...)> Make(std::shared_ptr<HeldRef> held) {
    return [held = std::move(held)](A... a) -> R { return CallLua<R, A...>(*held, a...); };
  }
};
template <class Sig>
std::function<Sig> MakeBridge(const std::shared_ptr<HeldRef>& fn) {
  return BridgeMaker<Sig>::Make(fn);
}

}  // namespace detail
}  // namespace luabind
